# Shared by the install and package tests: sourced, with BUILD, SOURCE and
# VERSION set by CTest.
set -euo pipefail

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/folio-install-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The files under a prefix as "MODE PATH" lines, sorted by path.
file_table() {
  (cd "$1" && find . ! -type d -printf '%m %P\n' | LC_ALL=C sort -k2)
}
expected_table() {
  grep -v '^#' "$SOURCE/tests/install/installed-files.txt" | LC_ALL=C sort -k2
}
check_file_table() {  # PREFIX WHAT
  if ! diff -u <(expected_table) <(file_table "$1") >"$scratch/table.diff"; then
    fail "$2 does not hold exactly the expected files (- expected, + found):"
    cat "$scratch/table.diff" >&2
  fi
}

# The build tree's captures of the sample magazine's tour, made once: the
# reference every installed folio must match.
reference_captures() {
  if [ ! -d "$scratch/reference" ]; then
    mkdir -p "$scratch/reference" "$scratch/reference-magazine"
    cp "$BUILD/magazine"/* "$scratch/reference-magazine/"
    "$BUILD/folio" --headless --dir "$scratch/reference-magazine" \
      --script "$SOURCE/tools/magazine/tour.script" --capture-dir "$scratch/reference"
  fi
  echo "$scratch/reference"
}

# Runs PROGRAM headless on the tour from an empty directory, naming no
# magazine, and compares its captures with the build tree's.
check_tour_of_installed_sample() {  # PROGRAM WHAT
  local reference run="$scratch/run-$RANDOM"
  reference=$(reference_captures)
  mkdir -p "$run/cwd" "$run/shots"
  if ! (cd "$run/cwd" && "$1" --headless --script "$SOURCE/tools/magazine/tour.script" \
          --capture-dir "$run/shots"); then
    fail "$2: the tour of the installed sample magazine did not end with exit code 0"
    return
  fi
  local shots
  shots=$(cd "$reference" && ls)
  [ -n "$shots" ] || fail "the build tree's tour captured nothing"
  [ "$(cd "$run/shots" && ls)" = "$shots" ] || fail "$2: the tour captured other files than the build tree's"
  for shot in $shots; do
    cmp -s "$reference/$shot" "$run/shots/$shot" || fail "$2: $shot differs from the build tree's"
  done
  [ -z "$(ls -A "$run/cwd")" ] || fail "$2: the run wrote into its current directory"
}

# Checks that each ELF file is hardened as Debian hardens its packages: a
# position-independent executable (or a shared object), a read-only GOT bound
# at start, stack canaries and fortified libc calls, and, on x86-64, code
# built for control-flow protection (its branch targets marked with endbr64;
# Debian's start files carry no such mark, so the linked file has no note).
check_hardened() {  # FILE...
  local file name headers dynamic symbols
  for file in "$@"; do
    name=$(basename "$file")
    headers=$(readelf -W -h -l "$file")
    dynamic=$(readelf -W -d "$file")
    symbols=$(readelf -W --dyn-syms "$file")
    grep -q 'Type: *DYN' <<<"$headers" || fail "$name is not position-independent"
    if [[ $name != *.so ]]; then
      grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "$name is not a position-independent executable"
    fi
    grep -q 'GNU_RELRO' <<<"$headers" || fail "$name has no read-only relocations (relro)"
    grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "$name is not bound at start (now)"
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
    grep -Eq ' __[a-z_]+_chk(@|$)' <<<"$symbols" || fail "$name calls no fortified function"
    if [[ $(uname -m) == x86_64 ]] &&
       (($(objdump -d --no-show-raw-insn "$file" | grep -c endbr64) < 100)); then
      fail "$name was not built with control-flow protection"
    fi
  done
}
