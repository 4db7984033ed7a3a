#!/usr/bin/env bash
# Prepares a Debian 12 machine (as root) to build and run the desk-phone bridge:
# mingw-w64 cross compilers, Wine (64- and 32-bit), qemu user-mode emulation for the
# 32-bit programs, cmake and the GoogleTest sources, clang with libFuzzer (scripts/fuzz.sh), NSIS
# and zip for the download (scripts/package.sh), and a headless Wine prefix.
# Idempotent: on a ready machine it only checks and returns within seconds.
set -euo pipefail

log() { printf '[setup] %s\n' "$*" >&2; }
die() { printf '[setup] FAILED: %s\n' "$*" >&2; exit 1; }

need_root() {
  [ "$(id -u)" = 0 ] || die "setup.sh must run as root (it installs packages and registers qemu)"
}

# Runs one step quietly; when it fails, says which step and shows what the command printed.
step() {  # step <what> <command...>
  local what=$1; shift
  local out rc=0
  out=$(mktemp)
  "$@" >"$out" 2>&1 || rc=$?
  if [ "$rc" != 0 ]; then
    printf '[setup] FAILED: %s (exit %s):\n' "$what" "$rc" >&2
    tail -n 30 "$out" >&2
    rm -f "$out"
    exit 1
  fi
  rm -f "$out"
}

missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

apt_updated=0
apt_update_once() {
  if [ "$apt_updated" = 0 ]; then
    log "apt-get update"
    step "apt-get update" apt-get update
    apt_updated=1
  fi
}

apt_install() {  # apt_install <what> <apt-get install arguments...>
  local what=$1; shift
  log "installing $what"
  step "installing $what" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@"
}

codename() {
  local c=""
  [ -r /etc/os-release ] && c=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  echo "${c:-bookworm}"
}

# The apt source of the backports suite, built from the source the machine already uses for its
# main suite (same URIs, same keyring and options), so that no archive host is named here.
# Reads one-line sources ("deb [signed-by=... arch=...] URI suite components", suite `stable` or
# the codename) and deb822 stanzas ("Types: deb", "Suites: <codename> ...", skipping
# "Enabled: no"). Prints the file name suffix ("sources" or "list") on the first line and the
# file's text after it; prints nothing and fails when no source of the main suite is found.
#   backports_source <codename> <sources.list> <sources.list.d folder>
backports_source() {
  local code=$1 list=$2 dir=$3 f
  for f in "$dir"/*.sources; do
    [ -f "$f" ] || continue
    awk -v code="$code" '
      function flush(   i, out) {
        if (n > 0 && deb && main && enabled) {
          print "sources"
          for (i = 1; i <= n; i++) {
            if (line[i] ~ /^Suites:/) out = "Suites: " code "-backports"
            else if (line[i] ~ /^Types:/) out = "Types: deb"
            else if (line[i] ~ /^Components:/) out = "Components: main"
            else out = line[i]
            print out
          }
          found = 1
          exit
        }
        n = 0; deb = 0; main = 0; enabled = 1
      }
      BEGIN { n = 0; enabled = 1 }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      {
        line[++n] = $0
        if ($1 == "Types:")   { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
        if ($1 == "Suites:")  { for (i = 2; i <= NF; i++) if ($i == code || $i == "stable") main = 1 }
        if ($1 == "Enabled:" && tolower($2) == "no") enabled = 0
      }
      END { if (!found) flush(); exit !found }' "$f" && return 0
  done
  for f in "$list" "$dir"/*.list; do
    [ -f "$f" ] || continue
    awk -v code="$code" '
      { sub(/#.*/, "") }
      $1 == "deb" {
        i = 2; opts = ""
        if ($2 ~ /^\[/) {
          opts = $2
          while ($i !~ /\]$/ && i < NF) { i++; opts = opts " " $i }
          i++
        }
        uri = $i; suite = $(i + 1)
        if (uri != "" && (suite == code || suite == "stable")) {
          print "list"
          print "deb " (opts != "" ? opts " " : "") uri " " code "-backports main"
          found = 1
          exit
        }
      }
      END { exit !found }' "$f" && return 0
  done
  return 1
}

# True when some apt source already names the backports suite.
has_backports_source() {  # has_backports_source <codename> <sources.list> <sources.list.d folder>
  local code=$1 f
  for f in "$2" "$3"/*.list "$3"/*.sources; do
    [ -f "$f" ] || continue
    sed 's/#.*//' "$f" | grep -Eq "(^|[[:space:]])($code|stable)-backports([[:space:]]|$)" && return 0
  done
  return 1
}

add_backports_source() {
  local code list=/etc/apt/sources.list dir=/etc/apt/sources.list.d text
  code=$(codename)
  has_backports_source "$code" "$list" "$dir" && return 0
  text=$(backports_source "$code" "$list" "$dir") ||
    die "no apt source of the $code main suite found in $list or $dir: cannot add $code-backports for qemu-user"
  log "adding $code-backports from the URIs of the configured main suite"
  printf '%s\n' "$(printf '%s\n' "$text" | tail -n +2)" >"$dir/$code-backports.$(printf '%s\n' "$text" | head -n 1)"
  apt_updated=0
}

install_packages() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    log "adding the i386 architecture"
    step "dpkg --add-architecture i386" dpkg --add-architecture i386
    apt_updated=0
  fi
  local main=(cmake ninja-build googletest baresip-core g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
              wine wine64 wine32:i386 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 python3 tmux
              clang libclang-rt-14-dev nsis zip ccache osslsigncode openssl)
  local miss
  miss=$(missing_packages "${main[@]}")
  if [ -n "$miss" ]; then
    apt_update_once
    # shellcheck disable=SC2086
    apt_install "$(echo $miss)" $miss
  fi
  # qemu 10 from backports starts a 32-bit Wine program in well under a second (7.2 needs a minute)
  local qv code
  qv=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
  case "$qv" in
    1:[1-9][0-9]*|[1-9][0-9]*) ;;   # version 10 or later
    *)
      code=$(codename)
      add_backports_source
      apt_update_once
      apt_install "qemu-user from $code-backports" -t "$code-backports" qemu-user
      ;;
  esac
}

# binfmt_misc: the interpreter of an entry file, and whether the entry matches i386 programs.
binfmt_interpreter() { awk '$1 == "interpreter" { print $2 }' "$1"; }
# (magic: "\x7fELF", 32-bit class at byte 4, machine 3 = i386 at byte 18)
binfmt_is_i386() {
  awk '$1 == "magic" && substr($2, 1, 10) == "7f454c4601" && substr($2, 37, 4) == "0300" { f = 1 } END { exit !f }' "$1"
}

# Whether the kernel runs i386 programs by itself: a 91-byte static i386 program that only
# exits with code 0, run while no binfmt entry for i386 programs is registered.
kernel_runs_i386() {
  local dir f rc=0
  dir=$(mktemp -d)
  f="$dir/exit0"
  # ELF header (52 bytes), one PT_LOAD program header (32 bytes), then:
  # xor ebx,ebx; xor eax,eax; inc eax; int 0x80  (exit(0))
  printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x5b\x00\x00\x00\x5b\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\x31\xdb\x31\xc0\x40\xcd\x80' >"$f"
  chmod +x "$f"
  "$f" 2>/dev/null || rc=$?
  rm -rf "$dir"
  return "$rc"
}

# The kernel of these machines may run with 32-bit emulation off: then i386 programs go through
# qemu. An entry for i386 programs that points at another interpreter (bookworm's own, slow
# qemu, or one since removed) is replaced by ours.
register_binfmt() {
  local dir=/proc/sys/fs/binfmt_misc entry qemu ours=0
  if [ ! -e "$dir/register" ]; then
    step "mounting binfmt_misc" mount -t binfmt_misc binfmt_misc "$dir"
  fi
  qemu=$(command -v qemu-i386 || command -v qemu-i386-static || true)
  for entry in "$dir"/*; do
    case "${entry##*/}" in register|status) continue ;; esac
    [ -f "$entry" ] && binfmt_is_i386 "$entry" || continue
    if [ -n "$qemu" ] && [ "$(binfmt_interpreter "$entry")" = "$qemu" ]; then
      ours=1
      grep -qx enabled "$entry" || { log "enabling ${entry##*/}"; echo 1 >"$entry"; }
    else
      log "removing binfmt entry ${entry##*/}: it points at $(binfmt_interpreter "$entry"), not ${qemu:-qemu-i386}"
      echo -1 >"$entry"
    fi
  done
  [ "$ours" = 1 ] && return 0
  if kernel_runs_i386; then
    log "the kernel runs i386 programs itself: no qemu entry needed"
    return 0
  fi
  [ -n "$qemu" ] || die "the kernel cannot run i386 programs and qemu-i386 is not installed"
  log "registering $qemu for i386 programs"
  printf '%s' ":qemu-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:${qemu}:F" >"$dir/register" ||
    die "registering $qemu with binfmt_misc failed"
  kernel_runs_i386 || die "i386 programs still do not run after registering $qemu"
}

main() {
  need_root
  install_packages
  register_binfmt
  bash "$(dirname "$0")/wine-session.sh" prefix || die "creating the Wine prefix failed"
}

# Sourced by the scripts' tests for its functions; run, it sets the machine up.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
