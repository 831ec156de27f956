#!/usr/bin/env bash
# Installs a product of about 100 MB (a few thousand small files and one of
# 64 MiB) through the install engine natively, over the system's own file
# services with the payload mapped as the program's resource, and shows where
# the time goes against copying the same bytes with cp:
#   install-copy:     the payload resource into the staging file, against
#                     cp of the payload
#   install-decipher: the staging file into the archive file, against cp of
#                     the payload
#   install-extract:  the archive into the folder, against cp -r of the
#                     product's files
#   install-total:    the whole sequence, against both copies
# (cp's CPU time over ours: above 1 is faster than cp), then the peak memory
# of the install against `zipx x` extracting the same archive.
# Environment: RUNS (timed runs, default 3; medians), WORK (scratch folder on
# a tmpfs, default /dev/shm/bench-install-$USER).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bench=bench/install
# shellcheck source=bench/lib.sh
. "$here/../lib.sh"
runs=${RUNS:-3}
work=${WORK:-/dev/shm/bench-install-${USER:-$(id -u)}}

for tool in zip python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/install: $tool is missing" >&2; exit 2; }
done

build=$root/build/bench-install
cmake --preset native -B "$build" -DBUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target install_engine install_record install_report mkpayload zipx -j2 >/dev/null
libs=(install/libinstall_engine.a install/libinstall_record.a install/libinstall_report.a
  install/libinstall_payload.a unzip/libunzip.a
  unzip/decoders/libunzip_decoders.a cipher/libcipher.a platform/libplatform.a)
c++ -std=c++20 -O2 -DNDEBUG -I"$root/src" -I"$build/profiles/darvex/include" \
  "$here/install_bench.cc" "${libs[@]/#/$build/src/}" -o "$build/install_bench"
mkpayload=$build/tools/mkpayload/mkpayload
zipx=$build/tools/zipx/zipx

mkdir -p "$work"
product="$work/product"
trap 'rm -rf "$work/run"' EXIT

# The product: fixed selections (sorted paths, fixed caps) from this machine,
# every file straight in one folder under a name of its own, as the setup
# program installs them.
pick() {  # pick MAXBYTES MAXFILES PREFIX find-args...
  local max_bytes=$1 max_files=$2 prefix=$3
  shift 3
  local total=0 count=0 f size
  while IFS= read -r f; do
    size=$(stat -c %s "$f")
    [ $((total + size)) -gt "$max_bytes" ] && continue
    total=$((total + size))
    count=$((count + 1))
    cp "$f" "$product.tmp/$prefix$(printf %05d "$count")-$(basename "$f")"
    [ "$count" -ge "$max_files" ] && break
  done < <(find "$@" -type f -readable 2>/dev/null | LC_ALL=C sort)
}
if [ ! -f "$work/payload.bin" ]; then
  rm -rf "$product.tmp" "$product"
  mkdir -p "$product.tmp"
  pick $((28 << 20)) 3000 h /usr/include -size -32k
  pick $((16 << 20)) 2000 d /usr/share/doc ! -name '*.gz'
  { find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' | LC_ALL=C sort |
    xargs cat 2>/dev/null | head -c $((64 << 20)) > "$product.tmp/large.bin"; } || true
  mv "$product.tmp" "$product"
  rm -f "$work/product.zip"
  (cd "$product" && zip -q -X -6 "$work/product.zip" ./*)
  "$mkpayload" build "$work/product.zip" "$work/payload.bin" >/dev/null
fi
files=$(find "$product" -type f | wc -l)
mib=$(du -sm --apparent-size "$product" | cut -f1)
echo "product: $files files, $mib MiB; payload $(($(stat -c %s "$work/payload.bin") >> 20)) MiB" >&2

run="$work/run"
copy_cpu=() decipher_cpu=() extract_cpu=() total_cpu=() cp_cpu=() cpr_cpu=()
for _ in $(seq "$runs"); do
  rm -rf "$run" && mkdir -p "$run/programs"
  out=$(nice "$build/install_bench" "$work/payload.bin" "$run/dest" "$run/programs")
  copy_cpu+=("$(awk '$1 == "copy" { print $2 }' <<<"$out")")
  decipher_cpu+=("$(awk '$1 == "decipher" { print $2 }' <<<"$out")")
  extract_cpu+=("$(awk '$1 == "extract" { print $2 }' <<<"$out")")
  total_cpu+=("$(awk '$1 == "total" { print $2 }' <<<"$out")")
  rm -rf "$run" && mkdir -p "$run"
  read -r cpu _ < <(run_timed nice cp "$work/payload.bin" "$run/payload.bin")
  cp_cpu+=("$cpu")
  read -r cpu _ < <(run_timed nice cp -r "$product" "$run/product")
  cpr_cpu+=("$cpu")
done
med() { printf '%s\n' "$@" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
cp1=$(med "${cp_cpu[@]}")
cpr=$(med "${cpr_cpu[@]}")
copy=$(med "${copy_cpu[@]}")
decipher=$(med "${decipher_cpu[@]}")
extract=$(med "${extract_cpu[@]}")
total=$(med "${total_cpu[@]}")
echo "CPU seconds (medians of $runs): copy $copy, decipher $decipher, extract $extract, total $total; cp $cp1, cp -r $cpr" >&2
echo "install-copy: $(ratio "$cp1" "$copy")x cp"
echo "install-decipher: $(ratio "$cp1" "$decipher")x cp"
echo "install-extract: $(ratio "$cpr" "$extract")x cp -r"
echo "install-total: $(ratio "$(awk -v a="$cp1" -v b="$cpr" 'BEGIN { print a + b }')" "$total")x cp + cp -r"

# Peak memory (maximum resident set). The install maps the payload as the
# program's resource, and its pages stay resident once copied, as a resource
# in the program's image does on Windows: its size is taken off.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1; }
rm -rf "$run" && mkdir -p "$run/programs"
install_kib=$(peak "$build/install_bench" "$work/payload.bin" "$run/dest" "$run/programs")
rm -rf "$run" && mkdir -p "$run"
"$mkpayload" open "$work/payload.bin" "$run/archive.zip" >/dev/null
zipx_kib=$(peak "$zipx" x -d "$run/out" "$run/archive.zip")
payload_kib=$(($(stat -c %s "$work/payload.bin") / 1024))
awk -v i="$install_kib" -v p="$payload_kib" -v z="$zipx_kib" 'BEGIN {
  printf "install-memory: %+.1f MiB over zipx x (install %.1f MiB less the %.1f MiB payload image; zipx x %.1f MiB)\n",
    (i - p - z) / 1024, i / 1024, p / 1024, z / 1024 }'
