#!/bin/bash
# Makes, once, a minimal Debian system with only the graphical stack added
# (debootstrap's minbase, libgtk-3-0 with what it pulls in, and a session
# bus, which GTK's settings service needs and debootstrap cannot choose among
# the packages that provide one): a desktop without any of the libraries
# that the portable bundle carries. The root is kept for later runs, and the
# downloaded packages beside it for when it is made again; prints its path.
#   minimal_root.sh [DIR]     default ~/.cache/brisvane-deps/minroot-<suite>
# The mirror, suite and keyring are this machine's own apt sources' (the
# first Debian source with a "main" component for the running release), so
# no host name is written here. Needs root (or sudo without a password) and
# debootstrap.
set -euo pipefail

suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$suite" ] || { echo "minimal_root: no VERSION_CODENAME in /etc/os-release" >&2; exit 1; }
dir=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/brisvane-deps/minroot-$suite}
packages=libgtk-3-0,dbus-x11
stamp="$dir/.made-with-$packages"
debs="$dir.debs"
if [ -f "$stamp" ]; then
  echo "$dir"
  exit 0
fi

# The first source of the running release: deb822 files first (URIs,
# Suites, Components, Signed-By), then one-line entries.
mirror="" keyring=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  read -r mirror keyring < <(awk -v suite="$suite" '
    function flush() {
      if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " suite " ") && (" " comps " ") ~ / main /)
        if (found == "") found = uris " " (signed == "" ? "-" : signed)
      types = uris = suites = comps = signed = ""
    }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]*#/ { next }
    { key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ +/, "") }
    key == "Types" { types = $0 } key == "URIs" { split($0, u, " "); uris = u[1] }
    key == "Suites" { suites = $0 } key == "Components" { comps = $0 }
    key == "Signed-By" { signed = $0 }
    END { flush(); if (found != "") print found }' "$f") || true
  [ -n "$mirror" ] && break
done
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  read -r mirror < <(awk -v suite="$suite" '
    $1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                  if ($(i + 1) == suite) { print $i; exit } }' /etc/apt/sources.list) || true
fi
[ -n "$mirror" ] || { echo "minimal_root: no apt source for $suite on this machine" >&2; exit 1; }
[ "$keyring" = - ] && keyring=""

# Never waits for a password: a test runs it unattended.
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo -n"
$SUDO rm -rf "$dir"
mkdir -p "$(dirname "$dir")" "$debs"
args=(--variant=minbase "--include=$packages" "--cache-dir=$debs")
[ -n "$keyring" ] && args+=("--keyring=$keyring")
echo "minimal_root: debootstrap $suite from this machine's apt source into $dir" >&2
$SUDO debootstrap "${args[@]}" "$suite" "$dir" "$mirror" >"$dir.log" 2>&1 || {
  tail -20 "$dir.log" >&2
  exit 1
}
$SUDO rm -rf "$dir"/var/cache/apt/archives/*.deb "$dir"/var/lib/apt/lists/*
$SUDO touch "$stamp"
echo "$dir"
