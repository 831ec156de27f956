# Helpers shared by scripts/run and scripts/test (sourced, not run).

# A visible heading for each step, so a long log shows where it is.
step() {
  printf '\n==== %s  [%dm%02ds]\n' "$*" $((SECONDS / 60)) $((SECONDS % 60))
}

# The C++ sources that must match .clang-format: tracked and new files under
# src tools tests bench fuzz (test data under tests/fixtures is not code).
project_sources() {
  local dirs=(src tools tests bench fuzz)
  if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files --cached --others --exclude-standard -- "${dirs[@]}" |
      grep -E '\.(h|cc)$' | grep -v '^tests/fixtures/' |
      while read -r f; do [ -f "$root/$f" ] && echo "$f"; done
  else
    (cd "$root" && find "${dirs[@]}" -path tests/fixtures -prune -o \
      -type f \( -name '*.h' -o -name '*.cc' \) -print 2>/dev/null | sort)
  fi
}
