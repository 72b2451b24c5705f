// The search of a collection: the box on its pages, the script that asks
// the index as words are typed, and the index itself, written by Pagefind
// over the article pages (one index for every language, so that one search
// finds every magazine's articles; a word without its accents finds it with
// them).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace folio::archive {

inline constexpr char SearchScriptName[] = "search.js";
inline constexpr char SearchIndexFolder[] = "pagefind";

// The search form and its list of results, for a page whose way to the
// collection's top is `top` ("" or "../"); with `withReader`, each result
// also links into the browser reader with its magazine.
std::string SearchBox(std::string_view top, bool withReader);
// The script element that brings the search to life.
std::string SearchScriptTag(std::string_view top);
// The script itself (search.js at the collection's top).
std::string_view SearchScript();
// The <meta> of the Content-Security-Policy every page of a site carries:
// its pictures and style sheet from the site, style attributes only for
// the links' places over the pictures, and no script at all, or with the
// search only the site's own scripts and Pagefind's WebAssembly.
std::string PolicyMeta(bool withSearch);

// The Pagefind program to index with: `given` when set; else `pagefind` on
// the PATH (nothing installed names the source tree, where the set-up puts
// one). Nullopt when there is none.
std::optional<std::filesystem::path> FindPagefind(const std::optional<std::filesystem::path>& given);

// Indexes the article pages of the collection at `site` into its pagefind/
// folder, replaced whole when the new index is complete. Nothing when done;
// else one sentence.
std::optional<std::string> WriteSearchIndex(const std::filesystem::path& pagefind, const std::filesystem::path& site);

}  // namespace folio::archive
