#!/usr/bin/env bash
# Builds what a person downloads, from the shipping 32-bit build (build/win32):
#   build/package/DeskPhoneBridge-<version>-setup.exe   the setup program (NSIS, package/setup.nsi)
#   build/package/DeskPhoneBridge-<version>.zip         the same files, for those who want no setup
# The version is the FILEVERSION of resources/VnDevDemo.rc, the one the About box shows.
#
#   package.sh [--vendor DIR] [--build DIR] [--out DIR] [--no-build]
#              [--sign CERT.p12 [--timestamp URL]]
#
# --vendor DIR: the vendor's files, which are not ours to ship: DIR/VnIpSys.dll (the driver
#   library), optionally DIR/program.ini (else resources/program.ini) and the driver folders that
#   program.ini names (DIR/<path>/<install> for every [INFn]). Without it the package is a
#   demonstration build: the simulator library instead of the vendor's, no driver packages, and
#   the setup says so in its name.
# --build DIR: the 32-bit build to take the programs from (default build/win32; built first
#   unless --no-build). --out DIR: where the two files go (default build/package).
# --sign CERT.p12: signs VnDevDemo.exe, installer.exe, installer64.exe, the uninstaller and the
#   setup with Authenticode (SHA-256) with this certificate and its key (PKCS#12; the key's
#   password, if it has one, in the environment variable VN_SIGN_PASSWORD, never on the command
#   line). --timestamp URL: an RFC 3161 timestamp server for the signatures. Without --sign the
#   package is unsigned, and the script says so.
#
# Layout of the package (the installation folder):
#   installer.exe, installer64.exe, program.ini, uninstall.exe (setup only)
#   bin/VnDevDemo.exe, bin/VnIpSys.dll      ([APP1] of program.ini: path=bin)
#   <driver folders named by program.ini>
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

die() { echo "[package] FAILED: $*" >&2; exit 1; }
work=""  # the staging folder, removed at the end

# "a.b.c.d" from the FILEVERSION line of a version resource.
rc_version() {  # rc_version <file.rc>
  sed -n 's/^[[:space:]]*FILEVERSION[[:space:]]\+\([0-9]\+\)[[:space:]]*,[[:space:]]*\([0-9]\+\)[[:space:]]*,[[:space:]]*\([0-9]\+\)[[:space:]]*,[[:space:]]*\([0-9]\+\)[[:space:]]*$/\1.\2.\3.\4/p' "$1" |
    head -n 1
}

# The driver packages an INI asks for, one "path<TAB>install" line per [INFn] with n = 1..cnt
# (keys and section names without regard to case, as the profile functions read them).
ini_driver_files() {  # ini_driver_files <program.ini>
  tr -d '\r' <"$1" | awk '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    /^[ \t]*;/ { next }
    /^[ \t]*\[/ { sec = tolower(trim($0)); gsub(/[\[\]]/, "", sec); next }
    index($0, "=") {
      k = tolower(trim(substr($0, 1, index($0, "=") - 1))); v = trim(substr($0, index($0, "=") + 1))
      val[sec "/" k] = v
    }
    END {
      n = val["inf/cnt"] + 0
      for (i = 1; i <= n; i++) {
        if (val["inf" i "/install"] != "") print val["inf" i "/path"] "\t" val["inf" i "/install"]
      }
    }'
}

# The demonstration build's program.ini: ours, without driver packages to install.
demo_ini() {  # demo_ini <program.ini>
  tr -d '\r' <"$1" | awk '
    /^[ \t]*\[/ { sec = tolower($0); gsub(/[ \t\[\]]/, "", sec) }
    sec == "inf" && tolower($0) ~ /^[ \t]*cnt[ \t]*=/ { print "cnt=0"; next }
    { print }'
}

# NSIS lines that install (or remove) the staged files: one SetOutPath per folder, one SHIP_FILE
# per file (setup.nsi: File, and a note of every file that could not be written); the removal
# takes exactly these files (REMOVE_FILE: Delete, and a note of every one that stays), then the
# folders, deepest first, when empty.
nsis_file_lists() {  # nsis_file_lists <stage> <install.nsh> <uninstall.nsh>
  local stage=$1 f d
  : >"$2"
  : >"$3"
  while IFS= read -r d; do
    local win=${d#.}; win=${win#/}; win=${win//\//\\}
    printf 'SetOutPath "$INSTDIR%s"\n' "${win:+\\$win}" >>"$2"
    while IFS= read -r f; do
      local name=${f##*/}
      case "$name" in *'"'*|*'$'*|*'`'*) die "a file name NSIS cannot take: $d/$name" ;; esac
      printf '!insertmacro SHIP_FILE "%s" "%s"\n' "$(printf '%s' "$stage/${d#./}/$name" | sed 's#/\./#/#; s#/\.//#/#')" \
        "$name" >>"$2"
      printf '!insertmacro REMOVE_FILE "$INSTDIR%s\\%s"\n' "${win:+\\$win}" "$name" >>"$3"
    done < <(cd "$stage/$d" && find . -maxdepth 1 -type f | sed 's#^\./##' | LC_ALL=C sort)
  done < <(cd "$stage" && find . -type d | LC_ALL=C sort)
  while IFS= read -r d; do
    local win=${d#./}; win=${win//\//\\}
    printf 'RMDir "$INSTDIR\\%s"\n' "$win" >>"$3"
  done < <(cd "$stage" && find . -mindepth 1 -type d | LC_ALL=C sort -r)
}

main() {
  local vendor="" build="$VN_ROOT/build/win32" out="$VN_ROOT/build/package" do_build=1 sign="" timestamp=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --vendor) vendor=${2:?--vendor needs a folder}; shift 2 ;;
      --build) build=${2:?--build needs a folder}; shift 2 ;;
      --out) out=${2:?--out needs a folder}; shift 2 ;;
      --no-build) do_build=0; shift ;;
      --sign) sign=${2:?--sign needs a certificate file}; shift 2 ;;
      --timestamp) timestamp=${2:?--timestamp needs an address}; shift 2 ;;
      *) die "unknown argument $1 (package.sh [--vendor DIR] [--build DIR] [--out DIR] [--no-build] [--sign CERT.p12 [--timestamp URL]])" ;;
    esac
  done
  command -v makensis >/dev/null || die "makensis is missing: run scripts/setup.sh (it installs nsis)"
  command -v zip >/dev/null || die "zip is missing: run scripts/setup.sh"
  if [ -n "$sign" ]; then
    command -v osslsigncode >/dev/null || die "osslsigncode is missing: run scripts/setup.sh"
    [ -f "$sign" ] || die "certificate $sign does not exist"
  elif [ -n "$timestamp" ]; then
    die "--timestamp needs --sign"
  fi
  local version
  version=$(rc_version "$VN_ROOT/resources/VnDevDemo.rc")
  [ -n "$version" ] || die "no FILEVERSION a,b,c,d in resources/VnDevDemo.rc"

  if [ "$do_build" = 1 ]; then
    [ "$build" = "$VN_ROOT/build/win32" ] || die "--build names another build: add --no-build"
    vn_build_quietly win32 VnDevDemo installer VnIpSys || die "building the 32-bit programs failed"
  fi
  local bin="$build/bin" f
  for f in VnDevDemo.exe installer.exe installer64.exe; do
    [ -f "$bin/$f" ] || die "$bin/$f is missing: build the win32 preset first"
  done

  local stage demo=0 ini
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  stage="$work/DeskPhoneBridge-$version"
  mkdir -p "$stage/bin"
  cp "$bin/installer.exe" "$bin/installer64.exe" "$stage/"
  cp "$bin/VnDevDemo.exe" "$stage/bin/"
  if [ -z "$vendor" ]; then
    demo=1
    [ -f "$bin/VnIpSys.dll" ] || die "$bin/VnIpSys.dll (the simulator) is missing"
    cp "$bin/VnIpSys.dll" "$stage/bin/"
    demo_ini "$VN_ROOT/resources/program.ini" >"$stage/program.ini"
  else
    [ -d "$vendor" ] || die "vendor folder $vendor does not exist"
    [ -f "$vendor/VnIpSys.dll" ] || die "$vendor/VnIpSys.dll (the vendor's driver library) is missing"
    cp "$vendor/VnIpSys.dll" "$stage/bin/"
    ini="$vendor/program.ini"
    [ -f "$ini" ] || ini="$VN_ROOT/resources/program.ini"
    cp "$ini" "$stage/program.ini"
    local path install
    while IFS=$'\t' read -r path install; do
      path=${path//\\//}
      [ -f "$vendor/${path:+$path/}$install" ] ||
        die "program.ini names the driver package ${path:+$path/}$install, which is not in $vendor"
      mkdir -p "$stage/${path:-.}"
      # the whole folder: an INF comes with its .cat, .sys and .dll files
      cp -r "$vendor/${path:-.}/." "$stage/${path:-.}/"
    done < <(ini_driver_files "$stage/program.ini")
    rm -f "$stage/VnIpSys.dll"
  fi
  # The binaries lose their debug information (build/win32 keeps it, for addr2line).
  i686-w64-mingw32-strip "$stage/bin/VnDevDemo.exe" "$stage/installer.exe"
  x86_64-w64-mingw32-strip "$stage/installer64.exe"

  local signing=()
  if [ -n "$sign" ]; then
    # The password goes to the signing tool in a file only this user can read.
    export VN_SIGN_PKCS12 VN_SIGN_PASSFILE="" VN_SIGN_TIMESTAMP=$timestamp
    VN_SIGN_PKCS12=$(cd "$(dirname "$sign")" && pwd)/$(basename "$sign")
    if [ -n "${VN_SIGN_PASSWORD:-}" ]; then
      VN_SIGN_PASSFILE="$work/sign-password"
      (umask 077 && printf '%s' "$VN_SIGN_PASSWORD" >"$VN_SIGN_PASSFILE")
    fi
    for f in "$stage/bin/VnDevDemo.exe" "$stage/installer.exe" "$stage/installer64.exe"; do
      bash "$VN_ROOT/scripts/sign.sh" "$f" || die "signing ${f#"$stage"/} failed"
    done
    signing=(-DSIGN="bash \"$VN_ROOT/scripts/sign.sh\"")
  fi

  nsis_file_lists "$stage" "$work/install.nsh" "$work/uninstall.nsh"
  local files_kb
  files_kb=$(find "$stage" -type f -printf '%s\n' | awk '{ s += $1 } END { print int((s + 1023) / 1024) }')
  mkdir -p "$out"
  local name="DeskPhoneBridge-$version"
  rm -f "$out/$name-setup.exe" "$out/$name.zip"
  makensis -V2 -WX -NOCD -DVERSION="$version" -DDEMO="$demo" -DFILES="$work/install.nsh" \
    -DUNFILES="$work/uninstall.nsh" -DFILES_KB="$files_kb" -DINSTALLER_EXE="$stage/installer.exe" -DOUTFILE="$out/$name-setup.exe" "${signing[@]}" \
    "$VN_ROOT/package/setup.nsi" >"$work/makensis.log" 2>&1 ||
    { tail -n 30 "$work/makensis.log" >&2; die "makensis failed"; }
  (cd "$work" && zip -qr -X "$out/$name.zip" "$name") || die "zip failed"
  echo "$out/$name-setup.exe ($(stat -c %s "$out/$name-setup.exe") bytes)"
  echo "$out/$name.zip ($(stat -c %s "$out/$name.zip") bytes)"
  [ "$demo" = 1 ] && echo "(demonstration build: the simulator library, no driver packages)"
  if [ -n "$sign" ]; then
    echo "(signed with $(basename "$sign")${timestamp:+, timestamped by $timestamp})"
  else
    echo "(unsigned: package.sh --sign CERT.p12 signs the programs, the uninstaller and the setup)"
  fi
  return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
