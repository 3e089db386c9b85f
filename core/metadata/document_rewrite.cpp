// Showing a note with its system metadata hidden, putting it back, changing
// one field of the product block, and stripping the metadata for a copy.

#include "core/metadata/frontmatter.hpp"
#include "core/security/path.hpp"

#include <utility>

namespace mw {

namespace {

std::string join(const std::vector<std::string>& lines, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += separator;
    out += lines[i];
  }
  return out;
}

std::string flow_list(const std::vector<std::string>& names) {
  std::vector<std::string> quoted;
  quoted.reserve(names.size());
  for (const auto& name : names) quoted.push_back(quote_yaml_string(name));
  return "[" + join(quoted, ", ") + "]";
}

bool front_matter_hidden(const ParsedDocument& document) {
  if (!document.frontmatter) return false;
  const Frontmatter& fm = *document.frontmatter;
  return !fm.title && fm.extra_fields.empty() && fm.marblewick.tags.empty() && !fm.marblewick.alias;
}

bool comment_hidden(const ParsedDocument& document) {
  return !document.frontmatter && document.html_comment && document.html_comment->meta &&
         !document.html_comment->meta->alias;
}

// `body` from the comment's end, without the line breaks that follow it.
std::string after_comment(const ParsedDocument& document) {
  const auto& end = document.html_comment ? document.html_comment->end : std::nullopt;
  if (!end || *end > document.body.size()) return document.body;
  std::string_view rest = std::string_view(document.body).substr(*end);
  while (!rest.empty() && (rest.front() == '\r' || rest.front() == '\n')) rest.remove_prefix(1);
  return std::string(rest);
}

// The title and the user's keys: every front matter line but the block's.
std::vector<std::string> outer_lines(const Frontmatter& fm) {
  std::vector<std::string> lines;
  if (fm.title) lines.push_back("title: " + quote_yaml_string(*fm.title));
  push_extra_fields(lines, fm.extra_fields);
  return lines;
}

enum class Changed { Sync, Workspaces, Tags };

std::string rebuild_front_matter(const ParsedDocument& document, const MarblewickMeta& meta, Changed changed) {
  std::vector<std::string> lines = outer_lines(*document.frontmatter);
  std::vector<std::string> inner;
  if (meta.enabled) inner.push_back("  enabled: true");
  if (meta.id) inner.push_back("  id: " + quote_yaml_string(*meta.id));
  if (!meta.workspaces.empty()) inner.push_back("  workspaces: " + flow_list(meta.workspaces));
  if (changed == Changed::Sync) {
    inner.push_back(meta.sync ? "  sync: true" : "  sync: false");
  } else if (!meta.sync) {
    inner.push_back("  sync: false");
  }
  if (meta.alias) inner.push_back("  alias: " + quote_yaml_string(*meta.alias));
  if (!meta.tags.empty()) inner.push_back("  tags: " + flow_list(meta.tags));
  lines.push_back(inner.empty() ? "marblewick: {}" : "marblewick:\n" + join(inner, "\n"));
  return "---\n" + join(lines, "\n") + "\n---\n" + document.body;
}

// A comment-form note keeps its metadata in the comment: a front matter
// put above it would hide the comment, and the note's id with it, from
// every later read. The comment is rewritten in place instead.
std::string rebuild_comment(const ParsedDocument& document, const HtmlCommentMeta& meta) {
  const ParsedComment& comment = *document.html_comment;
  if (!comment.start || !comment.end || *comment.end > document.body.size()) return document.body;
  auto written = ParsedComment::serialize(meta);
  if (!written) return document.body;
  return document.body.substr(0, *comment.start) + *written + document.body.substr(*comment.end);
}

std::string new_front_matter(std::string_view inner_line, const std::string& body) {
  return "---\nmarblewick:\n  " + std::string(inner_line) + "\n---\n" + body;
}

}  // namespace

std::string ParsedDocument::display_content() const {
  if (front_matter_hidden(*this)) return body;
  if (frontmatter) return "---\n" + raw_frontmatter.value_or("") + "\n---\n" + body;
  if (comment_hidden(*this)) return after_comment(*this);
  return body;
}

std::string ParsedDocument::restore_hidden_metadata(std::string_view edited) const {
  if (front_matter_hidden(*this) && raw_frontmatter) return "---\n" + *raw_frontmatter + "\n---\n" + std::string(edited);
  if (comment_hidden(*this) && html_comment->raw) {
    std::string out = *html_comment->raw;
    if (!edited.starts_with('\n')) out.push_back('\n');
    out.append(edited);
    return out;
  }
  return std::string(edited);
}

std::string ParsedDocument::rebuild_with_sync(bool sync) const {
  if (frontmatter) {
    MarblewickMeta meta = frontmatter->marblewick;
    meta.sync = sync;
    return rebuild_front_matter(*this, meta, Changed::Sync);
  }
  if (html_comment && html_comment->meta) {
    HtmlCommentMeta meta = *html_comment->meta;
    meta.sync = sync;
    return rebuild_comment(*this, meta);
  }
  return new_front_matter(sync ? "sync: true" : "sync: false", body);
}

std::string ParsedDocument::rebuild_with_workspaces(const std::vector<std::string>& workspaces) const {
  if (frontmatter) {
    MarblewickMeta meta = frontmatter->marblewick;
    meta.workspaces = workspaces;
    return rebuild_front_matter(*this, meta, Changed::Workspaces);
  }
  if (html_comment && html_comment->meta) {
    HtmlCommentMeta meta = *html_comment->meta;
    meta.workspaces = workspaces;
    return rebuild_comment(*this, meta);
  }
  if (workspaces.empty()) return body;
  return new_front_matter("workspaces: " + flow_list(workspaces), body);
}

std::string ParsedDocument::rebuild_with_tags(const std::vector<std::string>& tags) const {
  if (frontmatter) {
    MarblewickMeta meta = frontmatter->marblewick;
    meta.tags = tags;
    return rebuild_front_matter(*this, meta, Changed::Tags);
  }
  // The comment form holds no tags; the text stays as it is.
  if (html_comment && html_comment->meta) return body;
  if (tags.empty()) return body;
  return new_front_matter("tags: " + flow_list(tags), body);
}

namespace frontmatter {

std::string strip_marblewick_metadata(std::string_view text) {
  auto document = ParsedDocument::parse(text);
  if (!document) return std::string(text);
  if (document->frontmatter) {
    const std::vector<std::string> lines = outer_lines(*document->frontmatter);
    if (lines.empty()) return std::move(document->body);
    return "---\n" + join(lines, "\n") + "\n---\n" + document->body;
  }
  if (document->html_comment) return after_comment(*document);
  return std::move(document->body);
}

}  // namespace frontmatter

}  // namespace mw
