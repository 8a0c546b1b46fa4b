#!/usr/bin/env bash
# Builds and runs the test suite in one or more variants, after installing
# (apt-get, only what is missing) what those variants need.
#
# Usage: test.sh [VARIANT...]
#   default (no VARIANT): lint package fuzz gcc clang asan tsan
#   lint      clang-format, clang-tidy and cppcheck
#   package   the Debian package, checked by lintian (installed and run as root in CI)
#   fuzz      the board loader fuzzed for SUDOKU_FUZZ_SECONDS (60)
#   gcc       g++, warnings as errors, Release; also the bench boards (label
#             long) and the tests that start GNU
#             parallel and a Slurm cluster (labels external, service)
#   clang     clang++, the same
#   asan      clang++ with AddressSanitizer and UndefinedBehaviorSanitizer; also
#             the tests of the counting scripts (labels external, service),
#             which then run this build's programs
#   tsan      clang++ with ThreadSanitizer
#   ports [aarch64] [i686] [s390x]
#             cross builds with Debian's cross g++, the suite run under
#             qemu-user (aarch64, s390x) or the sysroot's loader (i686)
#   compilers g++ 11 and 12, clang 13 to 16, each in its own build folder;
#             with SUDOKU_SKIP_DEFAULT_COMPILERS=1 the versions that plain
#             g++ and clang++ are (the gcc and clang variants) are left out
# Every variant but gcc and asan leaves out the tests labelled external,
# service or long (the bench boards, a minute and more of search); asan
# leaves out long.
set -euo pipefail
cd "$(dirname "$0")/.."

variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(lint package fuzz gcc clang asan tsan)
bash scripts/install-deps.sh "${variants[@]}"

jobs=$(nproc)
all_ports=(aarch64 i686 s390x)
all_compilers=(g++-11 g++-12 clang++-13 clang++-14 clang++-15 clang++-16)
outside=(--label-exclude 'external|service|long')

# build_and_test NAME [CTEST OPTIONS...] -- CMAKE OPTIONS...
build_and_test() {
    local name=$1 ctest_options=()
    shift
    while [ "$1" != -- ]; do
        ctest_options+=("$1")
        shift
    done
    shift
    local dir=build-tests/$name
    echo "=== $name: configure and build in $dir"
    cmake -S . -B "$dir" -DSUDOKU_WERROR=ON "$@" >/dev/null
    cmake --build "$dir" -j "$jobs" >/dev/null
    echo "=== $name: test"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
        ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error \
        "${ctest_options[@]}"
}

major_version() {  # the major version of a compiler, or nothing
    "$1" -dumpversion 2>/dev/null | cut -d. -f1
}

i=0
run_start=$SECONDS
while [ $i -lt ${#variants[@]} ]; do
    variant=${variants[$i]}
    i=$((i + 1))
    variant_start=$SECONDS
    case "$variant" in
        lint) bash scripts/lint.sh ;;
        package) bash scripts/package.sh ;;
        fuzz) bash scripts/fuzz.sh "${SUDOKU_FUZZ_SECONDS:-60}" ;;
        gcc) build_and_test gcc -- -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release ;;
        clang)
            build_and_test clang "${outside[@]}" -- -DCMAKE_CXX_COMPILER=clang++ \
                -DCMAKE_BUILD_TYPE=Release ;;
        asan)
            # The counting scripts' tests too: the programs they start are
            # this build's.
            build_and_test asan --label-exclude long -- -DCMAKE_CXX_COMPILER=clang++ \
                -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUDOKU_SANITIZE=address,undefined ;;
        tsan)
            build_and_test tsan "${outside[@]}" -- -DCMAKE_CXX_COMPILER=clang++ \
                -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSUDOKU_SANITIZE=thread ;;
        ports)
            arches=()
            while [ $i -lt ${#variants[@]} ] && [[ " ${all_ports[*]} " == *" ${variants[$i]} "* ]]; do
                arches+=("${variants[$i]}")
                i=$((i + 1))
            done
            [ ${#arches[@]} -gt 0 ] || arches=("${all_ports[@]}")
            # An emulated death test would leave a core file behind.
            ulimit -c 0
            for arch in "${arches[@]}"; do
                build_and_test "ports-$arch" "${outside[@]}" -- -DCMAKE_BUILD_TYPE=Release \
                    --toolchain "cmake/toolchains/$arch-linux-gnu.cmake"
            done ;;
        compilers)
            covered=()
            if [ "${SUDOKU_SKIP_DEFAULT_COMPILERS:-0}" = 1 ]; then
                covered=("g++-$(major_version g++)" "clang++-$(major_version clang++)")
            fi
            for compiler in "${all_compilers[@]}"; do
                if [[ " ${covered[*]} " == *" $compiler "* ]]; then
                    echo "=== $compiler: already covered by the plain ${compiler%%-*} variant"
                    continue
                fi
                build_and_test "$compiler" "${outside[@]}" -- -DCMAKE_CXX_COMPILER="$compiler" \
                    -DCMAKE_BUILD_TYPE=Release
            done ;;
        *) echo "unknown variant: $variant (see the head of scripts/test.sh)" >&2; exit 2 ;;
    esac
    echo "=== $variant: passed in $((SECONDS - variant_start)) s"
done
echo "=== all passed in $((SECONDS - run_start)) s: ${variants[*]}"
