#!/usr/bin/env bash
# Idle-poll cost of the first-generation USB phone: driver calls per poll and per second, time
# per poll, and (with valgrind) instructions per idle PollEvent. Builds its own native folder
# without sanitizers. Prints figures only.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/devices-bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVN_SANITIZE=OFF -DVN_BUILD_TESTS=OFF \
      >/dev/null
out=$(ninja -C "$build" -j2 device_bench 2>&1) || { echo "$out" | tail -n 60 >&2; echo "building device_bench failed" >&2; exit 1; }
bench="$build/bin/device_bench"
"$bench"

if command -v valgrind >/dev/null; then
  polls=10000
  for entry in sim null; do
    out="$(mktemp)"
    valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='*IdlePolls*' \
      "$bench" --polls "$polls" --entry "$entry" >/dev/null 2>&1
    ir="$(grep -m1 '^summary:' "$out" | awk '{print $2}')"
    rm -f "$out"
    echo "[$entry] instructions per idle PollEvent (callgrind): $(( ir / polls ))"
  done
else
  echo "valgrind not installed: no instruction counts"
fi
