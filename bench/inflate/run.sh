#!/usr/bin/env bash
# Inflate throughput against zlib and libdeflate (Debian zlib1g-dev and
# libdeflate-dev). Builds the decoders and the harness at -O2 in a folder of
# its own, then prints one "inflate-<stream>: N.NNx <reference>" line per
# stream and reference. `run.sh ours NAME` times only our decoder on one
# stream, `run.sh zlib NAME` zlib only and `run.sh libdeflate NAME` libdeflate
# only (for profiling with callgrind).
#
# Then the same streams for the Windows build under Wine: there is no Windows
# build of the references here, so those lines set our 32-bit Windows code
# under Wine against native zlib, measured in the same run,
# "inflate-<stream> (win32 under Wine): N.NNx zlib (native)". Skipped when
# Wine or the mingw compiler is missing, or with INFLATE_BENCH_WIN32=0.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build/bench-inflate}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -g -DNDEBUG" -DBUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target unzip_decoders platform >/dev/null
c++ -std=c++20 -O2 -g -DNDEBUG -I"$root/src" "$here/inflate_bench.cc" \
  "$build/src/unzip/decoders/libunzip_decoders.a" \
  "$build/src/platform/libplatform.a" -lz -ldeflate -o "$build/inflate_bench"
if [ $# -gt 0 ]; then
  exec nice "$build/inflate_bench" "$@"
fi
nice "$build/inflate_bench"

if [ "${INFLATE_BENCH_WIN32:-1}" = 0 ]; then exit 0; fi
if ! command -v wine >/dev/null || ! command -v i686-w64-mingw32-g++-posix >/dev/null; then
  echo "inflate (win32 under Wine): skipped, Wine or the mingw compiler is missing" >&2
  exit 0
fi
win="$build/win32"
cmake -S "$root" -B "$win" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DBUILD_TESTS=OFF >/dev/null
cmake --build "$win" --target unzip_decoders platform >/dev/null
i686-w64-mingw32-g++-posix -std=c++20 -O2 -DNDEBUG -I"$root/src" \
  "$here/inflate_bench.cc" "$win/src/unzip/decoders/libunzip_decoders.a" \
  "$win/src/platform/libplatform.a" -static -lcomdlg32 -lshell32 -lole32 \
  -luser32 -o "$win/inflate_bench.exe"
streams="$build/streams"
mkdir -p "$streams"
"$build/inflate_bench" --write "$streams"
export WINEPREFIX="$build/wine-prefix" WINEARCH=win32 WINEDEBUG=-all
ours=$(nice timeout 1200 wine "$win/inflate_bench.exe" --read "Z:${streams//\//\\}" | tr -d '\r')
zlib=$(nice "$build/inflate_bench" zlib all 40)
grep -v '^ours ' <<<"$ours" >&2 || true
# Wine counts thread times in steps of 10 ms: both sides are set by their
# mean processor time over 40 runs.
while read -r _ name mean best; do
  ref=$(awk -v n="$name:" '$1 == "zlib" && $2 == n { print $6 }' <<<"$zlib")
  awk -v n="$name" -v a="$mean" -v b="$ref" -v w="$best" 'BEGIN {
    printf "inflate-%s (win32 under Wine): %.2fx zlib (native)\n", n, a / b
    printf "  (%s: MB/s by mean processor time: ours under Wine %.0f, zlib native %.0f; ours by best wall time %.0f)\n", n, a, b, w }'
done < <(grep '^ours ' <<<"$ours")
