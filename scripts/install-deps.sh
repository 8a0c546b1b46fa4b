#!/usr/bin/env bash
# Installs, through apt-get, whichever of the tools that the named variants
# need are missing; nothing else. The variants are those of test.sh, plus:
#   build   CMake and g++, enough to build and run the programs
#   service GNU parallel, Slurm, munge, sshd and ip, for the counting
#           scripts' tests (their test hosts are network namespaces)
# Usage: install-deps.sh [VARIANT...]   (default: the default test run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=(lint package fuzz gcc clang asan tsan)
missing=()
cross_openssl=()  # the ports whose target libcrypto is not fetched yet

need_command() {  # need_command COMMAND PACKAGE
    command -v "$1" >/dev/null 2>&1 || missing+=("$2")
}
need_package() {  # need_package PACKAGE
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ] ||
        missing+=("$1")
}
need_build() {
    need_command cmake cmake
    need_command make make
    need_command g++ g++
    need_package libssl-dev
}

# The Debian architecture and the multiarch folder of a port.
port_arch() {  # port_arch PORT: prints "DEB_ARCH MULTIARCH"
    case $1 in
        aarch64) echo "arm64 aarch64-linux-gnu" ;;
        i686) echo "i386 i386-linux-gnu" ;;
        s390x) echo "s390x s390x-linux-gnu" ;;
    esac
}

# A port links the target's libcrypto statically, from Debian's libssl-dev
# for that architecture, unpacked into build-tests/cross/PORT-openssl (the
# cross toolchain files look there). It is unpacked, not installed: Debian
# installs a foreign libssl-dev only beside the very same version of the
# machine's own libssl and libc, which the archive of every architecture
# does not always have.
fetch_cross_openssl() {  # fetch_cross_openssl PORT...
    local port deb_arch multiarch dest added=0
    for port in "$@"; do
        read -r deb_arch _ < <(port_arch "$port")
        if ! dpkg --print-foreign-architectures | grep -qx "$deb_arch"; then
            "${sudo[@]}" dpkg --add-architecture "$deb_arch"
            added=1
        fi
    done
    [ "$added" -eq 0 ] || "${sudo[@]}" apt-get update -qq
    cross_work=$(mktemp -d)
    trap 'rm -rf "$cross_work"' EXIT
    for port in "$@"; do
        read -r deb_arch multiarch < <(port_arch "$port")
        dest=$root/build-tests/cross/$port-openssl
        echo "Unpacking libssl-dev:$deb_arch into $dest"
        (cd "$cross_work" && apt-get download -qq "libssl-dev:$deb_arch")
        rm -rf "$dest.new"
        mkdir -p "$dest.new"
        dpkg-deb -x "$cross_work"/libssl-dev_*_"$deb_arch".deb "$dest.new"
        [ -f "$dest.new/usr/lib/$multiarch/libcrypto.a" ] ||
            { echo "error: libssl-dev:$deb_arch holds no libcrypto.a" >&2; exit 1; }
        rm -rf "$dest"
        mv "$dest.new" "$dest"
    done
}
need_tests() {
    need_build
    need_package libgtest-dev
    need_command git git
    need_command python3 python3
}
need_clang() {
    need_tests
    need_command clang++ clang
    need_package libclang-rt-14-dev
}
need_service() {
    need_command parallel parallel
    need_command slurmctld slurm-wlm
    need_command munged munge
    need_command sshd openssh-server
    need_command ssh openssh-client
    need_command ip iproute2
    need_command nsenter util-linux
}

for ((i = 0; i < ${#variants[@]}; i++)); do
    case "${variants[$i]}" in
        build) need_build ;;
        gcc) need_tests; need_service ;;
        service) need_service ;;
        asan) need_clang; need_service ;;
        clang | tsan | fuzz) need_clang ;;
        lint)
            need_clang
            need_command clang-format clang-format
            need_command clang-tidy clang-tidy
            need_command cppcheck cppcheck ;;
        package)
            need_build
            need_command lintian lintian
            need_command dpkg-shlibdeps dpkg-dev
            need_command gzip gzip
            need_command man man-db ;;
        ports)
            need_build
            # GoogleTest for the target is built from Debian's sources.
            need_package googletest
            arches=()
            while [ $((i + 1)) -lt ${#variants[@]} ] &&
                [[ " aarch64 i686 s390x " == *" ${variants[$((i + 1))]} "* ]]; do
                i=$((i + 1))
                arches+=("${variants[$i]}")
            done
            [ ${#arches[@]} -gt 0 ] || arches=(aarch64 i686 s390x)
            for arch in "${arches[@]}"; do
                need_command "$arch-linux-gnu-g++" "g++-$arch-linux-gnu"
                case $arch in
                    aarch64 | s390x) need_command "qemu-$arch" qemu-user ;;
                esac
                read -r _ multiarch < <(port_arch "$arch")
                [ -f "$root/build-tests/cross/$arch-openssl/usr/lib/$multiarch/libcrypto.a" ] ||
                    cross_openssl+=("$arch")
            done ;;
        compilers)
            need_tests
            need_command g++-11 g++-11
            need_command g++-12 g++-12
            for v in 13 14 15 16; do
                need_command "clang++-$v" "clang-$v"
            done ;;
        aarch64 | i686 | s390x) ;;  # taken with ports
        *) echo "install-deps.sh: unknown variant ${variants[$i]}" >&2; exit 2 ;;
    esac
done

if [ ${#missing[@]} -eq 0 ] && [ ${#cross_openssl[@]} -eq 0 ]; then
    exit 0
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        sudo=(sudo)
    else
        echo "error: not root and no sudo; please install: ${missing[*]} ${cross_openssl[*]/%/ libcrypto}" >&2
        exit 1
    fi
fi
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
    # Each package once, in the order first needed.
    mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')
    echo "Installing missing packages: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[ ${#cross_openssl[@]} -eq 0 ] || fetch_cross_openssl "${cross_openssl[@]}"
