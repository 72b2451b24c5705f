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

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: the reader opens in a window. Click the logo to begin; a click or a key during a fade finishes it at once; Esc ends it."
  exec "$folio" --dir "$magazine"
fi

shots="$build/demo-shots"
mkdir -p "$shots"
rm -f "$shots"/*.png
"$folio" --headless --dir "$magazine" --script "$source_dir/tools/magazine/tour.script" \
  --capture-dir "$shots"
echo "demo: no display, so the reader toured the magazine headless."
echo "demo: its screenshots are in $shots:"
for shot in "$shots"/*.png; do
  echo "  $(basename "$shot")"
done
