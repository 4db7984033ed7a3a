#!/usr/bin/env bash
# Signs one Windows program in place with Authenticode, SHA-256 (Debian's osslsigncode); run by
# package.sh for the programs, and by makensis for the setup and its uninstaller.
#   sign.sh <file.exe>
# VN_SIGN_PKCS12     the certificate with its private key (PKCS#12)
# VN_SIGN_PASSFILE   a file holding the key's password (optional)
# VN_SIGN_TIMESTAMP  the address of an RFC 3161 timestamp server (optional)
set -euo pipefail
file=${1:?sign.sh <file.exe>}
[ -n "${VN_SIGN_PKCS12:-}" ] || { echo "[sign] VN_SIGN_PKCS12 is not set" >&2; exit 1; }
args=(sign -h sha256 -n "Desk Phone Bridge" -pkcs12 "$VN_SIGN_PKCS12" -in "$file" -out "$file.signed")
[ -n "${VN_SIGN_PASSFILE:-}" ] && args+=(-readpass "$VN_SIGN_PASSFILE")
[ -n "${VN_SIGN_TIMESTAMP:-}" ] && args+=(-ts "$VN_SIGN_TIMESTAMP")
if ! osslsigncode "${args[@]}" >"$file.sign-log" 2>&1; then
  cat "$file.sign-log" >&2
  rm -f "$file.signed" "$file.sign-log"
  echo "[sign] could not sign $file" >&2
  exit 1
fi
rm -f "$file.sign-log"
mv -f "$file.signed" "$file"
