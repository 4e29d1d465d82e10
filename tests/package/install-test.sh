#!/usr/bin/env bash
# tests/package/install-test.sh DEB
# Installs the Debian package on this machine as a user would, finds Vantor
# and Vantor Stereo where hosts look for them, renders a file with the installed renderer, then
# removes the package and checks that nothing is left behind. It changes
# /usr, so it runs as root and only where that is allowed (CI).
set -euo pipefail

deb="$(realpath "$1")"
uri="https://quillfen.audio/plugins/vantor"
stereo_uri="https://quillfen.audio/plugins/vantor-stereo"
work="$(mktemp -d)"
fail() { echo "FAIL: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' vantor 2>/dev/null | grep -q installed; then
    fail "vantor is installed already; this test installs and removes its own copy"
fi
# Everything the package may touch, before it is there.
snapshot() { find /usr /etc /var/lib/dpkg/info -xdev -printf '%p %y %m\n' 2>/dev/null | grep -v -e '^/usr/share/mime/' -e '^/etc/ld.so.cache' | sort; }
snapshot >"$work/before"

cleanup() {
    dpkg --purge vantor >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

echo "==> dpkg -i $(basename "$deb")"
dpkg -i "$deb"

# Hosts' default folders: LV2 with no LV2_PATH, VST3 in /usr/lib/vst3.
echo "==> lv2ls"
for u in "$uri" "$stereo_uri"; do
    env -u LV2_PATH HOME="$work" lv2ls | grep -qx "$u" || fail "lv2ls does not list $u"
done
env -u LV2_PATH HOME="$work" lv2info "$uri" | grep -q "/usr/lib/lv2/Vantor.lv2/Vantor.so" ||
    fail "lv2info does not find the binary in /usr/lib/lv2"
echo "==> Ardour's VST3 scanner"
[ -d /usr/lib/vst3/Vantor.vst3 ] || fail "no /usr/lib/vst3/Vantor.vst3"
HOME="$work" LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f /usr/lib/vst3/Vantor.vst3 >"$work/scan.log" 2>&1 || true
for name in "Vantor" "Vantor Stereo"; do
    grep -q "Found Plugin: $name$" "$work/scan.log" || { cat "$work/scan.log" >&2; fail "Ardour's scanner did not find $name"; }
done

echo "==> the CLAP where hosts look"
[ -f /usr/lib/clap/Vantor.clap ] || fail "no /usr/lib/clap/Vantor.clap"
nm -D --defined-only /usr/lib/clap/Vantor.clap | grep -q ' clap_entry$' || fail "/usr/lib/clap/Vantor.clap has no clap_entry"

echo "==> vantor-render from PATH"
[ "$(command -v vantor-render)" = /usr/bin/vantor-render ] || fail "vantor-render is not /usr/bin/vantor-render on PATH"
sox -n -r 48000 -c 1 -b 24 "$work/take.flac" synth 2 pluck A2 fade 0 2 1.5
(cd "$work" && vantor-render take.flac take-double.wav --quiet) || fail "the installed vantor-render failed"
[ "$(soxi -s "$work/take-double.wav")" = 96000 ] || fail "the double is not 2 s at 48 kHz"
(cd "$work" && vantor-render take.flac take-pair.wav --stereo --quiet) || fail "the installed vantor-render failed with --stereo"
[ "$(soxi -c "$work/take-pair.wav")" = 2 ] || fail "Vantor Stereo's render is not two channels"
zcat /usr/share/man/man1/vantor-render.1.gz | grep -qF 'out\-dir' || fail "no man page for vantor-render with its options"
[ -x /usr/bin/vantor-standalone ] || fail "no /usr/bin/vantor-standalone"

echo "==> dpkg --purge vantor"
dpkg --purge vantor
rm -f "$work/take.flac" "$work/take-double.wav" "$work/take-pair.wav" "$work/scan.log"
snapshot >"$work/after"
if ! diff "$work/before" "$work/after" >"$work/left"; then
    cat "$work/left" >&2
    fail "the package left the system changed"
fi
echo "==> installed, found, rendered and removed without a trace"
