#!/usr/bin/env bash
# The download as a person meets it, in a fresh Wine prefix (a copy of the session's, made
# before anything of ours is in it), the cases in order:
#   1. the package: setup and zip hold the same files
#   2. a silent install: every file, the Run entry, the uninstall entry and the shortcut are in
#      place, and the tray program runs from the installation folder
#   3. a silent upgrade over the running program: it quits first, a new one runs, the user's
#      INI files are kept
#   4. the uninstaller: everything the setup put there is gone, and nothing else
#   package_tests.sh <win32 build dir> <pkgprobe.exe>
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/env.sh"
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
bash "$root/scripts/package.sh" --no-build --build "$build" --out "$work/out" || { echo "FAIL package.sh"; exit 1; }
version=$(bash -c "source '$root/scripts/package.sh'; rc_version '$root/resources/VnDevDemo.rc'")
setup="$work/out/DeskPhoneBridge-$version-setup.exe"
zipfile="$work/out/DeskPhoneBridge-$version.zip"
[ -f "$setup" ] && [ -f "$zipfile" ] || { echo "FAIL no setup or zip for version $version"; exit 1; }
zipped=$(unzip -Z1 "$zipfile" | grep -v '/$' | sed "s#^DeskPhoneBridge-$version/##" | LC_ALL=C sort)
expect "zip contents" "$(printf '%s\n' bin/VnDevDemo.exe bin/VnIpSys.dll installer.exe installer64.exe program.ini)" "$zipped"

step "fresh prefix"
cp -a "$base_prefix" "$WINEPREFIX"
rm -f "$WINEPREFIX/.vndev-session"
c="$WINEPREFIX/drive_c"
instdir="$c/Program Files (x86)/Desk Phone Bridge"
win_instdir='C:\Program Files (x86)\Desk Phone Bridge'
shortcut="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Desk Phone Bridge.lnk"
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
uninstall_key='HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\DeskPhoneBridge'
[ ! -e "$instdir" ] || { echo "FAIL the session prefix already holds $instdir"; exit 1; }

# What was there before: files outside Wine's own folders, and a neighbour in the Run key.
tree() { (cd "$c" && find . -path ./windows -prune -o -path '*/Temp' -prune -o -print | LC_ALL=C sort); }
mkdir -p "$c/Program Files (x86)/Other Vendor" && echo keep >"$c/Program Files (x86)/Other Vendor/keep.txt"
wine reg add "$run_key" /v OtherProgram /d 'C:\other.exe' /f </dev/null >/dev/null 2>&1
before=$(tree)

# reg_value <key> <name>: the value's data ("" when it is missing)
reg_value() {
  wine reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
    awk -v n="$2" '$1 == n { sub(/^[ \t]*[^ \t]+[ \t]+REG_[A-Z_]+[ \t]+/, ""); print; exit }'
}
# app_pid_path [wait-ms]: "<pid> <path>" of the running tray program, "" when none runs
app_pid_path() { wine "$probe" app "${1:-0}" </dev/null 2>/dev/null | tr -d '\r'; }

step "install"
wine "$setup" /S </dev/null >/dev/null 2>&1
expect "install exit code" 0 "$?"
installed=$(cd "$instdir" 2>/dev/null && find . -type f | sed 's#^\./##' | LC_ALL=C sort)
expect "installed files" "$(printf '%s\n' $zipped uninstall.exe | LC_ALL=C sort)" "$installed"
expect "Run entry" "\"$win_instdir\\bin\\VnDevDemo.exe\"" "$(reg_value "$run_key" DeskPhoneBridge)"
expect "uninstall entry: name" "Desk Phone Bridge (demonstration build, simulated phone)" \
  "$(reg_value "$uninstall_key" DisplayName)"
expect "uninstall entry: version" "$version" "$(reg_value "$uninstall_key" DisplayVersion)"
expect "uninstall entry: publisher" "Varnic" "$(reg_value "$uninstall_key" Publisher)"
expect "uninstall entry: uninstaller" "\"$win_instdir\\uninstall.exe\"" "$(reg_value "$uninstall_key" UninstallString)"
size_kb=$(( $(reg_value "$uninstall_key" EstimatedSize) ))
files_kb=$(( $(du -sk --apparent-size "$instdir" | cut -f1) ))
[ "$size_kb" -gt 0 ] && [ "$size_kb" -le $((files_kb + 8)) ] && [ "$size_kb" -ge $((files_kb / 2)) ] ||
  fail "uninstall entry: EstimatedSize $size_kb KB for $files_kb KB of files"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
expect "shortcut target" "$win_instdir\\bin\\VnDevDemo.exe" "$(wine "$probe" link 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Desk Phone Bridge.lnk' </dev/null 2>/dev/null | tr -d '\r')"
app=$(app_pid_path 30000)
expect "tray program started from the installation" "$win_instdir\\bin\\VnDevDemo.exe" "${app#* }"
old_pid=${app%% *}

step "upgrade over the running program"
printf '; the user was here\n' >>"$instdir/program.ini"
ini_before=$(cat "$instdir/program.ini")
printf '[EEPROM]\r\nProductID=54352\r\n' >"$instdir/bin/VnDevDemo.ini"
wine "$setup" /S </dev/null >/dev/null 2>&1
expect "upgrade exit code" 0 "$?"
app=$(app_pid_path 30000)
expect "tray program after the upgrade" "$win_instdir\\bin\\VnDevDemo.exe" "${app#* }"
[ -n "$old_pid" ] && [ "${app%% *}" != "$old_pid" ] || fail "the running program (pid $old_pid) did not quit: now [$app]"
expect "program.ini kept" "$ini_before" "$(cat "$instdir/program.ini")"
expect "VnDevDemo.ini kept" "$(printf '[EEPROM]\r\nProductID=54352\r')" "$(cat "$instdir/bin/VnDevDemo.ini")"

step "uninstall"
wine "$instdir/uninstall.exe" /S </dev/null >/dev/null 2>&1
expect "uninstall exit code" 0 "$?"
# The uninstaller goes on in a copy of itself: wait until every program of the prefix has ended
# (the tray program among them, which it asks to quit).
timeout 120 wineserver -w || fail "programs of the prefix still run two minutes after the uninstaller"
after=$(tree)
# What stays is the user's own: the INI the setup never installed (with its folders) and the
# program's log folder.
extra=$(LC_ALL=C comm -13 <(echo "$before") <(echo "$after") |
        grep -v -x -e './Program Files (x86)/Desk Phone Bridge' -e './Program Files (x86)/Desk Phone Bridge/bin' \
                   -e './Program Files (x86)/Desk Phone Bridge/bin/VnDevDemo.ini' |
        grep -v -e '/AppData/Local/DeskPhoneBridge')
expect "left behind by the uninstaller" "" "$extra"
expect "removed by the uninstaller beyond its own" "" "$(LC_ALL=C comm -23 <(echo "$before") <(echo "$after"))"
expect "Run entry after uninstall" "" "$(reg_value "$run_key" DeskPhoneBridge)"
expect "neighbour in the Run key" 'C:\other.exe' "$(reg_value "$run_key" OtherProgram)"
expect "uninstall entry after uninstall" "" "$(reg_value "$uninstall_key" DisplayName)"
expect "tray program after uninstall" "" "$(app_pid_path)"

step "done: $failures failure(s)"
[ "$failures" = 0 ]
