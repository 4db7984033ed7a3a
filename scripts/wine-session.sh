#!/usr/bin/env bash
# Wine prefix and warm session for the tests and the demo.
#   wine-session.sh prefix [--all]  create the headless prefix if it is missing or was left
#                                   half-built
#   wine-session.sh start [--all]   make sure a wineserver runs and the prefix is booted
#   wine-session.sh stop [--all]    end what `start` started (the desktop keeper, and the
#                                   wineserver when no other program of this prefix still runs)
# With --all, the same for each of the VN_WINE_SESSIONS sessions the tests share out (scripts/env.sh:
# WINEPREFIX is the first, the others are prefixes beside it); without, for WINEPREFIX alone.
# Only processes of this prefix are looked at: other prefixes on the machine have their own.
set -euo pipefail
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-vndev}"
export VN_WINE_BASE="${VN_WINE_BASE:-$WINEPREFIX}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
session_file="$WINEPREFIX/.vndev-session"

die() { echo "[wine] FAILED: $*" >&2; exit 1; }

# A folder holding only what wineboot creates (or nothing): safe to remove and build again.
is_wine_prefix_only() {
  local e
  for e in "$1"/* "$1"/.[!.]*; do
    [ -e "$e" ] || continue
    case "${e##*/}" in
      drive_c|dosdevices|system.reg|user.reg|userdef.reg|.update-timestamp|.vndev-session) ;;
      *) return 1 ;;
    esac
  done
}

make_prefix() {
  if [ -f "$WINEPREFIX/.vndev-ready" ]; then
    return 0
  fi
  if [ -d "$WINEPREFIX" ]; then
    # Not marked ready: an earlier build of it failed or was interrupted. Build it again.
    is_wine_prefix_only "$WINEPREFIX" ||
      die "$WINEPREFIX is not marked ready and holds files that are not Wine's: move it away or set WINEPREFIX"
    echo "[wine] rebuilding the unfinished prefix $WINEPREFIX" >&2
    wineserver -k </dev/null >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
  echo "[wine] creating prefix $WINEPREFIX" >&2
  mkdir -p "$WINEPREFIX"
  local log="$WINEPREFIX.log"
  wineboot --init </dev/null >"$log" 2>&1 || { tail -n 20 "$log" >&2; die "wineboot --init failed for $WINEPREFIX"; }
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || die "wineboot left no registry in $WINEPREFIX"
  # no X server: the null graphics driver lets windows, timers and dialogs work
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >"$log" 2>&1 ||
    { tail -n 20 "$log" >&2; die "setting the null graphics driver in $WINEPREFIX failed"; }
  wineserver -w
  grep -q '"Graphics"="null"' "$WINEPREFIX/user.reg" || die "the null graphics driver did not reach $WINEPREFIX/user.reg"
  rm -f "$log"
  touch "$WINEPREFIX/.vndev-ready"
}

# The WINEPREFIX a process runs with ("" when it cannot be read).
process_prefix() {
  tr '\0' '\n' <"/proc/$1/environ" 2>/dev/null | sed -n 's/^WINEPREFIX=//p' | head -n 1
}

# Process ids of this prefix whose command line matches the pattern.
prefix_pids() {
  local pid
  for pid in $(pgrep -f "$1" 2>/dev/null); do
    [ "$(process_prefix "$pid")" = "$WINEPREFIX" ] && echo "$pid"
  done
  return 0
}

prefix_process_running() { [ -n "$(prefix_pids "$1")" ]; }

# "<pid> <start time>": the start time tells a recorded process from a later one with its id.
process_identity() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  echo "$1 $(echo "$stat" | awk '{ print $20 }')"
}

# Whether a recorded "<pid> <start time>" still is that process.
still_running() { [ -n "$1" ] && [ "$(process_identity "${1%% *}" 2>/dev/null)" = "$1" ]; }

record() {  # record <name> <pid>
  local id
  id=$(process_identity "$2") || return 0
  echo "$1 $id" >>"$session_file"
}

recorded() { if [ -f "$session_file" ]; then sed -n "s/^$1 //p" "$session_file" | tail -n 1; fi; }

start() {
  make_prefix
  if ! prefix_process_running '(^|/)wineserver(64)?( |$)'; then
    rm -f "$session_file"
    # Detached from our stdout so that helpers never hold a test runner's pipe.
    setsid -f wineserver -p </dev/null >/dev/null 2>&1 || die "wineserver did not start"
    local pid
    for _ in $(seq 50); do
      pid=$(prefix_pids '(^|/)wineserver(64)?( |$)' | head -n 1)
      [ -n "$pid" ] && break
      sleep 0.1
    done
    if [ -n "$pid" ]; then record server "$pid"; fi
  fi
  wine wineboot </dev/null >/dev/null 2>&1 || die "wineboot failed in $WINEPREFIX"
  # The desktop process (explorer.exe /desktop) starts with the first window and ends with the
  # last one. Started by a test, it would inherit that test's output pipe and hold it while
  # other tests keep windows open, so the test would seem to hang. A long-lived windowed
  # program started here, without our pipes, keeps one desktop process for the whole session.
  if ! prefix_process_running 'notepad.exe'; then
    setsid -f /usr/lib/wine/wine64 notepad.exe </dev/null >/dev/null 2>&1 || true
    for _ in $(seq 50); do
      prefix_process_running 'explorer.exe /desktop' && break
      sleep 0.1
    done
    local keeper
    keeper=$(prefix_pids 'notepad.exe' | head -n 1)
    if [ -n "$keeper" ]; then record keeper "$keeper"; fi
  fi
  # Started, whoever started the server: scripts/wine-run.sh starts a test's session without it.
  touch "$session_file"
}

# Wine's own service processes, which end with the session.
is_wine_service() {
  grep -Eq '(services|winedevice|plugplay|explorer|rpcss|svchost|conhost|wineboot|tabtip)\.exe' "/proc/$1/cmdline" 2>/dev/null
}

stop() {
  local keeper server pid others=""
  keeper=$(recorded keeper)
  server=$(recorded server)
  if still_running "$keeper"; then
    kill "${keeper%% *}" 2>/dev/null || true
  fi
  if ! still_running "$server"; then
    rm -f "$session_file"
    return 0
  fi
  # The wineserver was ours; end it only when no other program of this prefix runs on it.
  sleep 0.2
  for pid in $(prefix_pids '\.exe'); do
    is_wine_service "$pid" || others="$others $pid"
  done
  if [ -n "$others" ]; then
    echo "[wine] other programs of $WINEPREFIX still run (pids$others): the wineserver stays" >&2
    return 0
  fi
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -f "$session_file"
}

# Sourced by the scripts' tests for its functions.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  action=${1:-start}
  case "$action" in
    prefix) action=make_prefix ;;
    start|stop) ;;
    *) echo "usage: $0 prefix|start|stop [--all]" >&2; exit 2 ;;
  esac
  case "${2:-}" in
    "") $action ;;
    --all)
      source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
      [[ "$VN_WINE_SESSIONS" =~ ^[1-9][0-9]?$ ]] || die "VN_WINE_SESSIONS must be a number from 1 to 99, not '$VN_WINE_SESSIONS'"
      for ((n = 0; n < VN_WINE_SESSIONS; n++)); do
        WINEPREFIX=$(vn_session_prefix "$n")
        session_file="$WINEPREFIX/.vndev-session"
        $action
      done ;;
    *) echo "usage: $0 prefix|start|stop [--all]" >&2; exit 2 ;;
  esac
fi
