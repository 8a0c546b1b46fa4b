# Cross build for 32-bit x86 Linux with Debian's cross toolchain
# (g++-i686-linux-gnu). An x86-64 kernel runs the programs natively: the
# tests start them through the cross sysroot's own dynamic loader, so
# neither an emulator nor the i386 multiarch runtime is needed.
#   cmake -S . -B build-i686 --toolchain cmake/toolchains/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(SUDOKU_CROSS_SYSROOT /usr/i686-linux-gnu)

set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH ${SUDOKU_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${SUDOKU_CROSS_SYSROOT}/lib/ld-linux.so.2
    --library-path ${SUDOKU_CROSS_SYSROOT}/lib)
