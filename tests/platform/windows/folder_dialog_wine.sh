#!/bin/bash
# The folder dialog under Wine in a virtual X display: it opens with the
# caller's title, and Escape cancels it: the caller gets "cancelled".
#   folder_dialog_wine.sh <wine64> <folder_dialog_probe.exe>
# Needs WINEPREFIX. Exit 77 (skipped) without Xvfb or xdotool.
set -euo pipefail
WINE="$1" EXE="$2"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
. "$(dirname "${BASH_SOURCE[0]}")/../../support/wine_session.sh"

wine_session folder
wine_display
wine_prefix_ready

# Starts the probe with a title of its own and start folder C:\windows,
# presses key in its dialog, and sets out to what the probe printed.
dialog_answer() {
  local key="$1" title="Pick a folder (test $$ $1)" dialog=""
  "$WINE" "$EXE" "$title" 'C:\windows' >"$work/out" 2>/dev/null </dev/null &
  app_pid=$!
  for _ in $(seq 1 240); do
    dialog="$(xdotool search --name "test $$ $key" 2>/dev/null | head -1 || true)"
    [ -n "$dialog" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the probe ended without a dialog: $(cat "$work/out")"
    sleep 0.25
  done
  [ -n "$dialog" ] || fail "no dialog with the title appeared"
  sleep 1  # let it take the keyboard
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  xdotool key "$key"
  for _ in $(seq 1 120); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.25; done
  kill -0 "$app_pid" 2>/dev/null && fail "$key did not end the dialog"
  local rc=0
  wait "$app_pid" || rc=$?
  app_pid=""
  [ "$rc" = 0 ] || fail "the probe ended with $rc: $(cat "$work/out")"
  out="$(tr -d '\r' <"$work/out")"
}

dialog_answer Escape
[ "$out" = cancelled ] || fail "Escape: $out"
echo ok
