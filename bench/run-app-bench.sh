#!/usr/bin/env bash
# Figures of the running program under Wine (win64 build): start to tray icon, unplug-to-teardown
# time, CPU share of an idle program with a polling phone, driver calls per second, the friend
# search over 200 friends; beside them a bare program's start and idle CPU.
#   bench/run-app-bench.sh [idle seconds (30)] [unplug rounds (20)] [starts (5)]
set -euo pipefail
source "$(dirname "$0")/../scripts/env.sh"
cd "$VN_ROOT"
bash scripts/wine-session.sh start
vn_build_quietly win64 app_bench
# Marks the processes of this run for the CPU figures (see AppBench.cpp).
export VN_BENCH_RUN="app-bench-$$-$RANDOM"
/usr/lib/wine/wine64 build/win64/bin/app_bench.exe "${1:-30}" "${2:-20}" "${3:-5}"
