#!/usr/bin/env bash
# The system gallery into its folder, which holds what an earlier run and a person left: the
# numbered pictures an earlier run drew are gone, this run's are numbered from 001 with no
# number twice, and everything else (other names, a folder and a link named like a picture) is
# left as it was, the folder and the link named on the standard error. $1: the gallery; $2: the
# folder (made when missing).
set -euo pipefail
gallery=$1
folder=$2
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir -p "$folder"
err=$(mktemp)
# A person's own, kept whatever the run does; removed again when this ends.
kept=(notes.txt 65-short.png 065-upper.PNG a065-x.png 065-x.png.txt)
tidy() {
    rm -f "$err"
    for name in "${kept[@]}" 998-link.png; do rm -f "$folder/$name"; done
    rmdir "$folder/997-folder.png" 2>/dev/null || true
}
trap tidy EXIT
for name in "${kept[@]}"; do
    printf 'a person wrote %s\n' "$name" >"$folder/$name"
done
mkdir -p "$folder/997-folder.png"
ln -sfn notes.txt "$folder/998-link.png"
# An earlier run's pictures: one of a number this run draws, one past them.
printf 'an earlier run drew this\n' >"$folder/001-a-state-gone.png"
printf 'an earlier run drew this\n' >"$folder/9999-past-the-last.png"

code=0
"$gallery" "$folder" 2>"$err" || code=$?
cat "$err" >&2
[[ $code == 0 ]] || fail "the gallery ended with exit code $code"

for name in 001-a-state-gone.png 9999-past-the-last.png; do
    [[ ! -e $folder/$name ]] || fail "the earlier run's $name is still there"
done
for name in "${kept[@]}"; do
    [[ $(cat "$folder/$name" 2>/dev/null) == "a person wrote $name" ]] || fail "$name was not left as it was"
done
[[ -d $folder/997-folder.png ]] || fail "the folder 997-folder.png was not left"
[[ $(readlink "$folder/998-link.png" 2>/dev/null) == notes.txt ]] || fail "the link 998-link.png was not left"
for name in 997-folder.png 998-link.png; do
    grep -qF "$folder/$name is named as a picture of this program but is no file; it is left as it is" "$err" ||
        fail "$name was not named on the standard error"
done

# This run's pictures: numbered 001 to their count, each number once.
mapfile -t numbers < <(find "$folder" -maxdepth 1 -type f -regextype posix-extended \
    -regex '.*/[0-9]{3,}-[^/]*\.png' -printf '%f\n' | sed 's/-.*//' | sort)
(( ${#numbers[@]} > 0 )) || fail "no picture was drawn"
for i in "${!numbers[@]}"; do
    expected=$(printf '%03d' $((i + 1)))
    [[ ${numbers[$i]} == "$expected" ]] || { fail "picture $((i + 1)) is numbered ${numbers[$i]}, not $expected (a number twice, or one missing)"; break; }
done
[ "$failures" -eq 0 ] && echo "the gallery's folder: ${#numbers[@]} pictures of this run alone, the rest left"
exit "$failures"
