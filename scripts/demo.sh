#!/usr/bin/env bash
# Prepares the machine if needed, builds the program and the stand-ins, and runs the live demo:
# VnDevDemo on a simulated keypad handset, with the Skype stand-in placing a call.
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$VN_ROOT"

vn_as_root bash scripts/setup.sh
bash scripts/wine-session.sh start
preset="${VN_DEMO_PRESET:-win64}"
vn_build_quietly "$preset" vndemo phonelink
export VNSIM_PIPE="vnsim-demo-$$" SKYPESIM_PIPE="skypesim-demo-$$"
emulator=/usr/lib/wine/wine64
[ "$preset" = win32 ] && emulator=wine
status=0
"$emulator" "build/$preset/bin/vndemo.exe" || status=$?
cat <<TEXT

Try it by hand: the phone and Skype in one terminal window (keys press the phone's keys;
letters make Skype ring, answer, hang up or bring a friend online; q quits):

    tools/phone

TEXT
exit $status
