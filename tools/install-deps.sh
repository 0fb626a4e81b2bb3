#!/usr/bin/env bash
# Installs, on Debian (12, 13) or Ubuntu (24.04), the packages that one use of Cartavo needs, when they are
# missing. Needs may be combined; with none, "demo".
#
#   tools/install-deps.sh demo       build and run: the compiler, CMake, make, pkg-config, ncursesw
#   tools/install-deps.sh test       demo and the test tools: GoogleTest/GMock, Google Benchmark, zlib,
#                                    tmux, clang-format, clang-tidy, terminal descriptions, groff for
#                                    the manual pages, python3 for the include graph, util-linux
#                                    (prlimit, setpriv, unshare), python3-fusepy and fuse3 for the
#                                    file system whose reads never answer, dosfstools and fusefat for
#                                    a FAT image mounted through FUSE, exfatprogs and exfat-fuse for
#                                    an exFAT one (those tests skip without /dev/fuse), strace for
#                                    the count of the scan's system calls
#   tools/install-deps.sh fuzz       demo and clang with its sanitizer and fuzzer runtime
#   tools/install-deps.sh package    what `cpack -G DEB` and the package tests need: dpkg-dev (for
#                                    dpkg-shlibdeps and dpkg-buildflags), lintian, desktop-file-utils
#   tools/install-deps.sh emulator   a real emulator and a virtual display, for the test that starts one
#                                    (mgba-sdl, xvfb: 137 MB to download, 470 MB installed on a minimal
#                                    Debian 13; tools/test.sh leaves it out and that test is skipped)
#
# It uses apt-get, through sudo when not run as root; without either it prints the commands that root
# must run and ends with 1. Nothing here needs git.
set -euo pipefail

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; }

demo=(g++ cmake make pkg-config libncurses-dev)
test=(libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev tmux clang-format clang-tidy ncurses-term groff-base python3 util-linux python3-fusepy fuse3 dosfstools fusefat exfatprogs exfat-fuse strace)
fuzz=(clang)
emulator=(mgba-sdl xvfb)
package=(dpkg-dev lintian desktop-file-utils)

needs=("$@")
[ ${#needs[@]} -gt 0 ] || needs=(demo)
packages=()
for need in "${needs[@]}"; do
    case "$need" in
        demo) packages+=("${demo[@]}") ;;
        test) packages+=("${demo[@]}" "${test[@]}") ;;
        fuzz) packages+=("${demo[@]}" "${fuzz[@]}") ;;
        emulator) packages+=("${emulator[@]}") ;;
        package) packages+=("${package[@]}") ;;
        -h | --help)
            usage
            exit 0
            ;;
        *)
            echo "install-deps.sh: unknown need '$need' (demo, test, fuzz, emulator or package)" >&2
            exit 2
            ;;
    esac
done

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

can_install() { [ "$(id -u)" -eq 0 ] || command -v sudo >/dev/null; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# Neither root nor sudo: what root must run, whole, so that it can be copied as it stands.
tell_root() {
    {
        echo "install-deps.sh: not root and no sudo; as root, run:"
        echo "    apt-get update"
        echo "    apt-get install --no-install-recommends $*"
        echo "then run this script again."
    } >&2
    exit 1
}

updated=
update() {
    [ -z "$updated" ] || return 0
    as_root apt-get update -q
    updated=yes
}

install() {
    local missing=() package
    for package in "$@"; do
        installed "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    can_install || tell_root "${missing[@]}"
    echo "Installing: ${missing[*]}"
    update
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

install "${packages[@]}"

# The sanitizer and fuzzer runtime belongs to one clang release (libclang-rt-14-dev on Debian 12,
# -19- on Debian 13, -18- on Ubuntu 24.04): take the one of the clang installed, where the release packs
# it apart (older ones ship it with clang itself).
if [[ " ${packages[*]} " == *" clang "* ]]; then
    clang_bin=$(readlink -f "$(command -v clang)")  # /usr/lib/llvm-N/bin/clang
    version=$(basename "$(dirname "$(dirname "$clang_bin")")")
    runtime=libclang-rt-${version#llvm-}-dev
    known() { [ -n "$(apt-cache showpkg "$1" 2>/dev/null | sed -n '/^Versions:/{n;p}')" ]; }
    if ! installed "$runtime"; then
        known "$runtime" || { can_install || tell_root "$runtime"; update; }
        if known "$runtime"; then install "$runtime"; fi
    fi
fi
