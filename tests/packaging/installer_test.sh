#!/bin/bash
# The Windows installer under Wine, as a user's machine would see it:
#  1. a silent install with /AUTOSTART puts the program, the uninstaller, the
#     Start-menu link, the Run value (the program's own form) and the entry
#     in the user's list of apps in place;
#  2. a second install over the first keeps the user's companion.json and
#     the "Start with Windows" choice;
#  3. a silent uninstall quits the running program (started with a
#     configuration whose service is an unreachable port on 127.0.0.1),
#     removes everything of step 1 and keeps companion.json;
#  4. /NOAUTOSTART turns "Start with Windows" off again, and a silent
#     uninstall with /REMOVEDATA removes the settings, the log and the
#     backups too.
#   installer_test.sh <wine64> <setup.exe> <version> <BrisvaneCompanion.exe built>
# Needs WINEPREFIX; uses a prefix of its own beside it. With Xvfb the
# program has its tray window and must end in order through it (its log ends
# with "exit"); without, it has no window and the uninstaller ends it anyway.
set -euo pipefail
WINE="$1" SETUP="$2" VERSION="$3" BUILT="$4"
[ -f "$SETUP" ] || { echo "FAIL: $SETUP is missing (build the installer target)"; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"
wine_session installer
# No Linux menu entries for the Start-menu link; no Mono or Gecko prompts.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# A display of its own when Xvfb is there, so the program gets its window.
display=0
"$wineserver" -k 2>/dev/null || true
if command -v Xvfb >/dev/null; then
  wine_display
  display=1
else
  unset DISPLAY
  echo "no Xvfb: the program runs without its window"
fi
wine_prefix_ready
"$wineserver" -p

wine_install_places
# A prefix left by an earlier run starts clean again.
wine_clear_install

# The uninstaller runs from a copy in the temporary folder and returns at
# once: wait, bounded, until it is done.
uninstall_silently() {  # [OPTION...]
  "$WINE" "$instdir/uninstall.exe" /S "$@" </dev/null || fail "uninstall.exe failed to start"
  for _ in $(seq 1 240); do
    [ ! -e "$instdir" ] && ! wine_reg_value "$uninst_key" DisplayName >/dev/null && return 0
    sleep 0.25
  done
  fail "the uninstaller did not finish within 60 s"
}

# --- 1. First install ---------------------------------------------------------
"$WINE" "$SETUP" /S /AUTOSTART </dev/null || fail "setup ended with $?"
[ -f "$instdir/BrisvaneCompanion.exe" ] || fail "no BrisvaneCompanion.exe in $instdir"
[ -f "$instdir/uninstall.exe" ] || fail "no uninstall.exe in $instdir"
cmp -s "$instdir/BrisvaneCompanion.exe" "$BUILT" ||
  fail "the installed program is not the one built"
[ -f "$link" ] || fail "no Start-menu link"
LC_ALL=C grep -qaF "$instdir_win\\BrisvaneCompanion.exe" "$link" ||
  fail "the Start-menu link does not name the program"
# Exactly what the program's "Start with Windows" item writes.
run="$(wine_reg_value "$run_key" BrisvaneCompanion)" || fail "no Run value"
[ "$run" = "\"$instdir_win\\BrisvaneCompanion.exe\" -background" ] || fail "Run value: $run"
check_entry() {  # NAME EXPECTED
  local got
  got="$(wine_reg_value "$uninst_key" "$1")" || fail "uninstall entry: no $1"
  [ "$got" = "$2" ] || fail "uninstall entry: $1 is '$got', not '$2'"
}
check_entry DisplayName "Brisvane Zaduvovov"
check_entry DisplayVersion "$VERSION"
check_entry Publisher "Brisvane"
check_entry DisplayIcon "$instdir_win\\BrisvaneCompanion.exe,0"
check_entry InstallLocation "$instdir_win"
check_entry UninstallString "\"$instdir_win\\uninstall.exe\""
check_entry QuietUninstallString "\"$instdir_win\\uninstall.exe\" /S"
check_entry NoModify 0x1
check_entry NoRepair 0x1
size="$(wine_reg_value "$uninst_key" EstimatedSize)" || fail "uninstall entry: no EstimatedSize"
exe_kib=$(($(stat -c %s "$instdir/BrisvaneCompanion.exe") / 1024))
[ $((size)) -ge "$exe_kib" ] || fail "EstimatedSize $size KiB is below the program's $exe_kib KiB"

# --- 2. Upgrade over it keeps the data and the choice -------------------------
mkdir -p "$data"
cat >"$data/companion.json" <<'EOF'
{
  "server": "http://127.0.0.1:9",
  "fixSavedVariables": true,
  "updateCommunityData": false,
  "syncScreenshots": false
}
EOF
cp "$data/companion.json" "$work/companion.json"
"$WINE" "$SETUP" /S </dev/null || fail "second setup ended with $?"
cmp -s "$data/companion.json" "$work/companion.json" || fail "the upgrade changed companion.json"
[ "$(wine_reg_value "$run_key" BrisvaneCompanion)" = "$run" ] || fail "the upgrade dropped the Run value"
[ -f "$instdir/BrisvaneCompanion.exe" ] || fail "no program after the upgrade"

# --- 3. Uninstall quits the running program and keeps the data ----------------
"$WINE" "$instdir/BrisvaneCompanion.exe" -background </dev/null >/dev/null 2>&1 &
app_pid=$!
for _ in $(seq 1 120); do
  grep -q ' starting$' "$log" 2>/dev/null && break
  sleep 0.25
done
grep -q ' starting$' "$log" 2>/dev/null || fail "the program did not start"
kill -0 "$app_pid" 2>/dev/null || fail "the program ended by itself"

uninstall_silently
for _ in $(seq 1 80); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.25; done
kill -0 "$app_pid" 2>/dev/null && fail "the program still runs after the uninstall"
app_pid=""
if [ "$display" = 1 ]; then
  [ "$(tail -1 "$log" | cut -d' ' -f3-)" = "exit" ] ||
    fail "the program did not end in order through its window"
fi
[ ! -e "$instdir" ] || fail "$instdir is still there: $(ls -A "$instdir")"
[ ! -e "$link" ] || fail "the Start-menu link is still there"
! wine_reg_value "$run_key" BrisvaneCompanion >/dev/null || fail "the Run value is still there"
! wine_reg_value "$uninst_key" DisplayName >/dev/null || fail "the uninstall entry is still there"
[ -f "$data/companion.json" ] || fail "the silent uninstall removed companion.json"
grep -q '"server": "http://127.0.0.1:9"' "$data/companion.json" ||
  fail "companion.json lost its contents"

# --- 4. The switches that turn things off -------------------------------------
"$WINE" "$SETUP" /S /AUTOSTART </dev/null || fail "third setup ended with $?"
wine_reg_value "$run_key" BrisvaneCompanion >/dev/null || fail "/AUTOSTART wrote no Run value"
"$WINE" "$SETUP" /S /NOAUTOSTART </dev/null || fail "fourth setup ended with $?"
! wine_reg_value "$run_key" BrisvaneCompanion >/dev/null || fail "/NOAUTOSTART left the Run value"
# Backups as the program keeps them: a player's SavedVariables copies.
mkdir -p "$data/backups/_retail_/ACC"
echo 'BrisvaneDB = {}' >"$data/backups/_retail_/ACC/Brisvane.lua"
uninstall_silently /REMOVEDATA
[ ! -e "$data" ] || fail "/REMOVEDATA left $data: $(ls -A "$data")"
echo "installed, upgraded and uninstalled; the running copy was closed; companion.json kept"
