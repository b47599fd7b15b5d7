#!/usr/bin/env bash
# Names the places in product code (not tests, fuzz targets or benchmarks) that read or write a
# number through the C library's locale: strtod and its kin, atof, std::stod and its kin,
# printf and scanf with a floating conversion, std::to_string of a floating value. Qt sets
# that locale from the environment ("2,5" in a German session), so such a call reads 2.5E-12
# as 2; numbers go through the system's own reading and writing (automation/numbers.h:
# Val, CStr, writeGeneral, generalNumberText; std::from_chars and std::to_chars below it).
#
# usage: number_locale_check.sh FOLDER   exit 0 when there is none, 1 when there are (named)
set -euo pipefail
root=${1:?usage: number_locale_check.sh FOLDER}
cd "$root"

found=$(find . \( -path ./build -o -path ./.git -o -name tests -o -name fuzz -o -name bench \
    -o -path ./gui/tools \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) \
    -print0 | sort -z | xargs -0 -r perl -0777 -ne '
    my $text = $_;
    # Comments and the texts of string literals other than formats say nothing of calls:
    # comments go (their line breaks kept), so a call named in one is not taken for one.
    $text =~ s{//[^\n]*}{}g;
    $text =~ s{/\*.*?\*/}{ my $c = $&; $c =~ s/[^\n]//g; $c }gse;
    my $float = qr/%[-+ #0]*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|L|q|j|z|t)?[aAeEfFgG]/;
    my @found;
    while ($text =~ m{\b(?:std::)?(?:strto(?:d|f|ld)|wcsto(?:d|f|ld)|atof|sto(?:d|f|ld))\s*\(}g) {
        push @found, [$-[0], "a number read through the C locale"];
    }
    while ($text =~ m{\b(?:std::)?v?(?:s|sn|f|d|as)?(?:printf|scanf)\s*\(([^;]*)}g) {
        my ($at, $args) = ($-[0], $1);
        push @found, [$at, "a floating conversion of the C locale"] if $args =~ m{"[^"\n]*$float};
    }
    while ($text =~ m{\bto_string\s*\(([^;]*?)\)\s*[;,+)]}g) {
        my ($at, $arg) = ($-[0], $1);
        push @found, [$at, "std::to_string of a floating value (written through the C locale)"]
            if $arg =~ m{\d\.\d|\b(?:double|float)\b};
    }
    for my $f (sort { $a->[0] <=> $b->[0] } @found) {
        my $line = 1 + (() = substr($text, 0, $f->[0]) =~ /\n/g);
        print "$ARGV:$line: $f->[1]\n";
    }
' | sed 's|^\./||')
if [ -n "$found" ]; then
    echo "$found"
    echo "number_locale_check: $(wc -l <<<"$found") number(s) read or written through the C library's locale; use the system's own conversions (automation/numbers.h)" >&2
    exit 1
fi
