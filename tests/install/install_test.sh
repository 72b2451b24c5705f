#!/usr/bin/env bash
# Installs the build into scratch prefixes and checks what a user gets: the
# files, the manual pages, the desktop entry, each command's version and
# help, the bash completion, and folio running the installed sample magazine.
#   install_test.sh BUILD SOURCE VERSION
BUILD=$1 SOURCE=$2 VERSION=$3
. "$(dirname "$0")/lib.sh"

# DESTDIR is honoured: the files land under it, below the prefix.
DESTDIR="$scratch/staged" cmake --install "$BUILD" --prefix /opt/folio >/dev/null
check_file_table "$scratch/staged/opt/folio" "the DESTDIR install"

prefix="$scratch/prefix"
cmake --install "$BUILD" --prefix "$prefix" --strip >/dev/null
check_file_table "$prefix" "the install"

# Nothing installed names the source or build tree: a deleted build folder
# breaks nothing installed. Names of source files, which the sanitizers keep
# for their reports, are no lookup and do not count.
while IFS= read -r -d '' file; do
  for tree in "$SOURCE" "$BUILD"; do
    named=$(LC_ALL=C tr -c '[:print:]' '\n' <"$file" | grep -F -- "$tree" |
      grep -vE '\.(c|cc|cpp|h|hpp)$' | head -n 3 || true)
    [ -z "$named" ] || fail "${file#"$prefix/"} names $tree: $named"
  done
done < <(find "$prefix" -type f -print0)

# Every command answers --version with the project's version, and --help
# and -h with the same text, naming the version too.
for program in "$prefix"/bin/*; do
  name=$(basename "$program")
  [ "$("$program" --version)" = "$name $VERSION" ] || fail "$name --version prints \"$("$program" --version)\""
  help=$("$program" --help) || fail "$name --help does not end with exit code 0"
  [ "$("$program" -h)" = "$help" ] || fail "$name -h differs from $name --help"
  [[ $help == *"$VERSION"* ]] || fail "$name --help does not name the version $VERSION"
  [ -f "$prefix/share/man/man1/$name.1.gz" ] || fail "$name has no manual page"
done

# The manual pages render without a warning, and name the version.
for page in "$prefix"/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || fail "man -l $name.1.gz failed"
  [ -z "$warnings" ] || fail "the manual page of $name renders with warnings: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  [[ $text == *"$name - "* ]] || fail "the manual page of $name has no NAME line for $name"
  [[ $text == *"Folio $VERSION"* ]] || fail "the manual page of $name does not name the version"
done

# The desktop entry is valid, starts an installed command and finds its icon.
desktop="$prefix/share/applications/folio.desktop"
desktop-file-validate "$desktop" >"$scratch/validate" 2>&1 || true
[ ! -s "$scratch/validate" ] || fail "desktop-file-validate: $(cat "$scratch/validate")"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_program" ] || fail "the desktop entry starts \"$exec_program\", which is not installed"
icon=$(sed -n 's/^Icon=//p' "$desktop")
compgen -G "$prefix/share/icons/hicolor/*/apps/$icon.*" >/dev/null ||
  fail "the desktop entry's icon \"$icon\" is not in the hicolor theme"
for png in "$prefix"/share/icons/hicolor/*x*/apps/"$icon".png; do
  size=$(basename "$(dirname "$(dirname "$png")")")
  file -b "$png" | grep -q "^PNG image data, ${size/x/ x }," ||
    fail "${png#"$prefix/"} is not a $size PNG: $(file -b "$png")"
done
# A file manager offers "Open with Folio" for folders and for every kind of
# archive folio opens: the type that shared-mime-info gives such a file
# (by its name's pattern) is one the entry names.
mime=$(sed -n 's/^MimeType=//p' "$desktop")
[[ ";$mime" == *";inode/directory;"* ]] || fail "the desktop entry does not open folders"
mime_db=/usr/share/mime/packages/freedesktop.org.xml
for file in magazine.zip magazine.lha magazine.lzh magazine.rar magazine.7z collection.iso; do
  types=$(awk -v glob="*.${file##*.}" '
    /<mime-type type="/ { split($0, part, "\""); type = part[2] }
    index($0, "<glob pattern=\"" glob "\"") { print type }' "$mime_db")
  [ -n "$types" ] || { fail "shared-mime-info knows no type for $file"; continue; }
  offered=
  for type in $types; do
    [[ ";$mime" == *";$type;"* ]] && offered=$type
  done
  [ -n "$offered" ] || fail "the desktop entry opens none of the types of $file: $(echo $types)"
done

# The bash completion offers the options that each command's help lists,
# and completes an option's value by its kind.
mkdir -p "$scratch/complete/magazine-dir"
touch "$scratch/complete/magazine-file"
complete_words() {  # PROGRAM WORDS...: the completions of the last word
  (cd "$scratch/complete" && PATH="$prefix/bin:$PATH" bash -c '
    . "$1/share/bash-completion/completions/$2"
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    _folio_complete
    ((${#COMPREPLY[@]} == 0)) || printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "' bash "$prefix" "$@")
}
while IFS='|' read -r words expected; do
  read -ra args <<<"$words"
  [[ $words == *" " ]] && args+=("")
  got=$(complete_words "${args[@]}")
  [ "$got" = "$expected" ] || fail "completing \"$words\" gives \"$got\", not \"$expected\""
done <<'CASES'
folio --d|--delay-scale --dir 
folio --he|--headless --heap-kb --help 
folio --dir ma|magazine-dir 
folio --script ma|magazine-dir magazine-file 
folio --ems-kb |
folio ma|magazine-dir magazine-file 
folio-check --j|--json 
folio-check --ve|--version 
folio-check --absent |
folio-check -h|-h 
folio-export --codepage k|kamenicky 
folio-export --f|--force 
folio-export --m|--manifest-only 
folio-export --n|--no-reader 
folio-export --reader ma|magazine-dir 
folio-unpack --codepage c|cp437 cp852 
folio-make --p|--partial 
CASES

# The installed folio-export carries the installed browser reader into the
# sites it writes, also from a tree moved elsewhere.
moved="$scratch/moved"
cp -a "$prefix" "$moved"
for tree in "$prefix" "$moved"; do
  site="$scratch/site-$RANDOM"
  "$tree/bin/folio-export" "$tree/share/folio/magazine" "$site" 2>"$scratch/export.err" ||
    fail "${tree}'s folio-export failed: $(cat "$scratch/export.err")"
  ! grep -q "no browser reader" "$scratch/export.err" || fail "${tree}'s folio-export finds no reader"
  for installed in "$tree/share/folio/reader/"*; do
    [ -f "$installed" ] || continue
    file="$(basename "$installed")"
    cmp -s "$installed" "$site/reader/$file" ||
      fail "the site of ${tree}'s folio-export lacks the installed reader's $file"
  done
  [ -f "$site/reader/magazine/folio.json" ] || fail "the site of ${tree}'s folio-export has no reader magazine"
done
rm -rf "$moved"

# The installed folio, naming no magazine, reads the installed sample, the
# same screens as the build tree's, and writes nothing into it.
check_tour_of_installed_sample "$prefix/bin/folio" "the installed folio"
check_file_table "$prefix" "the install after a run"

finish
