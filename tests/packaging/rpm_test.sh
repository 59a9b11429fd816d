#!/bin/bash
# Makes the .rpm from a build tree (cpack into a scratch folder), reads it
# with rpm (name, version, architecture; requirements computed by rpm from the
# linked libraries, by soname, nothing named after a Debian package; exactly
# the expected files, owned by root with the usual modes), then installs it
# into a scratch root (rpm --root, without dependencies: the root holds no
# libraries) and checks that the files land where a desktop looks for them,
# that rpm verifies them, that the programs start (with this system's
# libraries) and that removing the package leaves nothing behind.
#   rpm_test.sh CPACK BUILD_DIR ICO VERSION
set -euo pipefail

. "$(dirname "$0")/package_start.sh" "$@"
# rpm --root changes into the root; without root privileges, do it as root
# of a user namespace of its own.
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(unshare --map-root-user)

arch=$(uname -m)
rpmfile="$scratch/out/brisvane-companion-${version}-1.${arch}.rpm"
make_package RPM "$(basename "$rpmfile")"

# --- the header
header=$(rpm -qp --qf '%{NAME} %{VERSION} %{RELEASE} %{ARCH}' "$rpmfile")
[ "$header" = "brisvane-companion $version 1 $arch" ] || fail "header: '$header'"

# Computed by rpm from the programs: the C library (with a symbol version)
# and the libraries we link, by soname; nothing else but the loader's and
# rpm's own features.
requires=$(rpm -qpR "$rpmfile")
for want in 'libc\.so\.6\(GLIBC_2\.[0-9]+\)\(64bit\)' 'libcurl\.so\.4\(\)\(64bit\)' \
  'libayatana-appindicator3\.so\.1\(\)\(64bit\)' 'libyaml-cpp\.so\.[0-9.]+\(\)\(64bit\)'; do
  grep -Eqx "$want" <<<"$requires" || fail "requirements lack $want"
done
while read -r req; do
  [[ $req =~ ^(rpmlib\(.*\)|rtld\(GNU_HASH\)|(lib|ld-linux)[^\ ]+\.so[^\ ]*)( .*)?$ ]] ||
    fail "unexpected requirement '$req'"
done <<<"$requires"

# --- the files, their owners and modes
mapfile -t icon_sizes < <(icon_sizes "$ico")
[ ${#icon_sizes[@]} -gt 0 ] || fail "no images in $ico"
wanted=$(expected_files "${icon_sizes[@]}" | sed 's|^|/|')
# Folders too: the package owns none of the system's.
listed=$(rpm -qpl "$rpmfile" | LC_ALL=C sort)
if [ "$listed" != "$wanted" ]; then
  fail "the package's files differ from the expected ones:"
  diff <(echo "$wanted") <(echo "$listed") >&2 || true
fi
while read -r mode owner path; do
  [[ $path == /usr/bin/* ]] && want=-rwxr-xr-x || want=-rw-r--r--
  [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want"
  [ "$owner" = root:root ] || fail "$path is owned by $owner"
done < <(rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}:%{FILEGROUPNAME} %{FILENAMES}\n]' "$rpmfile")

# --- installed into a scratch root
root="$scratch/root"
mkdir -p "$root"
rpmroot() { "${as_root[@]}" rpm --root "$root" --dbpath /var/lib/rpm "$@"; }
# Debian's rpm warns against installing unless told this is meant.
meant=()
rpm --help 2>/dev/null | grep -q -- --force-debian && meant=(--force-debian)
if ! rpmroot --initdb || ! rpmroot -i --nodeps "${meant[@]}" "$rpmfile" 2>"$scratch/rpm.log"; then
  cat "$scratch/rpm.log" >&2
  echo "FAIL: rpm --root -i" >&2
  exit 1
fi
installed=$(rpmroot -q brisvane-companion) || fail "rpm -q does not find the installed package"
[ "$installed" = "brisvane-companion-$version-1.$arch" ] || fail "installed as '$installed'"
present=$(cd "$root" && find usr ! -type d | LC_ALL=C sort)
if [ "$present" != "$(expected_files "${icon_sizes[@]}")" ]; then
  fail "the installed files differ from the expected ones:"
  diff <(expected_files "${icon_sizes[@]}") <(echo "$present") >&2 || true
fi
verify=$(rpmroot -V --nodeps brisvane-companion 2>&1) || fail "rpm -V: $verify"
check_tree "$root" "${icon_sizes[@]}"

rpmroot -e --nodeps "${meant[@]}" brisvane-companion || fail "rpm -e"
left=$(cd "$root" && find usr ! -type d 2>/dev/null)
[ -z "$left" ] || fail "left after rpm -e: $left"

[ "$failures" -eq 0 ] || exit 1
echo "ok: $(basename "$rpmfile")"
