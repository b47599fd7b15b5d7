#!/usr/bin/env bash
# scripts/setup.sh with one package missing, against a stand-in dpkg-query, apt-get and sudo
# that record being called (the real ones are never run): a user who is not root is told
# what is missing and that installing needs root, exit code 1, nothing installed; root
# installs exactly what is missing; nothing missing does nothing.
set -euo pipefail
script="$(cd "$(dirname "$0")/../../.." && pwd)/scripts/setup.sh"
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
chmod 755 "$fake"
mkdir "$fake/bin"
cat >"$fake/bin/dpkg-query" <<'FAKE'
#!/bin/sh
# The last argument is the package; $MISSING is not installed.
for p; do :; done
[ "$p" = "$MISSING" ] && exit 1
printf 'install ok installed'
FAKE
for tool in apt-get sudo localedef; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/called"\n' "$tool" "$fake" >"$fake/bin/$tool"
done
chmod 755 "$fake"/bin/*
touch "$fake/called" && chmod 666 "$fake/called"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Runs setup.sh as a user who is not root (nobody, when the test runs as root).
as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=65534 --regid=65534 --clear-groups env PATH="$fake/bin:$PATH" "$@"
    else
        env PATH="$fake/bin:$PATH" "$@"
    fi
}

# Not root, a package missing: named, root asked for, exit code 1, nothing called.
code=0
err=$(MISSING=libpugixml-dev as_user bash "$script" 2>&1 >/dev/null) || code=$?
[ "$code" -eq 1 ] || fail "not root: exit code $code, not 1"
grep -q "setup: these packages are missing: libpugixml-dev$" <<<"$err" || fail "not root: $err"
grep -q "installing them needs root: run \"sudo bash scripts/setup.sh\"" <<<"$err" ||
    fail "not root: $err"
grep -q "Could not open lock file\|Permission denied" <<<"$err" && fail "not root: $err"
[ -s "$fake/called" ] && fail "not root: called $(cat "$fake/called")"

# Nothing missing: nothing done, as any user.
code=0
MISSING=none as_user bash "$script" >/dev/null 2>&1 || code=$?
[ "$code" -eq 0 ] || fail "nothing missing: exit code $code"
[ -s "$fake/called" ] && fail "nothing missing: called $(cat "$fake/called")"

# Root, a package missing: exactly that one installed.
if [ "$(id -u)" -eq 0 ]; then
    MISSING=libpugixml-dev PATH="$fake/bin:$PATH" bash "$script" >/dev/null
    grep -q "^apt-get install -y -qq --no-install-recommends libpugixml-dev$" "$fake/called" ||
        fail "root: called $(cat "$fake/called")"
fi

[ "$failures" -eq 0 ] && echo "setup.sh: every case as expected"
exit "$failures"
