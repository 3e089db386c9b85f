/*
 * Turns Obsidian markup into Markdown and HTML: wiki links, embeds, comments and highlights.
 * convert_content feeds the text through up to four passes, each working on the result of the one
 * before and leaving code regions alone. For links and embeds, LinkResolver picks the vault file a
 * target means, and its path from the linking note becomes the destination; without a match the
 * target's own text is used. Headings become slugs, and destinations are percent-encoded on the
 * way. Resolved files are also noted in the result, so that a caller can copy attachments.
 */
#include "core/import/obsidian/syntax.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <limits>
#include <span>
#include <utility>

#include "core/import/obsidian/patterns.hpp"
#include "core/import/obsidian/vault.hpp"
#include "core/security/path.hpp"
#include "core/text/utf8.hpp"

namespace mw::obsidian {
namespace {

// Compared as they stand with what lower_extension answers, so a new entry must be lower case and
// without its dot. An embed with one of these takes its alt text from the alias (convert_embed).
constexpr std::string_view media_extensions[] = {
    // image
    "png", "jpg", "jpeg", "gif", "svg", "webp", "bmp", "ico", "avif",
    // audio
    "mp3", "wav", "m4a", "ogg", "3gp", "flac", "webm",
    // video ("webm" is listed above)
    "mp4", "ogv", "mov", "mkv",
    // document
    "pdf"};
// A target with one of these is looked up under that name alone; others are also tried with ".md"
// and ".mdx" (LinkResolver::resolve).
constexpr std::string_view note_extensions[] = {"md", "mdx", "canvas", "base"};

bool extension_in(std::string_view path, std::span<const std::string_view> table) {
  const auto extension = lower_extension(path);
  return extension && std::find(table.begin(), table.end(), *extension) != table.end();
}

bool is_media(std::string_view path) { return extension_in(path, media_extensions); }
bool is_known(std::string_view path) { return is_media(path) || extension_in(path, note_extensions); }

// A heading such as "^abc" names a block. It is kept as written, since a slug would drop the "^".
bool is_block_reference(std::optional<std::string_view> heading) { return heading && heading->starts_with('^'); }

// Stays at the largest value instead of wrapping round to 0.
void saturating_increment(std::uint64_t& count) {
  if (count != std::numeric_limits<std::uint64_t>::max()) ++count;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Spaces, parentheses and "#" are left out: bare, they could end a Markdown destination or start
// its fragment too early.
bool is_path_byte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == '_' || c == '~';
}

bool is_fragment_byte(unsigned char c) {
  return is_path_byte(c) || c == '&' || c == ',' || c == ':' || c == '=' || c == '^';
}

// Works byte by byte, so a character outside ASCII becomes one escape for each of its UTF-8 bytes:
// "é" gives "%C3%A9".
template <class InSet>
std::string percent_encode(std::string_view text, InSet in_set) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, so that a byte from 0x80 up gives a table index of 0 to 15 below and not a
    // negative one.
    const auto byte = static_cast<unsigned char>(text[i]);
    // An escape already in the text is copied whole, so "%20" does not turn into "%2520". A "%"
    // without two hex digits after it is encoded: "100%" gives "100%25".
    if (byte == '%' && i + 2 < text.size() && is_hex_digit(text[i + 1]) && is_hex_digit(text[i + 2])) {
      out.append(text.substr(i, 3));
      i += 2;
    } else if (in_set(byte)) {
      out.push_back(static_cast<char>(byte));
    } else {
      out.push_back('%');
      out.push_back(hex[byte >> 4]);
      out.push_back(hex[byte & 0x0F]);
    }
  }
  return out;
}

// The parts of `text` between "#" characters, empty ones included.
std::vector<std::string_view> split_at_hash(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t hash = text.find('#', start);
    if (hash == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, hash - start));
    start = hash + 1;
  }
}

// Letters are lower-cased, digits and "_" kept, a run of spaces and dashes becomes one "-", and
// other characters vanish: "Hello, World!" gives "hello-world". The answer is empty when nothing
// is left.
std::string slug(std::string_view part) {
  std::string out;
  bool after_dash = false;
  for (const utf8::CodePoint& code_point : utf8::code_points(part)) {
    const UChar32 c = code_point.value;
    if (c < 0) continue;  // ill-formed bytes are no letters
    if (c < 0x80 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
      after_dash = false;
    } else if (u_isUAlphabetic(c)) {
      // The simple lower-case mapping is the first character of the full
      // one wherever the full one has several (U+0130).
      utf8::append(out, static_cast<char32_t>(u_tolower(c)));
      after_dash = false;
    } else if (c == '_' || (c >= '0' && c <= '9') || u_charType(c) == U_DECIMAL_DIGIT_NUMBER ||
               u_charType(c) == U_LETTER_NUMBER || u_charType(c) == U_OTHER_NUMBER) {
      utf8::append(out, static_cast<char32_t>(c));
      after_dash = false;
    } else if (c == ' ' || c == '-') {
      // No dash at the start and no two in a row. Dropped characters leave after_dash set, so "a ,
      // b" still gives "a-b".
      if (!out.empty() && !after_dash) {
        out.push_back('-');
        after_dash = true;
      }
    }
  }
  // At most one dash can end the text, as after_dash lets no second one follow.
  if (out.ends_with('-')) out.pop_back();
  return out;
}

// A group that took no part stays absent, while one of white space alone becomes empty but
// present; callers tell the two apart.
std::optional<std::string_view> trimmed(const std::optional<std::string_view>& group) {
  if (!group) return std::nullopt;
  return security::trim_white_space(*group);
}

// One pass: every match of `re` outside code replaced by `replace(match)`,
// which may decline (nullopt) to leave the match as it is, uncounted.
template <class Replace>
std::string run_pass(const std::string& text, const re2::RE2& re, std::uint64_t& count, Replace&& replace) {
  // Found afresh for this pass: the offsets hold for this text only, and an earlier pass may have
  // moved everything.
  const std::vector<CodeRegion> regions = find_code_regions(text);
  std::string out;
  out.reserve(text.size());
  std::size_t last = 0;
  detail::for_each_match(re, text, [&](const detail::PatternMatch& match) {
    const bool in_code = std::any_of(regions.begin(), regions.end(), [&](const CodeRegion& region) {
      // Both ranges are half-open, so a match that ends at 5 does not touch a region that starts
      // at 5.
      return match.start < region.end && region.start < match.end;
    });
    if (in_code) return;
    std::optional<std::string> replacement = replace(match);
    if (!replacement) return;
    // `last` moves only on a replacement, so matches skipped above are copied here unchanged with
    // the text around them.
    out.append(text, last, match.start - last);
    saturating_increment(count);
    out += *replacement;
    last = match.end;
  });
  // The rest after the last replacement; the whole text when nothing was replaced.
  out.append(text, last, std::string::npos);
  return out;
}

std::string with_fragment(std::string destination, std::optional<std::string_view> heading) {
  if (!heading) return destination;
  const std::string fragment = is_block_reference(heading) ? std::string(*heading) : sanitize_heading_anchor(*heading);
  return destination + "#" + encode_fragment_for_markdown_destination(fragment);
}

// The destination of a note or file the vault links to: the resolved file
// relative to the linking note when the source finds it, else as the
// target reads.
std::string link_destination(std::string_view target, std::optional<std::string_view> heading,
                             const std::optional<LinkSource>& source, std::vector<std::filesystem::path>& linked) {
  if (source && source->resolver) {
    if (const auto found = source->resolver->resolve(target, source->path)) {
      // Noted even if the destination falls back to the target below. A file linked twice is
      // listed twice.
      linked.push_back(*found);
      // In a flat copy all files lie together, so the name is enough. Otherwise "img/x.png" linked
      // from "a/b.md" gives "../img/x.png".
      const std::filesystem::path relative =
          source->flat ? found->filename() : found->lexically_relative(source->path.parent_path());
      if (!relative.empty()) {
        return with_fragment(encode_path_for_markdown_destination(relative.generic_string()), heading);
      }
    }
  }
  return build_link_url(target, heading);
}

// "Note" with the heading "Part#Sub" shows as "Note > Part > Sub"; a block reference adds nothing
// to the target.
std::string heading_display_suffix(std::string_view target, std::optional<std::string_view> heading) {
  if (!heading || is_block_reference(heading)) return std::string(target);
  return std::string(target) + " > " + format_heading_display(*heading);
}

std::optional<std::string> convert_wiki_link(std::string_view text, const detail::PatternMatch& match,
                                             const std::optional<LinkSource>& source,
                                             std::vector<std::filesystem::path>& linked) {
  // This is the inner part of an embed, which the wiki link pattern matches too. Declining leaves
  // it whole for the embed pass that follows.
  if (match.start > 0 && text[match.start - 1] == '!') return std::nullopt;
  const std::string_view target = security::trim_white_space(match.groups[0].value_or(""));
  const std::optional<std::string_view> heading = trimmed(match.groups[1]);
  const std::optional<std::string_view> alias = trimmed(match.groups[2]);

  std::string destination;
  std::string display;
  // A link within the note itself has no file to resolve: "[[#My Part]]" gives "[My
  // Part](#my-part)".
  if (target.empty() && heading) {
    if (is_block_reference(heading)) {
      destination = "#" + encode_fragment_for_markdown_destination(*heading);
      display = alias ? std::string(*alias) : std::string(*heading);
    } else {
      destination = "#" + encode_fragment_for_markdown_destination(sanitize_heading_anchor(*heading));
      display = alias ? std::string(*alias) : format_heading_display(*heading);
    }
  } else {
    // With a target, "[[Note|words]]" gives "[words](Note.md)" when the resolver finds nothing.
    destination = link_destination(target, heading, source, linked);
    display = alias ? std::string(*alias) : heading_display_suffix(target, heading);
  }
  return "[" + display + "](" + destination + ")";
}

// "200" or "200x100": how large the picture shows, no text for a reader.
bool is_picture_size(std::string_view text) {
  const auto digits = [](std::string_view part) {
    return !part.empty() && std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; });
  };
  // Both sides of the first "x" must be digits and not empty, so "200x", "x100" and "1x2x3" are no
  // sizes.
  const std::size_t by = text.find('x');
  return by == std::string_view::npos ? digits(text) : digits(text.substr(0, by)) && digits(text.substr(by + 1));
}

// A picture's words after "|", without the size that may end them
// ("A photo|200").
std::string_view alt_text_of(std::string_view alias) {
  const std::size_t bar = alias.rfind('|');
  const std::string_view last = security::trim_white_space(bar == std::string_view::npos ? alias : alias.substr(bar + 1));
  // Only the part after the last bar is tested: "200" alone leaves no words, while "A|B" is kept
  // whole.
  if (!is_picture_size(last)) return alias;
  return bar == std::string_view::npos ? std::string_view() : security::trim_white_space(alias.substr(0, bar));
}

std::optional<std::string> convert_embed(const detail::PatternMatch& match, const std::optional<LinkSource>& source,
                                         std::vector<std::filesystem::path>& linked) {
  const std::string_view target = security::trim_white_space(match.groups[0].value_or(""));
  const std::optional<std::string_view> heading = trimmed(match.groups[1]);
  const std::optional<std::string_view> alias = trimmed(match.groups[2]);

  // A media target starts from its own path and is overridden when the resolver finds the file,
  // which also adds the file to `linked`.
  if (is_media(target)) {
    std::string destination = encode_path_for_markdown_destination(target);
    if (source && source->resolver) {
      if (const auto found = source->resolver->resolve(target, source->path)) {
        linked.push_back(*found);
        const std::filesystem::path relative =
            source->flat ? found->filename() : found->lexically_relative(source->path.parent_path());
        if (!relative.empty()) destination = encode_path_for_markdown_destination(relative.generic_string());
      }
    }
    // Encoded but not slugged, so that "doc.pdf#page=3" keeps "page=3".
    if (heading) destination += "#" + encode_fragment_for_markdown_destination(*heading);
    return "![" + std::string(alt_text_of(alias.value_or(""))) + "](" + destination + ")";
  }
  // Any other embed, such as a note, is written in picture form too; its alias is not used.
  return "![" + heading_display_suffix(target, heading) + "](" + link_destination(target, heading, source, linked) + ")";
}

// Bytes outside A to Z stay, so UTF-8 text remains valid and the length is unchanged.
std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// How many leading folders two folders share.
std::size_t shared_folders(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::size_t shared = 0;
  for (auto x = a.begin(), y = b.begin(); x != a.end() && y != b.end() && *x == *y; ++x, ++y) ++shared;
  return shared;
}

std::size_t depth(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(folder.begin(), folder.end()));
}

}  // namespace

LinkResolver::LinkResolver(std::vector<std::filesystem::path> files) : files_(std::move(files)) {
  // Sorted before the lower-case copies are made: lowered_[i] must belong to files_[i], and
  // resolve() relies on path order to settle ties.
  std::ranges::sort(files_);
  lowered_.reserve(files_.size());
  for (const auto& file : files_) lowered_.push_back(ascii_lowered(file.generic_string()));
}

std::optional<std::filesystem::path> LinkResolver::resolve(std::string_view target,
                                                           const std::filesystem::path& source) const {
  std::string wanted(security::trim_white_space(target));
  if (wanted.empty()) return std::nullopt;
  const std::filesystem::path folder = source.parent_path();
  // "./" and "../" start from the note's folder; a leading "/" from the vault.
  const bool relative = wanted.starts_with("./") || wanted.starts_with("../");
  if (relative) {
    // From a note in "a/b", "../c" becomes "a/c". A result that still begins with ".." has climbed
    // out of the vault and names nothing.
    wanted = (folder / wanted).lexically_normal().generic_string();
    if (wanted.starts_with("..")) return std::nullopt;
  }
  // An anchored target must match a whole path below the vault; any other may match just the end
  // of one.
  const bool anchored = relative || wanted.starts_with('/');
  while (wanted.starts_with('/')) wanted.erase(0, 1);
  const std::string lowered = ascii_lowered(wanted);
  // "Note" is tried as "note", "note.md" and "note.mdx". Even "photo.png" gets the two added
  // forms, as its extension is no note's.
  std::vector<std::string> names = {lowered};
  if (!extension_in(wanted, note_extensions)) {
    names.push_back(lowered + ".md");
    names.push_back(lowered + ".mdx");
  }
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const std::string& path = lowered_[i];
    const bool matches = std::ranges::any_of(names, [&](const std::string& name) {
      if (path == name) return true;
      // The byte before the tail must be a slash: "note.md" matches "a/note.md" but not
      // "a/footnote.md".
      return !anchored && path.size() > name.size() && path.ends_with(name) && path[path.size() - name.size() - 1] == '/';
    });
    if (!matches) continue;
    if (!best) {
      best = i;
      continue;
    }
    const auto here = files_[i].parent_path();
    const auto there = files_[*best].parent_path();
    // For a note in "a/b", a candidate in "a" shares 1 folder and one in "c" shares 0, so the one
    // in "a" wins.
    const std::size_t a = shared_folders(here, folder);
    const std::size_t b = shared_folders(there, folder);
    // Nearer: more folders shared with the note's, then fewer folders deep;
    // the files are in path order, so the first stays on a full tie.
    if (a > b || (a == b && depth(here) < depth(there))) best = i;
  }
  if (!best) return std::nullopt;
  // The path in its own spelling, not the lower-case form it was matched by.
  return files_[*best];
}

ConversionResult convert_content(std::string_view content, const ConversionOptions& options,
                                 const std::optional<LinkSource>& source) {
  ConversionResult result;
  std::string text(content);
  if (options.convert_wiki_links) {
    // The callback reads `text` while the pass runs; that holds because the result is assigned
    // only once the pass has returned. Links go before embeds, and both add to the same
    // linked_files.
    text = run_pass(text, detail::wiki_link_re(), result.links_converted,
                    [&](const detail::PatternMatch& match) { return convert_wiki_link(text, match, source, result.linked_files); });
  }
  if (options.convert_embeds) {
    text = run_pass(text, detail::embed_re(), result.embeds_converted,
                    [&](const detail::PatternMatch& match) { return convert_embed(match, source, result.linked_files); });
  }
  if (options.convert_comments) {
    // The words between the marks are kept exactly: "%%x%%" gives "<!-- x -->".
    text = run_pass(text, detail::comment_re(), result.comments_converted, [](const detail::PatternMatch& match) {
      return std::optional<std::string>("<!-- " + std::string(match.groups[0].value_or("")) + " -->");
    });
  }
  if (options.convert_highlights) {
    text = run_pass(text, detail::highlight_re(), result.highlights_converted, [](const detail::PatternMatch& match) {
      return std::optional<std::string>("<mark>" + std::string(match.groups[0].value_or("")) + "</mark>");
    });
  }
  result.content = std::move(text);
  return result;
}

std::vector<CodeRegion> find_code_regions(std::string_view text) {
  std::vector<CodeRegion> regions;
  // Fences come first, so that backticks inside one are not taken for inline code of their own.
  detail::for_each_match(detail::code_fence_re(), text, [&](const detail::PatternMatch& match) {
    regions.push_back({match.start, match.end});
  });
  detail::for_each_match(detail::inline_code_re(), text, [&](const detail::PatternMatch& match) {
    const bool overlaps = std::any_of(regions.begin(), regions.end(), [&](const CodeRegion& region) {
      return match.start < region.end && region.start < match.end;
    });
    // Only inline code clear of every region so far is added, so the regions never overlap one
    // another.
    if (!overlaps) regions.push_back({match.start, match.end});
  });
  // Inline regions were appended after the fences; sorting puts both kinds in text order.
  std::stable_sort(regions.begin(), regions.end(),
                   [](const CodeRegion& a, const CodeRegion& b) { return a.start < b.start; });
  return regions;
}

std::string build_link_url(std::string_view target, std::optional<std::string_view> heading) {
  std::string path(target);
  // A name without a listed extension is taken for a note: "My Note" gives "My%20Note.md", while
  // "photo.png" stays as it is.
  if (!is_known(target)) path += ".md";
  std::string destination = encode_path_for_markdown_destination(path);
  if (heading) {
    const std::string fragment =
        is_block_reference(heading) ? std::string(*heading) : sanitize_heading_anchor(*heading);
    destination += "#" + encode_fragment_for_markdown_destination(fragment);
  }
  return destination;
}

// Each part between "#" gets its own slug, joined by a dash: "Intro#Part 2" gives "intro-part-2".
// Parts with an empty slug are skipped, so they leave no double dash.
std::string sanitize_heading_anchor(std::string_view heading) {
  std::string out;
  for (const std::string_view part : split_at_hash(heading)) {
    std::string s = slug(part);
    if (s.empty()) continue;
    if (!out.empty()) out += '-';
    out += s;
  }
  return out;
}

// The readable counterpart of the anchor: "Intro# Part 2" gives "Intro > Part 2", with case and
// punctuation kept and blank parts left out.
std::string format_heading_display(std::string_view heading) {
  std::string out;
  for (const std::string_view part : split_at_hash(heading)) {
    const std::string_view t = security::trim_white_space(part);
    if (t.empty()) continue;
    if (!out.empty()) out += " > ";
    out += t;
  }
  return out;
}

std::string encode_path_for_markdown_destination(std::string_view text) { return percent_encode(text, is_path_byte); }

// Lets through a few more bytes than a path does, "^" and "=" among them, so block references stay
// readable.
std::string encode_fragment_for_markdown_destination(std::string_view text) {
  return percent_encode(text, is_fragment_byte);
}

}  // namespace mw::obsidian
