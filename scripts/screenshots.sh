#!/usr/bin/env bash
# Renders the README's pictures with the real program: an X server without a screen (Xvfb), a
# copy of the Wine prefix that draws through Wine's X11 driver into a 1024x768 Wine desktop with
# its own taskbar and notification area, and tools/vnshots.cpp bringing up each window.
# Output: docs/screenshots/*.png
set -euo pipefail
source "$(dirname "$0")/env.sh"
cd "$VN_ROOT"

vn_as_root bash scripts/setup.sh
if ! command -v Xvfb >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive vn_as_root apt-get install -y -qq --no-install-recommends xvfb xauth >/dev/null
fi
preset="${VN_SHOTS_PRESET:-win64}"
vn_build "$preset" vnshots >/dev/null

work="$(mktemp -d)"
out="$VN_ROOT/docs/screenshots"
mkdir -p "$out"
display=":$((90 + RANDOM % 100))"
export WINEPREFIX="$work/prefix"
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A prefix of its own: the X11 driver instead of the null one, and one Wine desktop for every
# program so that they share its taskbar (a desktop named "shell" has one).
cp -a "${VN_BASE_PREFIX:-$HOME/.wine-vndev}" "$WINEPREFIX"
rm -f "$WINEPREFIX/.vndev-ready"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -fbdir "$work" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -f "$work/Xvfb_screen0" ] && break; sleep 0.1; done
export DISPLAY="$display"
wine reg delete 'HKCU\Software\Wine\Drivers' /v Graphics /f </dev/null >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1024x768 /f </dev/null >/dev/null 2>&1
# An account for the SIP account dialog to show (no password: none is ever shown).
wine reg add 'HKCU\Software\DeskPhoneBridge' /v SipAccount /d sip:you@example.org /f </dev/null >/dev/null 2>&1
wineserver -w
setsid -f wineserver -p </dev/null >/dev/null 2>&1 || true
wine wineboot </dev/null >/dev/null 2>&1 || true
# A long-lived window keeps the desktop (and its taskbar) up for the whole run; vnshots hides it.
setsid -f /usr/lib/wine/wine64 notepad.exe </dev/null >/dev/null 2>&1 || true
sleep 2

emulator=/usr/lib/wine/wine64
[ "$preset" = win32 ] && emulator=wine
status=0
"$emulator" "build/$preset/bin/vnshots.exe" "Z:${work//\//\\}\\Xvfb_screen0" "Z:${work//\//\\}" || status=$?

python3 - "$work" "$out" <<'PY'
import glob, os, struct, sys, zlib
work, out = sys.argv[1], sys.argv[2]
for ppm in sorted(glob.glob(os.path.join(work, "*.ppm"))):
    data = open(ppm, "rb").read()
    magic, size, maxval, rest = data.split(b"\n", 3)
    w, h = map(int, size.split())
    rows = b"".join(b"\0" + rest[y * w * 3:(y + 1) * w * 3] for y in range(h))
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) \
        + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    name = os.path.join(out, os.path.basename(ppm)[:-4] + ".png")
    open(name, "wb").write(png)
    print("[shots] wrote", os.path.relpath(name))
PY
exit $status
