#!/usr/bin/env bash
# The download as a person or a distribution agent meets it, in a fresh Wine prefix (a copy of
# the session's, made before anything of ours is in it), the cases in order:
#   1. the package, signed with a certificate made here: setup and zip hold the same files, and
#      the setup and every program carry a signature that verifies (the uninstaller in 2)
#   2. a silent install: every file, the log-in start for every user, the uninstall entry and
#      the shortcut (target and working directory) are in place, and the tray program runs from
#      the installation folder
#   3. a silent upgrade with a shipped file held open: it ends with its code for a file not
#      written, and starts nothing
#   3b. a copy of the program that no window message reaches (on a desktop of its own, as in
#      another session) and that does not end (Wine's Restart Manager ends nothing): the silent
#      upgrade and the quiet uninstall end with the "try again" code and touch nothing
#   4. a silent upgrade over the running program: it quits first, a new one runs, program.ini
#      is the package's again, the user's VnDevDemo.ini (where the program reads it) is kept, and
#      the uninstall entry's size counts our files only; a downgrade is refused unless allowed
#   4b. an uninstaller told the wrong folder (the uninstall string with more after its _?=)
#      changes nothing
#   5. the quiet uninstall with a file held open: it waits for its work, ends with its code for
#      a file left, and keeps the entry, the log-in start and the shortcut
#   6. the quiet uninstall: it waits for its work, ends with 0, and everything the setup put
#      there is gone, and nothing else
#   6b. a /D= folder with another product's uninstall.exe: it is not run; an upgrade into
#      another folder removes the old copy; the usual "UninstallString /S" removes everything
#   7. a vendor build, then a vendor upgrade whose driver package is renamed and fails: the
#      silent setup ends within its time limit with the driver code (no message box waits),
#      program.ini is the new one and the old package's files are gone
#   package_tests.sh <win32 build dir> <pkgprobe.exe>
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/env.sh"
vn_enter_test_session || exit 1
build=$1
probe=$2
base_prefix=$WINEPREFIX
work=$(mktemp -d)
export WINEPREFIX="$work/prefix"
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
expect() {  # expect <case> <expected> <actual>
  [ "$2" = "$3" ] || fail "$1: expected [$2], got [$3]"
}
started=$SECONDS
step() { echo "--- $* ($((SECONDS - started)) s)"; }

step "package"
# A code-signing certificate of our own, and its key with a password, as a publisher holds them.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/sign-key.pem" -out "$work/sign-cert.pem" -days 2 \
  -subj "/CN=Desk Phone Bridge test signer" -addext extendedKeyUsage=codeSigning >/dev/null 2>&1 &&
  openssl pkcs12 -export -inkey "$work/sign-key.pem" -in "$work/sign-cert.pem" -out "$work/sign.p12" \
    -passout pass:test-secret >/dev/null 2>&1 || { echo "FAIL making the test certificate"; exit 1; }
# verify_signed <case> <file>: the file carries a SHA-256 Authenticode signature by our certificate
verify_signed() {
  local out
  out=$(osslsigncode verify -CAfile "$work/sign-cert.pem" -in "$2" 2>&1)
  grep -q 'Signature verification: ok' <<<"$out" && grep -q 'Desk Phone Bridge test signer' <<<"$out" &&
    grep -qi 'sha256' <<<"$out" || fail "$1: no valid signature on $(basename "$2"): $(tail -n 3 <<<"$out")"
}
package_log=$(VN_SIGN_PASSWORD=test-secret bash "$root/scripts/package.sh" --no-build --build "$build" --out "$work/out" \
  --sign "$work/sign.p12" 2>&1) || { echo "$package_log"; echo "FAIL package.sh --sign"; exit 1; }
grep -q 'test-secret' <<<"$package_log" && fail "package.sh shows the certificate's password"
version=$(bash -c "source '$root/scripts/package.sh'; rc_version '$root/resources/VnDevDemo.rc'")
setup="$work/out/DeskPhoneBridge-$version-setup.exe"
zipfile="$work/out/DeskPhoneBridge-$version.zip"
[ -f "$setup" ] && [ -f "$zipfile" ] || { echo "FAIL no setup or zip for version $version"; exit 1; }
zipped=$(unzip -Z1 "$zipfile" | grep -v '/$' | sed "s#^DeskPhoneBridge-$version/##" | LC_ALL=C sort)
expect "zip contents" "$(printf '%s\n' bin/VnDevDemo.exe bin/VnIpSys.dll installer.exe installer64.exe program.ini)" "$zipped"
verify_signed "setup" "$setup"
mkdir -p "$work/unzipped" && unzip -q "$zipfile" -d "$work/unzipped"
for f in bin/VnDevDemo.exe installer.exe installer64.exe; do
  verify_signed "package" "$work/unzipped/DeskPhoneBridge-$version/$f"
done

step "fresh prefix"
cp -a "$base_prefix" "$WINEPREFIX"
rm -f "$WINEPREFIX/.vndev-session"
c="$WINEPREFIX/drive_c"
instdir="$c/Program Files (x86)/Desk Phone Bridge"
win_instdir='C:\Program Files (x86)\Desk Phone Bridge'
shortcut="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Desk Phone Bridge.lnk"
# The 32-bit setup's view of the machine's keys, where Windows also reads a Run entry.
run_key='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Run'
user_run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\DeskPhoneBridge'
[ ! -e "$instdir" ] || { echo "FAIL the session prefix already holds $instdir"; exit 1; }

# What was there before: files outside Wine's own folders, and neighbours in the Run keys.
tree() { (cd "$c" && find . -path ./windows -prune -o -path '*/Temp' -prune -o -print | LC_ALL=C sort); }
mkdir -p "$c/Program Files (x86)/Other Vendor" && echo keep >"$c/Program Files (x86)/Other Vendor/keep.txt"
wine reg add "$run_key" /v OtherProgram /d 'C:\other.exe' /f </dev/null >/dev/null 2>&1
wine reg add "$user_run_key" /v OtherProgram /d 'C:\other.exe' /f </dev/null >/dev/null 2>&1
before=$(tree)

# reg_value <key> <name>: the value's data ("" when it is missing)
reg_value() {
  wine reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
    awk -v n="$2" '$1 == n { sub(/^[ \t]*[^ \t]+[ \t]+REG_[A-Z_]+[ \t]+/, ""); print; exit }'
}
# app_pid_path [wait-ms]: "<pid> <path>" of the running tray program, "" when none runs
app_pid_path() { wine "$probe" app "${1:-0}" </dev/null 2>/dev/null | tr -d '\r'; }
# run_limited <seconds> <program> [args]: its exit code, or "hung" when it has not ended in time
# (a message box nobody can answer): the prefix's programs are then ended.
run_limited() {
  local limit=$1 rc; shift
  timeout "$limit" wine "$@" </dev/null >/dev/null 2>&1
  rc=$?
  if [ "$rc" = 124 ]; then
    wineserver -k </dev/null >/dev/null 2>&1
    echo hung
  else
    echo "$rc"
  fi
}
# run_whole <seconds> <program> [args]: as run_limited, with the whole exit code (Linux keeps 8
# bits of a program's own): run by the probe
run_whole() {
  local limit=$1 program code; program=$(winepath -w "$2" 2>/dev/null); shift 2
  code=$(timeout "$limit" wine "$probe" run "\"$program\" $*" </dev/null 2>/dev/null)
  [ $? = 124 ] && { wineserver -k </dev/null >/dev/null 2>&1; echo hung; return; }
  echo "${code%$'\r'}"
}
# lock_file <windows path>: holds the file open with no sharing until unlock_file
lock_file() {
  coproc LOCKER { wine "$probe" lock "$1" 2>/dev/null; }
  local line=""
  read -r -t 60 line <&"${LOCKER[0]}"
  [ "${line%$'\r'}" = locked ] || fail "could not lock $1"
}
unlock_file() {
  local pid=$LOCKER_PID
  exec {LOCKER[1]}>&-
  wait "$pid" 2>/dev/null
}
# quiet_uninstall: the command the uninstall entry registers, run as a distribution agent would;
# its exit code ("hung" when it has not ended in two minutes)
quiet_uninstall() {
  local code
  code=$(timeout 120 wine "$probe" run "$(reg_value "$uninstall_key" QuietUninstallString)" </dev/null 2>/dev/null)
  [ $? = 124 ] && { wineserver -k </dev/null >/dev/null 2>&1; echo hung; return; }
  echo "${code%$'\r'}"
}
entries_present() {  # entries_present <case>: the uninstall entry, the log-in start, the shortcut
  expect "$1: uninstall entry" "Desk Phone Bridge (demonstration build, simulated phone)" \
    "$(reg_value "$uninstall_key" DisplayName)"
  expect "$1: Run entry" "\"$win_instdir\\bin\\VnDevDemo.exe\"" "$(reg_value "$run_key" DeskPhoneBridge)"
  [ -f "$shortcut" ] || fail "$1: no Start-menu shortcut"
}

step "install"
expect "install exit code" 0 "$(run_limited 300 "$setup" /S)"
installed=$(cd "$instdir" 2>/dev/null && find . -type f | sed 's#^\./##' | LC_ALL=C sort)
expect "installed files" "$(printf '%s\n' $zipped uninstall.exe | LC_ALL=C sort)" "$installed"
entries_present "install"
expect "no Run entry of the installing user" "" "$(reg_value "$user_run_key" DeskPhoneBridge)"
expect "uninstall entry: version" "$version" "$(reg_value "$uninstall_key" DisplayVersion)"
expect "uninstall entry: publisher" "Varnic" "$(reg_value "$uninstall_key" Publisher)"
expect "uninstall entry: quiet uninstaller" "\"$win_instdir\\uninstall.exe\" /S _?=$win_instdir" \
  "$(reg_value "$uninstall_key" QuietUninstallString)"
# NSIS takes _?= only last on the line: the plain file, to which tools add their own switches.
expect "uninstall entry: uninstaller" "\"$win_instdir\\uninstall.exe\"" "$(reg_value "$uninstall_key" UninstallString)"
verify_signed "installed uninstaller" "$instdir/uninstall.exe"
size_kb=$(( $(reg_value "$uninstall_key" EstimatedSize) ))
files_kb=$(( $(du -sk --apparent-size "$instdir" | cut -f1) ))
[ "$size_kb" -gt 0 ] && [ "$size_kb" -le $((files_kb + 8)) ] && [ "$size_kb" -ge $((files_kb / 2)) ] ||
  fail "uninstall entry: EstimatedSize $size_kb KB for $files_kb KB of files"
# The working directory is the one installer.exe starts the program in: the installation folder.
expect "shortcut target and working directory" "$(printf '%s\n%s' "$win_instdir\\bin\\VnDevDemo.exe" "$win_instdir")" \
  "$(wine "$probe" link 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Desk Phone Bridge.lnk' </dev/null 2>/dev/null | tr -d '\r')"
app=$(app_pid_path 30000)
expect "tray program started from the installation" "$win_instdir\\bin\\VnDevDemo.exe" "${app#* }"
old_pid=${app%% *}

step "upgrade with a shipped file held open"
lock_file "$win_instdir\\bin\\VnIpSys.dll"
expect "upgrade exit code with a file held open" 4 "$(run_limited 300 "$setup" /S)"
unlock_file
expect "no program started by an incomplete installation" "" "$(app_pid_path)"
entries_present "incomplete upgrade"

step "a copy of the program out of the reach of window messages"
coproc ELSEWHERE { wine "$probe" elsewhere "$win_instdir\\bin\\VnDevDemo.exe" "$win_instdir" 2>/dev/null; }
line=""
read -r -t 60 line <&"${ELSEWHERE[0]}"
[ "${line%% *}" = started ] || fail "could not start the program on a desktop of its own"
expect "the other desktop's copy is out of FindWindow's reach" "" "$(app_pid_path)"
files_before=$(cd "$instdir" && find . -type f -printf '%P %s %T@\n' | LC_ALL=C sort)
expect "upgrade with a copy that does not end" 1618 "$(run_whole 300 "$setup" /S)"
expect "upgrade with a copy that does not end: the files" "$files_before" \
  "$(cd "$instdir" && find . -type f -printf '%P %s %T@\n' | LC_ALL=C sort)"
entries_present "upgrade with a copy that does not end"
expect "quiet uninstall with a copy that does not end" 1618 "$(quiet_uninstall)"
expect "quiet uninstall with a copy that does not end: the files" "$files_before" \
  "$(cd "$instdir" && find . -type f -printf '%P %s %T@\n' | LC_ALL=C sort)"
entries_present "quiet uninstall with a copy that does not end"
elsewhere_pid=$ELSEWHERE_PID
exec {ELSEWHERE[1]}>&-
wait "$elsewhere_pid" 2>/dev/null

step "upgrade over the running program"
wine "$instdir/bin/VnDevDemo.exe" </dev/null >/dev/null 2>&1 &
app=$(app_pid_path 30000)
old_pid=${app%% *}
printf '; the user was here\n' >>"$instdir/program.ini"
# The program reads its settings from its working directory, the installation folder.
printf '[EEPROM]\r\nProductID=54352\r\n' >"$instdir/VnDevDemo.ini"
head -c 3000000 /dev/zero >"$instdir/user-recording.wav"  # the user's, not ours to count
expect "upgrade exit code" 0 "$(run_limited 300 "$setup" /S)"
app=$(app_pid_path 30000)
expect "tray program after the upgrade" "$win_instdir\\bin\\VnDevDemo.exe" "${app#* }"
[ -n "$old_pid" ] && [ "${app%% *}" != "$old_pid" ] || fail "the running program (pid $old_pid) did not quit: now [$app]"
expect "program.ini is the package's" "$(unzip -p "$zipfile" "DeskPhoneBridge-$version/program.ini")" "$(cat "$instdir/program.ini")"
expect "VnDevDemo.ini kept" "$(printf '[EEPROM]\r\nProductID=54352\r')" "$(cat "$instdir/VnDevDemo.ini")"
size_kb=$(( $(reg_value "$uninstall_key" EstimatedSize) ))
rm -f "$instdir/user-recording.wav"
[ "$size_kb" -gt 0 ] && [ "$size_kb" -le $((files_kb + 8)) ] ||
  fail "uninstall entry after the upgrade: EstimatedSize $size_kb KB for $files_kb KB of our files"

step "downgrade"
app=$(app_pid_path 30000)
wine reg add "${uninstall_key}" /v DisplayVersion /d 99.0.0.0 /f </dev/null >/dev/null 2>&1
expect "downgrade exit code" 6 "$(run_limited 300 "$setup" /S)"
expect "downgrade: the version stays" 99.0.0.0 "$(reg_value "$uninstall_key" DisplayVersion)"
expect "downgrade: the program runs on" "$app" "$(app_pid_path)"
expect "allowed downgrade exit code" 0 "$(run_limited 300 "$setup" /S /allow-downgrade)"
expect "allowed downgrade: the version" "$version" "$(reg_value "$uninstall_key" DisplayVersion)"

step "uninstaller told the wrong folder"
# The usual recipe with _?= in the string: NSIS reads everything after _?= as the folder.
expect "uninstall with a wrong folder exit code" 5 \
  "$(timeout 120 wine "$probe" run "\"$win_instdir\\uninstall.exe\" _?=$win_instdir /S" </dev/null 2>/dev/null | tr -d '\r')"
[ -f "$instdir/bin/VnDevDemo.exe" ] || fail "the uninstaller told the wrong folder removed files"
entries_present "uninstaller told the wrong folder"

step "quiet uninstall with a shipped file held open"
lock_file "$win_instdir\\bin\\VnIpSys.dll"
expect "uninstall exit code with a file held open" 4 "$(quiet_uninstall)"
# Its code is its work's: what it could remove is gone when it returns.
[ ! -e "$instdir/bin/VnDevDemo.exe" ] || fail "bin\\VnDevDemo.exe is still there when the uninstaller returns"
unlock_file
[ -f "$instdir/bin/VnIpSys.dll" ] || fail "the held file went"
[ -f "$instdir/uninstall.exe" ] || fail "the uninstaller went with a file left to remove"
entries_present "incomplete uninstall"

step "the uninstaller's own file, held open after the uninstaller ended"
# The copy that removes the in-place uninstaller once it has ended (a process number no process
# has: ended long ago), while the file is held open: the file and its folder go at the next restart.
mkdir -p "$c/FinishTest"
cp "$instdir/uninstall.exe" "$c/FinishTest/uninstall.exe"
cp "$instdir/uninstall.exe" "$c/finish-copy.exe"
lock_file 'C:\FinishTest\uninstall.exe'
expect "finishing copy exit code" 0 "$(run_limited 120 "$c/finish-copy.exe" "/finish-after=4000000" '_?=C:\FinishTest')"
unlock_file
pending=$(wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations \
  </dev/null 2>/dev/null | tr -d '\r')
grep -qi 'FinishTest\\uninstall.exe' <<<"$pending" || fail "the held uninstaller is not removed at the next restart: [$pending]"
# the folder: named once more, beyond the file
grep -qi 'FinishTest' <<<"$(sed 's/FinishTest\\uninstall\.exe//Ig' <<<"$pending")" ||
  fail "its folder is not removed at the next restart: [$pending]"
wine reg delete 'HKLM\System\CurrentControlSet\Control\Session Manager' /v PendingFileRenameOperations /f \
  </dev/null >/dev/null 2>&1
rm -rf "$c/FinishTest" "$c/finish-copy.exe"

step "quiet uninstall"
expect "uninstall exit code" 0 "$(quiet_uninstall)"
# Its code is its work's: the entry and every shipped file are gone when it returns; its own
# file goes when it has ended, removed by a copy that waits for that.
[ ! -e "$instdir/bin/VnIpSys.dll" ] || fail "bin\\VnIpSys.dll is still there when the uninstaller returns"
expect "uninstall entry when the uninstaller returns" "" "$(reg_value "$uninstall_key" DisplayName)"
timeout 120 wineserver -w || fail "programs of the prefix still run two minutes after the uninstaller"
after=$(tree)
# What stays is the user's own: the INI the setup never installed (with its folders) and the
# program's log folder.
extra=$(LC_ALL=C comm -13 <(echo "$before") <(echo "$after") |
        grep -v -x -e './Program Files (x86)/Desk Phone Bridge' \
                   -e './Program Files (x86)/Desk Phone Bridge/VnDevDemo.ini' |
        grep -v -e '/AppData/Local/DeskPhoneBridge')
expect "left behind by the uninstaller" "" "$extra"
expect "removed by the uninstaller beyond its own" "" "$(LC_ALL=C comm -23 <(echo "$before") <(echo "$after"))"
expect "Run entry after uninstall" "" "$(reg_value "$run_key" DeskPhoneBridge)"
expect "neighbour in the Run key" 'C:\other.exe' "$(reg_value "$run_key" OtherProgram)"
expect "neighbour in the user's Run key" 'C:\other.exe' "$(reg_value "$user_run_key" OtherProgram)"
expect "uninstall entry after uninstall" "" "$(reg_value "$uninstall_key" DisplayName)"
expect "tray program after uninstall" "" "$(app_pid_path)"
rm -rf "$instdir"

step "another product's uninstaller in the /D= folder; an upgrade into another folder"
mkdir -p "$c/Shared"
cp "$probe" "$c/Shared/uninstall.exe"
expect "install into a folder with another uninstaller" 0 "$(run_limited 300 "$setup" /S '/D=C:\Shared')"
[ ! -e "$c/Shared/foreign-uninstaller-ran.txt" ] || fail "the setup ran another product's uninstaller"
expect "installed in the /D= folder" 'C:\Shared' "$(reg_value "$uninstall_key" InstallLocation)"
expect "upgrade into another folder" 0 "$(run_limited 300 "$setup" /S '/D=C:\Moved')"
expect "the entry names the new folder" 'C:\Moved' "$(reg_value "$uninstall_key" InstallLocation)"
# The old copy's uninstaller file goes last, removed by a copy of it once it has ended; the new
# program runs on (so the prefix's processes do not all end): wait for the files themselves.
old_copy_gone() { [ ! -e "$c/Shared/bin/VnDevDemo.exe" ] && [ ! -e "$c/Shared/uninstall.exe" ]; }
for _ in $(seq 600); do old_copy_gone && break; sleep 0.2; done
old_copy_gone || fail "the old copy stayed: $(cd "$c/Shared" && find . -type f | tr '\n' ' ')"
[ -f "$c/Moved/bin/VnDevDemo.exe" ] || fail "the upgrade into another folder installed nothing"
# The usual recipe: the uninstall string and /S. NSIS's copy does the work after the caller's 0.
expect "UninstallString /S exit code" 0 \
  "$(timeout 120 wine "$probe" run "$(reg_value "$uninstall_key" UninstallString) /S" </dev/null 2>/dev/null | tr -d '\r')"
timeout 120 wineserver -w || fail "programs of the prefix still run two minutes after the uninstaller"
[ ! -e "$c/Moved" ] || fail "UninstallString /S left $(cd "$c/Moved" && find . | tr '\n' ' ')"
expect "uninstall entry after UninstallString /S" "" "$(reg_value "$uninstall_key" DisplayName)"
rm -rf "$c/Shared"

step "vendor build, then a vendor upgrade that renames its failing driver package"
# vendor_folder <dir> <driver folder> <inf name> <inf text>: the simulator as the vendor's
# library, and a program.ini naming one driver package.
vendor_folder() {
  mkdir -p "$1/$2"
  cp "$build/bin/VnIpSys.dll" "$1/"
  printf '%s' "$4" >"$1/$2/$3"
  printf '[DeviceList]\r\nDevDesc=Varnic USB Phone\r\ncount=1\r\ndev1=PID_a490&MI_01\r\n[INF]\r\ncnt=1\r\n[INF1]\r\npath=%s\r\ninstall=%s\r\n[APP1]\r\npath=bin\r\nprogram=VnDevDemo.exe\r\n' \
    "$2" "$3" >"$1/program.ini"
}
good_inf='[Version]
Signature="$Windows NT$"
Class=MEDIA
ClassGuid={4d36e96c-e325-11ce-bfc1-08002be10318}
Provider=%Mfg%
DriverVer=01/01/2020,1.0.0.0
[Manufacturer]
%Mfg%=Models,NTx86,NTamd64
[Models]
%Desc%=PhoneInstall,USB\VID_0b5e&PID_a490&MI_01
[Models.NTx86]
%Desc%=PhoneInstall,USB\VID_0b5e&PID_a490&MI_01
[Models.NTamd64]
%Desc%=PhoneInstall,USB\VID_0b5e&PID_a490&MI_01
[PhoneInstall]
[PhoneInstall.Services]
AddService=,2
[Strings]
Mfg="Varnic"
Desc="Varnic USB Phone"
'
vendor_folder "$work/vendor1" drivers vnaud.inf "$good_inf"
vendor_folder "$work/vendor2" drivers2 vnaudio.inf 'this is not a driver package'
unsigned_log=$(bash "$root/scripts/package.sh" --no-build --build "$build" --vendor "$work/vendor1" --out "$work/out1") &&
  grep -q '^(unsigned' <<<"$unsigned_log" &&
  bash "$root/scripts/package.sh" --no-build --build "$build" --vendor "$work/vendor2" --out "$work/out2" >/dev/null ||
  fail "package.sh --vendor"
expect "vendor install exit code" 0 "$(run_limited 300 "$work/out1/DeskPhoneBridge-$version-setup.exe" /S)"
[ -f "$instdir/drivers/vnaud.inf" ] || fail "the vendor's driver package is not installed"
# The install started the program: the upgrade comes once it is up and can be asked to quit (a
# copy still starting cannot be, and the upgrade then rightly says 1618).
app_pid_path 30000 >/dev/null
# A failing package under /S: installer.exe runs quiet and tells it by its code, so the setup
# ends in time instead of waiting on a message box nobody can answer.
expect "vendor upgrade exit code (failing package)" 11 "$(run_limited 120 "$work/out2/DeskPhoneBridge-$version-setup.exe" /S)"
expect "program.ini after the vendor upgrade" "$(cat "$work/vendor2/program.ini")" "$(cat "$instdir/program.ini" 2>/dev/null)"
[ ! -e "$instdir/drivers" ] || fail "the old version's driver package stayed: $(cd "$instdir" && find drivers)"
[ -f "$instdir/drivers2/vnaudio.inf" ] || fail "the new driver package is not installed"

step "done: $failures failure(s)"
[ "$failures" = 0 ]
