#!/usr/bin/env bash
# Starts the Standalone application on the current (Xvfb) display, takes a
# screenshot of the screen and checks that the app showed a window and kept
# running:  standalone-screenshot.sh APP OUT.png
set -euo pipefail
app="$1"; out="$2"
mkdir -p "$(dirname "$out")"
home="$(mktemp -d)"
HOME="$home" "$app" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true; rm -rf "$home"' EXIT
for _ in $(seq 100); do
    xdotool search --name Vantor >/dev/null 2>&1 && break
    sleep 0.1
done
# The editor's light panel must come on screen; a loaded machine (or a
# sanitizer's build) may take a while to paint it.
panel() {
    import -window root "$out"
    local colours
    colours="$(convert "$out" -fuzz 3% -fill black +opaque 'rgb(204,207,209)' -format '%[fx:mean]' info:)"
    awk -v m="$colours" 'BEGIN { exit !(m > 0.01) }'
}
shown=no
for _ in $(seq 60); do
    sleep 0.5
    if panel; then
        shown=yes
        break
    fi
done
kill -0 $pid
xdotool search --name Vantor >/dev/null
size="$(identify -format '%wx%h' "$out")"
[ "$size" = "$VANTOR_SCREEN" ] || { echo "screenshot is $size"; exit 1; }
[ "$shown" = yes ] || { echo "no editor panel visible"; exit 1; }
echo "screenshot: $out"
