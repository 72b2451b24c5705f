/*
 * Builds a magazine's files in memory from a folder of sources: PNG images, a font, texts and
 * files to copy. Builder reads the manifest and the images first, settles the palette that the
 * sprites share with the menu, then makes the parts, the articles and the copies in that order.
 * Faults are gathered, so one run can report many; a manifest that cannot be used stops the build
 * at once. With `partial`, missing sources become warnings.
 */
#include "tools/make/make.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/emu/quoted.h"
#include "tools/make/reduce.h"
#include "tools/source/article_markup.h"
#include "tools/source/layout.h"
#include "tools/source/manifest.h"
#include "tools/source/png_image.h"
#include "tools/source/psf_writer.h"

namespace folio::make {

namespace fs = std::filesystem;
using source::ImageSlot;
using source::Part;
using source::PartKind;

namespace {

// An empty file gives an empty string, not nullopt: copying no characters marks only `text` as
// failed, and the check is on `in`.
std::optional<std::string> ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

// Whether anything, a broken link included, stands at the path.
bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// A link does not count, even one to a regular file. Used after Exists, it tells a source that is
// missing from one that stands there but cannot be taken.
bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error));
}

std::string Size(uint32_t width, uint32_t height) {
  return std::to_string(width) + " × " + std::to_string(height) + " pixels";
}

// Good for one build: Run moves the result out of it, so a second call would start from spent
// members.
class Builder {
 public:
  Builder(const fs::path& source, bool partial) : source_(source), partial_(partial) {}

  Built Run() {
    if (!ReadManifest()) return std::move(built_);
    // The palette is chosen from the images, and the parts need it in turn, as sprites in true
    // colour are reduced onto it.
    ReadImages();
    ChooseScreenPalette();
    for (const Part& part : source::Parts()) BuildPart(part);
    BuildArticles();
    CopyOthers();
    return std::move(built_);
  }

 private:
  void Error(std::string what) { built_.errors.push_back(std::move(what)); }
  void Warning(std::string what) { built_.warnings.push_back(std::move(what)); }

  bool ReadManifest() {
    const fs::path path = source_ / source::kManifestFile;
    // The manifest may be left out; `manifest_` then keeps its default values.
    if (!Exists(path)) return true;
    const std::optional<std::string> text = IsFile(path) ? ReadText(path) : std::nullopt;
    if (!text) {
      Error(std::string(source::kManifestFile) + " cannot be read.");
      return false;
    }
    std::string fault;
    std::optional<source::Manifest> manifest = source::ParseManifest(*text, source::kManifestFile, fault);
    if (!manifest) {
      Error(fault);
      return false;
    }
    manifest_ = std::move(*manifest);
    return true;
  }

  // An image that fails is reported here and stays out of `images_`. BuildPart relies on this:
  // when a slot has no image but its file is there, the error has been given.
  void ReadImages() {
    for (const Part& part : source::Parts()) {
      for (const ImageSlot& slot : part.images) {
        const fs::path path = source_ / slot.png;
        if (!Exists(path)) continue;
        std::string fault;
        std::optional<source::PngImage> image = source::ReadPng(path, slot.png, slot.width, slot.height, fault);
        if (!image) {
          Error(fault);
          continue;
        }
        if (image->width != slot.width || image->height != slot.height) {
          Error(std::string(slot.png) + " is " + Size(image->width, image->height) + "; " + slot.what + " is " +
                Size(slot.width, slot.height) + ".");
          continue;
        }
        images_.emplace(slot.png, std::move(*image));
      }
    }
  }

  const source::PngImage* Image(const char* png) const {
    // Null when the file is absent or was refused. The pointer stays good, as `images_` is not
    // changed after ReadImages.
    const auto found = images_.find(png);
    return found == images_.end() ? nullptr : &found->second;
  }

  // The palette the sprites and pointers are drawn in: the menu's. A menu in
  // true colour is reduced onto the palette of the sprite images when they
  // have one, so that every index keeps its colour.
  void ChooseScreenPalette() {
    const source::PngImage* menu = Image(source::FindPart("menu.tga")->images.front().png);
    if (menu && menu->indexed) {
      screen_ = menu->palette;
      return;
    }
    for (const char* set : {"ico.sec", "sip.sec"})
      for (const ImageSlot& slot : source::FindPart(set)->images)
        if (const source::PngImage* image = Image(slot.png); image && image->indexed) {
          screen_ = image->palette;
          return;
        }
    if (menu) {
      std::string fault;
      // With no indexed image to follow, the menu gets a palette of its own, and its indices are
      // kept so that Indices need not reduce it again. A fault is dropped here: the menu comes to
      // Indices once more when its part is built, and a failure there is reported.
      std::optional<Reduced> reduced = ReduceToOwnPalette(*menu, fault);
      if (reduced) {
        screen_ = reduced->palette;
        menuReduced_ = std::move(reduced->indices);
      }
    }
  }

  // The palette indices of one image: taken as they are, or reduced.
  std::optional<std::vector<uint8_t>> Indices(const Part& part, const ImageSlot& slot, const source::PngImage& image,
                                              source::Palette& palette) {
    // The index numbers pass through as they stand; their colours are not matched to `screen_`.
    if (image.indexed) {
      palette = image.palette;
      return image.indices;
    }
    std::string fault;
    std::optional<std::vector<uint8_t>> indices;
    const bool isMenu = std::string_view(part.file) == "menu.tga";
    // `screen_` is set whenever `menuReduced_` is, so it can be read here.
    if (isMenu && menuReduced_) {
      palette = *screen_;
      indices = menuReduced_;
    } else if (isMenu && screen_) {
      palette = *screen_;
      indices = ReduceOntoPalette(image, palette, false, true, fault);
    } else if (part.transparentZero) {
      // The palette goes into the reduction as its target, so it is set before the call; grey
      // stands in when no screen palette was found.
      palette = screen_.value_or(source::GreyPalette());
      indices = ReduceOntoPalette(image, palette, true, false, fault);
    } else {
      std::optional<Reduced> reduced = ReduceToOwnPalette(image, fault);
      if (reduced) {
        palette = reduced->palette;
        indices = std::move(reduced->indices);
      }
    }
    if (!indices) Error(std::string(slot.png) + ": " + fault);
    return indices;
  }

  void BuildPart(const Part& part) {
    const source::FileFacts& facts = manifest_.Facts(part.file);
    std::vector<uint8_t> bytes;
    if (part.kind == PartKind::kFont) {
      const fs::path path = source_ / part.font;
      if (!Exists(path)) return Missing(part, part.font);
      const std::optional<std::string> file = IsFile(path) ? ReadText(path) : std::nullopt;
      if (!file) return Error(std::string(part.font) + " cannot be read.");
      std::string fault;
      const std::optional<std::vector<uint8_t>> font =
          source::FontOfPsf({reinterpret_cast<const uint8_t*>(file->data()), file->size()}, fault);
      if (!font) return Error(std::string(part.font) + ": " + fault);
      bytes = *font;
    } else {
      // No image present has two causes. Files that stand there but were refused have their errors
      // from ReadImages, so nothing is added; only when not one of the files exists is the part
      // itself missing.
      size_t present = 0;
      for (const ImageSlot& slot : part.images) present += Image(slot.png) != nullptr;
      if (present == 0) {
        bool anyFile = false;
        for (const ImageSlot& slot : part.images) anyFile |= Exists(source_ / slot.png);
        if (!anyFile) Missing(part, part.images.front().png);
        return;
      }
      if (part.kind == PartKind::kPicture) {
        const ImageSlot& slot = part.images.front();
        source::Palette palette{};
        std::optional<std::vector<uint8_t>> indices = Indices(part, slot, *Image(slot.png), palette);
        if (!indices) return;
        // The manifest can give the header's bytes; otherwise one is made for the slot's size. The
        // colour map and then the pixels' indices follow it.
        if (facts.header)
          bytes = *facts.header;
        else {
          const auto header = source::StandardHeader(slot.width, slot.height);
          bytes.assign(header.begin(), header.end());
        }
        source::AppendColourMap(palette, bytes);
        bytes.insert(bytes.end(), indices->begin(), indices->end());
      } else {
        for (const ImageSlot& slot : part.images) {
          const source::PngImage* image = Image(slot.png);
          if (!image) {
            if (Exists(source_ / slot.png)) return;  // its error is given
            if (!partial_) return Error(std::string(slot.png) + " is missing: " + slot.what + " of " + part.file + ".");
            Warning(std::string(slot.png) + " is missing: " + slot.what + " is left transparent.");
            // Images of a set follow each other with nothing between them, so the place of a
            // missing one is filled: a slot of 32 × 32 gives 1,024 zero bytes, and the later
            // images keep their offsets.
            bytes.insert(bytes.end(), size_t(slot.width) * slot.height, 0);
            continue;
          }
          source::Palette palette{};
          std::optional<std::vector<uint8_t>> indices = Indices(part, slot, *image, palette);
          if (!indices) return;
          bytes.insert(bytes.end(), indices->begin(), indices->end());
        }
      }
    }
    if (!Shape(part.file, facts, bytes)) return;
    Add(facts.name.empty() ? part.file : facts.name, std::move(bytes));
  }

  // A short file stays short; the bytes past the format follow.
  bool Shape(const std::string& file, const source::FileFacts& facts, std::vector<uint8_t>& bytes) {
    // The cut comes before the tail, or it would take the tail away. With 1,000 bytes from the
    // format, a size of 900 and a tail of 10, the file has 910 bytes; a size of 1,100 is an error,
    // as nothing is padded.
    if (facts.size) {
      if (*facts.size > bytes.size()) {
        Error(std::string(source::kManifestFile) + ": the size of " + file + ", " + std::to_string(*facts.size) +
              " bytes, is more than its format's " + std::to_string(bytes.size()) + ".");
        return false;
      }
      bytes.resize(*facts.size);
    }
    bytes.insert(bytes.end(), facts.tail.begin(), facts.tail.end());
    return true;
  }

  void Missing(const Part& part, const char* what) {
    if (partial_)
      Warning(std::string(what) + " is missing: the magazine has no " + part.file + ".");
    else
      Error(std::string(what) + " is missing: it makes " + part.file + ", which the reader needs (--partial leaves it out).");
  }

  void BuildArticles() {
    const fs::path texts = source_ / source::kTextsDir;
    std::vector<std::string> names;
    std::error_code error;
    // Without a texts folder the list stays empty, and the required articles are then treated
    // below as missing, unless the manifest names them as absent.
    if (fs::is_directory(fs::symlink_status(texts, error)))
      for (const fs::directory_entry& entry : fs::directory_iterator(texts, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::set<std::string> made;
    for (const std::string& name : names) {
      const std::string shown = std::string(source::kTextsDir) + "/" + emu::ShortPrintable(name);
      const std::string article = source::ArticleOfText(name);
      if (article.empty()) {
        Error(shown + " is no article's text: they are named uvodnik.txt, or 176.txt to 226.txt for clanek.176 to "
                      "clanek.226.");
        continue;
      }
      const std::optional<std::string> text = IsFile(texts / name) ? ReadText(texts / name) : std::nullopt;
      if (!text) {
        Error(shown + " cannot be read.");
        continue;
      }
      source::EncodedText encoded = source::EncodeArticleText(*text, manifest_.codePage);
      for (const source::TextPlace& place : encoded.errors)
        Error(shown + (place.line ? " line " + std::to_string(place.line) + ", column " + std::to_string(place.column)
                                  : std::string()) +
              ": " + place.what);
      for (const source::TextPlace& place : encoded.warnings)
        Warning(shown + " line " + std::to_string(place.line) + ": " + place.what + ".");
      // A text with errors yields no file, but its name stays in `names`, so hasText finds it and
      // it is not reported as missing as well.
      if (!encoded.errors.empty()) continue;
      built_.knownAbsent.insert(built_.knownAbsent.end(), encoded.knownAbsent.begin(), encoded.knownAbsent.end());
      const source::FileFacts& facts = manifest_.Facts(article);
      std::vector<uint8_t> bytes = std::move(encoded.bytes);
      // The end mark goes between the text and the tail, unless the manifest says the file has
      // none.
      if (!facts.noEndMark) bytes.push_back('#');
      bytes.insert(bytes.end(), facts.tail.begin(), facts.tail.end());
      made.insert(article);
      Add(facts.name.empty() ? article : facts.name, std::move(bytes));
    }
    // The editorial comes first, then the icon articles, then those the manifest adds. The order
    // counts, as the reason given for a missing article is read from its place. One that the
    // manifest repeats is not added twice and keeps its first reason.
    std::vector<std::string> required = {source::kEditorial};
    for (int id = source::kFirstIconArticle; id <= source::kLastIconArticle; ++id)
      required.push_back("clanek." + std::to_string(id));
    for (const std::string& article : manifest_.articles)
      if (std::find(required.begin(), required.end(), article) == required.end()) required.push_back(article);
    // A text counts by its file being there, even if it could not be encoded. The first six
    // characters of the path are dropped so that the rest compares with the bare file names in
    // `names`.
    auto hasText = [&](const std::string& article) {
      return made.count(article) ||
             std::find(names.begin(), names.end(), source::TextFileOf(article).substr(6)) != names.end();
    };
    // The articles the manifest names as absent are known to be: the
    // check takes them so, and no text is asked for them.
    for (const uint8_t id : manifest_.absent) {
      const std::string article = "clanek." + std::to_string(id);
      if (hasText(article))
        Error(source::TextFileOf(article) + " holds " + article + ", which " + source::kManifestFile +
              " names as absent: take it off the absent line.");
      built_.knownAbsent.push_back(id);
    }
    for (const std::string& article : required) {
      if (hasText(article) ||
          std::find(manifest_.absent.begin(), manifest_.absent.end(), source::ArticleIdOf(article)) !=
              manifest_.absent.end())
        continue;
      // This number has to go with the list's start as filled above: one for the editorial and one
      // for each icon article.
      const bool icon = std::find(required.begin(), required.begin() + 23, article) != required.begin() + 23;
      const std::string why = article == source::kEditorial ? "the reader opens it first"
                              : icon                         ? "an icon opens " + article
                                                             : "the manifest lists " + article;
      if (partial_)
        Warning(source::TextFileOf(article) + " is missing: " + why + ".");
      else
        Error(source::TextFileOf(article) + " is missing: " + why + " (--partial leaves it out).");
    }
  }

  void CopyOthers() {
    const fs::path others = source_ / source::kOtherDir;
    std::error_code error;
    // The folder may be left out. In it, a link or a subfolder is an error and not passed over;
    // names and bytes are taken as they are, with no facts from the manifest.
    if (!fs::is_directory(fs::symlink_status(others, error))) return;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(others, error))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      const std::optional<std::string> bytes = IsFile(others / name) ? ReadText(others / name) : std::nullopt;
      if (!bytes) {
        Error(std::string(source::kOtherDir) + "/" + emu::ShortPrintable(name) + " is no regular file that can be read.");
        continue;
      }
      Add(name, std::vector<uint8_t>(bytes->begin(), bytes->end()));
    }
  }

  void Add(const std::string& name, std::vector<uint8_t> bytes) {
    // The first file to take a name keeps it, and the later one is an error. As parts and articles
    // come before the copies, a copied file cannot replace one that was built.
    if (!names_.insert(name).second) return Error("two parts of the source are both written as " + emu::ShortPrintable(name) + ".");
    built_.files.emplace_back(name, std::move(bytes));
  }

  fs::path source_;
  bool partial_;
  Built built_;
  source::Manifest manifest_;
  std::map<std::string, source::PngImage> images_;
  // Unset when neither the menu nor an indexed sprite image gave a palette.
  std::optional<source::Palette> screen_;
  // Set only together with `screen_`, whose colours these indices mean.
  std::optional<std::vector<uint8_t>> menuReduced_;
  std::set<std::string> names_;
};

}  // namespace

Built BuildMagazine(const fs::path& source, bool partial) { return Builder(source, partial).Run(); }

}  // namespace folio::make
