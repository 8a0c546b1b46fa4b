# Cross build for s390x Linux with Debian's cross toolchain
# (g++-s390x-linux-gnu); the tests run under qemu-user (qemu-s390x), with
# the cross sysroot as its library prefix. Nothing is registered with
# binfmt_misc: only the test commands go through the emulator.
#   cmake -S . -B build-s390x --toolchain cmake/toolchains/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(SUDOKU_CROSS_TRIPLET s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)

find_program(SUDOKU_QEMU qemu-s390x REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SUDOKU_QEMU} -L ${SUDOKU_CROSS_SYSROOT})
