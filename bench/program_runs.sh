#!/usr/bin/env bash
# How many times one count runs the suite's own programs, and which: each
# program of BUILD is replaced by a wrapper that logs its name and its
# first arguments, then runs the real one; count-with-parallel counts BOARD
# through them (SUDOKU_BIN_DIR). Prints the runs by program and by action,
# the processes of the whole count (strace -f, when installed) and the
# files the run folder holds afterwards.
# Usage: bench/program_runs.sh [BUILD [BOARD [SCRIPT OPTIONS...]]]
#        (default: build, examples/example.txt, --jobs 3)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(cd "${1:-build}" && pwd)
board=${2:-examples/example.txt}
shift $(($# < 2 ? $# : 2))
[ $# -gt 0 ] || set -- --jobs 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin"
for program in batch_solver board_splitter board_estimate count_results; do
    # The whole command line, a line a run, in one write (runs overlap).
    cat >"$work/bin/$program" <<EOF
#!/usr/bin/env bash
line=$program
printf -v args ' %q' "\$@"
printf '%s\n' "\$line\$args" >>"$work/runs.log"
exec "$build/$program" "\$@"
EOF
    chmod +x "$work/bin/$program"
done

run=(env SUDOKU_BIN_DIR="$work/bin" bash counting/scripts/count-with-parallel.sh "$board"
     --dir "$work/run" "$@")
if command -v strace >/dev/null 2>&1; then
    strace -f -qq -e trace=execve -e signal=none -o "$work/strace.log" "${run[@]}" >"$work/out" 2>"$work/err"
else
    "${run[@]}" >"$work/out" 2>"$work/err"
fi
echo "count-with-parallel.sh $board $*"
sed 's/^/  /' "$work/out"
echo
echo "runs of the suite's programs: $(wc -l <"$work/runs.log")"
awk '{ print $1 }' "$work/runs.log" | sort | uniq -c | sed 's/^/  /'
echo "count_results by action, board_splitter by mode:"
awk '$1 == "count_results" {
         action = ""
         for (i = 2; i <= NF; i++) if ($i ~ /^(sum|status|pending|id|layout|estimate|verify|verify-pick|drop|plan|finish)$/) { action = $i; break }
         print "count_results " action
     }
     $1 == "board_splitter" { print "board_splitter " (/--check/ ? "--check" : "split") }' \
    "$work/runs.log" | sort | uniq -c | sed 's/^/  /'
if [ -f "$work/strace.log" ]; then
    echo "processes started (execve, all of them): $(grep -c 'execve(' "$work/strace.log")"
fi
echo "files in the run folder: $(find "$work/run" -type f | wc -l)"
find "$work/run" -type f | sed "s|^$work/run/||" | sed 's|/part-[0-9]*\.txt$|/part-N.txt|; s|results/.*\.tsv$|results/*.tsv|' |
    sort | uniq -c | sed 's/^/  /'
