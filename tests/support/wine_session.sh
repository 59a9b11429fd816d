# The scaffolding of the tests that run a Windows program under Wine, for
# bash scripts to source after setting WINE (the wine64 program):
#   wine_session <name>   a prefix of the test's own, $WINEPREFIX-<name> (the
#                         Wine server that the rest of the test run shares has
#                         no display); sets wineserver and work (a temporary
#                         folder), and ends the program (app_pid), the Wine
#                         server and Xvfb and removes work on exit
#   wine_display          a virtual X display of its own (Xvfb); DISPLAY set
#   wine_prefix_ready     makes the prefix on first use
#   wine_user_home        prints the prefix's user folder
#   wine_install_places   sets where the installer puts things for the
#                         prefix's user: home, user, instdir (and instdir_win,
#                         its Windows path), link (the Start-menu link), data
#                         (the settings folder), log, run_key and uninst_key
#                         (the registry keys)
#   wine_clear_install    removes what an earlier run installed there: the
#                         registry values, the folders and the link
#   wine_reg_value <key> <name>  prints the data of one registry value, or
#                         nothing (and status 1)
#   wine_app_exited <what> waits (30 s at most) for the program (app_pid) to
#                         end after <what>, then fails unless it ended with 0
#                         and its log ($log) ends with exit; clears app_pid
#   fail <message>        prints it and the program's log ($log, when set)
#                         and exits 1
# Needs WINEPREFIX.

fail() {
  echo "FAIL: $*"
  [ -f "${log:-}" ] && sed 's/^/  log: /' "$log"
  exit 1
}

wine_session() {
  : "${WINEPREFIX:?WINEPREFIX must be set}"
  export WINEPREFIX="${WINEPREFIX}-$1" WINEDEBUG=-all
  wineserver="$(dirname "$WINE")/wineserver"
  [ -x "$wineserver" ] || wineserver="$(dirname "$WINE")/wineserver64"
  work="$(mktemp -d)"
  xvfb_pid="" app_pid=""
  trap wine_cleanup EXIT
}

wine_cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}

wine_display() {
  # Xvfb names the free display it took.
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -1 "$work/display")"
}

wine_prefix_ready() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$WINE" wineboot --init >/dev/null 2>&1 </dev/null || true
    "$wineserver" -w
  fi
}

wine_user_home() {
  { ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming | grep -v /Public/ || true; } | head -1 |
    sed 's|/AppData/Roaming$||'
}

wine_install_places() {
  home="$(wine_user_home)"
  [ -n "$home" ] || fail "no user folder in $WINEPREFIX"
  user="$(basename "$home")"
  instdir="$home/AppData/Local/Programs/Brisvane Zaduvovov"
  # As the Start menu and the Run value name it.
  instdir_win="C:\\users\\$user\\AppData\\Local\\Programs\\Brisvane Zaduvovov"
  link="$home/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Brisvane Zaduvovov.lnk"
  data="$home/AppData/Roaming/Brisvane"
  log="$data/companion.log"
  run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
  uninst_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\BrisvaneCompanion'
}

wine_clear_install() {
  "$WINE" reg delete "$run_key" /v BrisvaneCompanion /f >/dev/null 2>&1 </dev/null || true
  "$WINE" reg delete "$uninst_key" /f >/dev/null 2>&1 </dev/null || true
  rm -rf "$instdir" "$link" "$data"
}

wine_reg_value() {
  "$WINE" reg query "$1" /v "$2" 2>/dev/null </dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p" | grep .
}

wine_app_exited() {
  for _ in $(seq 1 120); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.25; done
  kill -0 "$app_pid" 2>/dev/null && fail "$1 did not end the program"
  local rc=0
  wait "$app_pid" || rc=$?
  app_pid=""
  [ "$rc" = 0 ] || fail "the program ended with $rc after $1"
  [ "$(tail -1 "$log" | cut -d' ' -f3-)" = "exit" ] || fail "the log does not end with exit after $1"
}
