#!/usr/bin/env bash
# Key-to-Skype latency on a simulated keypad handset under Wine (win64 build): the answer key of
# a ringing call and the Skype key to the command received by the Skype stand-in, a digit inside
# a number, and the driver calls of an idle handset poll.
#   bench/run-handset-bench.sh [presses per key (200)]
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
cd "$VN_ROOT"
bash scripts/wine-session.sh start
vn_build_quietly win64 handset_bench
/usr/lib/wine/wine64 build/win64/bin/handset_bench.exe "${1:-200}"
