#!/usr/bin/env bash
# Runs a command on a private Xvfb display of the given size, with no window
# manager, so that JUCE sees a real display list:
#   run-with-xvfb.sh 2560x1440 COMMAND...
set -euo pipefail
size="$1"; shift
# Xvfb picks a free display itself and reports it once it is ready, so that
# tests started side by side never share a server.
displayfile="$(mktemp)"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; wait $xvfb 2>/dev/null || true; rm -f "$displayfile"' EXIT
for _ in $(seq 200); do [ -s "$displayfile" ] && break; sleep 0.05; done
display="$(head -n 1 "$displayfile")"
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
# With no window manager running some atoms the framework relies on do not
# exist yet, and the framework's own windows (not a plug-in's, which guard
# against it) would end the program: INTERN_ATOMS names the helper that
# makes them for the tests that run such windows.
[ -z "${INTERN_ATOMS:-}" ] || "$INTERN_ATOMS" WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW \
    _NET_WM_PING WM_CHANGE_STATE WM_STATE _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN \
    _NET_WM_STATE_FULLSCREEN _NET_FRAME_EXTENTS _MOTIF_WM_HINTS _WIN_HINTS KWM_WIN_DECORATION \
    _KDE_NET_WM_WINDOW_TYPE_OVERRIDE
VANTOR_SCREEN="$size" "$@"
