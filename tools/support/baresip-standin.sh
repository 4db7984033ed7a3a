#!/bin/sh
# Stands in for baresip.exe in the end-to-end tests and the demo under Wine. Wine starts this
# Linux script from the Windows path the program was given and hands it the program's arguments
# verbatim, Windows paths included: it turns the config folder's path into this machine's, points
# the config the program wrote at Debian's modules (none for Windows' sound, which Debian lacks),
# the loopback ports and a sound device that needs no card, then becomes Debian's baresip. Wine
# hands a Unix program the standard handles of the program that starts it, not those it asked
# for, so baresip's output would reach the program's console instead of its pipe: it goes to a
# file beside the process ID instead (baresip.out). Settings from the environment the program
# was given:
#   VN_STANDIN_SIP_PORT   SIP on 127.0.0.1 at this port (and the next, baresip's TLS)
#   VN_STANDIN_RTP_FIRST  the first of 10 RTP ports
#   VN_STANDIN_PID_FILE   this machine's path for the process ID (the test ends it by that)
#   VN_STANDIN_TAKE_CONTROL_PORT   when set, the first start plays another program that took the
#                         control port between the program's choice and baresip's start: it
#                         listens there and says nothing, and no baresip runs (one that could
#                         not open its control socket is all the program would have); the port
#                         goes to control-port.taken, its process ID to holder.pid
set -eu
win=""
while [ $# -gt 0 ]; do
  case "$1" in
    -f) win=$2; shift 2 ;;
    *) shift ;;
  esac
done
drive=$(printf '%s' "$win" | cut -c1 | tr 'A-Z' 'a-z')
rest=$(printf '%s' "$win" | cut -c3- | tr '\\' '/')
dir="$WINEPREFIX/dosdevices/$drive:$rest"
sed -i -e 's|^module_path .*|module_path /usr/lib/baresip/modules|' -e '/^module winwave\.so/d' "$dir/config"
cat >>"$dir/config" <<CONFIG
sip_listen 127.0.0.1:$VN_STANDIN_SIP_PORT
rtp_ports $VN_STANDIN_RTP_FIRST-$((VN_STANDIN_RTP_FIRST + 9))
audio_source ausine,440
ausrc_srate 48000
ausrc_channels 2
audio_player alsa,null
audio_alert alsa,null
audio_level no
module ausine.so
module alsa.so
CONFIG
folder=$(dirname "$VN_STANDIN_PID_FILE")
if [ -n "${VN_STANDIN_TAKE_CONTROL_PORT:-}" ] && [ ! -e "$folder/control-port.taken" ]; then
  port=$(sed -n 's/^ctrl_tcp_listen 127\.0\.0\.1://p' "$dir/config")
  echo $$ >"$folder/holder.pid"
  echo "$port" >"$folder/control-port.taken"
  exec python3 -c 'import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(8)
time.sleep(900)' "$port"
fi
echo $$ >"$VN_STANDIN_PID_FILE"
# -t: it ends by itself should a test never get to end it; its output line by line, as it comes.
exec stdbuf -oL -eL baresip -f "$dir" -t 900 </dev/null >"$folder/baresip.out" 2>&1
