# Cross build for 32-bit x86 Linux with Debian's cross toolchain
# (g++-i686-linux-gnu). An x86-64 kernel runs the programs natively: the
# tests start them through the cross sysroot's own dynamic loader, so
# neither an emulator nor the i386 multiarch runtime is needed.
#   cmake -S . -B build-i686 --toolchain cmake/toolchains/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(SUDOKU_CROSS_TRIPLET i686-linux-gnu)
set(SUDOKU_CROSS_MULTIARCH i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR ${SUDOKU_CROSS_SYSROOT}/lib/ld-linux.so.2
    --library-path ${SUDOKU_CROSS_SYSROOT}/lib)
