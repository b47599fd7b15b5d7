#!/usr/bin/env bash
# docs/templates-and-results.xsd against the project's own documents, with xmllint and no
# network: every template, job, example and stored results file passes it (a stored result
# alone, as the golden files keep one, inside a results document), the plug-in's template too.
# The mistakes table (app/ovant/tests/data/template-mistakes*/, one small template a mistake):
# each mistake the schema can see is refused by it, each one only the reading sees passes it.
# Damaged results that the reading refuses or passes over are refused too.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
schema="$root/docs/templates-and-results.xsd"
data="$root/app/ovant/tests/data"
if ! command -v xmllint >/dev/null; then
    echo "xmllint is missing: scripts/setup.sh installs it (libxml2-utils)" >&2
    exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
validates() { xmllint --noout --nonet --schema "$schema" "$1" 2>"$scratch/said"; }

# The project's documents: every .xml and .mpc of the sources by its root element; the fuzz
# corpora are damaged on purpose, the mistakes are checked below.
checked=0
while IFS= read -r -d '' file; do
    case "$(xmllint --nonet --xpath 'name(/*)' "$file" 2>/dev/null || true)" in
        TestTemplate | TestResults | HalvexTemplate) document="$file" ;;
        ResultItem)
            document="$scratch/wrapped.xml"
            {
                echo '<TestResults><TestElement PlugIn="Halvex" TestID="100">'
                sed '1{/^<?xml/d}' "$file"
                echo '</TestElement></TestResults>'
            } >"$document"
            ;;
        *) continue ;;
    esac
    checked=$((checked + 1))
    validates "$document" || fail "${file#"$root"/} does not pass the schema: $(head -3 "$scratch/said")"
done < <(find "$root" -type d \( -name 'build*' -o -name '.*' -o -name fuzz \
    -o -name 'template-mistakes*' \) -prune -o -type f \( -name '*.xml' -o -name '*.mpc' \) \
    -print0)
[ "$checked" -ge 12 ] || fail "only $checked documents of the project were found under $root"

# The mistakes table.
for mistake in "$data"/template-mistakes/*.xml; do
    [ -e "$mistake" ] || continue
    ! validates "$mistake" || fail "the mistake ${mistake#"$data"/} passes the schema"
done
for mistake in "$data"/template-mistakes-reading/*.xml; do
    [ -e "$mistake" ] || continue
    validates "$mistake" ||
        fail "${mistake#"$data"/}, a mistake only the reading sees, does not pass the schema:" \
            "$(head -3 "$scratch/said")"
done

# Results values that do not read, each made in a stored results file.
stored="$data/judged-rows-stored-earlier.results.xml"
while IFS='|' read -r what from to; do
    sed "0,/$from/s//$to/" "$stored" >"$scratch/damaged.xml"
    ! cmp -s "$stored" "$scratch/damaged.xml" || fail "$what: \"$from\" is not in $stored"
    ! validates "$scratch/damaged.xml" || fail "results with $what pass the schema"
done <<'DAMAGES'
an outcome of no run|Outcome="completed"|Outcome="bogus"
a start that is no time|Started="|Started="garbage
a finish on no day|Finished="2026-12-15|Finished="2026-02-30
a status code of no status|<Status Code="2">|<Status Code="99">
DAMAGES
echo '<TestResults Outcome="completed"><SelectedStandards/></TestResults>' >"$scratch/empty.xml"
! validates "$scratch/empty.xml" || fail "results of no test element pass the schema"

[ "$failures" -eq 0 ] || exit 1
echo "schema: $checked documents pass, the mistakes are refused"
