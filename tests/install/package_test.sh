#!/usr/bin/env bash
# Builds the Debian package from the build tree, as `make deb` does, and
# checks it: lintian finds no error, the dependencies come from the linked
# libraries, it holds the install's files, and unpacked into a scratch root
# its folio runs the packaged sample magazine as the build tree runs it.
#   package_test.sh BUILD SOURCE VERSION
BUILD=$1 SOURCE=$2 VERSION=$3
. "$(dirname "$0")/lib.sh"

cpack --config "$BUILD/CPackConfig.cmake" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack could not build the package"; finish; }
deb=$(compgen -G "$scratch/package/*.deb" || true)
[ -n "$deb" ] || { fail "cpack wrote no .deb"; finish; }

[ "$(dpkg-deb -f "$deb" Package)" = folio ] || fail "the package is not named folio"
[ "$(dpkg-deb -f "$deb" Version)" = "$VERSION" ] || fail "the package's version is not $VERSION"
lintian --display-info --no-tag-display-limit "$deb" >"$scratch/lintian" 2>&1 || true
if grep '^E: ' "$scratch/lintian" >&2; then fail "lintian reports errors"; fi
grep '^W: ' "$scratch/lintian" >&2 || true
if grep -E ': hardening-' "$scratch/lintian" >&2; then fail "lintian finds programs that are not hardened"; fi

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
check_file_table "$root/usr" "the unpacked package"
check_hardened "$root"/usr/bin/* "$root"/usr/lib/folio/*.so
# Every package that provides a library the programs link is a dependency.
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] || fail "the package's dependencies were not found: \"$depends\""
# The window module too: it links SDL for the program.
for program in "$root"/usr/bin/* "$root"/usr/lib/folio/*.so; do
  resolved=$(ldd "$program")
  for needed in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
    library=$(awk -v name="$needed" '$1 == name && $2 == "=>" { print $3 }' <<<"$resolved")
    owner=$(dpkg -S "$(realpath "$library")" 2>/dev/null || dpkg -S "$library") ||
      { fail "no package provides $needed, which $(basename "$program") links"; continue; }
    owner=${owner%%:*}
    [[ ", $depends," == *", $owner "* || ", $depends," == *", $owner,"* ]] ||
      fail "$(basename "$program") links $needed of $owner, which the package does not depend on: $depends"
  done
done

check_tour_of_installed_sample "$root/usr/bin/folio" "the packaged folio"

finish
