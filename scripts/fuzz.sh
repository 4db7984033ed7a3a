#!/usr/bin/env bash
# Runs every fuzz target (or those named after the seconds) for the given number of seconds
# each (default 60) with libFuzzer, starting from its stored corpus, and prints one line per
# target: executions, executions per second and findings. New inputs go to build/native-fuzz/corpus/<target> (the stored corpus is
# left as it is); a finding is written there as crash-*/leak-*/timeout-* and makes the exit
# status non-zero. FUZZ_RUNS=<n> runs each target for n executions instead of a time.
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$VN_ROOT"

seconds=${1:-60}
all=(skype_bridge user_list sim_calls sim_commands installer_ini baresip_wire)
targets=("${@:2}")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "unknown fuzz target '$t' (targets: ${all[*]})" >&2; exit 2; }
done
# Longest input per target: room for a notification past the 1023-character cut, a friend list
# past 200 names, and a few dozen calls or commands.
declare -A max_len=([skype_bridge]=2048 [user_list]=2048 [sim_calls]=1024 [sim_commands]=1024 [installer_ini]=2048 [baresip_wire]=4096)

command -v clang++ >/dev/null || { echo "clang++ not found: run scripts/setup.sh" >&2; exit 1; }
vn_build native-fuzz vn_fuzzers >/dev/null

out=build/native-fuzz/fuzz-out
mkdir -p "$out"
status=0
printf '%-14s %12s %10s %9s\n' target execs exec/s findings
for t in "${targets[@]}"; do
  work=build/native-fuzz/corpus/$t
  mkdir -p "$work" "$out/$t"
  rm -f "$out/$t"/crash-* "$out/$t"/leak-* "$out/$t"/timeout-* "$out/$t"/oom-*
  if [ -n "${FUZZ_RUNS:-}" ]; then limit=(-runs="$FUZZ_RUNS"); else limit=(-max_total_time="$seconds"); fi
  log=$out/$t.log
  "build/native-fuzz/bin/fuzz_$t" "${limit[@]}" -max_len="${max_len[$t]}" -print_final_stats=1 -artifact_prefix="$out/$t/" \
    "$work" "tests/fuzz/corpus/$t" >"$log" 2>&1 || true
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  findings=$(find "$out/$t" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-14s %12s %10s %9s\n' "$t" "${execs:-?}" "${rate:-?}" "$findings"
  if [ "$findings" != 0 ] || [ -z "$execs" ]; then
    status=1
    echo "  see $log and $out/$t/" >&2
  fi
done
exit $status
