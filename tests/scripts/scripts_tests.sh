#!/usr/bin/env bash
# Tests of the functions of scripts/setup.sh, scripts/test-all.sh and scripts/wine-session.sh
# on sample files in a temporary folder.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/setup.sh"
source "$root/scripts/test-all.sh"
source "$root/scripts/wine-session.sh"
set +e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect() {  # expect <case> <expected text> <actual text>
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

# --- apt sources: the backports source made from the main suite's source -------------------
# Each case: a sources.list text, files of sources.list.d ("name<TAB>text" blocks separated by
# a line "%%"), and the expected output of backports_source (empty when it must fail).
apt_case() {  # apt_case <name> <sources.list text> <expected> [<file name> <file text>]...
  local name=$1 list=$2 want=$3
  shift 3
  rm -rf "$work/apt" && mkdir -p "$work/apt/d"
  printf '%s' "$list" >"$work/apt/sources.list"
  while [ $# -ge 2 ]; do printf '%s\n' "$2" >"$work/apt/d/$1"; shift 2; done
  local got
  got=$(backports_source bookworm "$work/apt/sources.list" "$work/apt/d") || got=""
  expect "$name" "$want" "$got"
}

apt_case "deb822: the main suite's stanza, comments dropped, other suites ignored" "" \
"sources
Types: deb
URIs: http://mirror.example/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" \
  debian.sources "Types: deb
# a snapshot comment
URIs: http://mirror.example/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb deb-src
URIs: http://mirror.example/debian
Suites: bookworm bookworm-updates
Components: main contrib
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"

apt_case "deb822: a disabled stanza and a deb-src one are skipped; an embedded key is kept" "" \
"sources
Types: deb
URIs: http://b.example/debian
Suites: bookworm-backports
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 abc
 -----END PGP PUBLIC KEY BLOCK-----" \
  a.sources "Types: deb
URIs: http://a.example/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb-src
URIs: http://src.example/debian
Suites: bookworm
Components: main

Types: deb
URIs: http://b.example/debian
Suites: stable
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 abc
 -----END PGP PUBLIC KEY BLOCK-----"

apt_case "one-line: options with signed-by and arch are kept" \
"# deb http://old.example/debian bookworm main
deb-src http://src.example/debian bookworm main
deb http://sec.example/debian-security bookworm-security main
deb [arch=amd64 signed-by=/usr/share/keyrings/k.gpg] http://mirror.example/debian bookworm main contrib
" \
"list
deb [arch=amd64 signed-by=/usr/share/keyrings/k.gpg] http://mirror.example/debian bookworm-backports main"

apt_case "one-line: spaced options and the stable alias" \
"deb [ signed-by=/k.gpg ] https://mirror.example/debian/ stable main # trailing comment
" \
"list
deb [ signed-by=/k.gpg ] https://mirror.example/debian/ bookworm-backports main"

apt_case "one-line: a plain line in a .list file of the folder" "" \
"list
deb http://mirror.example/debian bookworm-backports main" \
  other.sources "Types: deb
URIs: http://other.example/apt
Suites: nodistro
Components: main" \
  debian.list "deb http://mirror.example/debian bookworm main"

apt_case "no source of the main suite: nothing, and a failure" \
"deb http://sec.example/debian-security bookworm-security main
" ""

# The backports suite already configured, in either form.
rm -rf "$work/apt" && mkdir -p "$work/apt/d"
printf 'deb http://m.example/debian bookworm main\n' >"$work/apt/sources.list"
has_backports_source bookworm "$work/apt/sources.list" "$work/apt/d"
expect "no backports configured yet" 1 "$?"
printf '# deb http://m.example/debian bookworm-backports main\n' >"$work/apt/d/commented.list"
has_backports_source bookworm "$work/apt/sources.list" "$work/apt/d"
expect "a commented-out backports line does not count" 1 "$?"
printf 'Types: deb\nURIs: http://m.example/debian\nSuites: bookworm-backports\n' >"$work/apt/d/bp.sources"
has_backports_source bookworm "$work/apt/sources.list" "$work/apt/d"
expect "backports configured in a deb822 file" 0 "$?"

# --- binfmt entries -----------------------------------------------------------------------------
binfmt_case() {  # binfmt_case <name> <magic> <interpreter> <is i386: 0 yes, 1 no>
  printf 'enabled\ninterpreter %s\nflags: F\noffset 0\nmagic %s\nmask ffff\n' "$3" "$2" >"$work/entry"
  binfmt_is_i386 "$work/entry"
  expect "$1: i386" "$4" "$?"
  expect "$1: interpreter" "$3" "$(binfmt_interpreter "$work/entry")"
}
binfmt_case "ours" 7f454c4601010100000000000000000002000300 /usr/bin/qemu-i386 0
binfmt_case "bookworm's qemu-user-binfmt" 7f454c4601010100000000000000000002000300 /usr/libexec/qemu-binfmt/i386-binfmt-P 0
binfmt_case "x86-64 programs" 7f454c4602010100000000000000000002003e00 /usr/bin/qemu-x86_64 1
binfmt_case "32-bit ARM programs" 7f454c4601010100000000000000000002002800 /usr/bin/qemu-arm 1

# --- ctest summaries -----------------------------------------------------------------------------
printf '1/2 Test #1: a ... Passed\n100%% tests passed, 0 tests failed out of 2\n' >"$work/log"
expect "all passed" "passed (2 tests)" "$(ctest_summary "$work/log")"
printf '98%% tests passed, 2 tests failed out of 120\n\nThe following tests FAILED:\n\t 12 - Spine.Starts (Failed)\n\t 40 - Skype.Rings (Timeout)\n' >"$work/log"
expect "two failed" "FAILED (2 of 120 tests: Spine.Starts Skype.Rings)" "$(ctest_summary "$work/log")"
printf 'No tests were found!!!\n' >"$work/log"
expect "no tests" "FAILED (no test summary from ctest)" "$(ctest_summary "$work/log")"

# --- the prefix rebuild guard: only a folder of Wine's own files may be removed -------------------
mkdir -p "$work/prefix/drive_c" "$work/prefix/dosdevices" && touch "$work/prefix/system.reg" "$work/prefix/.update-timestamp"
is_wine_prefix_only "$work/prefix"
expect "a half-built prefix may be rebuilt" 0 "$?"
is_wine_prefix_only "$work/empty-missing"
expect "a missing folder holds nothing of the user's" 0 "$?"
touch "$work/prefix/.bashrc"
is_wine_prefix_only "$work/prefix"
expect "a folder with a file of the user's is left alone" 1 "$?"

# --- the tests' way into Wine: a start that wrote nothing and failed is made once more ----------
# The loader stand-in counts its starts in a file; each case says what each start does.
cat >"$work/loader" <<'LOADER'
#!/usr/bin/env bash
n=$(( $(cat "$COUNT" 2>/dev/null || echo 0) + 1 )); echo "$n" >"$COUNT"
set -- $PLAN; shift $((n - 1)); case "${1:-ok}" in
  silent) exit 53 ;; loud) echo "[  FAILED  ] a.b"; exit 1 ;; *) echo "[  PASSED  ] 1 test"; exit 0 ;;
esac
LOADER
chmod +x "$work/loader"
wine_run_case() {  # wine_run_case <name> <plan> <expected exit> <expected starts>
  rm -f "$work/count"
  local text rc
  text=$(COUNT="$work/count" PLAN="$2" bash "$root/scripts/wine-run.sh" "$work/loader" prog.exe --x)
  rc=$?
  expect "$1: exit code" "$3" "$rc"
  expect "$1: starts" "$4" "$(cat "$work/count")"
  [ "$4" = 2 ] && { [[ "$text" == *"exit code 53"* ]] || expect "$1: the silent start is told" "exit code 53" "$text"; }
}
wine_run_case "a start that wrote nothing, then a run" "silent ok" 0 2
wine_run_case "a run that failed is not made again" "loud ok" 1 1
wine_run_case "twice nothing: the failure stays" "silent silent ok" 53 2
wine_run_case "a run that passed" "ok" 0 1

# --- the tests' way into Wine: a test runs in the Wine session CTest gave it ---------------------
# The loader stand-in says which prefix and session it ran in; the session is marked started, so
# nothing is started here.
cat >"$work/where" <<'LOADER'
#!/usr/bin/env bash
echo "$WINEPREFIX ${VN_WINE_SESSION:-none}"
LOADER
chmod +x "$work/where"
mkdir -p "$work/base" "$work/base-session1" && touch "$work/base/.vndev-session" "$work/base-session1/.vndev-session"
session_case() {  # session_case <name> <CTest's resource group, or "unset"> <expected output> <expected exit>
  local text rc
  if [ "$2" = unset ]; then
    text=$(env -u CTEST_RESOURCE_GROUP_0_WINE_SESSIONS -u VN_WINE_SESSION VN_WINE_BASE="$work/base" WINEPREFIX="$work/base" \
           bash "$root/scripts/wine-run.sh" "$work/where" 2>&1)
  else
    text=$(env -u VN_WINE_SESSION CTEST_RESOURCE_GROUP_0_WINE_SESSIONS="$2" VN_WINE_BASE="$work/base" WINEPREFIX="$work/base" \
           bash "$root/scripts/wine-run.sh" "$work/where" 2>&1)
  fi
  rc=$?
  expect "$1: where it ran" "$3" "$text"
  expect "$1: exit code" "$4" "$rc"
}
session_case "no resource allocation: the first session" unset "$work/base none" 0
session_case "the first session" "id:0,slots:1" "$work/base 0" 0
session_case "the second session, beside the first" "id:1,slots:1" "$work/base-session1 1" 0
session_case "no session number: nothing runs" "id:;x,slots:1" \
  "vn_enter_test_session: no session number in CTEST_RESOURCE_GROUP_0_WINE_SESSIONS=id:;x,slots:1" 1

# --- the package: its version, and the driver packages a program.ini names -----------------
pkg() { (source "$root/scripts/package.sh" && "$@"); }
printf ' FILEVERSION 1,0,1,0\r\n PRODUCTVERSION 9,9,9,9\r\n' >"$work/v.rc"
expect "version: FILEVERSION with CRLF" "1.0.1.0" "$(pkg rc_version "$work/v.rc")"
printf ' FILEVERSION 2, 10 ,3,44\n FILEVERSION 5,5,5,5\n' >"$work/v.rc"
expect "version: spaces, first line only" "2.10.3.44" "$(pkg rc_version "$work/v.rc")"
printf ' FILEVERSION 1,0,1\n' >"$work/v.rc"
expect "version: three numbers are no version" "" "$(pkg rc_version "$work/v.rc")"
expect "drivers of the sample program.ini" "$(printf 'drivers\tvncom.inf\ndrivers\tvnaud.inf')" \
  "$(pkg ini_driver_files "$root/resources/program.ini")"
printf '[inf]\r\nCNT = 3\r\n; [INF1]\r\n[INF1]\r\nInstall = a.inf\r\n[INF2]\r\npath=x\\y\r\n[INF3]\r\npath=z\r\n[INF4]\r\ninstall=late.inf\r\n' >"$work/p.ini"
expect "drivers: any case, CRLF, a section without install skipped, none past cnt" "$(printf '\ta.inf')" \
  "$(pkg ini_driver_files "$work/p.ini")"
expect "the demonstration build installs no driver packages" "" \
  "$(pkg demo_ini "$root/resources/program.ini" >"$work/demo.ini" && pkg ini_driver_files "$work/demo.ini")"
expect "the demonstration build still starts the program" "program=VnDevDemo.exe" "$(grep '^program=' "$work/demo.ini")"

if [ "$failures" != 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all script checks passed"
