#!/bin/bash
# Starts BrisvaneCompanion.exe under Wine in a virtual X display and checks,
# as a user would: the tray icon shows (Wine's own tray window holds it),
# right-clicking it opens the menu, a second copy leaves at once without
# touching anything, a backup chosen in the "Restore a backup" submenus is
# put back once the question is answered yes (the replaced file kept as a
# copy of its own), and Quit from the menu ends the program in order. With
# tray_poke.exe playing the shell: the icon comes back when the taskbar is
# made anew (TaskbarCreated), and logging off ends the program in order.
#   wine_tray_smoke.sh <wine64> <BrisvaneCompanion.exe> <screenshot.png> <tray_poke.exe>
# Needs WINEPREFIX. Exit 77 (skipped) without Xvfb, xdotool or ImageMagick.
set -euo pipefail
WINE="$1" EXE="$2" SHOT="$3" POKE="$4"
for tool in Xvfb xdotool import compare convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
. "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"

# A prefix of its own, in a virtual X display of its own: windows made
# through the shared Wine server cannot show.
wine_session tray
wine_display
wine_prefix_ready

# A fresh program folder in the prefix's roaming application data.
home="$(wine_user_home)"
[ -n "$home" ] || fail "no user folder in $WINEPREFIX"
appdata="$home/AppData/Roaming"
rm -rf "$appdata/Brisvane"
log="$appdata/Brisvane/companion.log"

# An account's file and one backup of an earlier content, as an earlier
# version kept it (one folder per flavor and account): the program moves it
# into the folder of the installation (the first 8 hexadecimal digits of the
# SHA-256 of its path) at the first use.
sv="$WINEPREFIX/drive_c/Games/World of Warcraft/_retail_/WTF/Account/ACC/SavedVariables/Brisvane.lua"
mkdir -p "$(dirname "$sv")"
printf 'BrisvaneDB = { now = true }\n' >"$sv"
earlier='BrisvaneDB = { earlier = true }\n'
backups="$appdata/Brisvane/backups/_retail_/ACC"
mkdir -p "$backups"
hash="$(printf "$earlier" | sha256sum | cut -c1-12)"
printf "$earlier" | gzip -n >"$backups/2026-12-15T21-04-05Z-$hash.lua.gz"
printf '%s' 'C:\Games\World of Warcraft\_retail_\WTF\Account\ACC\SavedVariables\Brisvane.lua' \
  >"$backups/source"
install_key="$(printf '%s' 'C:\Games\World of Warcraft' | sha256sum | cut -c1-8)"

"$WINE" "$EXE" -background -server http://127.0.0.1:9 &
app_pid=$!

tray=""
for _ in $(seq 1 240); do
  tray="$(xdotool search --name 'Wine System Tray' 2>/dev/null | head -1 || true)"
  [ -n "$tray" ] && break
  sleep 0.25
done
[ -n "$tray" ] || fail "no tray window appeared"
eval "$(xdotool getwindowgeometry --shell "$tray")"
sleep 0.5  # let the icon be drawn
import -window root "$work/before.png"
# The icon is the first square of the tray window: teal, not the tray's own
# plain background.
teal="$(convert "$work/before.png" -crop "${HEIGHT}x${HEIGHT}+${X}+${Y}" \
        -format '%[fx:mean.g-mean.r > 0.05 ? 1 : 0]' info:)"
[ "$teal" = 1 ] || fail "the tray window shows no icon"

# The taskbar made anew: the shell forgot the icon; TaskbarCreated brings it back.
"$WINE" "$POKE" taskbar-restart </dev/null || fail "taskbar restart"

# A second copy leaves at once, exit code 0, nothing logged.
lines_before="$(wc -l <"$log")"
second_rc=0
timeout 60 "$WINE" "$EXE" || second_rc=$?
[ "$second_rc" = 0 ] || fail "second copy ended with $second_rc"
[ "$(wc -l <"$log")" = "$lines_before" ] || fail "the second copy wrote to the log"
kill -0 "$app_pid" 2>/dev/null || fail "the first copy ended"

# Right-click: the menu opens over the screen.
xdotool mousemove $((X + HEIGHT / 2)) $((Y + HEIGHT / 2)) click 3
changed=0
for _ in $(seq 1 40); do
  sleep 0.25
  import -window root "$work/menu.png"
  diff="$(compare -metric AE "$work/before.png" "$work/menu.png" null: 2>&1 || true)"
  if [ "${diff%%.*}" -gt 20000 ] 2>/dev/null; then changed=1; break; fi
done
mkdir -p "$(dirname "$SHOT")"
cp "$work/menu.png" "$SHOT"
[ "$changed" = 1 ] || fail "no menu appeared after a right click (screenshot: $SHOT)"

# The backups' submenus, by keyboard from the bottom: Quit, then (not
# paired, so no Disconnect) "Language", "Open backups folder", "Restore a
# backup"; Right opens its submenu at the account, Right again the account's
# backups at the newest. The question and the outcome are message boxes of
# their own.
xdotool key Up Up Up Up Right Right Return
answer_box() {  # <what>: presses Return in the program's message box
  local box=""
  for _ in $(seq 1 80); do
    box="$(xdotool search --onlyvisible --name '^Brisvane Zaduvovov$' 2>/dev/null | head -1 || true)"
    [ -n "$box" ] && break
    sleep 0.25
  done
  [ -n "$box" ] || { import -window root "$SHOT"; fail "no $1 (screenshot: $SHOT)"; }
  xdotool windowfocus --sync "$box" key Return
  for _ in $(seq 1 80); do
    xdotool search --onlyvisible --name '^Brisvane Zaduvovov$' 2>/dev/null | grep -qx "$box" || return 0
    sleep 0.25
  done
  fail "the $1 stayed open after Return"
}
answer_box "question to restore"
answer_box "message after the restore"
for _ in $(seq 1 80); do
  [ "$(cat "$sv")" = "$(printf "$earlier")" ] && break
  sleep 0.25
done
[ "$(cat "$sv")" = "$(printf "$earlier")" ] || fail "the backup was not restored"
replaced=("$backups/$install_key"/*-replaced.lua.gz)
[ -f "${replaced[0]}" ] || fail "the replaced file was not kept"
[ "$(gzip -dc "${replaced[0]}")" = "BrisvaneDB = { now = true }" ] ||
  fail "the replaced copy holds something else"

# The menu again; Up selects the last item, Quit.
xdotool mousemove $((X + HEIGHT / 2)) $((Y + HEIGHT / 2)) click 3
sleep 0.5
xdotool key Up Return
wine_app_exited "Quit"
grep -q ' Brisvane Zaduvovov [0-9a-f]\{7\} starting$' "$log" || fail "no start line"

# Logging off: the session may end, and the program ends in order at once.
"$WINE" "$EXE" -background -server http://127.0.0.1:9 &
app_pid=$!
"$WINE" "$POKE" end-session </dev/null || fail "end of session"
wine_app_exited "the end of the session"
[ "$(grep -c ' starting$' "$log")" = 2 ] || fail "the second run did not start"
echo "tray icon, menu, single instance, restore from the submenu, Quit, taskbar restart and log-off all seen; screenshot: $SHOT"
