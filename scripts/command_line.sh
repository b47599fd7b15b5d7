# Sourced by the scripts: their command lines read, and are refused, one way. The script sets
# script (its file name), usage (its usage line) and help (its whole help) first.

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    echo "${0##*/}: it is sourced by the other scripts (run.sh, test.sh, setup.sh, compile_alone.sh), not run on its own: run one of them" >&2
    exit 2
fi

# A command line that does not read: why, the usage, exit code 2.
refuse() {
    printf '%s: %s\n%s\n"bash scripts/%s --help" describes it.\n' "$script" "$1" "$usage" \
        "$script" >&2
    exit 2
}

# Prints the help, exit code 0 (1, with why, when it cannot be written).
show_help() {
    local said
    exec 4>&1
    said=$(printf '%s\n' "$help" 2>&1 >&4) || {
        echo "$script: cannot write the help to the standard output: ${said##*: }" >&2
        exit 1
    }
    exit 0
}

# The command line of a script that takes no argument but -h or --help.
help_or_nothing() {
    local asked=0 arg
    for arg; do
        case $arg in
        -h | --help)
            ((asked == 0)) || refuse "--help is given twice"
            asked=1
            ;;
        -*) refuse "unknown option $arg" ;;
        *) refuse "it takes no argument, not \"$arg\"" ;;
        esac
    done
    ((asked == 0)) || show_help
}
