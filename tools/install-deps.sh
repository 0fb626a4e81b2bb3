#!/usr/bin/env bash
# Installs what building, running and testing Cartavo need on a Debian machine, when it is not there yet.
set -euo pipefail

packages=(cmake make g++ pkg-config libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev tmux
          clang libclang-rt-14-dev clang-format)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q "${missing[@]}"
