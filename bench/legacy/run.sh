#!/usr/bin/env bash
# Extraction speed of the legacy methods: `zipx x` against Info-ZIP
# `unzip -qq -o` on the 1 MB shrunk and imploded fixture archives, and our
# throughput alone on the reduced ones (Debian's unzip has no reduce).
# Prints one line per archive:
#   unshrink-<archive>: N.NNx unzip     (their time over ours: above 1 is faster)
#   explode-<archive>: N.NNx unzip
#   unreduce-<archive>: N.N MB/s
# Runs alternate between the tools; each figure is the median of RUNS runs.
# Times are CPU times (user + system) of the extracting process, which a busy
# machine disturbs far less than wall time; the wall-time medians follow on
# the detail line.
# When zipx cannot be built, the decoders are timed through harness.cc (the
# decoders with file input and output, no extraction driver), and the output
# says so.
# Environment: ZIPX (a built zipx; default: build one in build/bench-legacy),
# RUNS (default 15), WORK (scratch folder, default /dev/shm/bench-legacy-$USER).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bench=bench/legacy
# shellcheck source=bench/lib.sh
. "$here/../lib.sh"
runs=${RUNS:-15}
work=${WORK:-/dev/shm/bench-legacy-${USER:-$(id -u)}}
fixtures="$root/tests/fixtures/zip/legacy"

command -v unzip >/dev/null || { echo "bench/legacy: unzip is missing" >&2; exit 2; }

build="$root/build/bench-legacy"
mode=zipx
mkdir -p "$work"
# A zipx that builds but cannot extract yet counts as missing.
extracts() {
  rm -rf "$work/probe"
  "$1" x -o always -d "$work/probe" "$fixtures/shrink_one.zip" >/dev/null 2>&1
}
if [ -z "${ZIPX:-}" ]; then
  cmake --preset native -B "$build" -DBUILD_TESTS=OFF >/dev/null
  if cmake --build "$build" --target zipx -j2 >/dev/null 2>&1 &&
    extracts "$build/tools/zipx/zipx"; then
    ZIPX="$build/tools/zipx/zipx"
  else
    mode=harness
    cmake --build "$build" --target unzip_decoders -j2 >/dev/null
    harness="$build/legacy_harness"
    c++ -std=c++20 -O2 -I"$root/src" "$here/harness.cc" \
      "$build/src/unzip/decoders/libunzip_decoders.a" \
      "$build/src/platform/libplatform.a" -o "$harness"
    echo "bench/legacy: zipx did not build; timing the decoders through harness.cc instead"
  fi
fi

[ "$mode" = zipx ] && echo "bench/legacy: timing $ZIPX x"
out="$work/out"
trap 'rm -rf "$out" "$work/probe"' EXIT

timed() {  # timed TOOL ARCHIVE: one extraction into a fresh folder
  rm -rf "$out"
  mkdir -p "$out"
  case $1 in
    ours)
      if [ "$mode" = zipx ]; then
        run_timed "$ZIPX" x -o always -d "$out" "$2"
      else
        run_timed "$harness" "$2" "$out/entry"
      fi ;;
    unzip) run_timed unzip -qq -o "$2" -d "$out" ;;
  esac
}

compare() {  # compare LABEL ARCHIVE
  local zipfile="$fixtures/$2.zip" ours="" theirs="" r
  timed ours "$zipfile" >/dev/null  # warm the page cache
  timed unzip "$zipfile" >/dev/null
  for ((r = 0; r < runs; r++)); do
    ours+="$(timed ours "$zipfile")"$'\n'
    theirs+="$(timed unzip "$zipfile")"$'\n'
  done
  local ours_cpu theirs_cpu ours_wall theirs_wall
  ours_cpu=$(printf '%s' "$ours" | cut -d' ' -f1 | median)
  theirs_cpu=$(printf '%s' "$theirs" | cut -d' ' -f1 | median)
  ours_wall=$(printf '%s' "$ours" | cut -d' ' -f2 | median)
  theirs_wall=$(printf '%s' "$theirs" | cut -d' ' -f2 | median)
  printf '%s-%s: %.2fx unzip\n' "$1" "$2" "$(echo "$theirs_cpu / $ours_cpu" | bc -l)"
  printf '  (CPU medians: ours %.4fs, unzip %.4fs; wall: ours %.4fs, unzip %.4fs)\n' \
    "$ours_cpu" "$theirs_cpu" "$ours_wall" "$theirs_wall"
}

throughput() {  # throughput LABEL ARCHIVE: uncompressed MB per CPU second
  local zipfile="$fixtures/$2.zip" times="" r size
  size=$(awk -F'\t' -v a="legacy/$2.zip" '$1 == a {print $7}' "$root/tests/fixtures/zip/ENTRIES.tsv")
  timed ours "$zipfile" >/dev/null
  for ((r = 0; r < runs; r++)); do times+="$(timed ours "$zipfile")"$'\n'; done
  times=$(printf '%s' "$times" | cut -d' ' -f1 | median)
  printf '%s-%s: %.1f MB/s (ours only: unzip lacks reduce)\n' "$1" "$2" \
    "$(echo "$size / $times / 1000000" | bc -l)"
}

compare unshrink shrink_mixed
for a in implode4_mixed implode4lit_mixed implode8_mixed implode8lit_mixed; do
  compare explode "$a"
done
for a in reduce1_mixed reduce2_mixed reduce3_mixed reduce4_mixed; do
  throughput unreduce "$a"
done
