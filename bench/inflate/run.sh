#!/usr/bin/env bash
# Inflate throughput against zlib and libdeflate (Debian zlib1g-dev and
# libdeflate-dev). Builds the decoders and the harness at -O2 in a folder of
# its own, then prints one "inflate-<stream>: N.NNx <reference>" line per
# stream and reference. `run.sh ours NAME` times only our decoder on one
# stream, and `run.sh zlib NAME` zlib only (for profiling with callgrind).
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
exec nice "$build/inflate_bench" "$@"
