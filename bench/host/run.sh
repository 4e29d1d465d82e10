#!/bin/bash
# run.sh VST3_DIR LV2_DIR GAIN_DIR [RUNS [SECONDS]]
# (VST3_DIR holds Vantor.vst3, LV2_DIR the Vantor.lv2 bundle to measure,
# GAIN_DIR the framework-made "Bench Gain.vst3"; LV2_URI and STEREO_LV2_URI,
# as the build's products.sh gives them, name the two LV2 plug-ins, and an
# empty STEREO_LV2_URI leaves Vantor Stereo out, for bundles from before it)
# Vantor's cost inside a real host: Ardour, headless, with Vantor's and
# Vantor Stereo's (Pair and Trio) VST3 and LV2 beside TAP Fractal Doubler
# (stereo, LADSPA), a trivial LV2 amplifier and a trivial gain made with the
# framework's VST3 wrapper.
# Buffer sizes 512 and 64 alternate, RUNS times each; each run is one fresh
# Ardour process measuring SECONDS. Prints each insert's average DSP time per
# cycle (Ardour's own statistics), the median over the runs, and Vantor's
# ratio to TAP per format and slot, and Vantor Stereo's to Vantor. A
# benchmark: it reports, it never fails.
# VANTOR_KEEP=1 keeps the temporary folder (Ardour's logs and sessions).
set -euo pipefail

vst3="$1" lv2="$2" gain="$3" runs="${4:-3}" seconds="${5:-30}"
here="$(cd "$(dirname "$0")" && pwd)"
uri="${LV2_URI:?}" stereo_uri="${STEREO_LV2_URI-}"
work="$(mktemp -d)"
trap '[ -n "${VANTOR_KEEP:-}" ] || rm -rf "$work"' EXIT

# Ardour's configuration and caches stay in the temporary folder.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export LV2_PATH="$lv2:/usr/lib/lv2"
mkdir -p "$XDG_CONFIG_HOME/ardour7"
cat >"$XDG_CONFIG_HOME/ardour7/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="plugin-path-vst3" value="$vst3:$gain"/>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
XML
# Ardour loads only the VST3s its scanner has indexed.
for bundle in "$vst3/Vantor.vst3" "$gain/Bench Gain.vst3"; do
    LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$bundle" >"$work/scan.log" 2>&1 || true
    grep -q "Found Plugin: " "$work/scan.log" || { echo "the VST3 scanner found nothing in $bundle:" >&2; cat "$work/scan.log" >&2; exit 1; }
done

echo "==> Ardour: ${runs} runs of ${seconds} s per buffer size, 48 kHz, one process thread at FIFO 80"
: >"$work/stats"
for run in $(seq "$runs"); do
    for buffer in 512 64; do
        log="$work/run-$run-$buffer.log"
        # Ardour 7.3 now and then crashes while it sets a session up, or finds
        # no VST3 index yet: such a run is tried again, twice at most.
        for attempt in 1 2 3; do
            rm -rf "$work/session-$run-$buffer"
            # The script ends Ardour with SIGKILL; the subshell keeps bash's
            # report of that out of the output.
            (timeout $((seconds + 120)) ardour7-lua "$here/session.lua" "$work/session-$run-$buffer" "$buffer" "$seconds" "$uri" "$stereo_uri" </dev/null >"$log" 2>&1 || true) 2>/dev/null
            grep -q VANTOR-DONE "$log" && break
            echo "    run $run, buffer $buffer, attempt $attempt: $(grep -m1 VANTOR-FAILED "$log" || echo "Ardour ended early")" >&2
        done
        if ! grep -q VANTOR-DONE "$log"; then
            echo "run $run, buffer $buffer: no result ($(grep -m1 VANTOR-FAILED "$log" || echo "Ardour ended early"))" >&2
            continue
        fi
        grep '^VANTOR-STATS ' "$log" | sed "s/^VANTOR-STATS /$buffer\t/" >>"$work/stats"
        echo "    run $run, buffer $buffer: done"
    done
done

# buffer, kind, slot, average, minimum, maximum -> median average per buffer, kind and slot
sort -t$'\t' -k1,1n -k2,2 -k3,3n -k4,4g "$work/stats" | awk -F'\t' '
    { key = $1 FS $2 FS $3; v[key, ++n[key]] = $4 }
    END {
        for (key in n) {
            m = n[key]; med = (m % 2) ? v[key, (m + 1) / 2] : (v[key, m / 2] + v[key, m / 2 + 1]) / 2
            split(key, k, FS); median[k[1], k[2], k[3]] = med; seen[k[2]] = 1
        }
        printf "\nAverage DSP time per cycle, microseconds (median of the runs)\n%-14s %-5s %10s %10s\n", "plug-in", "slot", "buffer 512", "buffer 64"
        split("Vantor VST3|Pair VST3|Trio VST3|Vantor LV2|Pair LV2|Trio LV2|TAP Doubler|amplifier|framework gain", order, "|")
        for (i = 1; i <= 9; ++i) for (s = 1; s <= 2; ++s)
            if ((512, order[i], s) in median || (64, order[i], s) in median)
                printf "%-14s %-5s %10.2f %10.2f\n", order[i], (s == 1 ? "1st" : "2nd"), median[512, order[i], s], median[64, order[i], s]
        printf "\nMono Vantor against stereo TAP Fractal Doubler, per cycle\n%-14s %-5s %10s %10s\n", "format", "slot", "buffer 512", "buffer 64"
        for (f = 1; f <= 2; ++f) for (s = 1; s <= 2; ++s) {
            name = (f == 1 ? "Vantor VST3" : "Vantor LV2")
            printf "%-14s %-5s", substr(name, 8), (s == 1 ? "1st" : "2nd")
            for (b = 1; b <= 2; ++b) {
                buf = (b == 1 ? 512 : 64); t = median[buf, "TAP Doubler", s]
                if (t > 0) printf " %10.2f", median[buf, name, s] / t; else printf " %10s", "-"
            }
            printf "\n"
        }
        printf "\nVantor Stereo against Vantor, per cycle\n%-14s %-5s %10s %10s\n", "voices", "slot", "buffer 512", "buffer 64"
        for (f = 1; f <= 2; ++f) for (t = 1; t <= 2; ++t) for (s = 1; s <= 2; ++s) {
            format = (f == 1 ? "VST3" : "LV2"); name = (t == 1 ? "Pair " : "Trio ") format
            printf "%-14s %-5s", name, (s == 1 ? "1st" : "2nd")
            for (b = 1; b <= 2; ++b) {
                buf = (b == 1 ? 512 : 64); m = median[buf, "Vantor " format, s]
                if (m > 0 && (buf, name, s) in median) printf " %10.2f", median[buf, name, s] / m; else printf " %10s", "-"
            }
            printf "\n"
        }
        printf "\nVantor VST3 against Vantor LV2, per cycle\n%-14s %10s %10s\n", "slot", "buffer 512", "buffer 64"
        for (s = 1; s <= 2; ++s) {
            printf "%-14s", (s == 1 ? "1st" : "2nd")
            for (b = 1; b <= 2; ++b) {
                buf = (b == 1 ? 512 : 64); l = median[buf, "Vantor LV2", s]
                if (l > 0) printf " %10.2f", median[buf, "Vantor VST3", s] / l; else printf " %10s", "-"
            }
            printf "\n"
        }
    }'
