/*
 * Turns a conflict and the chosen resolution into the text to store. The keep choices return their
 * side as it is; the automatic one normalizes line endings, settles what it can by comparing whole
 * texts, and then compares bodies. Only bodies changed differently on both sides reach the line
 * merge.
 */
#include "core/merge/auto_merge.hpp"

#include "core/merge/three_way_merge.hpp"

namespace mw::merge {

namespace {

// The body that a resolution compares and merges. A comment-form document's
// parsed body still begins with its metadata comment; left there, the
// comment would be merged as text and then put in front a second time.
std::string_view content_body(const ParsedDocument& document) {
  std::string_view body = document.body;
  if (!document.html_comment || !document.html_comment->end) return body;
  const std::size_t end = *document.html_comment->end;
  // Removing more than the view holds would be undefined; an end equal to the size is fine and
  // leaves an empty body.
  if (end > body.size()) return body;
  body.remove_prefix(end);
  // The one line feed that reconstruction writes back after the comment.
  if (body.starts_with('\n')) body.remove_prefix(1);
  return body;
}

Result<std::string> auto_merge(const ConflictInfo& conflict, Reconstruct reconstruct) {
  std::string base = normalize_line_endings(conflict.base_content);
  std::string local = normalize_line_endings(conflict.local_content);
  std::string remote = normalize_line_endings(conflict.remote_content);

  // Must precede the comparisons below: an empty local text would equal an empty base and hand the
  // result to remote.
  if (base.empty()) {
    if (local == remote) return local;
    return std::unexpected(Error::merge_conflict(std::string(no_common_ancestor_message)));
  }
  if (local == base) return remote;
  if (remote == base || local == remote) return local;

  const auto base_doc = ParsedDocument::parse(base);
  const auto local_doc = ParsedDocument::parse(local);
  const auto remote_doc = ParsedDocument::parse(remote);
  if (!base_doc || !local_doc || !remote_doc) return three_way_merge(base, local, remote);

  // These views point into the parsed documents, which must stay alive until `reconstruct`
  // returns.
  const std::string_view b = content_body(*base_doc);
  const std::string_view l = content_body(*local_doc);
  const std::string_view r = content_body(*remote_doc);
  // When remote changed only its metadata, that change is dropped here.
  if (l == r || r == b) return local;
  if (l == b) return reconstruct(*local_doc, r);
  // An empty base body fails here, even if the base held metadata.
  auto merged = three_way_merge(b, l, r);
  if (!merged) return std::unexpected(std::move(merged.error()));
  return reconstruct(*local_doc, *merged);
}

}  // namespace

Result<std::string> resolved_content(const ConflictInfo& conflict, ConflictResolution resolution,
                                     Reconstruct reconstruct) {
  switch (resolution) {
    case ConflictResolution::KeepLocal: return conflict.local_content;
    case ConflictResolution::KeepRemote: return conflict.remote_content;
    case ConflictResolution::AutoMerge: return auto_merge(conflict, reconstruct);
  }
  return std::unexpected(Error::invalid_state("unknown conflict resolution"));
}

std::string normalize_line_endings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
      continue;
    }
    out.push_back('\n');
    // Skips the pair's line feed, so "a\r\n\rb" gives "a\n\nb".
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

}  // namespace mw::merge
