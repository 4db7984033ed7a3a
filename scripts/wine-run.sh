#!/usr/bin/env bash
# The tests' way into Wine (the Windows presets' emulator): wine-run.sh <wine loader> <program> [args...]
#
# Runs the program and passes on what it wrote and its exit code. Wine itself now and then ends a
# program's start with an error before the program has run at all (a CI run met it once: exit
# non-zero after 0.03 s, not a line written, where a GoogleTest program always writes its first
# line within a second of its start). Such a start is told, with its exit code, and made once
# more. A program that ran and failed, or that failed twice that way, keeps its failure.
#
# A test that CTest gave a Wine session of its own runs in that session's prefix (scripts/env.sh,
# vn_enter_test_session).
set -uo pipefail
loader=$1
shift
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
vn_enter_test_session || exit 1

out=$(mktemp "${TMPDIR:-/tmp}/vn-wine-run.XXXXXX") || exec "$loader" "$@"  # no file: just the run
trap 'rm -f "$out"' EXIT

# What the program writes goes on at once (a test killed at its time limit keeps its last words)
# and into $out, which tells whether anything came at all.
run() {
  "$loader" "$@" 2>&1 | tee "$out"
}

started=$SECONDS
run "$@"
rc=$?
if [ "$rc" != 0 ] && [ ! -s "$out" ]; then
  echo "[wine-run] $loader ended $1 with exit code $rc after $((SECONDS - started)) s, before it wrote anything: starting it once more"
  run "$@"
  rc=$?
fi
exit "$rc"
