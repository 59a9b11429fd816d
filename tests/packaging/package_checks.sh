# shellcheck shell=bash
# Checks shared by the package tests (sourced): what a player's system gets
# from a package, looked at in a folder that holds its files under usr/.
# The caller defines fail() and sets $scratch (a temporary folder).

# The sizes of the images in the tray icon file $1: a count at byte 4, then
# 16 bytes per image, its width first (0 meaning 256).
icon_sizes() {
  local ico=$1 count i w
  count=$(od -An -tu2 -j4 -N2 "$ico" | tr -d ' ')
  for ((i = 0; i < count; i++)); do
    w=$(od -An -tu1 -j$((6 + 16 * i)) -N1 "$ico" | tr -d ' ')
    [ "$w" -eq 0 ] && echo 256 || echo "$w"
  done
}

# The files a package holds, one a line, sorted; $@: the icon sizes.
expected_files() {
  local n
  {
    printf '%s\n' usr/bin/BrisvaneCompanion usr/bin/shrinkshot usr/bin/svdump \
      usr/share/applications/brisvane-companion.desktop
    for n in "$@"; do
      echo "usr/share/icons/hicolor/${n}x${n}/apps/brisvane-companion.png"
    done
  } | LC_ALL=C sort
}

# The unpacked or installed tree $1 (holding usr/): stripped programs that
# start from it, a valid desktop entry that starts one of them with our icon,
# and a PNG of the right size at every icon size ($2...).
check_tree() {
  local root=$1 p n f head w h largest png desktop exec_line out
  shift
  local bin="$root/usr/bin"
  for p in BrisvaneCompanion svdump shrinkshot; do
    [ -x "$bin/$p" ] || continue
    if readelf -S "$bin/$p" | grep -Eq '\.(symtab|debug_info)( |$)'; then
      fail "$p is not stripped"
    fi
  done
  ( # the environment for the program only; failures counted anew inside
    failures=0
    export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/run"
    rm -rf "$HOME" "$XDG_RUNTIME_DIR"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    if ! "$bin/BrisvaneCompanion" -help 2>"$scratch/usage"; then
      fail "BrisvaneCompanion -help failed"
    fi
    grep -q "^Usage of BrisvaneCompanion" "$scratch/usage" || fail "BrisvaneCompanion -help printed no usage"
    [ -z "$(ls -A "$HOME")" ] || fail "BrisvaneCompanion -help wrote into the home folder"
    exit "$failures"
  ) || failures=$((failures + 1))
  printf 'BrisvaneDB = { ["x"] = 1 }\n' >"$scratch/Brisvane.lua"
  out=$("$bin/svdump" --flavor _retail_ --account A "$scratch/Brisvane.lua") || fail "svdump failed"
  grep -q '"_retail_"' <<<"$out" || fail "svdump printed no record: $out"
  largest=$(printf '%s\n' "$@" | sort -n | tail -1)
  png="$root/usr/share/icons/hicolor/${largest}x${largest}/apps/brisvane-companion.png"
  if [ -f "$png" ]; then
    rm -f "$scratch/shot.jpg"
    "$bin/shrinkshot" "$png" "$scratch/shot.jpg" || fail "shrinkshot failed"
    [ "$(od -An -tx1 -N3 "$scratch/shot.jpg" 2>/dev/null | tr -d ' ')" = ffd8ff ] ||
      fail "shrinkshot wrote no JPEG"
  fi

  desktop="$root/usr/share/applications/brisvane-companion.desktop"
  if [ -f "$desktop" ]; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate"
    exec_line=$(sed -n 's/^Exec=//p' "$desktop")
    [ -x "$bin/${exec_line%% *}" ] || fail "Exec=$exec_line is not a program of the package"
    grep -qx "Icon=brisvane-companion" "$desktop" || fail "the entry's Icon is not brisvane-companion"
  fi

  # PNG signature and IHDR size as the folder names
  for n in "$@"; do
    f="$root/usr/share/icons/hicolor/${n}x${n}/apps/brisvane-companion.png"
    [ -f "$f" ] || continue
    head=$(od -An -tx1 -N24 "$f" | tr -d ' \n')
    [ "${head:0:16}" = 89504e470d0a1a0a ] && [ "${head:24:8}" = 49484452 ] || fail "$f is not a PNG"
    w=$((16#${head:32:8})) h=$((16#${head:40:8}))
    [ "$w" -eq "$n" ] && [ "$h" -eq "$n" ] || fail "$f is ${w}x${h}, not ${n}x${n}"
  done
}
