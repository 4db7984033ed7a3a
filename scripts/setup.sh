#!/usr/bin/env bash
# Prepares a Debian 12 machine (as root) to build and run the desk-phone bridge:
# mingw-w64 cross compilers, Wine (64- and 32-bit), qemu user-mode emulation for the
# 32-bit programs, cmake and the GoogleTest sources, clang with libFuzzer (scripts/fuzz.sh),
# and a headless Wine prefix.
# Idempotent: on a ready machine it only checks and returns within seconds.
set -euo pipefail

log() { printf '[setup] %s\n' "$*" >&2; }

need_root() {
  if [ "$(id -u)" != 0 ]; then
    echo "setup.sh must run as root" >&2
    exit 1
  fi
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
    apt-get update -qq >/dev/null
    apt_updated=1
  fi
}

# The backports suite lives in the same archive as the main suite: reuse the URIs and
# keyring the machine already has configured for it.
add_backports_source() {
  local target=/etc/apt/sources.list.d/bookworm-backports.sources
  [ -f "$target" ] && return 0
  local src uris signed
  for src in /etc/apt/sources.list.d/*.sources; do
    [ -f "$src" ] || continue
    # first deb822 stanza whose Suites line names the plain main suite
    read -r uris signed < <(awk '
      BEGIN { RS=""; FS="\n" }
      {
        u=""; s=""; main=0
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^URIs:/)      { u = $i; sub(/^URIs:[ \t]*/, "", u) }
          if ($i ~ /^Signed-By:/) { s = $i; sub(/^Signed-By:[ \t]*/, "", s) }
          if ($i ~ /^Suites:/ && $i ~ /[ \t]bookworm([ \t]|$)/) main = 1
        }
        if (main && u != "") { print u, s; exit }
      }' "$src") || true
    [ -n "${uris:-}" ] && break
  done
  if [ -z "${uris:-}" ] && [ -f /etc/apt/sources.list ]; then
    uris=$(awk '$1=="deb" && $3=="bookworm" { print $2; exit }' /etc/apt/sources.list)
    signed=""
  fi
  if [ -z "${uris:-}" ]; then
    echo "no apt source for the bookworm main suite found; cannot add backports" >&2
    exit 1
  fi
  log "adding bookworm-backports from the configured main-suite URIs"
  {
    echo "Types: deb"
    echo "URIs: $uris"
    echo "Suites: bookworm-backports"
    echo "Components: main"
    [ -n "${signed:-}" ] && echo "Signed-By: $signed"
  } >"$target"
  apt_updated=0
}

install_packages() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    log "adding the i386 architecture"
    dpkg --add-architecture i386
    apt_updated=0
  fi
  local main=(cmake ninja-build googletest g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
              wine wine64 wine32:i386 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 python3
              clang libclang-rt-14-dev)
  local miss
  miss=$(missing_packages "${main[@]}")
  if [ -n "$miss" ]; then
    apt_update_once
    log "installing: $(echo $miss)"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $miss >/dev/null
  fi
  # qemu 10 from backports starts a 32-bit Wine program in well under a second (7.2 needs a minute)
  local qv
  qv=$(dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true)
  case "$qv" in
    1:[1-9][0-9]*|[1-9][0-9]*) ;;   # version 10 or later
    *)
      add_backports_source
      apt_update_once
      log "installing qemu-user from bookworm-backports"
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends -t bookworm-backports qemu-user >/dev/null
      ;;
  esac
}

# The kernel runs with 32-bit emulation off: route i386 ELF programs through qemu.
register_binfmt() {
  local dir=/proc/sys/fs/binfmt_misc
  if [ ! -e "$dir/register" ]; then
    mount -t binfmt_misc binfmt_misc "$dir"
  fi
  if [ -e "$dir/qemu-i386" ]; then
    return 0
  fi
  local qemu
  qemu=$(command -v qemu-i386 || command -v qemu-i386-static || true)
  [ -n "$qemu" ] || { echo "qemu-i386 not found" >&2; exit 1; }
  log "registering $qemu for i386 programs"
  printf '%s' ":qemu-i386:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:${qemu}:F" >"$dir/register"
}

main() {
  need_root
  install_packages
  register_binfmt
  "$(dirname "$0")/wine-session.sh" prefix
}

main "$@"
