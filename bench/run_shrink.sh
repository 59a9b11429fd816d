#!/bin/bash
# Shrinks a 5,120 × 2,880 screenshot-sized picture (run-length TGA, raw TGA,
# PNG, JPEG) to 3,840 × 2,160 at quality 90 with shrinkshot, vips and
# ImageMagick in one run, and prints the best wall time of RUNS and the peak
# memory of each.
#   bench/run_shrink.sh [RUNS]   default 5
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"

scripts/setup bench
cmake --preset linux >/dev/null
cmake --build --preset linux --target shrinkshot shrink_stages >/dev/null
ours=build/linux/tools/shrinkshot/shrinkshot
stages=build/linux/bench/shrink_stages
convert=/usr/bin/convert  # ImageMagick's, not a stand-in earlier on PATH

dir=build/bench
mkdir -p "$dir"
if [ ! -f "$dir/shot.png" ]; then
  echo "making the pictures (about a minute)"
  # Fractal noise: detail everywhere, a hard case for every codec.
  "$convert" -seed 7 -size 5120x2880 plasma:fractal -blur 0x1 "$dir/shot.png"
  "$convert" "$dir/shot.png" -quality 95 "$dir/shot.jpg"
  "$convert" "$dir/shot.png" -compress RLE "$dir/shot-rle.tga"
  "$convert" "$dir/shot.png" -compress None "$dir/shot-raw.tga"
fi

# best wall seconds and peak KB of RUNS runs of a command
measure() {
  local best="" peak=0 t kb
  for _ in $(seq "$runs"); do
    if ! /usr/bin/time -f "%e %M" -o "$dir/time.txt" "$@" >/dev/null 2>&1; then
      echo "failed"; return
    fi
    read -r t kb < "$dir/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best="$t"; fi
    [ "$kb" -gt "$peak" ] && peak="$kb"
  done
  echo "$best s, $((peak / 1024)) MB"
}

printf '%-10s %-22s %-22s %-22s\n' input shrinkshot vips imagemagick
for input in shot-rle.tga shot-raw.tga shot.png shot.jpg; do
  flag=""
  case "$input" in *.tga) flag="--tga" ;; esac
  a="$(measure "$ours" "$dir/$input" "$dir/out-ours.jpg" $flag)"
  b="$(measure vips resize "$dir/$input" "$dir/out-vips.jpg[Q=90]" 0.75 --kernel cubic)"
  c="$(measure "$convert" "$dir/$input" -filter Catrom -resize 3840x3840 -quality 90 "$dir/out-im.jpg")"
  printf '%-10s %-22s %-22s %-22s\n' "$input" "$a" "$b" "$c"
done
echo
echo "stages of shrinkshot on the JPEG:"
"$stages" "$dir/shot.jpg" "$runs"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
