#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, idempotently.
# Usage: scripts/install-deps.sh [--with-wine]
set -euo pipefail

want_wine=0
[ "${1:-}" = "--with-wine" ] && want_wine=1

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

native_pkgs=(build-essential cmake ninja-build git pkg-config clang clang-format
  libclang-rt-14-dev libgtest-dev googletest libbenchmark-dev zlib1g-dev
  libdeflate-dev libgcrypt20-dev zip unzip libarchive-tools python3 locales)
wine_pkgs=(g++-mingw-w64-i686 mingw-w64-i686-dev wine wine32:i386 fonts-wine
  xvfb xauth x11-utils)

missing=()
for p in "${native_pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ "$want_wine" -eq 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "install-deps: adding the i386 architecture (for 32-bit Wine)"
    "${sudo_cmd[@]}" dpkg --add-architecture i386
    need_update=1
  fi
  for p in "${wine_pkgs[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
fi

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
