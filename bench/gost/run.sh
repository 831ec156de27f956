#!/usr/bin/env bash
# Our GOST 28147-89 CBC against libgcrypt's on the same 64 MiB, natively and
# for the Windows build under Wine. Prints one line per comparison (our speed
# over the reference's; higher is better); figures in MB/s go to stderr.
#
# libgcrypt has no Windows build here, so the Wine lines set our 32-bit
# Windows code under Wine against the native libgcrypt, measured in the same
# run.
#
# Environment: GOST_BENCH_MIB (default 64), GOST_BENCH_RUNS (best of, default
# 5), GOST_BENCH_BUILD (build folder, default build/bench-gost).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${GOST_BENCH_BUILD:-$root/build/bench-gost}
mib=${GOST_BENCH_MIB:-64}
runs=${GOST_BENCH_RUNS:-5}

figure() {  # figure NAME OUTPUT
  awk -v n="$1" '$1 == n { print $2 }' <<<"$2"
}
ratio() {  # ratio OURS_MBPS REFERENCE_MBPS
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

cmake -S "$here" -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/native" >/dev/null
native=$(nice "$build/native/gost_bench" --mib "$mib" --runs "$runs")
grep -v '^gost-' <<<"$native" >&2
grep '^gost-' <<<"$native"

if ! command -v wine >/dev/null || ! command -v i686-w64-mingw32-g++-posix >/dev/null; then
  echo "gost (win32 under Wine): skipped, Wine or the mingw compiler is missing" >&2
  exit 0
fi
cmake -S "$here" -B "$build/win32" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" >/dev/null
cmake --build "$build/win32" >/dev/null
export WINEPREFIX="$build/wine-prefix" WINEARCH=win32 WINEDEBUG=-all
win=$(nice timeout 1200 wine "$build/win32/gost_bench.exe" --mib "$mib" --runs "$runs" --ours-only | tr -d '\r')
reference=$(nice "$build/native/gost_bench" --mib "$mib" --runs "$runs" --reference-only)
sed 's/^/win32 under Wine: /' <<<"$win" >&2
sed 's/^/native: /' <<<"$reference" >&2
for op in decrypt encrypt; do
  echo "gost-cbc-$op (win32 under Wine): $(ratio "$(figure "ours-cbc-$op-mbps" "$win")" \
    "$(figure "libgcrypt-cbc-$op-mbps" "$reference")")x libgcrypt (native)"
done
