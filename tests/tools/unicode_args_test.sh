#!/bin/bash
# The command-line tools take paths that no ANSI code page can hold: a
# folder named in Cyrillic, CJK and an emoji, an account name in Cyrillic and
# CJK. svdump reads the file and takes the flavor and account from its
# place; shrinkshot reads a picture there and writes the JPEG beside it.
#   unicode_args_test.sh <runner> <svdump> <shrinkshot>
# runner: wine64 for the Windows tools (paths are then given as Z:\...), or
# env to run them directly.
set -euo pipefail
RUN="$1" SVDUMP="$2" SHRINKSHOT="$3"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The path as the tool is given it.
arg() {
  if [ "$(basename "$RUN")" = env ]; then
    printf '%s' "$1"
  else
    printf 'Z:%s' "$1" | tr / '\\'
  fi
}

top="$work/Папка 中文 😀"
account="ИГРОК_账户"
svdir="$top/_retail_/WTF/Account/$account/SavedVariables"
mkdir -p "$svdir"
printf 'BrisvaneDB = { note = "%s" }\n' "Привет 你好 🎉" >"$svdir/Brisvane.lua"

out="$("$RUN" "$SVDUMP" "$(arg "$svdir/Brisvane.lua")" 2>"$work/err")" ||
  fail "svdump: $(cat "$work/err")"
for want in '"flavor":"_retail_"' "\"account\":\"$account\"" '"note":"Привет 你好 🎉"'; do
  grep -qF "$want" <<<"$out" || fail "svdump output lacks $want: $out"
done

# A 2x2 true-colour TGA (18-byte header, bottom-up BGR rows).
printf '\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\30\0' >"$top/картинка 画像.tga"
printf '\377\0\0\0\377\0\0\0\377\377\377\377' >>"$top/картинка 画像.tga"
"$RUN" "$SHRINKSHOT" "$(arg "$top/картинка 画像.tga")" "$(arg "$top/выход 出力 😀.jpg")" --tga \
  2>"$work/err" || fail "shrinkshot: $(cat "$work/err")"
[ "$(head -c 3 "$top/выход 出力 😀.jpg" | od -An -tx1 | tr -d ' \n')" = ffd8ff ] ||
  fail "shrinkshot wrote no JPEG"
echo "svdump and shrinkshot took the Unicode paths"
