#!/usr/bin/env bash
# Prepares the machine if needed, builds the three presets and runs every test:
# native (Linux, AddressSanitizer + UBSan), win64 and win32 (under Wine).
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$VN_ROOT"

vn_as_root bash scripts/setup.sh
bash scripts/wine-session.sh start

status=0
for preset in native win64 win32; do
  echo "=== $preset: build"
  vn_build "$preset"
  echo "=== $preset: test"
  if ! ctest --preset "$preset" -j "$VN_JOBS"; then
    status=1
  fi
done
exit $status
