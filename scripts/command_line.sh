# Sourced by the scripts: their command lines read, and are refused, one way. The script sets
# script (its file name), usage (its usage line) and help (its whole help) first.

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    echo "${0##*/}: it is sourced by the other scripts (run.sh, test.sh, setup.sh, compile_alone.sh), not run on its own: run one of them" >&2
    exit 2
fi

# The text with each byte that is no part of a UTF-8 character, and each control character but
# the tab and the line end, written as \xHH, as the programs write it (platform/src/utf8.cpp): a
# name from outside never garbles a terminal.
printable() {
    local LC_ALL=C
    local text=$1 out="" i=0 n=${#1} lead extra cp min j byte
    if [[ $text != *[$'\x01'-$'\x08'$'\x0b'-$'\x1f'$'\x7f'-$'\xff']* ]]; then
        printf '%s' "$text"
        return
    fi
    while ((i < n)); do
        printf -v lead '%d' "'${text:i:1}"
        ((lead < 0)) && lead=$((lead + 256))
        extra=-1
        if (((lead < 0x20 && lead != 9 && lead != 10) || lead == 0x7F)); then
            extra=-1
        elif ((lead < 0x80)); then
            extra=0 cp=lead min=0
        elif (((lead & 0xE0) == 0xC0)); then
            extra=1 cp=$((lead & 0x1F)) min=0x80
        elif (((lead & 0xF0) == 0xE0)); then
            extra=2 cp=$((lead & 0x0F)) min=0x800
        elif (((lead & 0xF8) == 0xF0)); then
            extra=3 cp=$((lead & 0x07)) min=0x10000
        fi
        for ((j = 1; extra > 0 && j <= extra; j++)); do
            if ((i + j >= n)); then
                extra=-1
                break
            fi
            printf -v byte '%d' "'${text:i+j:1}"
            ((byte < 0)) && byte=$((byte + 256))
            if (((byte & 0xC0) != 0x80)); then
                extra=-1
                break
            fi
            cp=$(((cp << 6) | (byte & 0x3F)))
        done
        if ((extra < 0 || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))); then
            printf -v byte '\\x%02X' "$lead"
            out+=$byte
            ((i += 1))
        else
            out+=${text:i:extra+1}
            ((i += extra + 1))
        fi
    done
    printf '%s' "$out"
}

# A line to the standard error, its names printable; one that cannot be written is lost.
tell() {
    printf '%s\n' "$(printable "$1")" >&2 2>/dev/null || true
}

# A command line that does not read: why, the usage, exit code 2.
refuse() {
    printf '%s: %s\n%s\n"bash scripts/%s --help" describes it.\n' "$script" "$(printable "$1")" \
        "$usage" "$script" >&2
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
