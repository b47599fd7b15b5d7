# Sourced by scripts/test.sh: every ctest run of the script keeps a JUnit file (with the whole
# output of the tests that passed, where each skipped case says why), and the script's output
# ends, however it ended, with the list of the tests skipped and why: a case that could not run
# its claim here is named, never counted as passed.
# One folder for the script and every subshell it starts (stages may run side by side).
skipped_runs=$PWD/build/.skipped-tests-$$

# ctest, its results also kept for the list.
ctest() {
    local folder=. previous= argument
    for argument in "$@"; do
        [ "$previous" = --test-dir ] && folder=$argument
        previous=$argument
    done
    mkdir -p "$skipped_runs"
    # Named by when it started, which orders the list.
    command ctest --output-junit "$skipped_runs/$(date +%s%N) ${folder//\//:}.xml" \
        --test-output-size-passed 100000000 "$@"
}

# The cases skipped in the runs so far, one line each: the build folder, the case, why.
list_skipped() {
    [ -d "$skipped_runs" ] || return 0
    local runs=("$skipped_runs"/*.xml)
    if [ -e "${runs[0]}" ]; then
        perl -0777 -e '
            sub plain { my $t = shift; $t =~ s/&lt;/</g; $t =~ s/&gt;/>/g; $t =~ s/&quot;/"/g;
                        $t =~ s/&apos;/\x27/g; $t =~ s/&amp;/&/g; return $t; }
            sub line { my $t = shift; $t =~ s/\s*\n\s*/; /g; $t =~ s/^[; ]+|[; ]+$//g; return $t; }
            my @skipped;
            for my $run (sort @ARGV) {
                my ($folder) = $run =~ m{\d+ ([^/]*)\.xml$};
                $folder =~ s{:}{/}g;
                open(my $in, "<", $run) or next;
                my $xml = <$in>;
                while ($xml =~ m{<testcase name="([^"]*)"[^>]*status="([^"]*)"[^>]*>(.*?)</testcase>}gs) {
                    my ($test, $status, $body) = (plain($1), $2, $3);
                    my ($out) = $body =~ m{<system-out>(.*?)</system-out>}s;
                    $out = plain($out // "");
                    if ($status eq "notrun") {
                        # Skipped by CTest (its skip exit code): the words the framework wrote
                        # after "Skipped" say why, else its last words.
                        my ($message) = $body =~ m{<skipped message="([^"]*)"};
                        my @lines = grep { /\S/ } split /\n/, $out;
                        my ($said) = $out =~ m{: Skipped\n(.*?)\n\[  SKIPPED \]}s;
                        push @skipped, "$folder  $test: " . (defined $said ? line($said)
                                        : ($lines[-1] // plain($message // "")));
                        next;
                    }
                    # Skipped by the test framework: the words after "Skipped" in the case.
                    while ($out =~ m{^\[ RUN      \] (\S+)\n(.*?)^\[  SKIPPED \] \1 \(}gms) {
                        my ($case, $said) = ($1, $2);
                        my $why = $said =~ m{.*: Skipped\n(.*)}s ? line($1) : "no reason given";
                        push @skipped, "$folder  $case: $why";
                    }
                }
            }
            print @skipped ? "=== skipped: " . scalar(@skipped) . ", each with why\n" .
                             join("", map { "  $_\n" } @skipped)
                           : "=== skipped: none\n";
        ' "${runs[@]}"
    fi
    rm -rf "$skipped_runs"
}
trap list_skipped EXIT
