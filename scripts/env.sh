# Shared settings of the build and test scripts (sourced).
VN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-vndev}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
VN_JOBS="${VN_JOBS:-$(nproc 2>/dev/null || echo 2)}"

vn_as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

vn_build() {  # vn_build <preset> [targets...]
  local preset=$1; shift
  cmake --preset "$preset" >/dev/null
  if [ $# -gt 0 ]; then
    cmake --build --preset "$preset" -j "$VN_JOBS" --target "$@"
  else
    cmake --build --preset "$preset" -j "$VN_JOBS"
  fi
}

# vn_build with its output kept out of sight unless the build fails: then the compiler's errors
# are shown and the status is non-zero.
vn_build_quietly() {  # vn_build_quietly <preset> [targets...]
  local log rc=0
  log=$(mktemp)
  vn_build "$@" >"$log" 2>&1 || rc=$?
  if [ "$rc" != 0 ]; then
    grep -E -B2 -A6 'error|FAILED|Error' "$log" | head -n 80 >&2 || tail -n 60 "$log" >&2
    echo "build of $1 failed (exit $rc)" >&2
  fi
  rm -f "$log"
  return "$rc"
}
