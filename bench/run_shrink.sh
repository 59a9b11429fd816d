#!/bin/bash
# Shrinks a 5,120 × 2,880 screenshot-sized picture (JPEG, PNG, run-length TGA,
# raw TGA) to 3,840 × 2,160 at quality 90 with shrinkshot (A) and with
# `vips resize 0.75 --kernel cubic` (B), the two in turn (A B A B ..., PAIRS
# pairs after a warm-up), and prints for each input the medians of wall time
# and peak memory and the median of the pair-by-pair wall ratios A/B. The
# JPEG row is the one the speed target is set on. Then the stage times of
# shrinkshot on the JPEG.
#   bench/run_shrink.sh [PAIRS]   default 9
set -euo pipefail
cd "$(dirname "$0")/.."
pairs="${1:-9}"

scripts/setup bench
cmake --preset linux >/dev/null
cmake --build --preset linux --target shrinkshot shrink_stages -j1 >/dev/null
ours=build/linux/tools/shrinkshot/shrinkshot
stages=build/linux/bench/shrink_stages
convert=/usr/bin/convert  # ImageMagick's, not a stand-in earlier on PATH

dir=build/bench
mkdir -p "$dir"
if [ ! -f "$dir/shot-raw.tga" ]; then
  echo "making the pictures (about a minute)"
  # Fractal noise: detail everywhere, a hard case for every codec.
  "$convert" -seed 7 -size 5120x2880 plasma:fractal -blur 0x1 "$dir/shot.png"
  "$convert" "$dir/shot.png" -quality 95 "$dir/shot.jpg"
  "$convert" "$dir/shot.png" -compress RLE "$dir/shot-rle.tga"
  "$convert" "$dir/shot.png" -compress None "$dir/shot-raw.tga"
fi

echo "A = shrinkshot, B = vips resize 0.75 --kernel cubic; medians of $pairs pairs"
for input in shot.jpg shot.png shot-rle.tga shot-raw.tga; do
  flag=""
  case "$input" in *.tga) flag="--tga" ;; esac
  printf '%-13s ' "$input"
  python3 bench/shrink_pairs.py "$pairs" \
    "$ours $dir/$input $dir/out-ours.jpg $flag" \
    "vips resize $dir/$input $dir/out-vips.jpg[Q=90] 0.75 --kernel cubic"
done
echo
echo "stages of shrinkshot on the JPEG:"
"$stages" "$dir/shot.jpg" 5
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
