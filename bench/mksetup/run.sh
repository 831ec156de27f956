#!/usr/bin/env bash
# Time `mksetup` takes to make a setup program from a product folder of about
# 100 MB (zip, encipher, write the resources), next to `zip -9 -X -r` of the
# same folder. Prints:
#   mksetup-100mb: N.NNx zip -9      (zip's CPU time over ours: above 1 is
#                                     faster)
# and the medians behind it. Environment: MKSETUP (a built mksetup; default:
# build one in build/bench-mksetup), RUNS (timed runs per tool, default 3),
# WORK (scratch folder on a tmpfs, default /dev/shm/bench-mksetup-$USER).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bench=bench/mksetup
# shellcheck source=bench/lib.sh
. "$here/../lib.sh"
runs=${RUNS:-3}
work=${WORK:-/dev/shm/bench-mksetup-${USER:-$(id -u)}}

for tool in zip python3 bc; do
  command -v "$tool" >/dev/null || { echo "bench/mksetup: $tool is missing" >&2; exit 2; }
done

if [ -z "${MKSETUP:-}" ]; then
  build="$root/build/bench-mksetup"
  cmake --preset native -B "$build" -DBUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target mksetup -j2 >/dev/null
  MKSETUP="$build/tools/mksetup/mksetup"
fi

mkdir -p "$work"
product="$work/product"
trap 'rm -f "$work/Install.exe" "$work/product.zip"' EXIT

# Fixed selections: sorted paths, fixed caps, so the folder is the same on
# every run on this machine: text, programs and many small headers. A path
# that differs from one already taken only in letter case is skipped: Windows
# would write both to one file, and mksetup refuses such a product.
declare -A taken=()
pick() {  # pick DEST MAXBYTES find-args...
  local dest=$1 max_bytes=$2
  shift 2
  local total=0 f size key
  mkdir -p "$dest"
  while IFS= read -r f; do
    key=${f,,}
    [ -n "${taken[$key]:-}" ] && continue
    taken[$key]=1
    size=$(stat -c %s "$f")
    [ $((total + size)) -gt "$max_bytes" ] && continue
    total=$((total + size))
    mkdir -p "$dest/$(dirname "${f#/}")"
    cp "$f" "$dest/${f#/}"
  done < <(find "$@" -type f -readable 2>/dev/null | LC_ALL=C sort)
}
if [ ! -f "$work/product.done" ]; then
  rm -rf "$product"
  pick "$product/text" $((30 << 20)) /usr/share/doc ! -name '*.gz'
  pick "$product/bin" $((50 << 20)) /usr/bin -size +16k
  pick "$product/include" $((20 << 20)) /usr/include -size -8k
  touch "$work/product.done"
fi
bytes=$(du -sb "$product" | cut -f1)
files=$(find "$product" -type f | wc -l)

printf '[product]\nname = Bench\nversion = 1.0\nmaker = Quelmorin\nkey = a1b2c3d4e5f60718\nlicence = licence.txt\nfolders = keep\n' \
  > "$work/bench.ini"
echo "Licence" > "$work/licence.txt"
stub="$root/tests/fixtures/pe/stub.exe"

ours=""
theirs=""
for ((r = 0; r < runs; r++)); do
  ours+="$(run_timed "$MKSETUP" "$work/bench.ini" "$product" -o "$work/Install.exe" --stub "$stub")"$'\n'
  rm -f "$work/product.zip"
  theirs+="$(cd "$product" && run_timed zip -q -9 -X -r "$work/product.zip" .)"$'\n'
done
cpu_ours=$(printf '%s' "$ours" | cut -d' ' -f1 | median)
cpu_zip=$(printf '%s' "$theirs" | cut -d' ' -f1 | median)
wall_ours=$(printf '%s' "$ours" | cut -d' ' -f2 | median)
wall_zip=$(printf '%s' "$theirs" | cut -d' ' -f2 | median)
printf 'mksetup-100mb: %.2fx zip -9\n' "$(echo "$cpu_zip / $cpu_ours" | bc -l)"
printf '  (%d files, %d bytes; CPU medians: mksetup %.3fs, zip -9 %.3fs; wall: %.3fs, %.3fs; setup program %d bytes, zip %d bytes)\n' \
  "$files" "$bytes" "$cpu_ours" "$cpu_zip" "$wall_ours" "$wall_zip" \
  "$(stat -c %s "$work/Install.exe")" "$(stat -c %s "$work/product.zip")"
