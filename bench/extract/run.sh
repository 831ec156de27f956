#!/usr/bin/env bash
# Extraction speed of `zipx x` against Info-ZIP unzip and bsdtar, on a corpus
# built from files of this machine, and peak memory of `zipx x` on a small and
# a large entry. Prints one line per comparison:
#   extract-<archive>: N.NNx unzip      (their CPU time over ours: above 1 is
#                                        faster)
# Environment: ZIPX (a built zipx; default: build one in build/bench-extract),
# RUNS (timed runs per tool and archive, default 5), WORK (scratch folder on a
# tmpfs, default /dev/shm/bench-extract-$USER).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bench=bench/extract
# shellcheck source=bench/lib.sh
. "$here/../lib.sh"
runs=${RUNS:-5}
work=${WORK:-/dev/shm/bench-extract-${USER:-$(id -u)}}

for tool in unzip bsdtar zip python3 bc /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/extract: $tool is missing" >&2; exit 2; }
done

if [ -z "${ZIPX:-}" ]; then
  build="$root/build/bench-extract"
  cmake --preset native -B "$build" -DBUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target zipx -j2 >/dev/null
  ZIPX="$build/tools/zipx/zipx"
fi

mkdir -p "$work"
corpus="$work/corpus"
out="$work/out"
trap 'rm -rf "$out"' EXIT

# Fixed selections: sorted paths, fixed caps, so the corpus is the same on
# every run on this machine.
pick() {  # pick DEST MAXBYTES MAXFILES find-args...: copy the first files
  local dest=$1 max_bytes=$2 max_files=$3
  shift 3
  local total=0 count=0 f size
  mkdir -p "$dest"
  while IFS= read -r f; do
    size=$(stat -c %s "$f")
    [ $((total + size)) -gt "$max_bytes" ] && continue
    total=$((total + size))
    count=$((count + 1))
    mkdir -p "$dest/$(dirname "${f#/}")"
    cp "$f" "$dest/${f#/}"
    [ "$count" -ge "$max_files" ] && break
  done < <(find "$@" -type f -readable 2>/dev/null | LC_ALL=C sort)
}

build_corpus() {
  rm -rf "$corpus.tmp"
  mkdir -p "$corpus.tmp/src" "$corpus.tmp/zip"
  local src="$corpus.tmp/src"
  pick "$src/text" $((24 << 20)) 100000 /usr/share/doc ! -name '*.gz'
  pick "$src/bin" $((32 << 20)) 100000 /usr/bin -size +16k
  pick "$src/small" $((16 << 20)) 3000 /usr/include -size -8k
  mkdir -p "$src/large"
  # One large file: the first shared libraries, in sorted order, up to 64 MiB.
  # (head ends the pipe early, so its writers' SIGPIPE is expected.)
  { find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' | LC_ALL=C sort |
    xargs cat 2>/dev/null | head -c $((64 << 20)) > "$src/large/large.bin"; } || true
  # Peak-memory entries: 1 MB and 200 MB, each alone in an archive.
  mkdir -p "$src/mem1" "$src/mem200"
  head -c 1000000 "$src/large/large.bin" > "$src/mem1/entry.bin"
  { for _ in 1 2 3 4; do cat "$src/large/large.bin"; done |
    head -c 200000000 > "$src/mem200/entry.bin"; } || true
  local set level
  for set in text bin small large; do
    for level in 1 9; do
      (cd "$src/$set" && zip -q -r -X "-$level" "$corpus.tmp/zip/$set-$level.zip" .)
    done
  done
  # Stored copies: the binaries and the small files without compression.
  for set in bin small; do
    (cd "$src/$set" && zip -q -r -X -0 "$corpus.tmp/zip/$set-0.zip" .)
  done
  (cd "$src/mem1" && zip -q -X -1 "$corpus.tmp/zip/mem-1mb.zip" entry.bin)
  (cd "$src/mem200" && zip -q -X -1 "$corpus.tmp/zip/mem-200mb.zip" entry.bin)
  rm -rf "$src"
  rm -rf "$corpus"
  mv "$corpus.tmp" "$corpus"
}
if [ ! -f "$corpus/zip/mem-200mb.zip" ] || [ ! -f "$corpus/zip/small-0.zip" ]; then
  build_corpus
fi

timed() {  # timed TOOL ARCHIVE
  rm -rf "$out"
  mkdir -p "$out"
  case $1 in
    zipx) run_timed "$ZIPX" x -o always --dirs -d "$out" "$2" ;;
    unzip) run_timed unzip -qq -o "$2" -d "$out" ;;
    bsdtar) run_timed bsdtar -xf "$2" -C "$out" ;;
  esac
}

log_sum_unzip=0
log_sum_bsdtar=0
n=0
for archive in text-1 text-9 bin-0 bin-1 bin-9 small-0 small-1 small-9 large-1 large-9; do
  zipfile="$corpus/zip/$archive.zip"
  declare -A times=()
  for tool in zipx unzip bsdtar; do times[$tool]=""; done
  for ((r = 0; r < runs; r++)); do
    for tool in zipx unzip bsdtar; do
      times[$tool]+="$(timed "$tool" "$zipfile")"$'\n'
    done
  done
  ours=$(printf '%s' "${times[zipx]}" | cut -d' ' -f1 | median)
  theirs_unzip=$(printf '%s' "${times[unzip]}" | cut -d' ' -f1 | median)
  theirs_bsdtar=$(printf '%s' "${times[bsdtar]}" | cut -d' ' -f1 | median)
  wall_ours=$(printf '%s' "${times[zipx]}" | cut -d' ' -f2 | median)
  wall_unzip=$(printf '%s' "${times[unzip]}" | cut -d' ' -f2 | median)
  wall_bsdtar=$(printf '%s' "${times[bsdtar]}" | cut -d' ' -f2 | median)
  ratio_unzip=$(echo "$theirs_unzip / $ours" | bc -l)
  ratio_bsdtar=$(echo "$theirs_bsdtar / $ours" | bc -l)
  printf 'extract-%s: %.2fx unzip\n' "$archive" "$ratio_unzip"
  printf 'extract-%s: %.2fx bsdtar\n' "$archive" "$ratio_bsdtar"
  printf '  (CPU medians: zipx %.3fs, unzip %.3fs, bsdtar %.3fs; wall: %.3fs, %.3fs, %.3fs)\n' \
    "$ours" "$theirs_unzip" "$theirs_bsdtar" "$wall_ours" "$wall_unzip" "$wall_bsdtar"
  log_sum_unzip=$(echo "$log_sum_unzip + l($ratio_unzip)" | bc -l)
  log_sum_bsdtar=$(echo "$log_sum_bsdtar + l($ratio_bsdtar)" | bc -l)
  n=$((n + 1))
  unset times
done
printf 'extract-geomean: %.2fx unzip\n' "$(echo "e($log_sum_unzip / $n)" | bc -l)"
printf 'extract-geomean: %.2fx bsdtar\n' "$(echo "e($log_sum_bsdtar / $n)" | bc -l)"

# Peak resident memory of zipx x (KiB, from /usr/bin/time -v).
peak() {
  rm -rf "$out"
  mkdir -p "$out"
  /usr/bin/time -v "$ZIPX" x -o always -d "$out" "$1" 2>&1 >/dev/null |
    awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}'
}
small_kib=$(peak "$corpus/zip/mem-1mb.zip")
large_kib=$(peak "$corpus/zip/mem-200mb.zip")
echo "extract-peak-rss-1mb: ${small_kib} KiB"
echo "extract-peak-rss-200mb: ${large_kib} KiB"
echo "extract-peak-rss-difference: $((large_kib - small_kib)) KiB"
