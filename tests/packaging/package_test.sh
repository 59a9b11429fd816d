#!/bin/bash
# A release made through scripts/package, with a minisign key pair made here
# (no password), as the release steps make it:
#  1. given an --update-key that is not the feed key's public half, it
#     refuses before building anything;
#  2. given the feed key alone, the .deb's program trusts that key: started
#     from the unpacked package, its start line says where its updates come
#     from (not that they are off), and the feed written beside the package
#     verifies with the key's public half.
# The .deb only: the Windows installer takes the same setting from the same
# script, and its build takes far longer.
#   package_test.sh <source folder> <work folder>
# Packages a copy of the source's files made in <work folder>/src, kept
# between runs so that a later run builds only what changed.
set -euo pipefail
SRC="$1" WORK="$2"
fail() {
  echo "FAIL: $*"
  exit 1
}

# --- the copy: the files git has, or would add, as they are now
mkdir -p "$WORK/src"
(cd "$SRC" && git ls-files -z --cached --others --exclude-standard |
  tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -C "$WORK/src" -xf -
[ -x "$WORK/src/scripts/package" ] || fail "no scripts/package in the copy"
dist="$WORK/src/dist"
rm -rf "$dist"

keys="$WORK/keys"
rm -rf "$keys" && mkdir -p "$keys"
for k in release other; do
  minisign -G -W -p "$keys/$k.pub" -s "$keys/$k.key" >/dev/null </dev/null ||
    fail "minisign -G failed"
done
package() {
  "$WORK/src/scripts/package" --feed-key "$keys/release.key" \
    --download-base https://downloads.brisvane.example \
    --notes https://brisvane.example/releases/next "$@" </dev/null
}

# --- 1. programs that would not trust the feed key are not built
if package --update-key "$keys/other.pub" linux >"$WORK/refused.log" 2>&1; then
  fail "a feed key that no --update-key matches was taken"
fi
grep -q "would not trust its feeds" "$WORK/refused.log" ||
  fail "the refusal does not say why: $(tail -5 "$WORK/refused.log")"
[ -z "$(ls -A "$dist" 2>/dev/null)" ] || fail "the refused run made $(ls "$dist")"

# --- 2. the feed key alone: the program trusts it
package linux >"$WORK/package.log" 2>&1 || fail "scripts/package: $(tail -30 "$WORK/package.log")"
debs=("$dist"/brisvane-companion_*.deb)
[ -f "${debs[0]}" ] || fail "no .deb in $dist: $(ls "$dist")"
minisign -V -q -p "$keys/release.pub" -m "$dist/linux.json" >/dev/null ||
  fail "linux.json does not verify with the key's public half"
# The installed bundle's feed names the bundle, with its size and SHA-256.
minisign -V -q -p "$keys/release.pub" -m "$dist/linux-bundle.json" >/dev/null ||
  fail "linux-bundle.json does not verify with the key's public half"
bundles=("$dist"/BrisvaneCompanion-*-linux-x86_64.tar.gz)
python3 - "$dist/linux-bundle.json" "${bundles[0]}" <<'PY' || fail "linux-bundle.json is wrong"
import hashlib, json, os, sys
feed = json.load(open(sys.argv[1]))
data = open(sys.argv[2], "rb").read()
assert feed["system"] == "linux-bundle", feed
assert feed["url"].endswith("/" + os.path.basename(sys.argv[2])), feed
assert feed["size"] == len(data) and feed["sha256"] == hashlib.sha256(data).hexdigest(), feed
PY

root="$WORK/root"
rm -rf "$root" && mkdir -p "$root/home/run"
dpkg -x "${debs[0]}" "$root/pkg"
log="$root/home/.config/Brisvane/companion.log"
# A home of its own and no desktop: the program runs without an icon.
env -i HOME="$root/home" XDG_RUNTIME_DIR="$root/home/run" PATH=/usr/bin:/bin LANG=C.UTF-8 \
  "$root/pkg/usr/bin/BrisvaneCompanion" -background </dev/null >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
for _ in $(seq 1 240); do
  grep -q "; updates " "$log" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.25
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ -f "$log" ] || fail "the packaged program wrote no log"
line="$(grep "; updates " "$log" || true)"
[ -n "$line" ] || fail "the packaged program logged nothing about updates: $(cat "$log")"
[[ $line == *"; updates from https://brisvane.example/companion/linux.json"* ]] ||
  fail "the packaged program does not trust the feed key: $line"
echo "ok: ${line#* * }"
