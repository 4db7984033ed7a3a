#!/usr/bin/env bash
# Prepares the machine if needed, builds the program and the stand-ins, and runs the live demo:
# VnDevDemo on a simulated keypad handset, with the Skype stand-in placing a call.
#   VN_DEMO_CLIENT=sip bash scripts/demo.sh   the same scene on the SIP softphone: the program
#                                             runs its own baresip with a stored account (a
#                                             registrar and the far side's baresip on the loopback
#                                             address), then a scene with a telephone on a USB
#                                             phone's line circuit
#   VN_DEMO_CLIENT=sip-own bash scripts/demo.sh   the same with a baresip of the person's own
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
scene=()
by_hand="tools/phone"
other_side="Skype"
case "${VN_DEMO_CLIENT:-skype}" in
  skype) ;;
  sip) scene=(--sip) by_hand="tools/phone --sip" other_side="the far side" ;;
  sip-own) scene=(--sip-own) by_hand="tools/phone --sip" other_side="the far side" ;;
  *) echo "VN_DEMO_CLIENT is skype, sip or sip-own, not '${VN_DEMO_CLIENT}'" >&2; exit 2 ;;
esac
status=0
"$emulator" "build/$preset/bin/vndemo.exe" "${scene[@]}" || status=$?
cat <<TEXT

Try it by hand: the phone and $other_side in one terminal window (keys press the phone's keys;
capital letters make $other_side call, answer, hang up or come online; q quits):

    $by_hand

TEXT
exit $status
