#!/usr/bin/env bash
# Prepares the machine if needed, builds the program and the stand-ins, and runs the live demo:
# VnDevDemo on a simulated keypad handset, with the Skype stand-in placing a call.
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$VN_ROOT"

vn_as_root bash scripts/setup.sh
bash scripts/wine-session.sh start
preset="${VN_DEMO_PRESET:-win64}"
vn_build "$preset" vndemo >/dev/null
export VNSIM_PIPE="vnsim-demo-$$" SKYPESIM_PIPE="skypesim-demo-$$"
emulator=/usr/lib/wine/wine64
[ "$preset" = win32 ] && emulator=wine
exec "$emulator" "build/$preset/bin/vndemo.exe"
