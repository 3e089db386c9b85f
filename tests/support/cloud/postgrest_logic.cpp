// The logic groups of PostgREST's query: "or=(…)", "and=(…)" and their
// nested groups.

#include "tests/support/cloud/postgrest.hpp"

namespace mw::test::cloud {
namespace {

// Reads one group text from its opening parenthesis: items separated by
// commas, each a nested "[not.]and(…)" / "[not.]or(…)" or a condition
// "<column>.[not.]<op>.<value>". A value runs to the next comma or closing
// parenthesis, unless it is double-quoted (a backslash escaping the next
// character) and the quote is followed by one of them; an `in` value is the
// parenthesised list, read as the plain filter reads it.
class LogicReader {
 public:
  LogicReader(const Table& table, std::string_view text) : table_(table), text_(text) {}

  std::expected<LogicTree, DbError> whole(bool any, bool negate) {
    auto tree = group(any, negate);
    if (!tree) return tree;
    if (pos_ != text_.size()) return std::unexpected(refusal());
    return tree;
  }

 private:
  DbError refusal() const {
    return {.status = 400,
            .code = "PGRST100",
            .message = "\"failed to parse logic tree (" + std::string(text_) + ")\" (line 1, column " +
                       std::to_string(pos_ + 1) + ")"};
  }

  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool next_is(std::string_view word) const { return text_.substr(pos_).starts_with(word); }

  std::expected<LogicTree, DbError> group(bool any, bool negate) {
    LogicTree tree{.any = any, .negate = negate};
    if (!at('(')) return std::unexpected(refusal());
    ++pos_;
    while (true) {
      if (auto added = item(tree); !added) return std::unexpected(added.error());
      if (at(',')) {
        ++pos_;
        continue;
      }
      if (at(')')) {
        ++pos_;
        return tree;
      }
      return std::unexpected(refusal());
    }
  }

  std::expected<void, DbError> item(LogicTree& into) {
    bool negate = false;
    if (next_is("not.and(") || next_is("not.or(")) {
      negate = true;
      pos_ += 4;
    }
    if (next_is("and(") || next_is("or(")) {
      const bool any = next_is("or(");
      pos_ += any ? 2 : 3;
      auto nested = group(any, negate);
      if (!nested) return std::unexpected(nested.error());
      into.groups.push_back(std::move(*nested));
      return {};
    }
    const auto column = word();
    if (column.empty() || !at('.')) return std::unexpected(refusal());
    ++pos_;
    std::string expression;
    if (next_is("not.")) {
      expression = "not.";
      pos_ += 4;
    }
    const auto op = word();
    if (op.empty() || !at('.')) return std::unexpected(refusal());
    ++pos_;
    auto operand = op == "in" ? list() : value();
    if (!operand) return std::unexpected(refusal());
    expression += std::string(op) + "." + *operand;
    auto filter = compile_filter(table_, std::string(column), expression);
    if (!filter) return std::unexpected(filter.error());
    into.filters.push_back(std::move(*filter));
    return {};
  }

  // A column or operator name: up to the next dot, never across the group's
  // own punctuation.
  std::string_view word() {
    const auto start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '.' && text_[pos_] != ',' && text_[pos_] != '(' &&
           text_[pos_] != ')' && text_[pos_] != '"') {
      ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  std::optional<std::string> value() {
    const auto start = pos_;
    if (at('"')) {
      std::string quoted;
      std::size_t i = pos_ + 1;
      bool closed = false;
      for (; i < text_.size(); ++i) {
        if (text_[i] == '\\' && i + 1 < text_.size()) {
          quoted.push_back(text_[++i]);
        } else if (text_[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          quoted.push_back(text_[i]);
        }
      }
      if (closed && (i == text_.size() || text_[i] == ',' || text_[i] == ')')) {
        pos_ = i;
        return quoted;
      }
    }
    // Unquoted, the quotes (if any) are part of the value.
    pos_ = start;
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != ')') ++pos_;
    return std::string(text_.substr(start, pos_ - start));
  }

  // "(…)" up to its closing parenthesis outside quotes, kept as written.
  std::optional<std::string> list() {
    if (!at('(')) return std::nullopt;
    const auto start = pos_;
    bool quoted = false;
    for (std::size_t i = pos_ + 1; i < text_.size(); ++i) {
      const char c = text_[i];
      if (quoted) {
        if (c == '\\') {
          ++i;
        } else if (c == '"') {
          quoted = false;
        }
      } else if (c == '"') {
        quoted = true;
      } else if (c == ')') {
        pos_ = i + 1;
        return std::string(text_.substr(start, pos_ - start));
      }
    }
    return std::nullopt;
  }

  const Table& table_;
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<bool> LogicTree::test(const Row& row) const {
  // `any`: one true decides; otherwise one false does.
  bool unknown = false;
  bool decided = false;
  const auto weigh = [&](std::optional<bool> outcome) {
    if (!outcome) {
      unknown = true;
    } else if (*outcome == any) {
      decided = true;
    }
    return decided;
  };
  for (const auto& filter : filters) {
    if (weigh(filter.test(row))) break;
  }
  for (const auto& group : groups) {
    if (decided || weigh(group.test(row))) break;
  }
  std::optional<bool> result;
  if (decided) {
    result = any;
  } else if (!unknown) {
    result = !any;
  }
  if (result && negate) result = !*result;
  return result;
}

std::expected<LogicTree, DbError> compile_logic(const Table& table, std::string_view key, std::string_view value) {
  const bool negate = key.starts_with("not.");
  if (negate) key.remove_prefix(4);
  return LogicReader(table, value).whole(key == "or", negate);
}

}  // namespace mw::test::cloud
