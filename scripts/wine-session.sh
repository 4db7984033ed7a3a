#!/usr/bin/env bash
# Wine prefix and warm session for the tests and the demo.
#   wine-session.sh prefix   create the headless prefix if it is missing
#   wine-session.sh start    make sure a wineserver runs and the prefix is booted
#   wine-session.sh stop     end the session
set -euo pipefail
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-vndev}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

make_prefix() {
  if [ -f "$WINEPREFIX/.vndev-ready" ]; then
    return 0
  fi
  echo "[wine] creating prefix $WINEPREFIX" >&2
  mkdir -p "$WINEPREFIX"
  wineboot --init </dev/null >/dev/null 2>&1 || true
  wineserver -w
  # no X server: the null graphics driver lets windows, timers and dialogs work
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.vndev-ready"
}

# A Wine process of this prefix whose command line matches the pattern (other prefixes on the
# same machine have their own processes).
prefix_process_running() {
  local pid
  for pid in $(pgrep -f "$1" 2>/dev/null); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}

start() {
  make_prefix
  # Detached from our stdout so that helpers never hold a test runner's pipe.
  setsid -f wineserver -p </dev/null >/dev/null 2>&1 || true
  wine wineboot </dev/null >/dev/null 2>&1 || true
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
  fi
}

case "${1:-start}" in
  prefix) make_prefix ;;
  start) start ;;
  stop) wineserver -k </dev/null >/dev/null 2>&1 || true ;;
  *) echo "usage: $0 prefix|start|stop" >&2; exit 2 ;;
esac
