#!/usr/bin/env bash
# epihost render --jobs: throughput of a 16-frame 1920x1080 sequence with N
# worker processes against one process, and the peak memory (max RSS, GNU
# time's %M, the largest of the processes) of one 8192x8192 16-bit frame
# against the image's own 512 MiB.
#
#   bench/host/jobs_bench.sh [EPIHOST] [JOBS] [REPS]
#
# EPIHOST defaults to build/hostapp/epihost, JOBS to nproc, REPS (runs of
# each sequence render; the fastest counts) to 3. Extra render options, e.g.
# EPIHOST_BENCH_ARGS="--set complexity=10", apply to the sequence.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
epihost="${1:-$root/build/hostapp/epihost}"
jobs="${2:-$(nproc)}"
reps="${3:-3}"
extra=(${EPIHOST_BENCH_ARGS:-})
[ -x "$epihost" ] || { echo "no epihost at $epihost (build it, or pass its path)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (apt-get install time)" >&2; exit 1; }
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# Prints "SECONDS RENDER_MS ENCODE_MS WRITE_MS": wall time of the whole
# command, and the --stats figures summed over the frames.
sequence() {
    local j="$1" dir="$out/j$1" start end
    rm -rf "$dir" && mkdir -p "$dir"
    start="$(date +%s%N)"
    "$epihost" render --width 1920 --height 1080 --frames 0-15 --param time=0@0,1500@15 "${extra[@]}" \
        --jobs "$j" --stats --progress never --out "$dir/f_%02d.png" > /dev/null 2> "$out/stats$j"
    end="$(date +%s%N)"
    awk -v ns="$((end - start))" '/^frame /{ r += $5; e += $7; if ($8 == "write-ms:") w += $9 }
        END { printf "%.3f %.0f %.0f %.0f\n", ns / 1e9, r, e, w }' \
        "$out/stats$j"
}

best1="" bestN=""
for _ in $(seq "$reps"); do
    r1="$(sequence 1)"
    rN="$(sequence "$jobs")"
    if [ -z "$best1" ] || awk -v a="${r1%% *}" -v b="${best1%% *}" 'BEGIN { exit !(a < b) }'; then best1="$r1"; fi
    if [ -z "$bestN" ] || awk -v a="${rN%% *}" -v b="${bestN%% *}" 'BEGIN { exit !(a < b) }'; then bestN="$rN"; fi
done
for f in "$out/j1"/*.png; do
    cmp -s "$f" "$out/j$jobs/$(basename "$f")" || { echo "$(basename "$f") differs between --jobs 1 and $jobs" >&2; exit 1; }
done

echo "16 frames 1920x1080 ${extra[*]:-(defaults)}, fastest of $reps runs, $(nproc) processors"
printf '%-10s %9s %10s %16s %16s %16s\n' "" "seconds" "frames/s" "sum render-ms" "sum encode-ms" "sum write-ms"
for row in "--jobs 1:$best1" "--jobs $jobs:$bestN"; do
    read -r s r e w <<< "${row#*:}"
    awk -v name="${row%%:*}" -v s="$s" -v r="$r" -v e="$e" -v w="$w" \
        'BEGIN { printf "%-10s %9.2f %10.2f %16d %16d %16d\n", name, s, 16 / s, r, e, w }'
done
awk -v a="${best1%% *}" -v b="${bestN%% *}" -v n="$jobs" 'BEGIN {
    printf "speed-up %.2f x; target 0.8 x %d = %.1f x: %s\n", a / b, n, 0.8 * n, (a / b >= 0.8 * n) ? "met" : "missed" }'
echo "outputs of both identical"

# One large frame: the image is 8192 * 8192 * 8 bytes = 524288 KiB.
echo
echo "8192x8192 16-bit, peak RSS (GNU time %M, KiB; the image is 524288 KiB, target: at most 65536 more)"
for j in 1 "$jobs"; do
    /usr/bin/time -f "%M %e" -o "$out/time$j" "$epihost" render --width 8192 --height 8192 --depth 16 \
        --jobs "$j" --stats --progress never --out "$out/big$j.png" > /dev/null 2> "$out/bigstats$j"
    read -r kib secs < "$out/time$j"
    awk -v j="$j" -v k="$kib" -v s="$secs" '/^frame /{ r = $5; e = $7 } END {
        printf "--jobs %-4s max RSS %7d KiB = image + %5d KiB (%s); %6.2f s (render-ms %.0f, encode-ms %.0f)\n",
            j, k, k - 524288, (k - 524288 <= 65536) ? "within" : "over", s, r, e }' "$out/bigstats$j"
done
cmp -s "$out/big1.png" "$out/big$jobs.png" || { echo "the 8192x8192 files differ" >&2; exit 1; }
echo "outputs of both identical"
