#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, idempotently: Debian
# packages only (the Wine prefix, its locale and X server live in the build
# tree and are made by scripts/wine-sandbox). Runs apt through sudo when not
# root; does nothing when every package is there.
# Usage: scripts/install-deps.sh [--with-wine]
#   --with-wine  also mingw-w64 (32-bit Windows builds), the i386 architecture
#                with 32-bit Wine, Wine's fonts and Xvfb
set -euo pipefail

want_wine=0
[ "${1:-}" = "--with-wine" ] && want_wine=1

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
need_sudo() {
  if [ "${#sudo_cmd[@]}" -gt 0 ] && ! command -v sudo >/dev/null; then
    echo "install-deps: not root and no sudo: run this as root once" >&2
    exit 1
  fi
}

native_pkgs=(build-essential cmake ninja-build git pkg-config clang clang-format
  libclang-rt-14-dev libgtest-dev googletest libbenchmark-dev zlib1g-dev
  libdeflate-dev libgcrypt20-dev zip unzip libarchive-tools python3 locales
  time bc fonts-dejavu-core python3-pefile)
wine_pkgs=(g++-mingw-w64-i686 mingw-w64-i686-dev libz-mingw-w64-dev wine wine32:i386
  fonts-wine xvfb xauth x11-utils osslsigncode openssl)

# dpkg -s also succeeds for a removed package whose configuration stayed.
installed() {
  [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

echo "install-deps: checking Debian packages (compilers, CMake, GoogleTest$(
  [ "$want_wine" -eq 1 ] && echo ', mingw-w64, i386 Wine, Xvfb'))"
missing=()
for p in "${native_pkgs[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ "$want_wine" -eq 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "install-deps: adding the i386 architecture (for 32-bit Wine)"
    need_sudo
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  for p in "${wine_pkgs[@]}"; do
    installed "$p" || missing+=("$p")
  done
fi

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi
need_sudo
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: apt-get update"
"${sudo_cmd[@]}" apt-get update -qq
echo "install-deps: apt-get install (a few minutes on a fresh machine)"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
