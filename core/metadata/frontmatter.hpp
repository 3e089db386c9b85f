#pragma once

// A note file carries its metadata in one of two forms:
//   - a YAML front matter whose `marblewick` key holds the product block;
//   - in a file without front matter, a leading comment
//     "<!-- marblewick: {json} -->".
// This header reads both forms into plain records and writes the comment.
// Everything here is a pure function of its input: no files, no state.
//
// Texts are normalised on reading: a leading byte-order mark is dropped and
// CR LF becomes LF, so every text produced from a `ParsedDocument` has LF
// line endings and no mark. A run of CRs before a LF stays whole, so reading
// a rewritten text again changes nothing more.

#include "core/error/error.hpp"

#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw {

// The product block of a front matter.
struct MarblewickMeta {
  bool enabled = false;
  std::optional<std::string> id;
  std::vector<std::string> workspaces;
  bool sync = true;
  std::optional<std::string> alias;
  std::vector<std::string> tags;
};

// The mapping of a front matter block.
struct Frontmatter {
  std::optional<std::string> title;
  MarblewickMeta marblewick;
  // Every other top-level key, ordered by the key's bytes.
  std::map<std::string, YAML::Node> extra_fields;
};

// The JSON object of a metadata comment. Written keys, in this order:
// enabled, id (when present), workspaces (when non-empty), sync, alias (when
// present).
struct HtmlCommentMeta {
  bool enabled = false;
  std::optional<std::string> id;
  std::vector<std::string> workspaces;
  bool sync = true;
  std::optional<std::string> alias;
};

inline constexpr std::size_t max_frontmatter_bytes = 65536;
inline constexpr std::size_t max_html_comment_bytes = 8192;
// "<!-- marblewick:"
inline constexpr std::string_view html_comment_marker = "<!-- marblewick:";

// A metadata comment found at the start of a text. All four fields are
// absent when the text does not begin with the marker.
struct ParsedComment {
  // Byte offset of "<!--": the bytes before it (a byte-order mark and
  // leading white space).
  std::optional<std::size_t> start;
  // One past the final ">".
  std::optional<std::size_t> end;
  std::optional<HtmlCommentMeta> meta;
  // The comment exactly as written, "<!--" through "-->".
  std::optional<std::string> raw;

  // Fails with Frontmatter for an unclosed comment or invalid JSON, with
  // Validation for a comment over 8192 bytes or an id over 36 bytes. A text
  // that does not begin with the marker is no failure.
  [[nodiscard]] static Result<ParsedComment> parse(std::string_view text);

  // The whole comment on one line, without a trailing line feed; "-->"
  // inside the JSON is written as "--\u003e".
  [[nodiscard]] static Result<std::string> serialize(const HtmlCommentMeta& meta);
};

// A whole note text, read.
struct ParsedDocument {
  // Present exactly when the text begins with "---".
  std::optional<Frontmatter> frontmatter;
  // The block's YAML text: leading line feeds and trailing white space
  // trimmed. Present exactly when `frontmatter` is.
  std::optional<std::string> raw_frontmatter;
  // With front matter: the text after the closing delimiter line.
  // Otherwise: the whole normalised text, a comment included.
  std::string body;
  // Only without front matter, and only a comment that holds metadata.
  std::optional<ParsedComment> html_comment;

  // The block closes at the first line of three dashes followed only by
  // blanks. Fails with Frontmatter for an unclosed, oversized or invalid
  // front matter. A malformed comment never fails: the text then has no
  // metadata.
  [[nodiscard]] static Result<ParsedDocument> parse(std::string_view text);

  // The front matter's id when there is a front matter (a comment is then
  // never consulted), else the comment's id.
  [[nodiscard]] std::optional<std::string> marblewick_id() const;

  // ---- display and rewriting ------------------------------------------------

  // Whether display_content leaves out the front matter: it holds nothing
  // but the product block, and that block neither tags nor an alias.
  [[nodiscard]] bool hides_frontmatter() const;
  // Whether it leaves out the metadata comment: no front matter, and a
  // comment without an alias.
  [[nodiscard]] bool hides_comment() const;
  // The text to show in an editor: system-only metadata hidden. Never fails.
  [[nodiscard]] std::string display_content() const;
  // The text to save after `edited`, produced from `display_content()` of
  // this same document, was changed by the user. Never fails.
  [[nodiscard]] std::string restore_hidden_metadata(std::string_view edited) const;
  // The rebuilds write the product block with one field changed. A front
  // matter is written anew (title, the user's keys in key order, the block);
  // a key whose written form would not read back the same keeps its own
  // lines. A comment-form document has its comment rewritten in place (no
  // block is put above it); the comment form has no tags, so
  // `rebuild_with_tags` leaves such a document as it is. The text is
  // answered only when it reads back with the same title, the same keys of
  // the user's own, the same body and the block as intended (the note's id
  // above all); otherwise the rebuild fails with Frontmatter and the caller
  // keeps its file.
  [[nodiscard]] Result<std::string> rebuild_with_sync(bool sync) const;
  [[nodiscard]] Result<std::string> rebuild_with_workspaces(const std::vector<std::string>& workspaces) const;
  [[nodiscard]] Result<std::string> rebuild_with_tags(const std::vector<std::string>& tags) const;
};

// `text` as a YAML scalar: plain when it can stand so, otherwise in double
// quotes with `frontmatter::escape_yaml_string` applied inside.
[[nodiscard]] std::string quote_yaml_string(std::string_view text);

// Appends "key: value" lines (or "key:" and the value's lines indented by
// two spaces) for every entry, in key order; a key that cannot stand plain
// is double-quoted. A value the YAML writer cannot write, writes as nothing,
// or writes in a form that does not read back as the same value (a quoted
// scalar turned plain, say), is left out.
void push_extra_fields(std::vector<std::string>& lines, const std::map<std::string, YAML::Node>& extra_fields);

namespace frontmatter {

// `text` with what a YAML double-quoted scalar cannot hold written as
// escapes; no quotes added.
[[nodiscard]] std::string escape_yaml_string(std::string_view text);

// A copy of a raw note text without the system's metadata. A text whose
// front matter cannot be read comes back byte for byte; one whose values
// are too large to write anew loses the product block's lines only (or,
// should an id still read, all of its front matter).
[[nodiscard]] std::string strip_marblewick_metadata(std::string_view text);

// Whether `content` opens with a front matter of its own: one that reads
// and holds no product block with an id or `enabled`. A note's body may
// open so (its metadata block above it); such a block is the body's text.
[[nodiscard]] bool opens_with_own_block(std::string_view content);

// The text a note's file syncs: what lies below its metadata. With a front
// matter, the body after it; with a metadata comment, what follows the
// comment and the one line feed after it; else the whole text. What
// synced_body would take from its start as well (a copy of the metadata
// right below it) goes too, so that synced_body gives it back unchanged.
[[nodiscard]] std::string body_below_metadata(const ParsedDocument& document);

// The body a note's synced `content` holds: all of it, unless it opens with
// a front matter that carries a product block, or a metadata comment that
// carries a note's id or `enabled` (a whole note text), whose
// body_below_metadata it then is. A body's own leading block stays in it.
[[nodiscard]] std::string synced_body(std::string_view content);

}  // namespace frontmatter

}  // namespace mw
