# What every cross build here shares: Debian's cross toolchain for
# SUDOKU_CROSS_TRIPLET (set by the file that includes this one) and its
# sysroot, searched for libraries and headers only. Each architecture's file
# adds how its programs are run.
set(CMAKE_SYSTEM_NAME Linux)
set(SUDOKU_CROSS_SYSROOT /usr/${SUDOKU_CROSS_TRIPLET})

set(CMAKE_C_COMPILER ${SUDOKU_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${SUDOKU_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH ${SUDOKU_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
