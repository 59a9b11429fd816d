#!/bin/bash
# The installed copy updates itself under Wine, end to end:
#  1. the 1.0.0 installer installs (start with Windows on) and the program
#     pairs with the development service, which offers 1.0.1 of the same
#     source (signed with the tests' key, which these builds trust);
#  2. with no game process running, the program downloads and verifies it
#     and runs its installer: 1.0.1 is installed and running, its log says
#     so, and the pairing, settings, backups and start-with-Windows choice
#     are unchanged, with no download or marker left behind;
#  3. back on 1.0.0 with a game process (a program copied as Wow.exe)
#     running, nothing is installed until that process ends; then 1.0.1 is;
#     its installer's file, held open when 1.0.1 starts (as an installer
#     still ending holds it), goes once it is let go;
#  4. back on 1.0.0 with its program file held open by another process, the
#     install fails: 1.0.0 stays installed and runs again, says why at that
#     start, and does not try again by itself;
#  5. a start by hand while the installer runs (one shown to the player,
#     waiting on its first page, after the program wrote its marker) tells
#     nothing of the install until the installer has ended.
#   update_test.sh <wine64> <source folder> <build folder> <idle_child.exe>
#                  <hold_file.exe>
# Builds both installers in <build folder> (one tree, configured for each
# release number in turn: only what carries the number is built again). Not
# a Release build, which refuses the tests' key, but with the Release
# build's optimisation, so that a compiler cache shares the windows preset's
# objects (given a folder as deep below the source as build/windows).
# Needs WINEPREFIX; uses a prefix of its own beside it.
set -euo pipefail
WINE="$1" SRC="$2" BUILD="$3" IDLE="$4" HOLD="$5"
. "$(dirname "${BASH_SOURCE[0]}")/../support/wine_session.sh"

# --- the two releases --------------------------------------------------------
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$SRC}"
fi
build_release() {  # VERSION: leaves $BUILD/setup-VERSION.exe and $BUILD/exe-VERSION.exe
  cmake -S "$SRC" -B "$BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$SRC/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBV_TESTS=OFF \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O3 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O3 -DNDEBUG" \
    -DupdateKeys="$SRC/tests/update/keys/test.pub" -DreleaseVersion="$1" \
    "${launcher[@]}" >"$BUILD/configure-$1.log" 2>&1 ||
    fail "configuring $1: $(tail -5 "$BUILD/configure-$1.log")"
  cmake --build "$BUILD" --target installer >"$BUILD/build-$1.log" 2>&1 ||
    fail "building $1: $(tail -20 "$BUILD/build-$1.log")"
  cp "$BUILD/dist/BrisvaneCompanion-$1-setup.exe" "$BUILD/setup-$1.exe"
  cp "$BUILD/src/BrisvaneCompanion.exe" "$BUILD/exe-$1.exe"
}
mkdir -p "$BUILD"
build_release 1.0.0
build_release 1.0.1

wine_session update
# No Linux menu entries, no browser for the pairing page, no Mono or Gecko.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winebrowser.exe=d"
"$wineserver" -k 2>/dev/null || true
if command -v Xvfb >/dev/null; then wine_display; else unset DISPLAY; fi
wine_prefix_ready
"$wineserver" -p

wine_install_places
wine_clear_install

# The development service, offering 1.0.1 from a folder; it signs the feed.
release="$work/release"
mkdir -p "$release" "$work/service"
cp "$BUILD/setup-1.0.1.exe" "$release/setup-1.0.1.exe"
python3 "$SRC/tools/devservice/devservice.py" --port 0 --state-dir "$work/service" \
  --auto-approve --interval 1 --release-dir "$release" --quiet </dev/null >/dev/null 2>&1 &
service_pid=$!
trap '[ -n "${service_pid:-}" ] && kill "$service_pid" 2>/dev/null; wine_cleanup' EXIT
for _ in $(seq 1 100); do [ -s "$work/service/port" ] && break; sleep 0.1; done
[ -s "$work/service/port" ] || fail "the development service did not start"
server="http://127.0.0.1:$(cat "$work/service/port")"
cat >"$release/windows.json" <<JSON
{
  "system": "windows",
  "version": "1.0.1",
  "published": "$(date -u +%Y-%m-%dT%H:%M:%SZ)",
  "expires": "$(date -u -d '+1 day' +%Y-%m-%dT%H:%M:%SZ)",
  "url": "$server/companion/setup-1.0.1.exe",
  "size": $(stat -c %s "$release/setup-1.0.1.exe"),
  "sha256": "$(sha256sum "$release/setup-1.0.1.exe" | cut -d' ' -f1)",
  "notes": "$server/releases/1.0.1"
}
JSON

# waitlog PATTERN SECONDS WHAT: waits until the log has a line matching.
waitlog() {
  local end=$((SECONDS + $2))
  while [ "$SECONDS" -lt "$end" ]; do
    grep -q -- "$1" "$log" 2>/dev/null && return 0
    sleep 0.5
  done
  fail "$3 (no log line matching '$1' within $2 s)"
}
installed_is() {  # VERSION: the program and the list of apps say VERSION
  cmp -s "$instdir/BrisvaneCompanion.exe" "$BUILD/exe-$1.exe" &&
    [ "$(wine_reg_value "$uninst_key" DisplayVersion)" = "$1" ]
}
token_of() { grep -o '"token": "[^"]*"' "$data/companion.json" || true; }
# The installed program, started as at login, its first look at updates
# after 3 s; its log starts empty.
start_installed() {
  : >"$log"
  BRISVANE_UPDATE_TEST_PACE=3 "$WINE" "$instdir_win\\BrisvaneCompanion.exe" -background \
    </dev/null >/dev/null 2>&1 &
  app_pid=$!
}

# --- 1. 1.0.0 installs and pairs ---------------------------------------------
"$WINE" "$BUILD/setup-1.0.0.exe" /S /AUTOSTART </dev/null || fail "setup 1.0.0 ended with $?"
installed_is 1.0.0 || fail "1.0.0 is not what was installed"
run="$(wine_reg_value "$run_key" BrisvaneCompanion)" || fail "no Run value"
# A backup kept before the update, which must stay as it is.
mkdir -p "$data/backups/_retail_/ACCOUNT"
echo "backup" >"$data/backups/_retail_/ACCOUNT/Brisvane.lua.20261201-120000.gz"
backups_before="$(cd "$data/backups" && find . -type f -exec sha256sum {} + | sort)"

# The first look comes after 20 s: time to pair first.
BRISVANE_UPDATE_TEST_PACE=20 "$WINE" "$instdir_win\\BrisvaneCompanion.exe" -server "$server" \
  </dev/null >/dev/null 2>&1 &
app_pid=$!
waitlog ' paired as ' 60 "the program did not pair"
waitlog 'release 1.0.0; updates from .*installed by this copy' 5 \
  "1.0.0 does not take itself for the installed copy"
token="$(token_of)"
[ -n "$token" ] || fail "no token in companion.json after pairing"

# --- 2. no game: downloaded, verified, installed, started ----------------------
waitlog 'update: version 1.0.1 downloaded and verified' 90 "the update was not downloaded"
waitlog 'update: installing version 1.0.1' 30 "the update was not installed with no game running"
waitlog 'update: version 1.0.1 installed, updated from version 1.0.0' 90 \
  "1.0.1 did not start after its install"
waitlog 'release 1.0.1; updates from' 10 "1.0.1 does not log its release number"
for _ in $(seq 1 40); do installed_is 1.0.1 && break; sleep 0.25; done
installed_is 1.0.1 || fail "1.0.1 is not what is installed"
[ "$(grep -c ' starting$' "$log")" = 2 ] || fail "not exactly one restart"
[ "$(token_of)" = "$token" ] || fail "the update changed the pairing"
grep -q "\"server\": \"$server\"" "$data/companion.json" || fail "the update changed the server"
[ "$(wine_reg_value "$run_key" BrisvaneCompanion)" = "$run" ] || fail "the update changed start with Windows"
[ "$(cd "$data/backups" && find . -type f -exec sha256sum {} + | sort)" = "$backups_before" ] ||
  fail "the update changed the backups"
[ ! -e "$data/updates/installing" ] || fail "the install marker is left"
ls -A "$data/updates" | grep -q '\.tmp$' && fail "a partial download is left"
[ ! -e "$data/updates/update-setup.exe" ] || fail "the installer that has run is left behind"
grep -q 'was not installed' "$log" && fail "an install was reported failed"

# --- 3. a game runs: nothing is installed until it ends ----------------------
# Back to 1.0.0 (its installer closes 1.0.1); 1.0.1 is still the newest seen.
"$WINE" "$BUILD/setup-1.0.0.exe" /S </dev/null || fail "setup 1.0.0 again ended with $?"
installed_is 1.0.0 || fail "1.0.0 is not installed again"
mkdir -p "$work/game"
cp "$IDLE" "$work/game/Wow.exe"
"$WINE" "$work/game/Wow.exe" </dev/null >/dev/null 2>&1 &
game_pid=$!
start_installed
waitlog 'update: version 1.0.1 is installed once the game is closed' 60 \
  "the update did not wait for the game"
sleep 10  # three more looks at the game
kill -0 "$game_pid" 2>/dev/null || fail "the game process ended by itself too early to tell"
grep -q 'update: installing version' "$log" && fail "installed while the game runs"
installed_is 1.0.0 || fail "1.0.0 was replaced while the game runs"
# Readable, not deletable: the installer runs, 1.0.1 cannot remove it.
"$WINE" "$HOLD" "Z:$data/updates/update-setup.exe" </dev/null >/dev/null 2>&1 &
hold_pid=$!
sleep 2
kill -0 "$hold_pid" 2>/dev/null || fail "hold_file could not open the downloaded installer"
kill "$game_pid" 2>/dev/null || true
wait "$game_pid" 2>/dev/null || true
waitlog 'update: installing version 1.0.1' 30 "not installed after the game ended"
waitlog 'update: version 1.0.1 installed, updated from version 1.0.0' 90 \
  "1.0.1 did not start after the game ended"
for _ in $(seq 1 40); do installed_is 1.0.1 && break; sleep 0.25; done
installed_is 1.0.1 || fail "1.0.1 is not what is installed after the game ended"
[ "$(token_of)" = "$token" ] || fail "the second update changed the pairing"
waitlog 'update-setup.exe is still in use; it is removed once it can be' 10 \
  "1.0.1 did not find its installer held"
sleep 5  # two more tries
[ -e "$data/updates/update-setup.exe" ] || fail "a held installer was removed"
kill "$hold_pid" 2>/dev/null || true
wait "$hold_pid" 2>/dev/null || true
for _ in $(seq 1 40); do [ -e "$data/updates/update-setup.exe" ] || break; sleep 0.25; done
[ ! -e "$data/updates/update-setup.exe" ] || fail "the installer is left after it was let go"
[ ! -e "$data/updates/setup-done" ] || fail "the installer is gone, its mark is not"

# --- 4. a failed install: the old version stays, runs and says why -----------
"$WINE" "$BUILD/setup-1.0.0.exe" /S </dev/null || fail "setup 1.0.0 a third time ended with $?"
installed_is 1.0.0 || fail "1.0.0 is not installed a third time"
"$WINE" "$HOLD" "$instdir_win\\BrisvaneCompanion.exe" </dev/null >/dev/null 2>&1 &
hold_pid=$!
sleep 2
kill -0 "$hold_pid" 2>/dev/null || fail "hold_file could not open the program file"
start_installed
waitlog 'update: installing version 1.0.1' 60 "the update was not started"
waitlog 'update: version 1.0.1 was not installed (' 90 \
  "the failed install was not told at the next start"
grep 'was not installed' "$log"
installed_is 1.0.0 || fail "the failed install did not leave 1.0.0 installed"
[ "$(grep -c ' starting$' "$log")" = 2 ] || fail "1.0.0 did not run again after the failed install"
sleep 10  # three looks at the feed's offer and the game
[ "$(grep -c 'update: installing version' "$log")" = 1 ] || fail "the failed version was tried again"
kill "$hold_pid" 2>/dev/null || true
wait "$hold_pid" 2>/dev/null || true
[ "$(token_of)" = "$token" ] || fail "the failed update changed the pairing"

# --- 5. a start by hand while the installer runs -----------------------------
# 1.0.0's own installer closes the running copy; then the state the program
# leaves when it has started the installer of 1.0.1.
"$WINE" "$BUILD/setup-1.0.0.exe" /S </dev/null || fail "setup 1.0.0 a fourth time ended with $?"
wait "$app_pid" 2>/dev/null || true
app_pid=""
rm -f "$data/updates/install-failed" "$data/updates/install-error.txt"
printf '1.0.1\n1.0.0\n' >"$data/updates/installing"
# Not silent, the installer waits on its first page. Its plugins folder is
# made in its start, right before it takes its mutex.
# (%TEMP% is the user's Temp or AppData\Local\Temp, by Wine's version.)
plugins_out() {
  { compgen -G "$home/Temp/ns*.tmp/System.dll" ||
    compgen -G "$home/AppData/Local/Temp/ns*.tmp/System.dll"; } >/dev/null
}
rm -rf "$home"/Temp/ns*.tmp "$home"/AppData/Local/Temp/ns*.tmp
"$WINE" "$BUILD/setup-1.0.1.exe" </dev/null >/dev/null 2>&1 &
setup_pid=$!
for _ in $(seq 1 120); do plugins_out && break; sleep 0.25; done
plugins_out || fail "the installer did not start"
sleep 1
kill -0 "$setup_pid" 2>/dev/null || fail "the installer ended by itself"
start_installed
waitlog 'update: the installer of version 1.0.1 still runs' 60 \
  "a start while the installer runs did not wait for it"
sleep 7  # three looks at the installer
grep -q 'was not installed' "$log" && fail "a start while the installer runs told a failed install"
[ -e "$data/updates/installing" ] || fail "the marker went while the installer runs"
kill "$setup_pid" 2>/dev/null || true
wait "$setup_pid" 2>/dev/null || true
waitlog 'update: version 1.0.1 was not installed (the installer ended before it was done)' 30 \
  "the end of the installer was not told"
[ ! -e "$data/updates/installing" ] || fail "the marker is left after the installer ended"
echo "1.0.0 updated itself to 1.0.1 with no game running, waited for a running game (its" \
  "installer, held, went once let go), a failed install left 1.0.0 running and said why," \
  "and a start while the installer ran waited for its end"
