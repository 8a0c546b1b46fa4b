# What every cross build here shares: Debian's cross toolchain for
# SUDOKU_CROSS_TRIPLET (set by the file that includes this one) and its
# sysroot, searched for libraries and headers only, and the target's
# libcrypto, linked statically. Each architecture's file adds how its
# programs are run.
set(CMAKE_SYSTEM_NAME Linux)
set(SUDOKU_CROSS_SYSROOT /usr/${SUDOKU_CROSS_TRIPLET})

set(CMAKE_C_COMPILER ${SUDOKU_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${SUDOKU_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH ${SUDOKU_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's libcrypto: Debian's libssl-dev of that architecture, unpacked
# by scripts/install-deps.sh ports into build-tests/cross/PORT-openssl.
# Linked statically, the programs need no libcrypto where they run.
if(NOT SUDOKU_CROSS_MULTIARCH)
  set(SUDOKU_CROSS_MULTIARCH ${SUDOKU_CROSS_TRIPLET})
endif()
set(SUDOKU_CROSS_OPENSSL ${CMAKE_CURRENT_LIST_DIR}/../../build-tests/cross/${CMAKE_SYSTEM_PROCESSOR}-openssl/usr
    CACHE PATH "The target's libssl-dev, unpacked")
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(OPENSSL_INCLUDE_DIR ${SUDOKU_CROSS_OPENSSL}/include CACHE PATH "")
set(OPENSSL_CRYPTO_LIBRARY ${SUDOKU_CROSS_OPENSSL}/lib/${SUDOKU_CROSS_MULTIARCH}/libcrypto.a CACHE FILEPATH "")
set(OPENSSL_SSL_LIBRARY ${SUDOKU_CROSS_OPENSSL}/lib/${SUDOKU_CROSS_MULTIARCH}/libssl.a CACHE FILEPATH "")
# (Its configuration headers are in the multiarch folder.)
set(CMAKE_CXX_FLAGS_INIT "-isystem ${SUDOKU_CROSS_OPENSSL}/include/${SUDOKU_CROSS_MULTIARCH}")
