// How the emulated PC finds and opens files in a host directory, for every
// part of the program that must find the same file the reader finds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace folio::emu {

// True when two names are equal ignoring the letter case of ASCII letters.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// The entry that a DOS lookup of `name` in `directory` finds: the exact name
// when it exists, else the entry equal to it ignoring ASCII case (the lowest
// in byte order when several are, so that the choice does not depend on
// directory order).
std::optional<std::string> FindDosEntry(const std::string& directory, const std::string& name);

// Opens `path` with `flags` without following a symbolic link and without
// blocking (a FIFO with no writer, a device); keeps the descriptor, in
// blocking mode, only for a regular file. -1 otherwise.
int OpenRegularFile(const std::string& path, int flags);

}  // namespace folio::emu
