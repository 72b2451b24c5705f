/*
 * Takes a magazine apart into a source folder: pictures and sprites become palette PNGs, the font
 * a PSF file, the articles UTF-8 texts, and other readable files are copied as they are.
 * UnpackMagazine opens the magazine, readies the folder and hands both to an Unpacker, whose Run
 * does the steps in a fixed order. The articles are read first, as they settle the code page; the
 * format's parts, the texts and the remaining files follow. What the output cannot hold gathers in
 * one shared manifest, which is written last.
 */
#include "tools/unpack/unpack.h"

#include <algorithm>
#include <bitset>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>

#include "tools/common/archive_files.h"
#include "frontend/common/codepage_guess.h"
#include "tools/source/article_markup.h"
#include "tools/source/layout.h"
#include "tools/source/manifest.h"
#include "tools/source/png_image.h"
#include "tools/source/psf_writer.h"

namespace folio::unpack {

namespace fs = std::filesystem;
using source::Part;
using source::PartKind;

namespace {

std::vector<uint8_t> ReadAll(emu::MagazineSource& magazine, const archive::Entry& entry, bool& ok) {
  std::vector<uint8_t> bytes;
  ok = archive::ReadBlocks(magazine, entry, [&](std::span<const uint8_t> block) {
    bytes.insert(bytes.end(), block.begin(), block.end());
    return true;
  });
  return bytes;
}

bool WriteFile(const fs::path& path, std::span<const uint8_t> bytes, std::string& fault) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Closed before the test, since buffered bytes may be written out only now; a full disk would
  // otherwise go unnoticed, as the destructor reports nothing.
  out.close();
  if (!out) {
    fault = path.string() + " cannot be written.";
    return false;
  }
  return true;
}

bool WritePng(const fs::path& path, const std::vector<uint8_t>& pixels, const source::ImageSlot& slot,
              const source::Palette& palette, bool transparentZero, std::string& fault) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  return source::WriteIndexedPng(path, pixels, slot.width, slot.height, palette, transparentZero, fault);
}

bool WriteText(const fs::path& path, std::string_view text, std::string& fault) {
  return WriteFile(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, fault);
}

std::string KindSentence(archive::EntryKind kind) {
  switch (kind) {
    case archive::EntryKind::kDirectory: return "a directory";
    case archive::EntryKind::kSymlink: return "a symbolic link";
    case archive::EntryKind::kUnreadable: return "a file that cannot be read";
    default: return "no regular file";
  }
}

// A file of the magazine, found as the reader finds it.
struct Found {
  archive::Entry entry;
  std::vector<uint8_t> bytes;
};

// Good for one Run: the name sets, the articles and the manifest start empty and fill up as it
// goes. The caller's `warnings` is held by reference and must outlive the object.
class Unpacker {
 public:
  Unpacker(const std::shared_ptr<emu::MagazineSource>& magazine, const fs::path& source, std::optional<archive::CodePage> page,
           std::vector<std::string>& warnings)
      : magazine_(magazine), source_(source), page_(page), warnings_(warnings) {}

  archive::CodePage CodePage() const { return manifest_.codePage; }

  bool Run(std::string& fault) {
    for (const std::string& name : archive::ListNames(*magazine_)) all_.insert(name);
    GatherArticles();
    std::optional<source::Palette> screen;
    // The sprites are drawn in the menu's colours: the menu comes first.
    std::vector<const Part*> order;
    for (const Part& part : source::Parts()) order.push_back(&part);
    std::stable_partition(order.begin(), order.end(), [](const Part* p) { return p->kind != PartKind::kSprites; });
    for (const Part* part : order) {
      std::optional<Found> found = Take(part->file);
      if (!found) continue;
      std::vector<uint8_t> content = Fixed(*part, found->bytes);
      if (part->kind == PartKind::kPicture) {
        const source::ImageSlot& slot = part->images.front();
        // Only a header that differs from the standard one for the slot's size is kept in the
        // manifest; the standard one can be computed again from width and height.
        if (!std::equal(content.begin(), content.begin() + source::kHeaderBytes,
                        source::StandardHeader(slot.width, slot.height).begin()))
          manifest_.files[part->file].header =
              std::vector<uint8_t>(content.begin(), content.begin() + source::kHeaderBytes);
        const source::Palette palette = source::PaletteOfColourMap(
            std::span(content).subspan(source::kHeaderBytes, source::kColourMapBytes));
        // menu.tga wins wherever it stands in the order; vornlogo.sec only fills in while no
        // palette is set. With neither, the sprites are written in GreyPalette().
        if (std::string_view(part->file) == "menu.tga" || (!screen && std::string_view(part->file) == "vornlogo.sec"))
          screen = palette;
        const std::vector<uint8_t> pixels(content.begin() + source::kPixelsAt, content.end());
        if (!WritePng(source_ / slot.png, pixels, slot, palette, part->transparentZero, fault))
          return false;
      } else if (part->kind == PartKind::kSprites) {
        // The sprites lie back to back, so the offset of one is the sum of the sizes before it:
        // after a first slot of 16 × 16 the second would start at byte 256.
        size_t at = 0;
        for (const source::ImageSlot& slot : part->images) {
          const size_t bytes = size_t(slot.width) * slot.height;
          const std::vector<uint8_t> pixels(content.begin() + long(at), content.begin() + long(at + bytes));
          at += bytes;
          if (!WritePng(source_ / slot.png, pixels, slot, screen.value_or(source::GreyPalette()), true, fault))
            return false;
        }
      } else {
        const std::vector<uint8_t> psf =
            source::PsfOfFont(std::span<const uint8_t, source::kFontBytes>(content.data(), source::kFontBytes),
                              manifest_.codePage);
        if (!WriteFile(source_ / part->font, psf, fault)) return false;
      }
    }
    // Others copies what is not in taken_, so it must come after the last call of Take; the
    // manifest goes last because Articles still adds to it.
    if (!Articles(fault) || !Others(fault)) return false;
    return WriteText(source_ / source::kManifestFile, source::FormatManifest(manifest_), fault);
  }

 private:
  // The file the reader opens by that name, or nullopt (with a warning when
  // an entry of the name is there but the reader cannot open it).
  std::optional<Found> Take(const std::string& name) {
    Found found{archive::LookUp(*magazine_, name), {}};
    if (found.entry.kind == archive::EntryKind::kMissing) return std::nullopt;
    // Marked before the entry is known to open, so that one that does not is warned about here and
    // not a second time by Others.
    taken_.insert(found.entry.found);
    if (found.entry.Opens()) {
      bool ok = false;
      found.bytes = ReadAll(*magazine_, found.entry, ok);
      if (ok) {
        // The manifest is keyed by the name the reader asks for; the magazine's own spelling is
        // kept as a value only where its case differs.
        if (found.entry.CaseDiffers()) manifest_.files[name].name = found.entry.found;
        return found;
      }
      found.entry.kind = archive::EntryKind::kUnreadable;
    }
    warnings_.push_back(archive::Printable(found.entry.found) + " is " + KindSentence(found.entry.kind) +
                        ": left out, as the reader would not open it.");
    return std::nullopt;
  }

  // The format's bytes of the file, zeros where it is short; what it lacks
  // or holds beyond goes into the manifest.
  std::vector<uint8_t> Fixed(const Part& part, const std::vector<uint8_t>& bytes) {
    const size_t size = part.Size();
    std::vector<uint8_t> content(size, 0);
    std::copy_n(bytes.begin(), std::min(size, bytes.size()), content.begin());
    // For a size of 100, a file of 90 bytes is padded with ten zeros and its size 90 noted; one of
    // 110 leaves its last ten bytes as the tail. An exact fit adds nothing here.
    if (bytes.size() < size) manifest_.files[part.file].size = bytes.size();
    if (bytes.size() > size) manifest_.files[part.file].tail.assign(bytes.begin() + long(size), bytes.end());
    return content;
  }

  // The articles first: the code page, unless given, is found from them.
  void GatherArticles() {
    std::vector<std::string> names = {source::kEditorial};
    for (int id = source::kFirstArticle; id <= source::kLastArticle; ++id) names.push_back("clanek." + std::to_string(id));
    archive::CodePageGuesser guesser;
    for (const std::string& name : names) {
      std::optional<Found> found = Take(name);
      if (!found) continue;
      guesser.AddArticle(found->bytes);
      articles_.emplace_back(name, std::move(found->bytes));
    }
    if (page_) {
      manifest_.codePage = *page_;
      return;
    }
    const archive::CodePageGuess guess = guesser.Guess();
    manifest_.codePage = guess.page;
    if (const std::string warning = archive::GuessWarning(guess); !warning.empty()) warnings_.push_back(warning);
  }

  bool Articles(std::string& fault) {
    // Links that lead nowhere in this copy are written as known to be absent.
    std::bitset<256> absent;
    // Starts with the whole range marked and clears the articles that were read; one that is there
    // but could not be opened stays absent too.
    for (int id = source::kFirstArticle; id <= source::kLastArticle; ++id) absent.set(size_t(id));
    for (const auto& [name, bytes] : articles_) absent.reset(source::ArticleIdOf(name));
    // Of them, those an icon or a link opens go into the manifest, so that
    // the magazine is made again as it is, without them.
    std::bitset<256> opened;
    for (int id = source::kFirstIconArticle; id <= source::kLastIconArticle; ++id) opened.set(size_t(id));
    for (const auto& [name, bytes] : articles_) {
      // Bytes after the first '#' are not text, so a value there that looks like an article number
      // does not count as a link.
      const auto end = std::find(bytes.begin(), bytes.end(), uint8_t('#'));
      for (auto byte = bytes.begin(); byte != end; ++byte)
        if (*byte >= source::kFirstArticle && *byte <= source::kLastArticle) opened.set(*byte);
    }
    // An article that is absent but that nothing opens is not listed. The decoder below still gets
    // the full set.
    for (int id = source::kFirstArticle; id <= source::kLastArticle; ++id)
      if (absent[size_t(id)] && opened[size_t(id)]) manifest_.absent.push_back(uint8_t(id));
    for (const auto& [name, bytes] : articles_) {
      const auto end = std::find(bytes.begin(), bytes.end(), uint8_t('#'));
      // "ab#cd" gives the text "ab" and the tail "cd"; the '#' itself is stored in neither.
      // Without a '#' the whole file is text, and noEndMark tells it from a file that ends in '#'
      // with an empty tail.
      if (end == bytes.end()) {
        manifest_.files[name].noEndMark = true;
      } else {
        manifest_.files[name].tail.assign(end + 1, bytes.end());
      }
      const std::string text =
          source::DecodeArticleText(std::span(bytes.data(), size_t(end - bytes.begin())), manifest_.codePage, absent);
      if (!WriteText(source_ / source::TextFileOf(name), text, fault)) return false;
      manifest_.articles.push_back(name);
    }
    return true;
  }

  // Everything else in the directory, as it is.
  bool Others(std::string& fault) {
    for (const std::string& name : all_) {
      if (taken_.count(name)) continue;
      const archive::Entry entry = archive::LookUp(*magazine_, name);
      // Where LookUp settles on another entry than the one listed, the name is left out rather
      // than written with the other's bytes.
      bool ok = entry.Opens() && entry.found == name;
      std::vector<uint8_t> bytes;
      if (ok) bytes = ReadAll(*magazine_, entry, ok);
      if (!ok) {
        warnings_.push_back(archive::Printable(name) + " is " + KindSentence(entry.kind) + ": left out.");
        continue;
      }
      if (!WriteFile(source_ / source::kOtherDir / name, bytes, fault)) return false;
    }
    return true;
  }

  std::shared_ptr<emu::MagazineSource> magazine_;
  fs::path source_;
  std::optional<archive::CodePage> page_;
  std::vector<std::string>& warnings_;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> articles_;
  source::Manifest manifest_;
  // all_ has the names as listed, taken_ those that Take matched, as the magazine spells them; the
  // difference is what Others goes through.
  std::set<std::string> all_, taken_;
};

}  // namespace

bool UnpackMagazine(const fs::path& magazine, const fs::path& source, std::optional<archive::CodePage>& page,
                    std::vector<std::string>& warnings, std::string& fault) {
  // The magazine is opened first, so that one that cannot be opened leaves no new folder behind.
  const emu::OpenedMagazine opened = emu::OpenMagazine(magazine, {}, true);
  if (!opened.source) {
    fault = opened.fault;
    return false;
  }
  std::error_code error;
  // The link itself is examined, not its target: a symbolic link is refused even when it leads to
  // an empty directory.
  const fs::file_status status = fs::symlink_status(source, error);
  if (fs::exists(status)) {
    if (!fs::is_directory(status) || !fs::is_empty(source, error)) {
      fault = "\"" + source.string() + "\" exists and is not an empty directory; name a new one.";
      return false;
    }
  } else if (!fs::create_directory(source, error)) {
    fault = "\"" + source.string() + "\" cannot be created.";
    return false;
  }
  Unpacker unpacker(opened.source, source, page, warnings);
  const bool ok = unpacker.Run(fault);
  page = unpacker.CodePage();
  return ok;
}

}  // namespace folio::unpack
