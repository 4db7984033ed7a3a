#!/usr/bin/env bash
# tools/phone in a terminal, used as a person would: keys typed into a tmux window and the screen
# read back after each. With Skype: a call rings and is answered on the phone's key, the far side
# hangs up, a friend comes online, the Skype key finds the online friends, Down and Enter call
# one, the far side answers and the phone's hang-up key ends it. With --sip, a telephone on a
# line circuit and a far side in baresip: the far side's call rings the bell, lifting the handset
# answers, the dial reaches the far side as DTMF, the far side hangs up; lifted with no call the
# telephone hears the dial tone. Either way q ends the tool and everything it started.
#   phone_tmux_test.sh <folder of the win64 programs> [--sip]
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/scripts/env.sh"
vn_enter_test_session || exit 1
bin=$1
mode=${2:-}
sock="vnphone-$$"
session=phone
tmx() { tmux -L "$sock" "$@"; }
trap 'tmx kill-server 2>/dev/null' EXIT

screen() { tmx capture-pane -p -t "$session" 2>/dev/null; }

# Waits until the screen shows every given text; fails the test with the screen when it does not.
expect_screen() {  # expect_screen <what> <seconds> <text>...
  local what=$1 seconds=$2 text ok
  shift 2
  local end=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$end" ]; do
    ok=1
    for text in "$@"; do screen | grep -qF -- "$text" || { ok=0; break; }; done
    [ "$ok" = 1 ] && return 0
    sleep 0.2
  done
  echo "FAIL: $what: the screen does not show: $*"
  echo "----- screen:"
  screen
  exit 1
}

keys() { tmx send-keys -t "$session" "$@"; }

pipe="vnsim-phonetest-$$"
if [ "$mode" = --sip ]; then args="--sip --phone 0x651C"; else args="0x9310"; fi
tmx new-session -d -s "$session" -x 110 -y 30 \
  "VN_BIN='$bin' VNSIM_PIPE='$pipe' SKYPESIM_PIPE='skypesim-phonetest-$$' WINEPREFIX='$WINEPREFIX' VN_WINE_SESSION='${VN_WINE_SESSION:-0}' python3 '$root/tools/phone' $args; echo PHONE-EXIT=\$?; sleep 60"

skype_steps() {
  expect_screen "start" 120 "SKYPE      attached" "> ready"
  keys R
  expect_screen "a friend rings" 20 "ringer    RINGING" "alice in RINGING"
  keys a
  expect_screen "the answer key answers" 20 "STATUS INPROGRESS" "alice in INPROGRESS" "ringer    silent"
  keys H
  expect_screen "the far side hangs up" 20 "alice in FINISHED"

  keys O
  expect_screen "a friend comes online" 20 "carol ONLINE"
  keys s
  expect_screen "the Skype key shows the first online friend" 20 "display   [alice]"
  keys Down
  expect_screen "Down shows the next one" 20 "display   [bob]"
  keys Enter
  expect_screen "Enter calls bob" 20 "bob out"
  keys A
  expect_screen "the far side answers" 20 "bob out INPROGRESS"
  keys h
  expect_screen "the hang-up key ends the call" 20 "bob out FINISHED"
}

sip_steps() {
  expect_screen "start" 120 "FAR SIDE   baresip" "> ready"
  keys D
  expect_screen "no tone without a call" 20 "> no call to send a tone on"
  keys R
  expect_screen "the far side's call rings the bell" 20 "bell  RINGING" "#1 to the desk RINGING"
  keys k
  expect_screen "lifting the handset answers" 20 "#1 to the desk ESTABLISHED" "bell  silent" "off hook"
  keys 5 '#'
  expect_screen "the dial reaches the far side as DTMF" 20 "tones     5#"
  keys D
  expect_screen "the far side sends a tone" 20 "> the far side sent the tone 1"
  keys H
  expect_screen "the far side hangs up" 20 "#1 to the desk CLOSED"
  keys k
  expect_screen "the handset goes down" 20 "on hook" "tone      off"
  # The person keeps it down well past a hook flash (0.9 s) before lifting it again: part of
  # what is typed, not a wait for the program.
  sleep 2
  keys k
  expect_screen "lifted with no call: the dial tone" 20 "tone      350+440 Hz steady"
  keys k
  expect_screen "down again: silence" 20 "tone      off"
}

if [ "$mode" = --sip ]; then sip_steps; else skype_steps; fi

keys q
expect_screen "q ends the tool" 60 "PHONE-EXIT=0"
# Nothing it started is left: no process of this run's pipes.
left=""
for p in $(pgrep -f '\.exe'); do
  { tr '\0' '\n' <"/proc/$p/environ"; } 2>/dev/null | grep -qx "VNSIM_PIPE=$pipe" && left="$left $p"
done
if [ -n "$left" ]; then
  echo "FAIL: processes of the phone left behind after q:$left"
  exit 1
fi
echo "tools/phone: all steps passed"
