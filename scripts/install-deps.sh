#!/usr/bin/env bash
# Installs, through apt-get, whichever of the build and test tools this
# project needs are missing. Usage: install-deps.sh [build|test]
#   build: CMake and g++, enough to build and run the programs;
#   test:  also clang++, GoogleTest and the sanitizer runtimes.
set -euo pipefail

want=${1:-test}
missing=()

need_command() {  # need_command COMMAND PACKAGE
    command -v "$1" >/dev/null 2>&1 || missing+=("$2")
}
need_package() {  # need_package PACKAGE
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$1")
}

need_command cmake cmake
need_command make make
need_command g++ g++
if [ "$want" = test ]; then
    need_command clang++ clang
    need_package libgtest-dev
    need_package libclang-rt-14-dev
    need_command lintian lintian
    need_command dpkg-shlibdeps dpkg-dev
    need_command gzip gzip
    need_command man man-db
    need_command clang-format clang-format
    need_command clang-tidy clang-tidy
    need_command cppcheck cppcheck
    need_command git git
fi

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        sudo=(sudo)
    else
        echo "error: not root and no sudo; please install: ${missing[*]}" >&2
        exit 1
    fi
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
