/*
 * Gives a text one metadata comment at its top, rewriting the comment that parses there or writing
 * a new one. The entry function settles the id first, then takes the front matter block out if
 * asked, drops byte-order marks and parses what is left. That parse decides between updating and
 * writing anew, and both paths strip further metadata comments from the text below. A mark the
 * text began with is put back last. A failed parse or serialisation is handed to the caller, with
 * no partial text.
 */
#include "core/metadata/html_comment_injector.hpp"


#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/metadata/byte_order_mark.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/metadata/text_lines.hpp"
#include "core/security/integrity.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/uuid.hpp"
#include "core/text/utf8.hpp"

namespace mw {
namespace {

using metadata::byte_order_mark;



// The end of `text` that reads as `normalised` once its CR LF pairs are
// LF (the rule of ParsedDocument::parse: a CR right before a LF goes,
// unless another CR comes before it); none when `text` does not end so.
std::optional<std::string_view> original_of_normalised_end(std::string_view text, std::string_view normalised) {
  // Both texts are walked from the back, since only their ends are known to line up. With text
  // "a\r\nb" and normalised "\nb", 'b' and LF match, the CR before the LF is skipped, and the
  // slice "\r\nb" comes back.
  std::size_t at = text.size();
  for (std::size_t n = normalised.size(); n > 0; --n) {
    if (at == 0 || text[at - 1] != normalised[n - 1]) return std::nullopt;
    --at;
    if (normalised[n - 1] == '\n' && at > 0 && text[at - 1] == '\r' && (at == 1 || text[at - 2] != '\r')) --at;
  }
  return text.substr(at);
}

// `text` without the front matter's block, in its own line endings: the
// removal reads the text with LF endings, so its body is taken back from
// `text` byte for byte and what stands above it gets the note's break.
std::optional<std::string> without_frontmatter_block(std::string_view text) {
  auto removed = frontmatter_injector::remove_marblewick_block(text);
  if (!removed) return removed;
  const std::string_view line_break = metadata::note_line_break(text);
  // With LF as the note's break, the removal's LF result needs no conversion.
  if (line_break == "\n") return removed;
  auto document = ParsedDocument::parse(text);
  // The head can be split off by length only while the result still ends with the parsed body;
  // otherwise the LF result is returned as it stands.
  if (!document || !std::string_view(*removed).ends_with(document->body)) return removed;
  const auto body = original_of_normalised_end(text, document->body);
  if (!body) return removed;
  const std::string_view head = std::string_view(*removed).substr(0, removed->size() - document->body.size());
  return metadata::with_line_breaks(head, line_break) + std::string(*body);
}

Result<std::string> write_new_comment(std::string_view working, const InjectionOptions& options,
                                      const std::optional<std::string>& id) {
  // Stripped before the new comment is put in front, so the new one cannot be cut along with the
  // old ones.
  const std::string rest = html_comment_injector::strip_all_displaced_marblewick_comments(working);
  HtmlCommentMeta meta{
      .enabled = true,
      .id = options.include_id ? std::optional<std::string>(id ? *id : security::generate_uuid_v7()) : std::nullopt,
      .workspaces = options.workspaces,
      .sync = !options.sync_disabled,
      .alias = options.alias,
  };
  auto comment = ParsedComment::serialize(meta);
  // A serialisation error passes through here, and a text with nothing left becomes the bare
  // comment with no blank line after it.
  if (!comment || rest.empty()) return comment;
  // Its blank line in the note's own line endings.
  const std::string_view line_break = metadata::note_line_break(rest);
  return *comment + std::string(line_break) + std::string(line_break) + rest;
}

Result<std::string> update_comment(std::string_view working, const ParsedComment& parsed,
                                   const InjectionOptions& options, const std::optional<std::string>& id) {
  const HtmlCommentMeta& old = *parsed.meta;
  std::optional<std::string> new_id = old.id;
  // The order is the given or found id, then the comment's own, then a fresh one. Without
  // include_id the comment's id stays, even when another was passed.
  if (options.include_id) new_id = id ? id : old.id ? old.id : std::optional<std::string>(security::generate_uuid_v7());
  // Old values survive unless an option overrides them: workspaces are merged, sync can be turned
  // off here but not on, and the old alias stays when none is given.
  HtmlCommentMeta meta{
      .enabled = true,
      .id = std::move(new_id),
      .workspaces = frontmatter_injector::merge_workspace_names(old.workspaces, options.workspaces),
      .sync = options.sync_disabled ? false : old.sync,
      .alias = options.alias ? options.alias : old.alias,
  };
  auto comment = ParsedComment::serialize(meta);
  if (!comment) return comment;

  if (!parsed.start) return std::unexpected(Error::frontmatter("missing start offset"));
  if (!parsed.end) return std::unexpected(Error::frontmatter("missing end offset"));
  // The offsets index `working`, and a cut inside a multi-byte character would leave broken UTF-8
  // on either side of the new comment.
  if (!utf8::is_boundary(working, *parsed.start)) {
    return std::unexpected(Error::frontmatter("invalid start offset for content slicing"));
  }
  if (!utf8::is_boundary(working, *parsed.end)) {
    return std::unexpected(Error::frontmatter("invalid end offset for content slicing"));
  }
  std::string updated(working.substr(0, *parsed.start));
  updated += *comment;
  updated += working.substr(*parsed.end);

  // The new comment may differ in length from the old, so its end is read again. Only the text
  // after that end is stripped, which keeps the comment just written.
  auto reparsed = ParsedComment::parse(updated);
  if (!reparsed) return std::unexpected(std::move(reparsed.error()));
  if (!reparsed->end) return updated;
  const std::size_t end = *reparsed->end;
  return updated.substr(0, end) +
         html_comment_injector::strip_all_displaced_marblewick_comments(std::string_view(updated).substr(end));
}

}  // namespace

Result<std::string> HtmlCommentInjector::inject_into_content(std::string_view text, const InjectionOptions& options) {
  const bool had_mark = text.starts_with(byte_order_mark);
  std::optional<std::string> id = options.id;
  // Must read the untouched text: the id may sit in the front matter block that the next step
  // removes.
  if (options.preserve_existing_id && !id) id = frontmatter_injector::extract_existing_uuid(text);

  std::optional<std::string> without_block;
  if (options.remove_other_form) without_block = without_frontmatter_block(text);
  // A view into `without_block` or into the caller's text, so `without_block` has to live until
  // the result is built.
  const std::string_view working =
      metadata::without_byte_order_marks(without_block ? std::string_view(*without_block) : text);

  auto parsed = ParsedComment::parse(working);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  auto result = parsed->meta ? update_comment(working, *parsed, options, id) : write_new_comment(working, options, id);
  // Inserted in front of the finished comment, because a byte-order mark counts as one only at the
  // very start.
  if (result && had_mark) result->insert(0, byte_order_mark);
  return result;
}

}  // namespace mw
