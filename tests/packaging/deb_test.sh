#!/bin/bash
# Makes the .deb from a build tree (cpack into a scratch folder), unpacks it
# with dpkg -x and checks what a player's system would get: the package's
# name, version, architecture and computed dependencies; exactly the expected
# files, owned by root with the usual modes; stripped programs that start
# from the unpacked tree; a valid desktop entry; an icon at every size of the
# tray icon, each a PNG of the size its folder names. Nothing is installed.
#   deb_test.sh CPACK BUILD_DIR ICO VERSION
set -euo pipefail

cpack=$1 build=$2 ico=$3 version=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

arch=$(dpkg --print-architecture)
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
deb="$scratch/out/brisvane-companion_${version}_${arch}.deb"
if [ ! -f "$deb" ]; then
  ls "$scratch/out" >&2
  echo "FAIL: no $(basename "$deb")" >&2
  exit 1
fi

# --- control data
info=$(dpkg-deb -I "$deb")
for field in "Package: brisvane-companion" "Version: $version" "Architecture: $arch"; do
  grep -qx " $field" <<<"$info" || fail "control lacks '$field'"
done
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
# Computed by dpkg-shlibdeps: the C library and the libraries we link.
for lib in libc6 libcurl4 libayatana-appindicator3-1; do
  grep -Eq "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: '$depends'"
done

# --- the files and their owners and modes
icon_sizes=()
count=$(od -An -tu2 -j4 -N2 "$ico" | tr -d ' ')
for ((i = 0; i < count; i++)); do
  w=$(od -An -tu1 -j$((6 + 16 * i)) -N1 "$ico" | tr -d ' ')
  icon_sizes+=("$([ "$w" -eq 0 ] && echo 256 || echo "$w")")
done
[ ${#icon_sizes[@]} -gt 0 ] || fail "no images in $ico"
expected=(usr/bin/BrisvaneCompanion usr/bin/shrinkshot usr/bin/svdump
  usr/share/applications/brisvane-companion.desktop)
for n in "${icon_sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${n}x${n}/apps/brisvane-companion.png")
done

root="$scratch/root"
dpkg -x "$deb" "$root"
actual=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
wanted=$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)
if [ "$actual" != "$wanted" ]; then
  fail "the package's files differ from the expected ones:"
  diff <(echo "$wanted") <(echo "$actual") >&2 || true
fi

# Every entry of the archive: root-owned, directories and programs 755,
# other files 644.
while read -r mode owner _ _ _ path; do
  path=${path#./}
  case "$mode" in
    d*) want=drwxr-xr-x ;;
    *) [[ $path == usr/bin/* ]] && want=-rwxr-xr-x || want=-rw-r--r-- ;;
  esac
  [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want"
  [ "$owner" = root/root ] || fail "$path is owned by $owner"
done < <(dpkg-deb -c "$deb")

# --- the programs: stripped, and they run from the unpacked tree
bin="$root/usr/bin"
for p in BrisvaneCompanion svdump shrinkshot; do
  [ -x "$bin/$p" ] || continue
  if readelf -S "$bin/$p" | grep -Eq '\.(symtab|debug_info)( |$)'; then
    fail "$p is not stripped"
  fi
done
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
if ! "$bin/BrisvaneCompanion" -help 2>"$scratch/usage"; then
  fail "BrisvaneCompanion -help failed"
fi
grep -q "^Usage of BrisvaneCompanion" "$scratch/usage" || fail "BrisvaneCompanion -help printed no usage"
[ -z "$(ls -A "$HOME")" ] || fail "BrisvaneCompanion -help wrote into the home folder"
printf 'BrisvaneDB = { ["x"] = 1 }\n' >"$scratch/Brisvane.lua"
out=$("$bin/svdump" --flavor _retail_ --account A "$scratch/Brisvane.lua") || fail "svdump failed"
grep -q '"_retail_"' <<<"$out" || fail "svdump printed no record: $out"
largest=$(printf '%s\n' "${icon_sizes[@]}" | sort -n | tail -1)
png="$root/usr/share/icons/hicolor/${largest}x${largest}/apps/brisvane-companion.png"
if [ -f "$png" ]; then
  "$bin/shrinkshot" "$png" "$scratch/shot.jpg" || fail "shrinkshot failed"
  [ "$(od -An -tx1 -N3 "$scratch/shot.jpg" 2>/dev/null | tr -d ' ')" = ffd8ff ] ||
    fail "shrinkshot wrote no JPEG"
fi

# --- the desktop entry: valid, starting an installed program, with our icon
desktop="$root/usr/share/applications/brisvane-companion.desktop"
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  exec_line=$(sed -n 's/^Exec=//p' "$desktop")
  [ -x "$bin/${exec_line%% *}" ] || fail "Exec=$exec_line is not a program of the package"
  grep -qx "Icon=brisvane-companion" "$desktop" || fail "the entry's Icon is not brisvane-companion"
fi

# --- the icons: PNG signature and IHDR size as the folder names
for n in "${icon_sizes[@]}"; do
  f="$root/usr/share/icons/hicolor/${n}x${n}/apps/brisvane-companion.png"
  [ -f "$f" ] || continue
  head=$(od -An -tx1 -N24 "$f" | tr -d ' \n')
  [ "${head:0:16}" = 89504e470d0a1a0a ] && [ "${head:24:8}" = 49484452 ] || fail "$f is not a PNG"
  w=$((16#${head:32:8})) h=$((16#${head:40:8}))
  [ "$w" -eq "$n" ] && [ "$h" -eq "$n" ] || fail "$f is ${w}x${h}, not ${n}x${n}"
done

[ "$failures" -eq 0 ] || exit 1
echo "ok: $(basename "$deb")"
