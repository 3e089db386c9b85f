#include "core/supabase/postgrest_query.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "core/supabase/filters.hpp"

namespace mw::supabase {
namespace {

// Inside `in.(…)` and an `or=(…)` group PostgREST splits values at `,`,
// ends the list at `)`, reads `.` `:` `(` as its grammar's own, does not
// keep blanks at a value's edges, and reads a value between double quotes
// as the quoted text with `\` escaping the next character. So a value
// holding any of , . : ( ) " \ or a blank, or an empty one, goes in double
// quotes with `"` and `\` backslash-escaped: quoted, any text is exactly
// one value. Other values go as they are (ids, plain words).
bool postgrest_needs_quotes(std::string_view value) {
  if (value.empty()) return true;
  return std::ranges::any_of(value, [](char c) {
    switch (c) {
      case ',':
      case '.':
      case ':':
      case '(':
      case ')':
      case '"':
      case '\\':
      case ' ':
      case '\t':
      case '\n':
      case '\r':
      case '\v':
      case '\f':
        return true;
      default:
        return false;
    }
  });
}

void append_postgrest_list_value(std::string& out, std::string_view value) {
  if (!postgrest_needs_quotes(value)) {
    out += value;
    return;
  }
  out += '"';
  for (const char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

std::string postgrest_in_list(std::span<const std::string> values) {
  std::string text = "in.(";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i != 0) text += ',';
    append_postgrest_list_value(text, values[i]);
  }
  text += ')';
  return text;
}

std::string_view postgrest_is_text(Is value) {
  switch (value) {
    case Is::null:
      return "null";
    case Is::true_:
      return "true";
    case Is::false_:
      return "false";
  }
  return "null";
}

// "<column>.<op>.<value>", the value quoted as inside a list.
std::string postgrest_condition_text(std::string_view column, std::string_view op, std::string_view value) {
  std::string text(column);
  text += '.';
  text += op;
  text += '.';
  append_postgrest_list_value(text, value);
  return text;
}

std::string postgrest_operator_value(std::string_view op, std::string_view value) {
  std::string text(op);
  text += '.';
  text += value;
  return text;
}

}  // namespace

Condition Condition::eq(std::string_view column, std::string_view value) {
  return Condition(postgrest_condition_text(column, "eq", value));
}

Condition Condition::is(std::string_view column, Is value) {
  return Condition(std::string(column) + ".is." + std::string(postgrest_is_text(value)));
}

Condition Condition::in(std::string_view column, std::span<const std::string> values) {
  return Condition(std::string(column) + "." + postgrest_in_list(values));
}

Condition Condition::gt(std::string_view column, std::string_view value) {
  return Condition(postgrest_condition_text(column, "gt", value));
}

Condition Condition::gte(std::string_view column, std::string_view value) {
  return Condition(postgrest_condition_text(column, "gte", value));
}

Condition Condition::lt(std::string_view column, std::string_view value) {
  return Condition(postgrest_condition_text(column, "lt", value));
}

Condition Condition::ilike(std::string_view column, std::string_view pattern) {
  return Condition(postgrest_condition_text(column, "ilike", pattern));
}

void PostgrestQuery::set(std::string_view key, std::string value) {
  auto found = std::ranges::find(pairs_, key, &std::pair<std::string, std::string>::first);
  if (found != pairs_.end()) {
    found->second = std::move(value);
  } else {
    pairs_.emplace_back(std::string(key), std::move(value));
  }
}

void PostgrestQuery::add(std::string_view column, std::string value) {
  pairs_.emplace_back(std::string(column), std::move(value));
}

PostgrestQuery& PostgrestQuery::select(std::string_view columns) & {
  set("select", std::string(columns));
  return *this;
}

PostgrestQuery& PostgrestQuery::eq(std::string_view column, std::string_view value) & {
  add(column, postgrest_operator_value("eq", value));
  return *this;
}

PostgrestQuery& PostgrestQuery::gt(std::string_view column, std::string_view value) & {
  add(column, postgrest_operator_value("gt", value));
  return *this;
}

PostgrestQuery& PostgrestQuery::gte(std::string_view column, std::string_view value) & {
  add(column, postgrest_operator_value("gte", value));
  return *this;
}

PostgrestQuery& PostgrestQuery::lt(std::string_view column, std::string_view value) & {
  add(column, postgrest_operator_value("lt", value));
  return *this;
}

PostgrestQuery& PostgrestQuery::ilike(std::string_view column, std::string_view pattern) & {
  add(column, postgrest_operator_value("ilike", pattern));
  return *this;
}

PostgrestQuery& PostgrestQuery::is(std::string_view column, Is value) & {
  add(column, postgrest_operator_value("is", postgrest_is_text(value)));
  return *this;
}

PostgrestQuery& PostgrestQuery::in(std::string_view column, std::span<const std::string> values) & {
  add(column, postgrest_in_list(values));
  return *this;
}

PostgrestQuery& PostgrestQuery::or_(std::span<const Condition> conditions) & {
  std::string group = "(";
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    if (i != 0) group += ',';
    group += conditions[i].text();
  }
  group += ')';
  add("or", std::move(group));
  return *this;
}

PostgrestQuery& PostgrestQuery::order(std::string_view column, Order direction, std::optional<Nulls> nulls) & {
  std::string term(column);
  term += direction == Order::ascending ? ".asc" : ".desc";
  if (nulls) term += *nulls == Nulls::first ? ".nullsfirst" : ".nullslast";
  auto found = std::ranges::find(pairs_, std::string_view("order"), &std::pair<std::string, std::string>::first);
  if (found != pairs_.end()) {
    found->second += ',';
    found->second += term;
  } else {
    add("order", std::move(term));
  }
  return *this;
}

PostgrestQuery& PostgrestQuery::limit(std::uint64_t rows) & {
  set("limit", std::to_string(rows));
  return *this;
}

Result<PostgrestQuery> PostgrestQuery::id_eq(std::string_view column, std::string_view id) const& {
  return PostgrestQuery(*this).id_eq(column, id);
}

Result<PostgrestQuery> PostgrestQuery::id_eq(std::string_view column, std::string_view id) && {
  auto filter = id_equals(id);
  if (!filter) return std::unexpected(std::move(filter.error()));
  add(column, std::move(*filter));
  return std::move(*this);
}

Result<PostgrestQuery> PostgrestQuery::ids_in(std::string_view column, std::span<const std::string> ids) const& {
  return PostgrestQuery(*this).ids_in(column, ids);
}

Result<PostgrestQuery> PostgrestQuery::ids_in(std::string_view column, std::span<const std::string> ids) && {
  // The member hides the namespace's function of the same name.
  auto filter = supabase::ids_in(ids);
  if (!filter) return std::unexpected(std::move(filter.error()));
  add(column, std::move(*filter));
  return std::move(*this);
}

std::string Prefer::text() const {
  std::string text;
  const auto part = [&text](std::string_view piece) {
    if (!text.empty()) text += ',';
    text += piece;
  };
  if (returning) part(*returning == Return::representation ? "return=representation" : "return=minimal");
  if (count) {
    switch (*count) {
      case Count::exact:
        part("count=exact");
        break;
      case Count::planned:
        part("count=planned");
        break;
      case Count::estimated:
        part("count=estimated");
        break;
    }
  }
  if (resolution) {
    part(*resolution == Resolution::merge_duplicates ? "resolution=merge-duplicates" : "resolution=ignore-duplicates");
  }
  return text;
}

std::vector<HeaderPair> PostgrestHeaders::pairs() const {
  std::vector<HeaderPair> headers;
  if (range) headers.emplace_back("Range", std::to_string(range->first) + "-" + std::to_string(range->last));
  if (auto preference = prefer.text(); !preference.empty()) headers.emplace_back("Prefer", std::move(preference));
  if (single_object) headers.emplace_back("Accept", "application/vnd.pgrst.object+json");
  return headers;
}

std::optional<std::uint64_t> content_range_total(std::string_view content_range) {
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto slash = content_range.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // The rows part is "*" (none sent) or "<first>-<last>".
  const auto rows = content_range.substr(0, slash);
  if (rows != "*") {
    const auto dash = rows.find('-');
    if (dash == std::string_view::npos || !digits(rows.substr(0, dash)) || !digits(rows.substr(dash + 1))) {
      return std::nullopt;
    }
  }
  const auto total = content_range.substr(slash + 1);
  if (!digits(total)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, failure] = std::from_chars(total.data(), total.data() + total.size(), value);
  if (failure != std::errc{} || end != total.data() + total.size()) return std::nullopt;
  return value;
}

}  // namespace mw::supabase
