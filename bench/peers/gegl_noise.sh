#!/usr/bin/env bash
# Times GEGL's solid noise (Debian package gegl) at 1920x1080 on one thread,
# for reference beside fn_peer_bench. Each detail level (GEGL's octave count)
# is run REPS times and the fastest wall time kept. The whole command also
# starts GEGL and writes a PPM, so two figures are printed per level: the
# whole command per pixel-octave (an upper bound), and the cost of the
# octaves beyond the first, (t(d) - t(1)) / (pixels * (d - 1)).
#
#   bench/peers/gegl_noise.sh [REPS]
set -euo pipefail

reps="${1:-5}"
width=1920
height=1080
command -v gegl > /dev/null || { echo "gegl not found (apt-get install gegl)" >&2; exit 1; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# GEGL's texture size is in cells across the image and stops at 16: 16 x 9
# cells gives cells of 120 pixels, near our default of 100.
best_ns() {
    local detail="$1" best="" start end ns
    for _ in $(seq "$reps"); do
        start="$(date +%s%N)"
        GEGL_THREADS=1 gegl -o "$out/noise.ppm" -- noise-solid width="$width" height="$height" \
            x-size=16 y-size=9 detail="$detail" crop width="$width" height="$height"
        end="$(date +%s%N)"
        ns=$((end - start))
        if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best="$ns"; fi
    done
    echo "$best"
}

pixels=$((width * height))
base="$(best_ns 1)"
printf '%dx%d, GEGL_THREADS=1, fastest of %d runs\n' "$width" "$height" "$reps"
printf '%-8s %12s %26s %26s\n' "detail" "ms/command" "ns/pixel-octave (command)" "ns/pixel-octave (added)"
awk -v t="$base" -v p="$pixels" 'BEGIN { printf "%-8d %12.1f %26.2f %26s\n", 1, t / 1e6, t / p, "-" }'
for detail in 3 10; do
    t="$(best_ns "$detail")"
    awk -v t="$t" -v b="$base" -v p="$pixels" -v d="$detail" \
        'BEGIN { printf "%-8d %12.1f %26.2f %26.2f\n", d, t / 1e6, t / (p * d), (t - b) / (p * (d - 1)) }'
done
