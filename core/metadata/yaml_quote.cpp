#include "core/metadata/extra_fields.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/metadata/text_lines.hpp"
#include "core/metadata/yaml_budget.hpp"
#include "core/metadata/yaml_document.hpp"
#include "core/security/path.hpp"
#include "core/security/validation.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <span>
#include <unordered_map>

namespace mw {

namespace {

using metadata::ExpansionBudget;
using metadata::NodeBudget;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// What a standard decimal floating-point parse accepts; written out because
// strtod also takes hexadecimal, leading blanks and the locale's point.
bool reads_as_float(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  const std::string lower = security::ascii_lower(text);
  if (lower == "inf" || lower == "infinity" || lower == "nan") return true;
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == exponent_start) return false;
  }
  return i == text.size();
}

bool reads_as_prefixed_integer(std::string_view text) {
  if (text.size() < 3 || text[0] != '0') return false;
  const std::string_view digits = text.substr(2);
  auto all = [&](auto pred) { return std::all_of(digits.begin(), digits.end(), pred); };
  switch (text[1]) {
    case 'b': return all([](char c) { return c == '0' || c == '1'; });
    case 'o': return all([](char c) { return c >= '0' && c <= '7'; });
    case 'x':
      return all([](char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
    default: return false;
  }
}

bool needs_quotes(std::string_view text) {
  if (text.empty()) return true;
  if (text.find(": ") != std::string_view::npos) return true;
  if (text.find_first_of("#\n\r\t\"'\\,[]{}\x7F") != std::string_view::npos) return true;
  for (std::string_view wide : {"\u0085", "\u2028", "\u2029"}) {
    if (text.find(wide) != std::string_view::npos) return true;
  }
  if (text.front() == ' ' || text.back() == ' ' || text.back() == ':') return true;
  if (std::string_view("!%&*-:>?@[`{|").find(text.front()) != std::string_view::npos) return true;

  static constexpr std::array<std::string_view, 13> reserved = {
      "y", "n", "no", "on", "yes", "off", "true", "null", "false", ".inf", ".nan", "-.inf", "+.inf"};
  const std::string lower = security::ascii_lower(text);
  if (std::find(reserved.begin(), reserved.end(), lower) != reserved.end() || text == "~") return true;

  if (text.find(':') != std::string_view::npos &&
      std::all_of(text.begin(), text.end(), [](char c) { return is_digit(c) || c == ':'; })) {
    return true;
  }
  if (reads_as_prefixed_integer(text) || reads_as_float(text)) return true;
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 && b != '\t' && b != '\n' && b != '\r';
  });
}

// A value nested deeper than `max_value_depth` is not written, nor one
// that, its aliases expanded, runs out the front matter's node budget:
// aliases can make a value cyclic or exponentially large.
using metadata::max_value_depth;

bool has_explicit_tag(const std::string& tag) { return !tag.empty() && tag != "?" && tag != "!"; }

// The emitter's own node output drops the mark of a quoted scalar, so a
// quoted "007" or "2024-01-01" would come back as a number or a date; the
// walk keeps it quoted, and keeps flow or block style of collections.
bool emit_value(YAML::Emitter& out, const YAML::Node& node, int depth, NodeBudget& budget) {
  // Written text past the front matter's own limit could never be read.
  if (depth > max_value_depth || out.size() > max_frontmatter_bytes || !budget.take()) return false;
  const std::string& tag = node.Tag();
  switch (node.Type()) {
    case YAML::NodeType::Null:
      out << YAML::Null;
      return true;
    case YAML::NodeType::Scalar:
      if (has_explicit_tag(tag)) out << YAML::VerbatimTag(tag);
      if (tag == "!") out << YAML::DoubleQuoted;
      out << node.Scalar();
      return true;
    case YAML::NodeType::Sequence:
      if (has_explicit_tag(tag)) out << YAML::VerbatimTag(tag);
      if (node.Style() == YAML::EmitterStyle::Flow) out << YAML::Flow;
      out << YAML::BeginSeq;
      for (const YAML::Node& item : node) {
        if (!emit_value(out, item, depth + 1, budget)) return false;
      }
      out << YAML::EndSeq;
      return true;
    case YAML::NodeType::Map:
      if (has_explicit_tag(tag)) out << YAML::VerbatimTag(tag);
      if (node.Style() == YAML::EmitterStyle::Flow) out << YAML::Flow;
      out << YAML::BeginMap;
      for (const auto& pair : node) {
        out << YAML::Key;
        if (!emit_value(out, pair.first, depth + 1, budget)) return false;
        out << YAML::Value;
        if (!emit_value(out, pair.second, depth + 1, budget)) return false;
      }
      out << YAML::EndMap;
      return true;
    case YAML::NodeType::Undefined:
      break;
  }
  return false;
}

bool same_value(const YAML::Node& a, const YAML::Node& b, int depth, NodeBudget& budget) {
  if (depth > max_value_depth || !budget.take()) return false;
  if (a.Type() != b.Type()) return false;
  switch (a.Type()) {
    case YAML::NodeType::Null: return true;
    case YAML::NodeType::Scalar: return a.Tag() == b.Tag() && a.Scalar() == b.Scalar();
    case YAML::NodeType::Sequence: {
      if (a.Tag() != b.Tag() || a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_value(a[i], b[i], depth + 1, budget)) return false;
      }
      return true;
    }
    case YAML::NodeType::Map: {
      if (a.Tag() != b.Tag() || a.size() != b.size()) return false;
      for (auto x = a.begin(), y = b.begin(); x != a.end() && y != b.end(); ++x, ++y) {
        if (!same_value(x->first, y->first, depth + 1, budget)) return false;
        if (!same_value(x->second, y->second, depth + 1, budget)) return false;
      }
      return true;
    }
    case YAML::NodeType::Undefined: break;
  }
  return false;
}

// Whether `lines`, read on their own, hold exactly `key` with `value`.
bool reads_back_as(const std::vector<std::string>& lines, const std::string& key, const YAML::Node& value,
                   NodeBudget& budget) {
  try {
    const auto document = metadata::load_single_document(fmt::format("{}", fmt::join(lines, "\n")));
    if (!document || !document->IsMap() || document->size() != 1) return false;
    const auto entry = document->begin();
    if (!entry->first.IsScalar() || entry->first.Scalar() != key) return false;
    return same_value(value, entry->second, 0, budget);
  } catch (const std::exception&) {
    return false;
  }
}

using metadata::split_lines;

// The entry as the YAML writer puts it, or nothing when the writer fails.
std::optional<std::vector<std::string>> written_entry(const std::string& key, const YAML::Node& value,
                                                     NodeBudget& budget) {
  YAML::Emitter out;
  try {
    if (!emit_value(out, value, 0, budget) || !out.good()) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::string_view written(out.c_str(), out.size());
  if (!security::is_well_formed_utf8(written)) return std::nullopt;
  const std::string_view text = security::trim_white_space(written);
  if (text.empty()) return std::nullopt;

  const std::string quoted_key = quote_yaml_string(key);
  // A block collection of one entry is written on one line too, but
  // "key: k: v" or "key: - a" would not parse: it goes below its key.
  const bool block_collection =
      (value.IsMap() || value.IsSequence()) && value.size() > 0 && value.Style() != YAML::EmitterStyle::Flow;
  if (text.find('\n') == std::string_view::npos && !block_collection) return std::vector<std::string>{quoted_key + ": " + std::string(text)};
  std::vector<std::string> lines{quoted_key + ":"};
  for (const std::string& line : split_lines(text)) lines.push_back("  " + line);
  return lines;
}

// One entry of the user's as the writer puts it.
struct WrittenEntry {
  const std::string* key;
  const YAML::Node* value;
  bool unwritable = false;
  std::optional<std::vector<std::string>> lines;
  // Its lines read back as the same key and value.
  bool verified = false;
};

// Reads the written lines of `entries` (those the writer gave) back in as
// few texts as the size limit allows rather than one each: the writer puts
// no anchor, alias, directive or document marker, so an entry reads the same
// among the others as alone. A text that does not read as those keys in that
// order is halved until the entry to blame reads alone.
void verify_together(std::span<WrittenEntry*> group, NodeBudget& budget) {
  if (group.empty() || budget.spent()) return;
  if (group.size() == 1) {
    WrittenEntry& entry = *group.front();
    entry.verified = reads_back_as(*entry.lines, *entry.key, *entry.value, budget);
    return;
  }
  std::string text;
  for (const WrittenEntry* entry : group) {
    for (const std::string& line : *entry->lines) {
      if (!text.empty()) text += '\n';
      text += line;
    }
  }
  try {
    const auto document = metadata::load_single_document(text);
    if (document && document->IsMap() && document->size() == group.size()) {
      std::vector<bool> verified;
      verified.reserve(group.size());
      auto read = document->begin();
      for (const WrittenEntry* entry : group) {
        if (!read->first.IsScalar() || read->first.Scalar() != *entry->key) break;
        verified.push_back(same_value(*entry->value, read->second, 0, budget));
        ++read;
      }
      if (verified.size() == group.size()) {
        for (std::size_t i = 0; i < group.size(); ++i) group[i]->verified = verified[i];
        return;
      }
    }
  } catch (const std::exception&) {
    // Read again in halves.
  }
  const std::size_t half = group.size() / 2;
  verify_together(group.first(half), budget);
  verify_together(group.subspan(half), budget);
}

void verify_written(std::vector<WrittenEntry>& entries, NodeBudget& budget) {
  std::vector<WrittenEntry*> group;
  std::size_t bytes = 0;
  for (WrittenEntry& entry : entries) {
    if (!entry.lines) continue;
    std::size_t size = 0;
    for (const std::string& line : *entry.lines) size += line.size() + 1;
    if (!group.empty() && bytes + size > max_frontmatter_bytes) {
      verify_together(group, budget);
      group.clear();
      bytes = 0;
    }
    group.push_back(&entry);
    bytes += size;
  }
  verify_together(group, budget);
}

// The front matter text read once, for the entries the writer cannot keep.
class RawEntries {
 public:
  explicit RawEntries(std::optional<std::string_view> raw) : raw_(raw) {}

  // The entry's own lines: from its key (at the start of a line) up to the
  // next entry, without the blank and comment lines that end the stretch.
  std::optional<std::vector<std::string>> lines_of(const std::string& key) {
    if (!load()) return std::nullopt;
    const auto at = entries_.find(key);
    // A key the text holds twice has no lines of its own.
    if (at == entries_.end() || !at->second) return std::nullopt;
    const std::optional<std::size_t> found = at->second;
    const YAML::Mark& mark = marks_[*found];
    if (mark.column != 0 || mark.pos < 0) return std::nullopt;
    std::size_t end = raw_->size();
    if (*found + 1 < marks_.size()) {
      const YAML::Mark& next = marks_[*found + 1];
      if (next.column != 0 || next.pos <= mark.pos) return std::nullopt;
      end = static_cast<std::size_t>(next.pos);
    }
    const auto begin = static_cast<std::size_t>(mark.pos);
    if (begin >= end || end > raw_->size()) return std::nullopt;
    std::vector<std::string> lines = split_lines(raw_->substr(begin, end - begin));
    while (!lines.empty() && (security::trim_white_space(lines.back()).empty() || lines.back().starts_with('#'))) {
      lines.pop_back();
    }
    if (lines.empty()) return std::nullopt;
    return lines;
  }

 private:
  bool load() {
    if (loaded_) return !marks_.empty();
    loaded_ = true;
    if (!raw_) return false;
    try {
      const auto document = metadata::load_single_document(*raw_);
      if (!document || !document->IsMap()) return false;
      for (const auto& pair : *document) {
        if (pair.first.IsScalar()) {
          const auto [at, fresh] = entries_.try_emplace(pair.first.Scalar(), marks_.size());
          if (!fresh) at->second.reset();
        }
        marks_.push_back(pair.first.Mark());
      }
    } catch (const std::exception&) {
      entries_.clear();
      marks_.clear();
    }
    return !marks_.empty();
  }

  std::optional<std::string_view> raw_;
  bool loaded_ = false;
  // Each scalar key's entry among `marks_`; none for a key given twice.
  std::unordered_map<std::string, std::optional<std::size_t>> entries_;
  std::vector<YAML::Mark> marks_;
};

}  // namespace

std::string quote_yaml_string(std::string_view text) {
  if (!needs_quotes(text)) return std::string(text);
  return "\"" + frontmatter::escape_yaml_string(text) + "\"";
}

void push_extra_fields(std::vector<std::string>& lines, const std::map<std::string, YAML::Node>& extra_fields) {
  (void)metadata::push_extra_fields_verified(lines, extra_fields, std::nullopt);
}

namespace metadata {

bool push_extra_fields_verified(std::vector<std::string>& lines, const std::map<std::string, YAML::Node>& extra_fields,
                                std::optional<std::string_view> raw_frontmatter) {
  const std::size_t yaml_bytes = raw_frontmatter ? raw_frontmatter->size() : max_frontmatter_bytes;
  // Every value is written out whole: values that stand for more than such
  // a text could hold are refused before a walk expands them. One budget for
  // every entry: each is small, but thousands of keys can each name one vast
  // alias.
  ExpansionBudget expansion(yaml_bytes);
  std::vector<WrittenEntry> entries;
  entries.reserve(extra_fields.size());
  for (const auto& [key, value] : extra_fields) {
    const ExpansionBudget::Value measured = expansion.add(value);
    if (measured == ExpansionBudget::Value::over) return false;
    entries.push_back(
        WrittenEntry{.key = &key, .value = &value, .unwritable = measured == ExpansionBudget::Value::unwritable});
  }
  NodeBudget budget(yaml_bytes);
  for (WrittenEntry& entry : entries) {
    if (entry.unwritable) continue;
    try {
      entry.lines = written_entry(*entry.key, *entry.value, budget);
    } catch (const std::exception&) {
      // Allocation failure: the entry is left out like any unwritable one.
    }
  }
  verify_written(entries, budget);
  if (budget.spent()) return false;

  RawEntries raw(raw_frontmatter);
  for (WrittenEntry& entry : entries) {
    // No text reads back as a value holding itself or nested past the
    // depth the checks go to.
    if (entry.unwritable) continue;
    try {
      if (!entry.verified) {
        entry.lines = raw.lines_of(*entry.key);
        if (entry.lines && !reads_back_as(*entry.lines, *entry.key, *entry.value, budget)) entry.lines.reset();
      }
      if (budget.spent()) return false;
      if (entry.lines) lines.insert(lines.end(), entry.lines->begin(), entry.lines->end());
    } catch (const std::exception&) {
      // As above.
    }
  }
  return true;
}

}  // namespace metadata

}  // namespace mw
