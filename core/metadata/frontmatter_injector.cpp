#include "core/metadata/frontmatter_injector.hpp"

#include "core/metadata/byte_order_mark.hpp"
#include "core/metadata/html_comment_injector.hpp"
#include "core/metadata/text_lines.hpp"
#include "core/metadata/yaml_budget.hpp"
#include "core/metadata/yaml_document.hpp"
#include "core/security/integrity.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <map>
#include <set>
#include <utility>

namespace mw {

namespace {

using metadata::byte_order_mark;
constexpr std::string_view header_prefix = "marblewick:";
constexpr std::array<std::string_view, 5> block_keys = {"enabled", "id", "workspaces", "sync", "alias"};
constexpr std::string_view too_large_to_compare = "its values are too large to compare once their aliases are expanded";

std::string_view trim(std::string_view text) { return security::trim_white_space(text); }

using metadata::indentation;
using metadata::is_blank;
using metadata::split_lines;

std::string_view without_indentation(std::string_view line) { return line.substr(indentation(line)); }

bool is_header(std::string_view line) { return without_indentation(line).starts_with(header_prefix); }

// One pair of matching surrounding quotes, single or double.
std::string_view unquote(std::string_view text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front()) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

std::string quoted_list(const std::vector<std::string>& names) {
  std::vector<std::string> quoted;
  quoted.reserve(names.size());
  for (const auto& name : names) quoted.push_back(frontmatter_injector::escape_yaml_string(name));
  return "[" + fmt::format("{}", fmt::join(quoted, ", ")) + "]";
}

// The block's lines end with `line_break`; the body stays as it is.
std::string wrap_frontmatter(std::string_view yaml, std::string_view body, std::string_view line_break = "\n") {
  std::string out;
  out.reserve(yaml.size() + body.size() + 16);
  out += "---";
  out += line_break;
  out += line_break == "\n" ? std::string(yaml) : metadata::with_line_breaks(yaml, line_break);
  out += line_break;
  out += "---";
  out += line_break;
  out += body;
  return out;
}

// The id to write: the one given, else a fresh one.
std::string id_to_write(const InjectionOptions& options) {
  return options.id ? *options.id : security::generate_uuid_v7();
}

std::vector<std::string> canonical_block(const InjectionOptions& options, std::string_view id) {
  std::vector<std::string> lines = {"marblewick:", "  enabled: true"};
  if (options.include_id) lines.push_back("  id: " + frontmatter_injector::escape_yaml_string(id));
  if (!options.workspaces.empty()) lines.push_back("  workspaces: " + quoted_list(options.workspaces));
  if (options.sync_disabled) lines.emplace_back("  sync: false");
  if (options.alias) lines.push_back("  alias: " + frontmatter_injector::escape_yaml_string(*options.alias));
  return lines;
}

// ---- reading the result back ----------------------------------------------------

// What one comparison of two front matters spends: every node it visits is
// taken from `budget`, and the pairs of collections it found equal are not
// walked again, so two texts holding the same aliases compare in time in
// proportion to their text however far the aliases expand.
struct Comparison {
  explicit Comparison(std::size_t yaml_bytes) : budget(yaml_bytes) {}

  metadata::NodeBudget budget;
  std::set<std::pair<const void*, const void*>> equal;
};

// Structural equality. The depth bound keeps a self-referencing alias from
// recursing forever. A walk cut short by the budget or the depth counts as
// changed.
bool same_yaml(const YAML::Node& a, const YAML::Node& b, Comparison& comparison, int depth = 0) {
  if (depth > 200 || !comparison.budget.take()) return false;
  if (a.Type() != b.Type() || a.Tag() != b.Tag()) return false;
  if (a.Type() == YAML::NodeType::Scalar) return a.Scalar() == b.Scalar();
  if (a.Type() != YAML::NodeType::Sequence && a.Type() != YAML::NodeType::Map) return true;
  const std::pair<const void*, const void*> pair{metadata::node_identity(a), metadata::node_identity(b)};
  if (comparison.equal.contains(pair)) return true;
  if (a.size() != b.size()) return false;
  if (a.IsSequence()) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same_yaml(a[i], b[i], comparison, depth + 1)) return false;
    }
  } else {
    auto left = a.begin();
    auto right = b.begin();
    for (; left != a.end(); ++left, ++right) {
      if (!same_yaml(left->first, right->first, comparison, depth + 1) ||
          !same_yaml(left->second, right->second, comparison, depth + 1)) {
        return false;
      }
    }
  }
  comparison.equal.insert(pair);
  return true;
}

// The value of the mapping key whose scalar text is `key`; an undefined node
// when there is none.
YAML::Node find_key(const YAML::Node& map, std::string_view key) {
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it->first.IsScalar() && it->first.Scalar() == key) return it->second;
  }
  return YAML::Node(YAML::NodeType::Undefined);
}

// A mapping's values by key, found as same_yaml would match the keys: a
// scalar key by its tag and text at once (a front matter of thousands of
// keys must not compare each with each), any other key one by one.
class KeyIndex {
 public:
  explicit KeyIndex(const YAML::Node& map) {
    if (!map.IsMap()) return;
    for (auto it = map.begin(); it != map.end(); ++it) {
      if (it->first.IsScalar()) {
        scalars_.try_emplace({it->first.Tag(), it->first.Scalar()}, it->second);
      } else {
        others_.emplace_back(it->first, it->second);
      }
    }
  }

  // The value of the first key equal to `key`; an undefined node when
  // there is none.
  [[nodiscard]] YAML::Node find(const YAML::Node& key, Comparison& comparison) const {
    if (key.IsScalar()) {
      const auto found = scalars_.find({key.Tag(), key.Scalar()});
      return found == scalars_.end() ? YAML::Node(YAML::NodeType::Undefined) : found->second;
    }
    for (const auto& [other, value] : others_) {
      if (same_yaml(other, key, comparison)) return value;
    }
    return YAML::Node(YAML::NodeType::Undefined);
  }

 private:
  std::map<std::pair<std::string, std::string>, YAML::Node> scalars_;
  std::vector<std::pair<YAML::Node, YAML::Node>> others_;
};

std::string key_text(const YAML::Node& key) { return key.IsScalar() ? key.Scalar() : std::string("(complex key)"); }

std::vector<std::string> scalar_items(const YAML::Node& node) {
  std::vector<std::string> items;
  if (!node.IsSequence()) return items;
  for (const auto& item : node) {
    if (item.IsScalar()) items.push_back(item.Scalar());
  }
  return items;
}

// Why the product block of `after` does not keep what `before` held, or
// nothing when it does: every key keeps its value (the workspace list may
// only grow, the id may change when it is being replaced) and new keys are
// block keys.
std::optional<std::string> product_block_change(const YAML::Node& before, const YAML::Node& after, bool id_replaced,
                                                Comparison& comparison) {
  if (!after.IsMap()) return "the marblewick block is no mapping";
  const KeyIndex after_keys(after);
  const KeyIndex before_keys(before);
  if (before.IsMap()) {
    for (auto it = before.begin(); it != before.end(); ++it) {
      const std::string key = key_text(it->first);
      const YAML::Node now = after_keys.find(it->first, comparison);
      if (!now.IsDefined()) return "marblewick." + key + " would be lost";
      if (id_replaced && key == "id") continue;
      if (key == "workspaces" && now.IsSequence()) {
        const auto names = scalar_items(now);
        for (const auto& name : scalar_items(it->second)) {
          // Blank names are dropped by the merge on purpose.
          if (is_blank(name) || std::find(names.begin(), names.end(), name) != names.end()) continue;
          return "workspace " + name + " would be lost";
        }
      } else if (!same_yaml(it->second, now, comparison)) {
        return "marblewick." + key + " would change";
      }
    }
  }
  for (auto it = after.begin(); it != after.end(); ++it) {
    const std::string key = key_text(it->first);
    const bool known = it->first.IsScalar() && std::find(block_keys.begin(), block_keys.end(), key) != block_keys.end();
    if (!known && !(before.IsMap() && before_keys.find(it->first, comparison).IsDefined())) {
      return "marblewick." + key + " would be added";
    }
  }
  return std::nullopt;
}

// Why the front matter `after` does not keep every key of `before`, or
// nothing when it does. Only the product block may differ. The whole
// comparison draws on one budget, sized by the front matter; one that would
// run past it (aliases that pair up otherwise in the two texts) is refused
// rather than walked on.
std::optional<std::string> frontmatter_change(std::string_view before_yaml, std::string_view after_yaml,
                                              bool id_replaced) {
  try {
    auto loaded_before = metadata::load_single_document(before_yaml);
    if (!loaded_before) return "invalid YAML: " + *loaded_before.error().text();
    auto loaded_after = metadata::load_single_document(after_yaml);
    if (!loaded_after) return "invalid YAML: " + *loaded_after.error().text();
    const YAML::Node& before = *loaded_before;
    const YAML::Node& after = *loaded_after;
    if (!before.IsMap() || !after.IsMap()) return "the front matter is no mapping";
    Comparison comparison(before_yaml.size());
    const auto change = [&]() -> std::optional<std::string> {
      const KeyIndex after_keys(after);
      for (auto it = before.begin(); it != before.end(); ++it) {
        const std::string key = key_text(it->first);
        if (it->first.IsScalar() && key == "marblewick") continue;
        const YAML::Node now = after_keys.find(it->first, comparison);
        if (!now.IsDefined()) return "key " + key + " would be lost";
        if (!same_yaml(it->second, now, comparison)) return "key " + key + " would change";
      }
      if (after.size() != before.size() + (find_key(before, "marblewick").IsDefined() ? 0 : 1)) {
        return "the number of keys would change";
      }
      return product_block_change(find_key(before, "marblewick"), find_key(after, "marblewick"), id_replaced,
                                  comparison);
    }();
    if (comparison.budget.spent()) return std::string(too_large_to_compare);
    return change;
  } catch (const std::exception& error) {
    return std::string("invalid YAML: ") + error.what();
  }
}

// A result is returned only when it reads back with the id it must carry:
// one that does not would cost the note its identity.
Result<void> check_reads_back(std::string_view result, const std::optional<std::string>& expected_id,
                              bool expect_enabled) {
  if (auto own = frontmatter_injector::read_own_block(result); own && expected_id && own->id == *expected_id) return {};
  auto parsed = ParsedDocument::parse(result);
  if (!parsed) return std::unexpected(Error::frontmatter("injected metadata would not read back: " + parsed.error().display()));
  if (!parsed->frontmatter) return std::unexpected(Error::frontmatter("injected metadata would not read back: no front matter"));
  const MarblewickMeta& meta = parsed->frontmatter->marblewick;
  if (meta.id != expected_id) {
    return std::unexpected(Error::frontmatter("injected metadata would not read back: the note id would change"));
  }
  if (expect_enabled && !meta.enabled) {
    return std::unexpected(Error::frontmatter("injected metadata would not read back: the block would not be enabled"));
  }
  return {};
}

// ---- merging ------------------------------------------------------------------------

struct Scan {
  std::size_t header_indent = 0;
  std::array<bool, block_keys.size()> present{};
  std::optional<std::size_t> workspaces_line;
  // The first line of the block that holds the id.
  std::optional<std::size_t> id_line;
  std::optional<std::size_t> flow_line;
  std::size_t insertion = 0;
  std::string flow_rest;
};

std::size_t key_index(std::string_view key) {
  return static_cast<std::size_t>(std::find(block_keys.begin(), block_keys.end(), key) - block_keys.begin());
}

// Whether the line (trimmed) is the entry `key`: the key, optional blanks,
// then a colon that ends the line or is followed by a blank ("id:ext: 0" is
// the key "id:ext").
bool is_key_line(std::string_view trimmed, std::string_view key) {
  if (!trimmed.starts_with(key)) return false;
  std::string_view rest = trimmed.substr(key.size());
  while (rest.starts_with(' ') || rest.starts_with('\t')) rest.remove_prefix(1);
  if (!rest.starts_with(':')) return false;
  rest.remove_prefix(1);
  return rest.empty() || rest.front() == ' ' || rest.front() == '\t';
}

Result<Scan> scan_block(const std::vector<std::string>& lines) {
  Scan scan;
  std::optional<std::size_t> child_indent;
  bool in_block = false;
  bool seen_header = false;
  std::optional<std::size_t> block_end;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (is_header(line)) {
      // A second header (nested under another key, or inside a block
      // scalar) would make the scan edit the wrong place.
      if (seen_header) return std::unexpected(Error::frontmatter("more than one marblewick: line in the front matter"));
      seen_header = true;
      scan.header_indent = indentation(line);
      const std::string_view rest = trim(without_indentation(line).substr(header_prefix.size()));
      if (!rest.empty() && rest.front() == '{') {
        for (std::size_t k = 0; k < block_keys.size(); ++k) {
          scan.present[k] = frontmatter_injector::has_yaml_flow_key(rest, block_keys[k]);
        }
        if (scan.present[key_index("workspaces")]) scan.workspaces_line = i;
        scan.flow_line = i;
        scan.flow_rest = std::string(rest);
        block_end = i + 1;
      } else if (!rest.empty() && rest.front() != '#') {
        // Lines added below "marblewick: value" could not parse.
        return std::unexpected(Error::frontmatter("marblewick: holds a plain value instead of a mapping"));
      } else {
        in_block = true;
      }
      continue;
    }
    if (!in_block) continue;
    if (!is_blank(line) && indentation(line) <= scan.header_indent) {
      block_end = i;
      in_block = false;
      continue;
    }
    const std::string_view trimmed = trim(line);
    if (trimmed.empty() || trimmed.starts_with('#')) continue;
    // The block's own keys stand at the indentation of its first line;
    // deeper lines belong to their values (an `id:` there is not the id).
    if (!child_indent) child_indent = indentation(line);
    if (indentation(line) != *child_indent) continue;
    for (std::size_t k = 0; k < block_keys.size(); ++k) {
      if (is_key_line(trimmed, block_keys[k])) {
        scan.present[k] = true;
        if (block_keys[k] == "workspaces") scan.workspaces_line = i;
        if (block_keys[k] == "id" && !scan.id_line) scan.id_line = i;
      }
    }
  }
  scan.insertion = in_block ? lines.size() : block_end.value_or(lines.size());
  return scan;
}

// The names of a block sequence below `workspaces_line` and the index one
// past the last line the sequence takes (blank lines among and after its
// items included).
std::pair<std::vector<std::string>, std::size_t> block_sequence(const std::vector<std::string>& lines,
                                                                std::size_t workspaces_line) {
  std::vector<std::string> names;
  const std::size_t base = indentation(lines[workspaces_line]);
  std::size_t end = workspaces_line + 1;
  for (; end < lines.size(); ++end) {
    const std::string_view line = lines[end];
    if (is_blank(line)) continue;
    const std::string_view trimmed = trim(line);
    if (indentation(line) <= base || !trimmed.starts_with('-')) break;
    const std::string_view name = unquote(trim(trimmed.substr(1)));
    if (!name.empty()) names.emplace_back(name);
  }
  return {std::move(names), end};
}


}  // namespace

// ---- the flow functions ----------------------------------------------------------------

namespace frontmatter_injector {

std::vector<std::string> merge_workspace_names(const std::vector<std::string>& existing,
                                               const std::vector<std::string>& added) {
  std::vector<std::string> merged;
  std::vector<std::string> lowered;
  for (const auto& name : existing) {
    if (is_blank(name)) continue;
    merged.push_back(name);
    lowered.push_back(security::lower_case_full(name));
  }
  for (const auto& name : added) {
    if (is_blank(name)) continue;
    std::string low = security::lower_case_full(name);
    if (std::find(lowered.begin(), lowered.end(), low) != lowered.end()) continue;
    merged.push_back(name);
    lowered.push_back(std::move(low));
  }
  return merged;
}

std::string escape_yaml_string(std::string_view text) { return "\"" + frontmatter::escape_yaml_string(text) + "\""; }

std::optional<OwnBlock> read_own_block(std::string_view text) {
  // canonical_block's lines for an id and no workspaces or alias, wrapped.
  constexpr std::string_view head = "---\nmarblewick:\n  enabled: true\n  id: \"";
  constexpr std::string_view sync_line = "  sync: false\n";
  constexpr std::string_view close = "---\n";
  constexpr std::size_t id_length = 36;
  if (!text.starts_with(head)) return std::nullopt;
  text.remove_prefix(head.size());
  if (text.size() < id_length + 2) return std::nullopt;
  const std::string_view id = text.substr(0, id_length);
  // Hexadecimal digits and hyphens need no escape inside the quotes, so the
  // scalar is the id's text as it stands.
  const bool plain = std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
  });
  if (!plain || !security::is_uuid(id)) return std::nullopt;
  text.remove_prefix(id_length);
  if (!text.starts_with("\"\n")) return std::nullopt;
  text.remove_prefix(2);
  OwnBlock block{id, false};
  if (text.starts_with(sync_line)) {
    block.sync_disabled = true;
    text.remove_prefix(sync_line.size());
  }
  if (!text.starts_with(close)) return std::nullopt;
  return block;
}

bool may_carry_metadata(std::string_view text) {
  return text.starts_with("---") || text.starts_with(byte_order_mark) ||
         text.find(html_comment_marker) != std::string_view::npos;
}

std::vector<std::string_view> split_flow_yaml_pairs(std::string_view inner) {
  std::vector<std::string_view> pieces;
  bool in_double = false;
  bool in_single = false;
  std::size_t depth = 0;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char c = inner[i];
    if (in_double && c == '\\') {
      ++i;
    } else if (c == '"' && !in_single) {
      in_double = !in_double;
    } else if (c == '\'' && !in_double) {
      in_single = !in_single;
    } else if (!in_double && !in_single) {
      if (c == '[') {
        ++depth;
      } else if (c == ']') {
        if (depth > 0) --depth;
      } else if (c == ',' && depth == 0) {
        pieces.push_back(inner.substr(begin, i - begin));
        begin = i + 1;
      }
    }
  }
  if (begin < inner.size()) pieces.push_back(inner.substr(begin));
  return pieces;
}

std::vector<std::string> parse_yaml_workspace_line(std::string_view line) {
  constexpr std::string_view prefix = "workspaces:";
  std::vector<std::string> names;
  if (!line.starts_with(prefix)) return names;
  std::string_view value = trim(line.substr(prefix.size()));
  if (value.size() >= 2 && value.front() == '[' && value.back() == ']') value = value.substr(1, value.size() - 2);
  if (trim(value).empty()) return names;

  const auto add = [&names](std::string_view part) {
    const std::string_view name = unquote(trim(part));
    if (!name.empty()) names.emplace_back(name);
  };
  bool in_double = false;
  bool in_single = false;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '"' && !in_single) {
      in_double = !in_double;
    } else if (c == '\'' && !in_double) {
      in_single = !in_single;
    } else if (c == ',' && !in_double && !in_single) {
      add(value.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  add(value.substr(begin));
  return names;
}

bool has_yaml_flow_key(std::string_view text, std::string_view key) {
  const auto occurs_as_key = [text](const std::string& needle) {
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
      if (at == 0) return true;
      const char before = text[at - 1];
      if (before == ' ' || before == '\t' || before == ',' || before == '{') return true;
    }
    return false;
  };
  return occurs_as_key(std::string(key) + ":") || occurs_as_key(std::string(key) + " :");
}

std::string replace_flow_field(std::string_view line, std::string_view key, std::string_view value) {
  const std::size_t indent = indentation(line);
  std::string_view rest = line.substr(indent);
  if (rest.starts_with(header_prefix)) rest.remove_prefix(header_prefix.size());
  rest = trim(rest);
  if (rest.size() >= 2 && rest.front() == '{' && rest.back() == '}') rest = rest.substr(1, rest.size() - 2);

  std::vector<std::string> pieces;
  for (const std::string_view raw : split_flow_yaml_pairs(rest)) {
    const std::string_view piece = trim(raw);
    if (has_yaml_flow_key(piece, key)) {
      pieces.push_back(std::string(key) + ": " + std::string(value));
    } else {
      pieces.emplace_back(piece);
    }
  }
  return std::string(line.substr(0, indent)) + "marblewick: {" + fmt::format("{}", fmt::join(pieces, ", ")) + "}";
}

}  // namespace frontmatter_injector

// ---- the injector ------------------------------------------------------------------------

Result<std::string> FrontmatterInjector::inject_into_existing_frontmatter(const ParsedDocument& document,
                                                                          const InjectionOptions& options) {
  if (!document.raw_frontmatter) return std::unexpected(Error::frontmatter("missing raw frontmatter"));
  const std::string& raw = *document.raw_frontmatter;
  const std::optional<std::string> existing_id =
      document.frontmatter ? document.frontmatter->marblewick.id : std::optional<std::string>();
  std::vector<std::string> lines = split_lines(raw);

  std::string new_yaml;
  std::optional<std::string> expected_id = existing_id;
  bool adds_enabled = false;
  bool id_rewritten = false;

  if (std::none_of(lines.begin(), lines.end(), [](const std::string& line) { return is_header(line); })) {
    const std::string id = options.include_id ? id_to_write(options) : std::string();
    if (options.include_id && !expected_id) expected_id = id;
    adds_enabled = true;
    const std::string block = fmt::format("{}", fmt::join(canonical_block(options, id), "\n"));
    new_yaml = trim(raw).empty() ? block : raw + "\n" + block;
  } else {
    auto scanned = scan_block(lines);
    if (!scanned) return std::unexpected(std::move(scanned.error()));
    Scan& scan = *scanned;
    const auto present = [&scan](std::string_view key) { return scan.present[key_index(key)]; };
    const std::string child(scan.header_indent + 2, ' ');

    // An `id:` without a value reads as no id: with `include_id` it is
    // filled in where it stands, or the note would stay without one.
    id_rewritten = present("id") && (options.replace_existing_id || (options.include_id && !existing_id));
    if (id_rewritten) {
      const std::string id = id_to_write(options);
      expected_id = id;
      const std::string quoted = frontmatter_injector::escape_yaml_string(id);
      if (scan.flow_line && *scan.flow_line < lines.size()) {
        std::string& line = lines[*scan.flow_line];
        line = frontmatter_injector::replace_flow_field(line, "id", quoted);
        scan.flow_rest = std::string(trim(without_indentation(line).substr(header_prefix.size())));
      } else if (scan.id_line) {
        std::string& line = lines[*scan.id_line];
        line = std::string(line.substr(0, indentation(line))) + "id: " + quoted;
      }
    }

    std::vector<std::string> additions;
    if (!present("enabled")) {
      additions.push_back(child + "enabled: true");
      adds_enabled = true;
    }
    if (options.include_id && !present("id")) {
      const std::string id = id_to_write(options);
      if (!expected_id) expected_id = id;
      additions.push_back(child + "id: " + frontmatter_injector::escape_yaml_string(id));
    }
    const bool merge_workspaces = present("workspaces") && !options.workspaces.empty();
    if (!options.workspaces.empty() && !present("workspaces")) {
      additions.push_back(child + "workspaces: " + quoted_list(options.workspaces));
    }
    if (options.sync_disabled && !present("sync")) additions.emplace_back(child + "sync: false");
    if (options.alias && !present("alias")) {
      additions.push_back(child + "alias: " + frontmatter_injector::escape_yaml_string(*options.alias));
    }

    if (scan.flow_line && *scan.flow_line < lines.size() && (!additions.empty() || merge_workspaces)) {
      const std::size_t header = *scan.flow_line;
      std::string_view inner = scan.flow_rest;
      if (inner.size() >= 2 && inner.front() == '{' && inner.back() == '}') inner = inner.substr(1, inner.size() - 2);
      std::vector<std::string> block = {std::string(scan.header_indent, ' ') + "marblewick:"};
      for (const std::string_view piece : frontmatter_injector::split_flow_yaml_pairs(inner)) {
        const std::string_view trimmed = trim(piece);
        if (!trimmed.empty()) block.push_back(child + std::string(trimmed));
      }
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header));
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(header), block.begin(), block.end());
      std::size_t after = header + 1;
      while (after < lines.size() && (is_blank(lines[after]) || indentation(lines[after]) > scan.header_indent)) {
        ++after;
      }
      scan.insertion = after;
      if (scan.workspaces_line) {
        scan.workspaces_line.reset();
        for (std::size_t i = header; i < lines.size(); ++i) {
          if (trim(lines[i]).starts_with("workspaces:")) {
            scan.workspaces_line = i;
            break;
          }
        }
      }
    }

    if (merge_workspaces && scan.workspaces_line && *scan.workspaces_line < lines.size()) {
      const std::size_t at = *scan.workspaces_line;
      std::vector<std::string> existing = frontmatter_injector::parse_yaml_workspace_line(trim(lines[at]));
      if (existing.empty()) {
        auto [names, end] = block_sequence(lines, at);
        existing = std::move(names);
        const std::size_t removed = end - (at + 1);
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at + 1), lines.begin() + static_cast<std::ptrdiff_t>(end));
        // Additions that belonged below the list stay below it.
        if (scan.insertion > at) scan.insertion = std::max(at + 1, scan.insertion - std::min(scan.insertion, removed));
      }
      // The names as the reader decoded them ("a\"b" is a"b): the line's own
      // text keeps its quoting and escapes.
      const std::vector<std::string>& names =
          document.frontmatter ? document.frontmatter->marblewick.workspaces : existing;
      lines[at] = child + "workspaces: " + quoted_list(frontmatter_injector::merge_workspace_names(names, options.workspaces));
    }

    scan.insertion = std::min(scan.insertion, lines.size());
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(scan.insertion), additions.begin(), additions.end());
    new_yaml = fmt::format("{}", fmt::join(lines, "\n"));
  }

  // The line edits above trust the block's layout; what they produce is
  // returned only when it keeps every key and value the user had.
  if (options.include_id && !expected_id) {
    return std::unexpected(Error::frontmatter("cannot merge metadata into this front matter: the note id would be missing"));
  }
  if (const auto change = frontmatter_change(raw, new_yaml, id_rewritten)) {
    return std::unexpected(Error::frontmatter("cannot merge metadata into this front matter: " + *change));
  }
  std::string result = wrap_frontmatter(new_yaml, document.body);
  if (auto checked = check_reads_back(result, expected_id, adds_enabled); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return result;
}

Result<std::string> FrontmatterInjector::inject_into_content(std::string_view text, const InjectionOptions& options) {
  const bool had_mark = text.starts_with(byte_order_mark);

  InjectionOptions resolved = options;
  if (resolved.preserve_existing_id && !resolved.id) resolved.id = frontmatter_injector::extract_existing_uuid(text);

  std::string working(text);
  if (resolved.remove_other_form) {
    if (auto removed = html_comment_injector::remove_marblewick_comment(working)) working = std::move(*removed);
    working = html_comment_injector::strip_all_displaced_marblewick_comments(working);
  }
  const std::string_view content = metadata::without_byte_order_marks(working);

  auto document = ParsedDocument::parse(content);
  if (!document) return std::unexpected(std::move(document.error()));

  // A CR LF note stays one, whatever endings its old block had.
  const std::string_view line_break = metadata::note_line_break(content);
  std::string result;
  if (!document->frontmatter) {
    const std::string id = resolved.include_id ? id_to_write(resolved) : std::string();
    const std::string yaml = fmt::format("{}", fmt::join(canonical_block(resolved, id), "\n"));
    result = wrap_frontmatter(yaml, content, line_break);
    const std::optional<std::string> expected_id = resolved.include_id ? std::optional<std::string>(id) : std::nullopt;
    if (auto checked = check_reads_back(result, expected_id, true); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  } else {
    auto merged = inject_into_existing_frontmatter(*document, resolved);
    if (!merged) return std::unexpected(std::move(merged.error()));
    // The parsed body has line feeds only; the note's own endings come back.
    result = line_break == "\n" ? std::move(*merged) : metadata::with_line_breaks(*merged, line_break);
  }
  if (had_mark) result.insert(0, byte_order_mark);
  return result;
}

Result<std::string> FrontmatterInjector::inject_into_synced_body(std::string_view content,
                                                                 const InjectionOptions& options) {
  // A body's leading mark is its own first character, as sent: it stays in
  // front of the body, below the new block, so that the body reads back as
  // sent. A whole note text (one whose synced body is less) keeps its mark
  // in front of the file.
  const bool marked_body =
      content.starts_with(byte_order_mark) && frontmatter::synced_body(content) == content;
  if (!marked_body && !frontmatter::opens_with_own_block(content)) return inject_into_content(content, options);
  // The new block alone, then the body byte for byte: it reads back as the
  // note's block with the whole body below it.
  InjectionOptions alone = options;
  alone.preserve_existing_id = false;
  alone.remove_other_form = false;
  auto block = inject_into_content("", alone);
  if (!block) return std::unexpected(std::move(block.error()));
  const auto written = ParsedDocument::parse(*block);
  std::string result = *block + std::string(content);
  if (auto checked = check_reads_back(result, written ? written->marblewick_id() : std::nullopt, true); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return result;
}

}  // namespace mw
