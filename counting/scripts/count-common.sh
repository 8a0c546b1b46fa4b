# Shared by count-with-parallel and count-with-slurm, which source it:
# finding the programs, splitting a board into a folder of parts, counting
# parts with serial_solver, and adding up the stored results exactly.
# shellcheck shell=bash

count_program=${count_program:-count}

count_die() {  # count_die STATUS MESSAGE...
    local status=$1
    shift
    printf '%s: %s\n' "$count_program" "$*" >&2
    exit "$status"
}

# The folder holding serial_solver and board_splitter: SUDOKU_BIN_DIR when
# set, else the script's own folder (installed side by side in bin/), else
# the project's build/ folder (a checkout), else the PATH.
count_find_programs() {  # count_find_programs SCRIPT_PATH
    local here dir
    here=$(cd "$(dirname "$1")" && pwd)
    for dir in "${SUDOKU_BIN_DIR:-}" "$here" "$here/../build"; do
        if [ -n "$dir" ] && [ -x "$dir/serial_solver" ] && [ -x "$dir/board_splitter" ]; then
            count_solver=$(cd "$dir" && pwd)/serial_solver
            count_splitter=$(cd "$dir" && pwd)/board_splitter
            return
        fi
    done
    count_solver=$(command -v serial_solver) ||
        count_die 4 "serial_solver not found (set SUDOKU_BIN_DIR, or build the project)"
    count_splitter=$(command -v board_splitter) ||
        count_die 4 "board_splitter not found (set SUDOKU_BIN_DIR, or build the project)"
}

# A whole number from 1 up, for an option.
count_positive() {  # count_positive OPTION VALUE
    [[ $2 =~ ^[1-9][0-9]{0,8}$ ]] || count_die 2 "$1: '$2' is not a whole number from 1"
}

# Splits BOARD into DIR (a new or empty folder) with PARTS parts at least;
# the splitter's own summary and messages go to standard error.
count_split() {  # count_split BOARD DIR PARTS
    local status=0
    "$count_splitter" --parts "$3" -- "$1" "$2/parts" >&2 || status=$?
    [ "$status" -eq 0 ] || count_die 3 "the board could not be split (board_splitter status $status)"
}

# Makes the run's folder: $dir (a new one under the current folder when
# empty) must be new or empty, and BOARD is split into it; or it holds only a
# split made beforehand in $dir/parts, which is counted as it is. Sets $dir
# to its absolute path.
count_prepare() {  # count_prepare BOARD PARTS [HINT FOR A FOLDER IN USE]
    if [ -z "$dir" ]; then
        dir=$(mktemp -d "./sudoku-count.XXXXXX") || count_die 2 "cannot make a folder here"
    fi
    if [ "$(ls -A "$dir" 2>/dev/null)" = parts ] && [ -f "$dir/parts/parts.tsv" ]; then
        echo "$count_program: counting the split in $dir/parts" >&2
    elif [ -e "$dir" ] && [ -n "$(ls -A "$dir" 2>/dev/null)" ]; then
        count_die 2 "$dir is not empty${3:+ ($3)}"
    else
        mkdir -p "$dir" || count_die 2 "cannot make $dir"
        echo "$count_program: parts, results and logs in $dir" >&2
        count_split "$1" "$dir" "$2"
    fi
    dir=$(cd "$dir" && pwd)
}

# The part files of a split, in order, one name a line.
count_part_names() {  # count_part_names DIR
    tail -n +2 "$1/parts/parts.tsv" | cut -f 1
}

# Counts the named parts of DIR/parts with serial_solver; each result goes
# to DIR/results/NAME.result: the count, or FAILED and the solver's status.
# Fails when any part failed.
count_parts_into() {  # count_parts_into SOLVER DIR NAME...
    local solver=$1 dir=$2 failed=0 name line status total out
    shift 2
    mkdir -p "$dir/results"
    out=$(mktemp) || return 1
    for name in "$@"; do
        # The last line of the output, without a subshell: one process a part.
        status=0
        "$solver" "$dir/parts/$name" >"$out" 2>/dev/null || status=$?
        total=
        while IFS= read -r line; do total=$line; done <"$out"
        if [ "$status" -eq 0 ] && [[ $total =~ ^([0-9]+)\ solutions\ found\.$ ]]; then
            printf '%s\n' "${BASH_REMATCH[1]}" >"$dir/results/$name.result.tmp"
        else
            printf 'FAILED status %s\n' "$status" >"$dir/results/$name.result.tmp"
            failed=1
        fi
        mv "$dir/results/$name.result.tmp" "$dir/results/$name.result"
    done
    rm -f "$out"
    return "$failed"
}

# Adds up DIR/results for every part of the split, in 64-bit integers with
# an overflow check. Prints the total; fails, naming the parts without a
# count on standard error, when any failed or has no result.
count_sum() {  # count_sum DIR
    local dir=$1 sum=0 name value bad=()
    # Each part's name and its result, read in one pass.
    while IFS=$'\t' read -r name value; do
        if [[ $value =~ ^[0-9]{1,19}$ ]] && ((10#$value >= 0)); then
            value=$((10#$value))
            if ((sum > 9223372036854775807 - value)); then
                count_die 1 "the total exceeds 9223372036854775807"
            fi
            sum=$((sum + value))
        elif [ -z "$value" ]; then
            bad+=("$name (no result)")
        else
            bad+=("$name (${value#FAILED })")
        fi
    done < <(count_part_names "$dir" | (cd "$dir/results" 2>/dev/null || cd /; awk '{
        value = ""
        file = $0 ".result"
        if ((getline value < file) > 0) close(file)
        print $0 "\t" value
    }'))
    if [ ${#bad[@]} -gt 0 ]; then
        printf '%s: %d parts without a count:\n' "$count_program" "${#bad[@]}" >&2
        printf '  %s\n' "${bad[@]}" >&2
        return 1
    fi
    printf '%s solutions found.\n' "$sum"
}
