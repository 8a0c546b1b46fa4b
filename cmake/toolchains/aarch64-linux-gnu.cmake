# Cross build for aarch64 Linux with Debian's cross toolchain
# (g++-aarch64-linux-gnu); the tests run under qemu-user (qemu-aarch64), with
# the cross sysroot as its library prefix. Nothing is registered with
# binfmt_misc: only the test commands go through the emulator.
#   cmake -S . -B build-aarch64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SUDOKU_CROSS_TRIPLET aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

find_program(SUDOKU_QEMU qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SUDOKU_QEMU} -L ${SUDOKU_CROSS_SYSROOT})
