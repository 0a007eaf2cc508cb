#!/bin/sh
# Renders the gallery images with epihost and rewrites docs/gallery.md to
# match. Run from anywhere after building; EPIHOST names another epihost.
set -eu

docs=$(cd "$(dirname "$0")" && pwd)
epihost=${EPIHOST:-$docs/../build/hostapp/epihost}
out=$docs/gallery
mkdir -p "$out"

size="--width 256 --height 160"
page=$docs/gallery.md.tmp

cat >"$page" <<'HEAD'
# Gallery

Every picture here was rendered by `epihost` from the built plug-in; `docs/make-gallery.sh`
renders them again and rewrites this page. Each caption is the exact command line (the size,
`--width 256 --height 160`, and the output path are left out).

HEAD

# shot FILE TITLE ARGS...: renders one picture and adds it to the page.
shot() {
    file=$1
    title=$2
    shift 2
    # shellcheck disable=SC2086
    (cd "$docs" && "$epihost" render $size --progress never --out "gallery/$file" "$@" >/dev/null)
    shown=""
    for arg in "$@"; do
        case $arg in
        *'#'*) shown="$shown '$arg'" ;;
        *) shown="$shown $arg" ;;
        esac
    done
    printf '### %s\n\n![%s](gallery/%s)\n\n```sh\nepihost render%s\n```\n\n' "$title" "$title" "$file" "$shown" >>"$page"
}

section() {
    printf '## %s\n\n%s\n\n' "$1" "$2" >>"$page"
}

section "Fractal types" "The four types with the default settings otherwise: seed 1, complexity 3, cells of 100 by 100 pixels."
shot type-cloud.png "Cloud" --set fractal-type=cloud
shot type-turbulence.png "Turbulence" --set fractal-type=turbulence
shot type-ring.png "Ring" --set fractal-type=ring
shot type-annual-ring.png "Annual ring" --set fractal-type=annual-ring

section "Composite modes" "Orange turbulence composited over the same blue cloud background (itself rendered by epihost, shown first)."
shot composite-background.png "Background" --set color=#3060c0 --set complexity=5 --set mesh-width=60 --set mesh-height=60
bg=gallery/composite-background.png
for mode in src-copy add-pin multiplication screen absolute-value saturation; do
    shot "composite-$mode.png" "$mode" --background "$bg" --set fractal-type=turbulence --set color=#ff8020 --set "composite=$mode"
done

section "Perspective" "The noise plane seen in perspective: tall cells keep the near ground readable, and the contrast fades toward the horizon."
shot horizon.png "Perspective" --set perspective=on --set pers-angle=45 --set pers-center-x=128 --set pers-center-y=30 --set mesh-width=400 --set mesh-height=4000 --set complexity=6 --background '#102040' --set 'color=#a0e0ff'
shot horizon-tilted.png "Tilted horizon" --set perspective=on --set pers-angle=45 --set pers-center-x=128 --set pers-center-y=50 --set pers-rotate=12 --set mesh-width=400 --set mesh-height=4000 --set complexity=4

section "Evolution" "Time moves the noise through its third dimension; with repeat-time 10, time 1000 is time 0 again."
shot time-0.png "Time 0" --set complexity=5 --param time=0
shot time-250.png "Time 250" --set complexity=5 --param time=250
shot time-1000.png "Time 1000" --set complexity=5 --param time=1000

mv "$page" "$docs/gallery.md"
echo "gallery: $(find "$out" -name '*.png' | wc -l) pictures in $out"
