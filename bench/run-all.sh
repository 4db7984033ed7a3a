#!/usr/bin/env bash
# Builds what the benchmarks need, runs them all and prints one table: every figure beside its
# yardstick, measured in the same run where it is a measurement. The benchmarks' own output is
# kept in build/bench/*.log.
#   bench/run-all.sh            full run (five to ten minutes on two cores)
#   VN_BENCH_QUICK=1 bench/run-all.sh   fewer samples, for a quick look
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
cd "$VN_ROOT"

if [ -n "${VN_BENCH_QUICK:-}" ]; then
  presses=20 idle=5 rounds=5 starts=2 trips=200 searches=3 answers=5
else
  presses=200 idle=20 rounds=20 starts=5 trips=1000 searches=10 answers=30
fi
logs=build/bench
mkdir -p "$logs"
say() { echo "[bench] $*" >&2; }

bash scripts/wine-session.sh start
say "building"
vn_build_quietly win64 app_bench handset_bench skype_bench bare_program sip_bench

say "driver calls per idle poll, per product family (native)"
bash bench/run-device-bench.sh >"$logs/device.log" 2>&1 || { tail -n 30 "$logs/device.log" >&2; exit 1; }
say "key press to Skype command ($presses presses per key)"
bash bench/run-handset-bench.sh "$presses" >"$logs/handset.log" 2>&1 || { tail -n 30 "$logs/handset.log" >&2; exit 1; }
say "start, unplug, idle CPU (${idle} s), friend search in the program"
bash bench/run-app-bench.sh "$idle" "$rounds" "$starts" >"$logs/app.log" 2>&1 || { tail -n 30 "$logs/app.log" >&2; exit 1; }
say "command round trip ($trips), friend search in the bridge"
/usr/lib/wine/wine64 build/win64/bin/skype_bench.exe "$trips" "$searches" >"$logs/skype.log" 2>&1 ||
  { tail -n 30 "$logs/skype.log" >&2; exit 1; }

say "answer key and accept alone to CALL_ESTABLISHED on baresip ($answers calls each), baresip command round trip ($trips)"
/usr/lib/wine/wine64 build/win64/bin/sip_bench.exe "$answers" "$trips" >"$logs/sip.log" 2>&1 ||
  { tail -n 30 "$logs/sip.log" >&2; exit 1; }

# "figure <name> <value> ..." lines of every log.
declare -A fig
while read -r _ name value _; do
  fig[$name]=$value
done < <(cat "$logs"/device.log "$logs"/handset.log "$logs"/app.log "$logs"/skype.log "$logs"/sip.log | tr -d '\r' | grep '^figure ')
f() { echo "${fig[$1]:-n/a}"; }
times() { awk -v a="$1" -v b="$2" 'BEGIN { if (b != "n/a") printf "%.2f", a * b; else print "n/a" }'; }

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
echo "Performance figures, $(date -u '+%Y-%m-%d %H:%M UTC'), $cpu, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(wine --version 2>/dev/null || echo Wine), win64 build"
echo
echo "| figure | measured | yardstick |"
echo "|---|---|---|"
echo "| answer key to SET CALL ... INPROGRESS at Skype, p50 / p99 | $(f answer_key_p50_ms) / $(f answer_key_p99_ms) ms | the event thread's poll period: 5 ms |"
echo "| Skype key to SEARCH FRIENDS at Skype, p50 / p99 | $(f skype_key_p50_ms) / $(f skype_key_p99_ms) ms | the event thread's poll period: 5 ms |"
echo "| idle CPU, program with a polling phone | $(f idle_cpu_pct) % of a core | a bare program waiting 5 ms at a time on an event in a loop, same Wine, same seconds: $(f bare_wait_cpu_pct) % |"
for family in "pci:PCI card" "usb_phone:first-generation USB phone" "handset:USB handset with keypad" \
              "revb_phone:revision-B phone" "pcp:CallPort line gateway" "pcp_slic:CallPort with line circuit"; do
  key=${family%%:*}
  polled=$(tr -d '\r' <"$logs/device.log" | awk -v k="calls_per_poll.$key" '$1 == "figure" && $2 == k { print $4 }')
  note=""
  [ "$polled" = 0 ] && note=" (not polled by the event thread)"
  echo "| driver calls per idle poll: ${family#*:}$note | $(f "calls_per_poll.$key") | one status read: 1 |"
done
echo "| start to tray icon, median | $(f start_to_tray_ms) ms | a bare Win32 program's start to its tray icon: $(f bare_start_ms) ms |"
echo "| unplug to teardown complete, p50 / p90 | $(f teardown_p50_ms) / $(f teardown_p90_ms) ms | the repair wait: 50 ms |"
echo "| friend search over 200 friends, Skype key to first name on the phone (program) | $(f friend_search_app_ms) ms | 200 command round trips: $(times 200 "$(f round_trip_p50_ms)") ms |"
echo "| friend search over 200 friends (bridge alone), p50 | $(f friend_search_p50_ms) ms | 200 command round trips: $(times 200 "$(f round_trip_p50_ms)") ms |"
echo "| command round trip PING -> PONG, p50 / p99 | $(f round_trip_p50_ms) / $(f round_trip_p99_ms) ms | two WM_COPYDATA sends to a bare program: $(times 2 "$(f bare_send_p50_ms)") ms (one: $(f bare_send_p50_ms) ms) |"
echo "| answer key to CALL_ESTABLISHED at the far side's baresip (SIP softphone), p50 / p90 | $(f sip_answer_p50_ms) / $(f sip_answer_p90_ms) ms | the floor, accept sent straight to the desk's baresip, same run: $(f sip_accept_floor_p50_ms) / $(f sip_accept_floor_p90_ms) ms; ratio at p50: $(f sip_answer_to_floor_p50) (goal: 1.2 or less) |"
echo "| baresip command round trip, p50 / p99 | $(f sip_round_trip_p50_ms) / $(f sip_round_trip_p99_ms) ms | |"
