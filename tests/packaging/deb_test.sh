#!/bin/bash
# Makes the .deb from a build tree (cpack into a scratch folder), unpacks it
# with dpkg -x and checks what a player's system would get: the package's
# name, version, architecture and computed dependencies; exactly the expected
# files, owned by root with the usual modes; stripped programs that start
# from the unpacked tree; a valid desktop entry; an icon at every size of the
# tray icon, each a PNG of the size its folder names. Nothing is installed.
#   deb_test.sh CPACK BUILD_DIR ICO VERSION
set -euo pipefail

. "$(dirname "$0")/package_start.sh" "$@"

arch=$(dpkg --print-architecture)
deb="$scratch/out/brisvane-companion_${version}_${arch}.deb"
make_package DEB "$(basename "$deb")"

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
mapfile -t icon_sizes < <(icon_sizes "$ico")
[ ${#icon_sizes[@]} -gt 0 ] || fail "no images in $ico"

root="$scratch/root"
dpkg -x "$deb" "$root"
actual=$(cd "$root" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
wanted=$(expected_files "${icon_sizes[@]}")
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

# --- the programs (stripped, they run from the unpacked tree), the desktop
# entry and the icons
check_tree "$root" "${icon_sizes[@]}"

[ "$failures" -eq 0 ] || exit 1
echo "ok: $(basename "$deb")"
