#!/usr/bin/env bash
# Names the places in product code (not tests, test support, fuzz targets or benchmarks) that
# read or write a number through a locale: strtod and its kin, atof, std::stod and its kin;
# printf and scanf with a floating conversion, or with a format that is no literal (what it
# converts cannot be seen); a stream imbued with any locale but the classic one, a locale made
# from a name ("" is the user's), and the global C++ locale changed. Qt sets the C library's
# locale from the environment ("2,5" in a German session), so such a call reads 2.5E-12 as 2;
# numbers go through the system's own reading and writing (automation/numbers.h: Val, CStr,
# writeGeneral, generalNumberText; std::from_chars and std::to_chars below it). std::to_string
# of a floating value, whose argument's type no text shows, the compiler refuses
# (cmake/locale_free_numbers.h).
#
# usage: number_locale_check.sh FOLDER   exit 0 when there is none, 1 when there are (named)
set -euo pipefail
root=${1:?usage: number_locale_check.sh FOLDER}
cd "$root"

found=$(find . \( -path ./build -o -path ./.git -o -name tests -o -name testing -o -name fuzz \
    -o -name bench -o -path ./gui/tools \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' \
    -o -name '*.hpp' \) -print0 | sort -z | xargs -0 -r perl -0777 -ne '
    my $text = $_;
    # Comments say nothing of calls: they go (their line breaks kept), string and character
    # literals stay as they are, so a call named in a comment is not taken for one.
    $text =~ s{("(?:\\.|[^"\\\n])*"|\x27(?:\\.|[^\x27\\\n])*\x27)|//[^\n]*|/\*.*?\*/}{
        defined $1 ? $1 : do { my $c = $&; $c =~ s/[^\n]//g; $c } }gse;
    my $string = qr/(?:u8|[uUL])?"(?:\\.|[^"\\\n])*"/;
    my $float = qr/%[-+ #0]*(?:\d+|\*)?(?:\.(?:\d+|\*))?(?:hh|h|ll|l|L|q|j|z|t)?[aAeEfFgG]/;
    # The arguments of the call whose "(" ends at $at, split at its own commas.
    my $arguments = sub {
        my ($at) = @_;
        my ($depth, $arg, @args) = (1, "");
        pos($text) = $at;
        # A character literal, or a lone quote (a digit separator: 100\x27000).
        while ($depth > 0 &&
               $text =~ m{\G($string|\x27(?:\\.|[^\x27\\\n])\x27|[()\[\]{},]|[^"\x27()\[\]{},]+|.)}gcs) {
            my $piece = $1;
            $depth += 1 if $piece =~ m{^[(\[\{]\z};
            $depth -= 1 if $piece =~ m{^[)\]\}]\z};
            if ($depth == 0 || ($depth == 1 && $piece eq ",")) {
                push @args, $arg;
                $arg = "";
                next;
            }
            $arg .= $piece;
        }
        return @args;
    };
    my @found;
    while ($text =~ m{\b(?:std::)?(?:strto(?:d|f|ld)|wcsto(?:d|f|ld)|atof|sto(?:d|f|ld))\s*\(}g) {
        push @found, [$-[0], "a number read through the C locale"];
    }
    while ($text =~ m{\b(?:std::)?(v?(?:s|sn|f|d|as)?(?:printf|scanf))\s*\(}g) {
        my ($at, $name, $end) = ($-[0], $1, $+[0]);
        my @args = $arguments->($end);
        my $index = $name =~ m{^v?sn} ? 2 : $name =~ m{^v?(?:s|f|d|as)} ? 1 : 0;
        my $format = $args[$index] // "";
        $format =~ s{^\s+|\s+$}{}g;
        # Literals, and the fixed-width macros between them ("%" PRIu64), are a format seen.
        if ($format !~ m{^(?:$string|\s+|\b(?:PRI|SCN)\w+\b)+\z}) {
            push @found, [$at, "a format that is no literal (what it converts cannot be seen)"];
        } elsif ($format =~ $float) {
            push @found, [$at, "a floating conversion of the C locale"];
        }
        pos($text) = $end;
    }
    while ($text =~ m{\.\s*imbue\s*\(}g) {
        my ($at, $end) = ($-[0], $+[0]);
        (my $locale = ($arguments->($end))[0] // "") =~ s{\s+}{}g;
        push @found, [$at, "a stream imbued with a locale other than the classic one"]
            if $locale !~ m{^(?:std::)?locale(?:::classic)?\(\)\z|^(?:std::)?locale\("(?:C|POSIX)"\)\z};
        pos($text) = $end;
    }
    while ($text =~ m{\blocale(?:\s*\(|\s+\w+\s*[(\{])\s*($string)}g) {
        push @found, [$-[0], "a locale made from a name (its numbers follow its settings)"]
            if $1 !~ m{^"(?:C|POSIX)"\z};
    }
    while ($text =~ m{\blocale\s*::\s*global\s*\(}g) {
        push @found, [$-[0], "the global C++ locale changed (every stream made later follows it)"];
    }
    for my $f (sort { $a->[0] <=> $b->[0] } @found) {
        my $line = 1 + (() = substr($text, 0, $f->[0]) =~ /\n/g);
        print "$ARGV:$line: $f->[1]\n";
    }
' | sed 's|^\./||')
if [ -n "$found" ]; then
    echo "$found"
    echo "number_locale_check: $(wc -l <<<"$found") number(s) read or written through a locale; use the system's own conversions (automation/numbers.h)" >&2
    exit 1
fi
