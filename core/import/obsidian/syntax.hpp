#pragma once

// The writing half of the Obsidian import: the text of an
// Obsidian note turned into plain markdown. Four passes, in this order, each
// on the text the one before left: wiki links ("[[Note]]") become markdown
// links, embeds ("![[picture.png]]") markdown image syntax, comments
// ("%%...%%") HTML comments, highlights ("==...==") "<mark>" elements. A
// match that overlaps fenced or inline code is left as it is and not
// counted; an opening fence that is never closed protects nothing.
// Destinations are percent-encoded; heading anchors are lower-case and
// dash-separated. Given the linking note and the vault's files, a target is
// found as the vault finds it and written relative to the note. Callouts
// ("> [!note]") are valid markdown and stay.
//
// Pure functions, safe from several threads at once; they never fail and
// produce no warnings.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mw::obsidian {

struct ConversionOptions {
  bool convert_wiki_links = false;
  bool convert_embeds = false;
  bool convert_comments = false;
  bool convert_highlights = false;

  // Every pass on, as the importing front ends call it.
  static constexpr ConversionOptions all() noexcept { return {true, true, true, true}; }
};

struct ConversionResult {
  std::string content;
  std::vector<std::string> warnings;  // always empty
  std::uint64_t links_converted = 0;
  std::uint64_t embeds_converted = 0;
  std::uint64_t comments_converted = 0;
  std::uint64_t highlights_converted = 0;
  // The vault files (below the vault) that the converted links and embeds
  // lead to as the source's resolver found them, in text order, repeats
  // kept; empty without a source.
  std::vector<std::filesystem::path> linked_files;

  bool operator==(const ConversionResult&) const = default;
};

// A code region: byte offsets [start, end) in the text.
struct CodeRegion {
  std::size_t start = 0;
  std::size_t end = 0;

  bool operator==(const CodeRegion&) const = default;
};

// Where the links of a vault's notes lead, found as the vault finds them:
// a target names a file by its name anywhere in the vault ("Home", or
// "Home.md"; ".md" and ".mdx" may be left out, other extensions not) or by
// the end of its path ("sub/Home"); "./" and "../" start from the linking
// note's folder. Letters compare without ASCII case. When several files
// match, the nearest to the linking note wins: the one whose folder shares
// the most leading folders with the note's, then the one fewest folders
// deep, then the first by path.
class LinkResolver {
 public:
  // Every file of the vault by its path below the vault.
  explicit LinkResolver(std::vector<std::filesystem::path> files);

  // The file `target` names, seen from the note at `source` (both below the
  // vault); none when it names no file.
  [[nodiscard]] std::optional<std::filesystem::path> resolve(std::string_view target,
                                                             const std::filesystem::path& source) const;

 private:
  std::vector<std::filesystem::path> files_;
  std::vector<std::string> lowered_;  // each file's path, lower-cased
};

// The note whose links are being converted.
struct LinkSource {
  const LinkResolver* resolver = nullptr;
  std::filesystem::path path;  // below the vault
  // The notes are written side by side in one folder, whatever their
  // folders in the vault: a destination is the file's name alone.
  bool flat = false;
};

// With a source, every wiki link and embed whose target resolves gets a
// destination relative to the note's folder; one that resolves to nothing
// is written from its target as without one.
[[nodiscard]] ConversionResult convert_content(std::string_view content, const ConversionOptions& options,
                                               const std::optional<LinkSource>& source = std::nullopt);

// Closed fences first, then inline code spans that overlap none of the
// regions already found; sorted by start.
[[nodiscard]] std::vector<CodeRegion> find_code_regions(std::string_view text);

// The markdown destination of a wiki target: the target (with ".md"
// appended unless its extension is a media or note-like one: md, mdx,
// canvas, base), path-encoded; with a heading, "#" and the fragment (the
// heading itself for a block reference "^...", else its anchor),
// fragment-encoded.
[[nodiscard]] std::string build_link_url(std::string_view target, std::optional<std::string_view> heading);

// The anchor of a heading path: each "#"-separated part slugged (letters
// lower-cased, digits and "_" kept, spaces and "-" as one "-", everything
// else dropped, no trailing "-"), empty slugs dropped, joined with "-".
[[nodiscard]] std::string sanitize_heading_anchor(std::string_view heading);

// The parts of a heading path, trimmed, empty ones dropped, joined with
// " > ".
[[nodiscard]] std::string format_heading_display(std::string_view heading);

// Percent-encoding over UTF-8 bytes: "%" and two hex digits are kept as
// they are; ASCII letters, digits and "-._~/" (the fragment encoder also
// "&,:=^") are copied; every other byte becomes "%XX" (upper-case hex).
[[nodiscard]] std::string encode_path_for_markdown_destination(std::string_view text);
[[nodiscard]] std::string encode_fragment_for_markdown_destination(std::string_view text);

}  // namespace mw::obsidian
