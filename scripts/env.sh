# Shared settings of the build and test scripts (sourced).
VN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-vndev}"
# The tests share out VN_WINE_SESSIONS Wine sessions, each a prefix with its own wineserver
# (scripts/wine-session.sh starts them all): the first is WINEPREFIX itself, the others beside it.
export VN_WINE_BASE="${VN_WINE_BASE:-$WINEPREFIX}"
export VN_WINE_SESSIONS="${VN_WINE_SESSIONS:-2}"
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

# The prefix of Wine session <n> (0 to VN_WINE_SESSIONS - 1).
vn_session_prefix() {  # vn_session_prefix <n>
  if [ "$1" = 0 ]; then echo "$VN_WINE_BASE"; else echo "$VN_WINE_BASE-session$1"; fi
}

# In a test that CTest gave a Wine session of its own (RESOURCE_GROUPS "wine_sessions:1", its
# id in CTEST_RESOURCE_GROUP_0_WINE_SESSIONS as "id:<n>,slots:1"): WINEPREFIX becomes that
# session's, and VN_WINE_SESSION tells the test's programs which one it is (they keep their
# ports and scratch files on this machine apart by it). A session nothing started yet is started
# first, detached from the test's output. Elsewhere nothing changes.
vn_enter_test_session() {
  local group=${CTEST_RESOURCE_GROUP_0_WINE_SESSIONS:-} id
  [ -n "$group" ] || return 0
  id=${group#id:}
  id=${id%%,*}
  if ! [[ "$id" =~ ^[0-9]+$ ]]; then
    echo "vn_enter_test_session: no session number in CTEST_RESOURCE_GROUP_0_WINE_SESSIONS=$group" >&2
    return 1
  fi
  export VN_WINE_SESSION=$id
  WINEPREFIX=$(vn_session_prefix "$id")
  export WINEPREFIX
  if [ ! -f "$WINEPREFIX/.vndev-session" ]; then
    bash "$VN_ROOT/scripts/wine-session.sh" start </dev/null >/dev/null 2>&1 ||
      { echo "vn_enter_test_session: the Wine session $WINEPREFIX did not start" >&2; return 1; }
  fi
}
