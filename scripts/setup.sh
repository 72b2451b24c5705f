#!/usr/bin/env bash
# Installs what the build, the tests and the demo need, from Debian's packages.
# As root it runs apt-get; otherwise it prints the one line to run.
set -eu
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libpng-dev libimagequant-dev libsdl2-dev libarchive-dev jlha-utils xvfb xauth xdotool x11-apps x11-utils clang console-setup-linux
          chromium nodejs emscripten scdoc man-db desktop-file-utils dpkg-dev file lintian shared-mime-info librsvg2-bin)
# Some builds of nodejs bring npm along; Debian's npm is a package of its own.
command -v npm >/dev/null 2>&1 || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "setup: missing packages; run:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi
# The browser test's Playwright, from the npm registry, as its lock file pins it.
# The browser reader's unzip library, the same way.
root="$(cd "$(dirname "$0")/.." && pwd)"
for folder in tests/browser frontend/web; do
  if [ ! -d "$root/$folder/node_modules" ]; then
    echo "setup: installing the npm packages of $folder"
    (cd "$root/$folder" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
