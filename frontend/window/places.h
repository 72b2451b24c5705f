// The place the window remembers for each magazine between runs, in the
// user's state folder (PlacesFile), so that the next run opens there.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/emu/magazine_source.h"
#include "platform/platform.h"

namespace folio::frontend::window {

// What tells one magazine from another: 16 hex digits of a hash of its
// path, made absolute, and of its files' names and sizes, but for the
// result file that the reader writes.
std::string MagazineKey(emu::MagazineSource& source);

// The places kept, one line each ("KEY ARTICLE ROW"), the latest first.
// Lines that are not such are skipped.
inline constexpr size_t kPlacesKept = 100;
inline constexpr size_t kPlacesFileBytes = 8192;
std::optional<platform::Place> PlaceIn(std::string_view text, std::string_view key);
// The text with the key's place first, or without it for the editorial's
// top (where a run starts anyway), and at most kPlacesKept lines.
std::string WithPlace(std::string_view text, std::string_view key, platform::Place place);

// The place kept for the key; nothing when none is, or the file cannot be read.
std::optional<platform::Place> ReadPlace(const std::filesystem::path& file, std::string_view key);
// Keeps the place, written as every file is (emu::ReplacementFile); false
// with one sentence in `fault` when it cannot be.
bool WritePlace(const std::filesystem::path& file, std::string_view key, platform::Place place, std::string& fault);

}  // namespace folio::frontend::window
