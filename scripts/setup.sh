#!/usr/bin/env bash
# Installs, from Debian's packages, what a make target needs, and says what
# it installs. As root it runs apt-get; otherwise it prints the one line to run.
#   scripts/setup.sh TARGET...      TARGET: build demo deb test web bench fuzz
# Each target's list adds to the build's; to need a package, add it to the
# list of the target that uses it.
set -eu

# make, make demo: build the program, the tools and the sample magazine, and run them.
# scdoc writes the manual pages, rsvg-convert the icon's pictures.
build_packages=(cmake ninja-build g++ pkg-config libpng-dev zlib1g-dev libsdl2-dev libarchive-dev libimagequant-dev
                scdoc librsvg2-bin)
demo_packages=()
# make deb: CPack's Debian package, its dependencies found with dpkg-shlibdeps.
deb_packages=(dpkg-dev file)
# make web: the browser reader, built with emscripten, its site written by node.
web_packages=(emscripten nodejs)
# make test: GoogleTest; an X server and its tools for the window tests, with
# the core fonts that SDL's X11 message box draws with; lha for the archive
# tests; Chromium and node (with npm's packages) for the browser tests. The
# tests run the browser reader too, so web's list comes along; the install
# tests read the manual pages with man, check the desktop entry and its
# types (shared-mime-info), and build and check the package (deb's list, lintian);
# the window's copy is read back from the clipboard with xclip.
test_packages=(libgtest-dev libgmock-dev xvfb xauth xdotool xclip x11-apps x11-utils xfonts-base
               jlha-utils chromium nodejs "${web_packages[@]}" man-db desktop-file-utils
               shared-mime-info "${deb_packages[@]}" lintian)
# make bench: Google Benchmark.
bench_packages=(libbenchmark-dev)
# make fuzz: clang with libFuzzer and the sanitizers; Node for the manifest
# target, which runs the browser reader's own script.
fuzz_packages=(clang nodejs)
# npm packages, from each folder's lock file, for the targets that need them:
# tools/export/search holds Pagefind, which writes a collection's search index.
test_npm_folders=(tests/browser frontend/web tools/export/search)
bench_npm_folders=(tools/export/search)
web_npm_folders=(frontend/web)

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(build)

packages=("${build_packages[@]}")
npm_folders=()
for target in "${targets[@]}"; do
  case $target in
    build) ;;
    demo) packages+=(${demo_packages[@]+"${demo_packages[@]}"}) ;;
    deb) packages+=("${deb_packages[@]}") ;;
    web) packages+=("${web_packages[@]}"); npm_folders+=("${web_npm_folders[@]}") ;;
    test) packages+=("${test_packages[@]}"); npm_folders+=("${test_npm_folders[@]}") ;;
    bench) packages+=("${bench_packages[@]}"); npm_folders+=("${bench_npm_folders[@]}") ;;
    fuzz) packages+=("${fuzz_packages[@]}") ;;
    *) echo "setup: unknown target \"$target\" (build, demo, deb, test, web, bench, fuzz)" >&2; exit 2 ;;
  esac
done
# Some builds of nodejs bring npm along; Debian's npm is a package of its own.
if [ ${#npm_folders[@]} -gt 0 ] && ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | awk '!seen[$0]++')

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
echo "setup (${targets[*]}): ${packages[*]}"
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "setup: missing packages; run:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi

root="$(cd "$(dirname "$0")/.." && pwd)"
for folder in ${npm_folders[@]+"${npm_folders[@]}"}; do
  # node_modules can hold more than the lock file's packages (a test may
  # write there): what counts is npm's own record of its install, made
  # again when the lock file has changed since.
  record="$root/$folder/node_modules/.package-lock.json"
  if [ ! -f "$record" ] || [ "$root/$folder/package-lock.json" -nt "$record" ]; then
    echo "setup: installing the npm packages of $folder (npm ci)"
    (cd "$root/$folder" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
