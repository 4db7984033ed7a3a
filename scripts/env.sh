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
