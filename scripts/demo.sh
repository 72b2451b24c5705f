#!/usr/bin/env bash
# `make demo`: the sample magazine in the reader. With a display, in a
# window; without one, as a headless tour that saves screenshots.
#   scripts/demo.sh BUILD_DIR
set -eu
if [ $# -ne 1 ]; then
  echo "usage: scripts/demo.sh BUILD_DIR" >&2
  exit 2
fi
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
folio="$build/folio"
magazine="$build/magazine"
if [ ! -x "$folio" ] || [ ! -f "$magazine/uvodnik.txt" ]; then
  echo "demo: $folio or the sample magazine in $magazine is missing; build first (make)." >&2
  exit 1
fi

# Whether a display server answers: a Wayland socket, or an X display whose
# local socket exists (a remote one is asked with xdpyinfo when it is there).
# Sets `why` to the reason when none does.
display_answers() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    case $WAYLAND_DISPLAY in
      /*) socket=$WAYLAND_DISPLAY ;;
      *) socket="${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$WAYLAND_DISPLAY" ;;
    esac
    [ -S "$socket" ] && return 0
    why="WAYLAND_DISPLAY=$WAYLAND_DISPLAY names no running server"
  fi
  if [ -n "${DISPLAY:-}" ]; then
    host=${DISPLAY%%:*}
    number=${DISPLAY#*:}
    number=${number%%.*}
    if command -v xdpyinfo >/dev/null 2>&1; then
      xdpyinfo >/dev/null 2>&1 && return 0
    elif [ -z "$host" ] || [ "$host" = unix ]; then
      [ -S "/tmp/.X11-unix/X$number" ] && return 0
    else
      return 0
    fi
    why="DISPLAY=$DISPLAY names no running X server"
  fi
  [ -n "${why:-}" ] || why="no display is set (neither DISPLAY nor WAYLAND_DISPLAY)"
  return 1
}

why=
if display_answers; then
  echo "demo: the reader opens in a window. Click the logo to begin; a click or a key during a fade finishes it at once; Esc ends it."
  exec "$folio" --dir "$magazine"
fi

shots="$build/demo-shots"
mkdir -p "$shots"
rm -f "$shots"/*.png
"$folio" --headless --dir "$magazine" --script "$source_dir/tools/magazine/tour.script" \
  --capture-dir "$shots"
echo "demo: $why, so the reader toured the magazine headless."
echo "demo: its screenshots are in $shots:"
for shot in "$shots"/*.png; do
  echo "  $(basename "$shot")"
done
