/*
 * Reads a note's text into records and writes the metadata comment back out. ParsedDocument::parse
 * normalises the text, then lets its first three bytes choose the form: a text opening with three
 * dashes has its block cut out and handed to the YAML readers, while any other is offered to
 * ParsedComment::parse. The YAML readers pass the first failure upwards as a plain message, which
 * the document parse wraps once as a front matter error. Nothing is shared between calls, as each
 * result is built from locals.
 */
#include "core/metadata/frontmatter.hpp"

#include "core/data/json/json.hpp"
#include "core/metadata/byte_order_mark.hpp"
#include "core/metadata/text_lines.hpp"
#include "core/metadata/yaml_document.hpp"
#include "core/security/path.hpp"
#include "core/security/validation.hpp"
#include "core/text/utf8.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <set>
#include <utility>

namespace mw {

MW_RECORD(HtmlCommentMeta,
          MW_FIELD(enabled, json::defaulted),
          MW_FIELD(id),
          MW_FIELD(workspaces, json::defaulted),
          MW_FIELD(sync, json::defaulted),
          MW_FIELD(alias));

namespace {

using metadata::byte_order_mark;

// CR LF becomes LF. A run of CRs before a LF is no such pair and stays as it
// stands: taking one CR off it would make every read of a rewritten text
// take one more.
std::string normalise(std::string_view text) {
  // Leading marks go first, so that the caller's test for "---" sees the text's real first bytes.
  text = metadata::without_byte_order_marks(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "a\r\nb" becomes "a\nb", while "a\r\r\nb" keeps both CRs: the first is not followed by LF,
    // and the second has a CR before it.
    const bool line_end_pair =
        text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' && (i == 0 || text[i - 1] != '\r');
    if (!line_end_pair) out.push_back(text[i]);
  }
  return out;
}

// The failure of one front matter read; its text fills "invalid YAML: {}".
struct YamlShapeError {
  std::string message;
};

// YAML 1.2 core schema: "yes", "on" and the like are texts, not booleans.
std::optional<bool> plain_boolean(const YAML::Node& node) {
  // yaml-cpp gives an untagged plain scalar the tag "?" and a quoted one "!", so `"true"` in
  // quotes is a text and yields no boolean here.
  if (!node.IsScalar() || node.Tag() != "?") return std::nullopt;
  const std::string& s = node.Scalar();
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

std::string where(const YAML::Node& node) {
  const YAML::Mark mark = node.Mark();
  // A node without a position adds nothing to the message. Marks count from zero, hence the added
  // ones below.
  if (mark.is_null()) return {};
  return fmt::format(" at line {} column {}", mark.line + 1, mark.column + 1);
}

// Unlike the text and list readers, this one refuses null: `enabled:` with nothing after it is a
// failure, not the default. `out` changes only on success.
bool read_boolean(const YAML::Node& node, std::string_view key, bool& out, std::string& failure) {
  const auto value = plain_boolean(node);
  if (!value) {
    failure = fmt::format("marblewick.{}: expected a boolean{}", key, where(node));
    return false;
  }
  out = *value;
  return true;
}

// Empty and null texts read as absent.
bool read_optional_text(const YAML::Node& node, std::string_view key, std::optional<std::string>& out,
                        std::string& failure) {
  if (node.IsNull()) return true;
  if (!node.IsScalar()) {
    failure = fmt::format("{}: expected a text{}", key, where(node));
    return false;
  }
  // The scalar's text is taken whatever it looks like, so `title: 2024` reads as "2024". An empty
  // one leaves `out` as it was, which callers rely on being absent beforehand.
  if (!node.Scalar().empty()) out = node.Scalar();
  return true;
}

// Appends to `out` item by item, so a failure can leave earlier items in it; the callers then drop
// the whole record. A null list leaves `out` empty, but a null item inside a list is no scalar and
// fails.
bool read_text_list(const YAML::Node& node, std::string_view key, std::vector<std::string>& out,
                    std::string& failure) {
  if (node.IsNull()) return true;
  if (!node.IsSequence()) {
    failure = fmt::format("marblewick.{}: expected a sequence{}", key, where(node));
    return false;
  }
  for (const YAML::Node& item : node) {
    if (!item.IsScalar()) {
      failure = fmt::format("marblewick.{}: expected a sequence of texts{}", key, where(item));
      return false;
    }
    out.push_back(item.Scalar());
  }
  return true;
}

// Fills `meta` key by key, leaving the defaults for keys that do not occur. Unknown text keys are
// skipped so that a block holding other fields still reads, but they take part in the duplicate
// check.
bool read_product_block(const YAML::Node& node, MarblewickMeta& meta, std::string& failure) {
  if (node.IsNull()) return true;
  if (!node.IsMap()) {
    failure = fmt::format("marblewick: expected a mapping{}", where(node));
    return false;
  }
  std::set<std::string, std::less<>> seen;
  for (const auto& pair : node) {
    if (!pair.first.IsScalar()) continue;  // not one of ours: ignored like any unknown key
    const std::string& key = pair.first.Scalar();
    // yaml-cpp can hand over the same key twice. Without this check a second `enabled` would
    // override the first, and a second `tags` would add its items to the first list.
    if (!seen.insert(key).second) {
      failure = fmt::format("marblewick: duplicate key `{}`{}", key, where(pair.first));
      return false;
    }
    const YAML::Node& value = pair.second;
    bool ok = true;
    if (key == "enabled") {
      ok = read_boolean(value, key, meta.enabled, failure);
    } else if (key == "sync") {
      ok = read_boolean(value, key, meta.sync, failure);
    } else if (key == "id") {
      ok = read_optional_text(value, "marblewick.id", meta.id, failure);
    } else if (key == "alias") {
      ok = read_optional_text(value, "marblewick.alias", meta.alias, failure);
    } else if (key == "workspaces") {
      ok = read_text_list(value, key, meta.workspaces, failure);
    } else if (key == "tags") {
      ok = read_text_list(value, key, meta.tags, failure);
    }
    if (!ok) return false;
  }
  return true;
}

// Sorts the top-level keys into title, product block and the user's own. It is stricter than the
// product block reader: a key that is not a scalar fails here, since `extra_fields` is keyed by
// text and could not carry it to a rewrite.
std::expected<Frontmatter, YamlShapeError> read_frontmatter_yaml(const std::string& yaml) {
  auto document = metadata::load_single_document(yaml);
  if (!document) return std::unexpected(YamlShapeError{*document.error().text()});
  const YAML::Node& root = *document;
  if (!root.IsMap()) return std::unexpected(YamlShapeError{"expected a mapping at the top of the front matter"});

  Frontmatter out;
  std::string failure;
  std::set<std::string, std::less<>> seen;
  for (const auto& pair : root) {
    if (!pair.first.IsScalar()) {
      return std::unexpected(YamlShapeError{fmt::format("expected a text key{}", where(pair.first))});
    }
    const std::string& key = pair.first.Scalar();
    if (!seen.insert(key).second) {
      return std::unexpected(YamlShapeError{fmt::format("duplicate key `{}`{}", key, where(pair.first))});
    }
    if (key == "title") {
      if (!read_optional_text(pair.second, "title", out.title, failure)) return std::unexpected(YamlShapeError{failure});
    } else if (key == "marblewick") {
      if (!read_product_block(pair.second, out.marblewick, failure)) return std::unexpected(YamlShapeError{failure});
    } else {
      // A YAML::Node is a handle onto the parsed document's memory, not a deep copy. The memory
      // lives as long as a handle does, and a change made through one handle shows through the
      // others.
      out.extra_fields.emplace(key, pair.second);
    }
  }
  return out;
}

// The view's offset within `whole`, which it must lie in.
std::size_t offset_in(std::string_view whole, std::string_view part) {
  return static_cast<std::size_t>(part.data() - whole.data());
}

}  // namespace

Result<ParsedComment> ParsedComment::parse(std::string_view text) {
  std::string_view rest = security::trim_white_space(metadata::without_byte_order_marks(text));
  if (!rest.starts_with(html_comment_marker)) return ParsedComment{};
  // Measured against the text as passed in, so skipped marks and white space count towards the
  // offset.
  const std::size_t start = offset_in(text, rest);

  // The first "-->" ends the comment even when it stands inside a JSON string, which is why
  // `serialize` must never write one there.
  const std::size_t close = rest.find("-->", html_comment_marker.size());
  if (close == std::string_view::npos) return std::unexpected(Error::frontmatter("unclosed HTML comment"));
  // `close` counts from the marker's first byte, and three more take in the "-->": for `<!--
  // marblewick: {} -->`, close is 20 and the length 23.
  const std::size_t length = close + 3;
  if (length > max_html_comment_bytes) {
    return std::unexpected(Error::validation(
        fmt::format("HTML comment exceeds maximum size of {} bytes (got {})", max_html_comment_bytes, length)));
  }

  const std::string_view json_text =
      security::trim_white_space(rest.substr(html_comment_marker.size(), close - html_comment_marker.size()));
  auto meta = json::read<HtmlCommentMeta>(json_text);
  if (!meta) {
    return std::unexpected(Error::frontmatter(fmt::format("invalid JSON in HTML comment: {}", meta.error().to_string())));
  }
  // The limit applies to bytes, not characters. A comment without an id passes.
  if (meta->id) {
    if (auto checked = security::validate_html_comment_id_length(meta->id->size()); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  return ParsedComment{
      .start = start,
      .end = start + length,
      .meta = std::move(*meta),
      .raw = std::string(rest.substr(0, length)),
  };
}

// The ordered object keeps the keys in the order they are set here, so equal metadata gives equal
// text. `enabled` and `sync` are written even at their defaults.
Result<std::string> ParsedComment::serialize(const HtmlCommentMeta& meta) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["enabled"] = meta.enabled;
  if (meta.id) object["id"] = *meta.id;
  if (!meta.workspaces.empty()) object["workspaces"] = meta.workspaces;
  object["sync"] = meta.sync;
  if (meta.alias) object["alias"] = *meta.alias;

  std::string json_text;
  try {
    // nlohmann's dump throws on a string that is not valid UTF-8; the failure becomes an ordinary
    // error result.
    json_text = object.dump();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(Error::frontmatter(fmt::format("failed to serialize HTML comment metadata: {}", e.what())));
  }
  // "\u003e" reads back as ">", so the value survives while the comment's
  // text holds no "-->" before its own end.
  std::string escaped;
  escaped.reserve(json_text.size());
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    if (json_text.compare(i, 3, "-->") == 0) {
      escaped += "--\\u003e";
      i += 2;
    } else {
      escaped.push_back(json_text[i]);
    }
  }
  return fmt::format("{} {} -->", html_comment_marker, escaped);
}

Result<ParsedDocument> ParsedDocument::parse(std::string_view text) {
  std::string normalised = normalise(text);
  ParsedDocument out;

  if (!normalised.starts_with("---")) {
    // A failed comment parse is dropped on purpose, leaving a plain body. The comment is read from
    // the normalised text before that text becomes the body, so its `start` and `end` index
    // straight into `body`.
    if (auto comment = ParsedComment::parse(normalised); comment && comment->meta) {
      out.html_comment = std::move(*comment);
    }
    out.body = std::move(normalised);
    return out;
  }

  // The block closes at the first line of three dashes and blanks: a line
  // that only begins with them ("---" and a byte-order mark, "----") is
  // the block's own text, or a stripped block could expose what follows it
  // as another. Six dashes at the very start make an empty block.
  std::size_t region_end = 0;
  std::size_t body_start = 0;
  bool closed = false;
  // Starting at offset 3 takes in the opening line's own line feed, so "---\n---" closes at once.
  // For "---\na: 1\n---\nbody", close is 8, region_end 8 and body_start 13, which leaves "a: 1" as
  // the YAML text.
  for (std::size_t close = normalised.find("\n---", 3); close != std::string::npos;
       close = normalised.find("\n---", close + 1)) {
    const std::size_t feed = normalised.find('\n', close + 1);
    const std::size_t line_end = feed == std::string::npos ? normalised.size() : feed;
    if (metadata::is_delimiter_line(std::string_view(normalised).substr(close + 1, line_end - close - 1))) {
      region_end = close;
      body_start = feed == std::string::npos ? normalised.size() : feed + 1;
      closed = true;
      break;
    }
  }
  // Tried only after the search found no closing line. "------\na: 1\n---" does find one, so it
  // keeps three dashes at the start of its YAML text and is rejected below.
  if (!closed && normalised.compare(3, 3, "---") == 0) {
    region_end = 3;
    body_start = 6;
    if (body_start < normalised.size() && normalised[body_start] == '\n') ++body_start;
  } else if (!closed) {
    return std::unexpected(Error::frontmatter("unclosed frontmatter block"));
  }

  std::string_view region = std::string_view(normalised).substr(3, region_end - 3);
  while (region.starts_with('\n')) region.remove_prefix(1);
  const std::string_view trimmed = security::trim_white_space(region);
  // Only the end is trimmed. Blanks before the first key are indentation, and dropping them there
  // alone would put that key out of line with the next: "  a: 1\n" becomes "  a: 1".
  std::string yaml = trimmed.empty() ? std::string() : std::string(region.substr(0, offset_in(region, trimmed) + trimmed.size()));
  // Measured after trimming; exactly the maximum still passes.
  if (yaml.size() > max_frontmatter_bytes) {
    return std::unexpected(Error::frontmatter(fmt::format("frontmatter exceeds maximum size ({} bytes, max {} bytes)",
                                                          yaml.size(), max_frontmatter_bytes)));
  }

  // "------" and more: every writer puts "---\n" before this text, and the
  // dashes it begins with would then close an empty block at once.
  if (yaml.starts_with("---")) {
    return std::unexpected(Error::frontmatter("invalid YAML: a front matter cannot open with six dashes"));
  }

  auto frontmatter = read_frontmatter_yaml(yaml);
  if (!frontmatter) return std::unexpected(Error::frontmatter(fmt::format("invalid YAML: {}", frontmatter.error().message)));

  out.frontmatter = std::move(*frontmatter);
  out.raw_frontmatter = std::move(yaml);
  out.body = normalised.substr(std::min(body_start, normalised.size()));
  return out;
}

// A front matter without an id answers with nothing rather than falling through to the comment.
std::optional<std::string> ParsedDocument::marblewick_id() const {
  if (frontmatter) return frontmatter->marblewick.id;
  if (html_comment && html_comment->meta) return html_comment->meta->id;
  return std::nullopt;
}

namespace frontmatter {

std::string escape_yaml_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and be
    // taken for control characters below.
    const auto c = static_cast<unsigned char>(text[i]);
    // Each `continue` moves the loop on to the next byte, while `break` leaves only the switch and
    // goes on to the range tests.
    switch (c) {
      case 0x00: out += "\\0"; continue;
      case 0x07: out += "\\a"; continue;
      case 0x08: out += "\\b"; continue;
      case 0x09: out += "\\t"; continue;
      case 0x0A: out += "\\n"; continue;
      case 0x0B: out += "\\v"; continue;
      case 0x0C: out += "\\f"; continue;
      case 0x0D: out += "\\r"; continue;
      case 0x1B: out += "\\e"; continue;
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      // Covers the controls without a short form: 0x01 becomes \x01 and DEL becomes \x7F.
      out += fmt::format("\\x{:02X}", c);
      continue;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // The line breaks beyond ASCII (NEL, LS, PS) are escaped; every other
    // sequence, ill-formed ones too, is kept as it is.
    const utf8::CodePoint code_point = utf8::decode(text, i);
    // In YAML, \x names a code point, not a byte, so the two UTF-8 bytes of NEL become the single
    // escape \x85.
    if (code_point.value == 0x85) {
      out += "\\x85";
    } else if (code_point.value == 0x2028 || code_point.value == 0x2029) {
      out += code_point.value == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(text.substr(i, code_point.size));
    }
    // Stops on the sequence's last byte, as the loop adds one: a two-byte NEL at offset 4 leaves i
    // at 5, and reading resumes at 6.
    i = code_point.end() - 1;
  }
  return out;
}

}  // namespace frontmatter

}  // namespace mw
