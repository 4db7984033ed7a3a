#!/usr/bin/env bash
# Prepares the machine if needed, builds the three presets and runs every test:
# native (Linux, AddressSanitizer + UBSan), win64 and win32 (under Wine). Every preset runs even
# when an earlier one fails; the last lines say, per preset, what passed, and the exit status is
# non-zero when anything failed.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

# One line about a ctest run from its output: "passed (N tests)" or "FAILED (k of N tests: names)".
ctest_summary() {  # ctest_summary <ctest output file>
  local log=$1 total failed names
  total=$(sed -n 's/.*tests failed out of \([0-9][0-9]*\).*/\1/p' "$log" | tail -n 1)
  failed=$(sed -n 's/.* \([0-9][0-9]*\) tests failed out of.*/\1/p' "$log" | tail -n 1)
  if [ -z "$total" ]; then
    echo "FAILED (no test summary from ctest)"
  elif [ "$failed" = 0 ]; then
    echo "passed ($total tests)"
  else
    names=$(sed -n '/The following tests FAILED/,$ s/^[[:space:]]*[0-9][0-9]* - \([^ ]*\) .*/\1/p' "$log" |
            head -n 5 | paste -sd ' ' -)
    [ "$failed" -gt 5 ] && names="$names ..."
    echo "FAILED ($failed of $total tests: $names)"
  fi
}

# Seconds as minutes with one decimal.
minutes() { awk -v s="$1" 'BEGIN { printf "%.1f", s / 60 }'; }

main() {
  cd "$VN_ROOT"
  vn_as_root bash scripts/setup.sh || { echo "test-all: setting up the machine failed" >&2; exit 1; }
  bash scripts/wine-session.sh start --all || { echo "test-all: the Wine sessions did not start" >&2; exit 1; }

  local status=0 preset rc line log t0 t1 t2
  local summary=()
  log=$(mktemp)
  for preset in native win64 win32; do
    echo "=== $preset: build"
    t0=$SECONDS
    if ! vn_build "$preset"; then
      summary+=("$preset: FAILED (build, $(minutes $((SECONDS - t0))) min)")
      status=1
      continue
    fi
    t1=$SECONDS
    echo "=== $preset: test"
    ctest --preset "$preset" -j "$VN_JOBS" 2>&1 | tee "$log"
    rc=${PIPESTATUS[0]}
    t2=$SECONDS
    line=$(ctest_summary "$log")
    if [ "$rc" != 0 ] && [[ "$line" != FAILED* ]]; then line="FAILED (ctest exit $rc)"; fi
    if [[ "$line" == FAILED* ]]; then status=1; fi
    summary+=("$preset: $line; build $(minutes $((t1 - t0))) min, tests $(minutes $((t2 - t1))) min")
  done
  rm -f "$log"
  echo "=== summary"
  echo "whole run: $(minutes "$SECONDS") min"
  printf '%s\n' "${summary[@]}"
  return $status
}

# Sourced by the scripts' tests for ctest_summary; run, it builds and tests everything.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
