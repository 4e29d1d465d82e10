#!/usr/bin/env bash
# bench/render.sh RENDER [RUNS]
# Whole-process cost of vantor-render as a user meets it: a fresh process per
# file, start-up, decoding and encoding included.
#  1. A 10-minute mono 44.1 kHz float WAV, doubled with the defaults, against
#     a plain sox copy of the same file.
#  2. Eight 75-second files with --jobs 1 against --jobs 2.
#  3. A 1-hour mono file, file to file and pipe to pipe, wall time and peak
#     memory beside a sox copy: a pipe must not hold the file.
# The runs are interleaved and each figure is the fastest of RUNS (default 5),
# so a busy spell on a shared machine spoils no case entirely.
set -euo pipefail

render="$(realpath "$1")"
runs="${2:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Plucked notes every 250 ms, so the detector hears onsets throughout.
sox -n -r 44100 -c 1 -e float -b 32 "$work/note.wav" synth 0.25 pluck A2 vol 0.5
sox "$work/note.wav" "$work/ten.wav" repeat 2399
for i in 1 2 3 4 5 6 7 8; do sox "$work/note.wav" "$work/take$i.wav" repeat 299; done
sox "$work/ten.wav" "$work/hour.wav" repeat 5

# seconds CMD...: wall, user + system, peak resident MB of the largest
# process (a shell's pipeline counts its largest member)
measure() {
    /usr/bin/time -o "$work/time" -f '%e %U %S %M' "$@" >/dev/null 2>&1
    awk '{ printf "%.3f %.3f %.1f\n", $1, $2 + $3, $4 / 1024 }' "$work/time"
}

best() { sort -g | head -1; }

for ((r = 0; r < runs; r++)); do
    measure sox "$work/ten.wav" "$work/copy.wav" >>"$work/sox"
    measure "$render" "$work/ten.wav" "$work/double.wav" --quiet >>"$work/render"
    rm -f "$work/copy.wav" "$work/double.wav"
    measure "$render" "$work"/take?.wav --out-dir "$work/one" --jobs 1 --quiet >>"$work/jobs1"
    measure "$render" "$work"/take?.wav --out-dir "$work/two" --jobs 2 --quiet >>"$work/jobs2"
    rm -rf "$work/one" "$work/two"
    measure sox "$work/hour.wav" "$work/hour-copy.wav" >>"$work/soxhour"
    measure "$render" "$work/hour.wav" "$work/hour-double.wav" --quiet >>"$work/filehour"
    rm -f "$work/hour-copy.wav" "$work/hour-double.wav"
    # shellcheck disable=SC2016 # the inner shell expands them
    measure sh -c 'cat "$1" | "$2" - - --quiet | cat >/dev/null' sh "$work/hour.wav" "$render" >>"$work/pipehour"
done

soxWall="$(cut -d' ' -f1 "$work/sox" | best)" soxCpu="$(cut -d' ' -f2 "$work/sox" | best)"
renderWall="$(cut -d' ' -f1 "$work/render" | best)" renderCpu="$(cut -d' ' -f2 "$work/render" | best)"
one="$(cut -d' ' -f1 "$work/jobs1" | best)" two="$(cut -d' ' -f1 "$work/jobs2" | best)"
echo "10-minute mono file, fastest of $runs:"
printf '  %-28s %7s s wall %7s s CPU\n' "sox copy" "$soxWall" "$soxCpu" "vantor-render" "$renderWall" "$renderCpu"
awk -v a="$renderWall" -v b="$soxWall" -v c="$renderCpu" -v d="$soxCpu" \
    'BEGIN { printf "  vantor-render / sox copy:     %.2f wall, %.2f CPU\n", a / b, c / d }'
echo "8 files of 75 s, fastest of $runs:"
printf '  %-28s %7s s wall\n' "--jobs 1" "$one" "--jobs 2" "$two"
awk -v a="$one" -v b="$two" 'BEGIN { printf "  speed-up of --jobs 2:         %.2f\n", a / b }'

echo "1-hour mono file, fastest of $runs (peak memory: the largest of the runs):"
for kind in soxhour:"sox copy, file to file" filehour:"vantor-render, file to file" pipehour:"vantor-render, pipe to pipe"; do
    file="${kind%%:*}" name="${kind#*:}"
    printf '  %-30s %7s s wall %7s s CPU %7s MB peak\n' "$name" "$(cut -d' ' -f1 "$work/$file" | best)" \
        "$(cut -d' ' -f2 "$work/$file" | best)" "$(cut -d' ' -f3 "$work/$file" | sort -g | tail -1)"
done
