#!/usr/bin/env bash
# `make web`: the browser reader with Debian's emscripten, into WEB_BUILD/site.
#   scripts/web.sh BUILD_DIR WEB_BUILD_DIR
# BUILD_DIR is the native build, whose sample magazine the site carries.
set -eu
if [ $# -ne 2 ]; then
  echo "usage: scripts/web.sh BUILD_DIR WEB_BUILD_DIR" >&2
  exit 2
fi
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
mkdir -p "$2"
web="$(cd "$2" && pwd)"

# emcc runs its JavaScript tools under the machine's node, which finds the
# modules Debian installs for them (acorn) only through NODE_PATH.
node_modules=/usr/share/nodejs
# Debian's emscripten ships its libraries prebuilt in a frozen cache under
# /usr/share/emscripten; emcc also writes a lock file in its cache folder.
# A build-local cache that links to the system's parts keeps every write
# inside the build.
system_cache=/usr/share/emscripten/cache
cache="$web/em-cache"
mkdir -p "$cache"
for part in "$system_cache"/*; do
  name="$(basename "$part")"
  [ "$name" = cache.lock ] && continue
  ln -sfn "$part" "$cache/$name"
done
launcher="env;NODE_PATH=$node_modules;EM_CACHE=$cache"

if [ ! -f "$web/module/build.ninja" ]; then
  NODE_PATH="$node_modules" EM_CACHE="$cache" emcmake cmake -S "$source_dir/frontend/web" \
    -B "$web/module" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher" "-DCMAKE_CXX_LINKER_LAUNCHER=$launcher" >/dev/null
fi
NODE_PATH="$node_modules" EM_CACHE="$cache" cmake --build "$web/module" -j "${JOBS:-$(nproc)}"

node "$source_dir/frontend/web/site.mjs" --module "$web/module/folio.js" --out "$web/site"
# The sample magazine beside the page, written as folio-export writes a
# site's: its own files with their manifest.
"$build/tools/folio-export" --manifest-only "$build/magazine" "$web/site/magazine"
echo "web: the browser reader is in $web/site (index.html)"
