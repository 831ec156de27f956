#!/usr/bin/env bash
# A Russian label under the Russian locale (ANSI code page 1251) and under an
# English one (1252): every character has a glyph in the label's font and the
# label has the same size in both. Screenshots of both stay in the output
# folder.
#
# The English run has a sandbox of its own, WINE_SANDBOX_DIR-en, stopped again
# at the end: Wine rewrites a prefix's font registry to the code page of the
# process that starts, which would race with the Russian tests running beside
# this one.
#
# Usage: forms_locale_test.sh PROBE_EXE WINE_SANDBOX_DIR OUTPUT_DIR
set -euo pipefail
probe=$1
sandbox_dir=$2
out=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sandbox="$here/../../scripts/wine-sandbox"
mkdir -p "$out"
out=$(cd "$out" && pwd)

english_dir="$sandbox_dir-en"
trap '"$sandbox" --dir "$english_dir" down >/dev/null 2>&1 || true' EXIT

declare -A result
for locale in ru_RU.UTF-8 C.UTF-8; do
  name=${locale%%.*}
  dir=$sandbox_dir
  [ "$name" = C ] && dir=$english_dir
  png="$out/locale-$name.png"
  rm -f "$png"
  line=$(WINE_SANDBOX_LOCALE=$locale WINE_SANDBOX_TIMEOUT=60 \
    timeout 150 "$sandbox" --dir "$dir" run "$probe" "Z:${png//\//\\}" | grep '^acp=' || true)
  echo "$locale: $line"
  [ -n "$line" ] || { echo "FAIL: the probe printed nothing under $locale"; exit 1; }
  [ -s "$png" ] || { echo "FAIL: no screenshot $png"; exit 1; }
  result[$name]=$line
done

field() { sed -n "s/.*\b$2=\([^ ]*\).*/\1/p" <<<"${result[$1]}"; }
fail=0
check() {  # description, actual, expected
  if [ "$2" != "$3" ]; then echo "FAIL: $1: $2, expected $3"; fail=1; fi
}
check "code page under ru_RU" "$(field ru_RU acp)" 1251
check "code page under C (English)" "$(field C acp)" 1252
for name in ru_RU C; do
  check "characters without a glyph under $name" "$(field $name missing)" 0
  check "character set under $name" "$(field $name charset)" 204
  check "label width against GetTextExtentPoint32W under $name" \
    "$(field $name width)" "$(field $name measured)"
done
check "label width, English against Russian" "$(field C width)" "$(field ru_RU width)"
check "label height, English against Russian" "$(field C height)" "$(field ru_RU height)"
echo "screenshots: $out/locale-ru_RU.png $out/locale-C.png"
exit $fail
