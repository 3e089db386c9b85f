#pragma once

// PostgrestQuery: the query of one hosted REST request, built fluently as a
// value and handed to SupabaseClient's helpers as form pairs:
//
//   PostgrestQuery().select("id,name").eq("user_id", uid)
//       .order("created_at", Order::descending, Nulls::last).limit(10)
//
// gives {"select","id,name"}, {"user_id","eq.<uid>"},
// {"order","created_at.desc.nullslast"}, {"limit","10"}, in call order.
// The helpers form-encode the pairs; nothing here does.
//
// Column names come from code; values come from outside. A value must never
// change what the query asks: a plain filter takes everything after its
// operator as the value, and a value inside `in.(…)` or an `or=(…)` group,
// where commas and parentheses are syntax, is quoted (postgrest_query.cpp).
// Patterns of `ilike` keep their wildcards (`*`, `%`, `_`): they change what
// matches, never the query's shape.
//
// PostgrestHeaders gives the request headers PostgREST reads beside the
// query (a row range, Prefer, the single-object Accept) as name-value pairs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/error.hpp"
#include "core/net/form_encoding.hpp"

namespace mw::supabase {

enum class Order { ascending, descending };
enum class Nulls { first, last };
// The values of the `is` filter.
enum class Is { null, true_, false_ };

// One condition of an `or_` group: "<column>.<operator>.<value>", its values
// quoted as inside any list.
class Condition {
 public:
  [[nodiscard]] static Condition eq(std::string_view column, std::string_view value);
  [[nodiscard]] static Condition is(std::string_view column, Is value);
  [[nodiscard]] static Condition in(std::string_view column, std::span<const std::string> values);
  [[nodiscard]] static Condition gt(std::string_view column, std::string_view value);
  [[nodiscard]] static Condition gte(std::string_view column, std::string_view value);
  [[nodiscard]] static Condition lt(std::string_view column, std::string_view value);
  [[nodiscard]] static Condition ilike(std::string_view column, std::string_view pattern);

  [[nodiscard]] const std::string& text() const noexcept { return text_; }

 private:
  explicit Condition(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// Each call adds its pair in call order, except `select` and `limit`, which
// replace their earlier pair, and `order`, which appends its term to the one
// "order" pair (the first call sorts first). Called on a temporary, a call
// answers the query by value; on a named query, a reference to it.
class PostgrestQuery {
 public:
  PostgrestQuery& select(std::string_view columns) &;
  // "eq.<value>", "gt.<value>", "gte.<value>", "lt.<value>", "ilike.<pattern>".
  PostgrestQuery& eq(std::string_view column, std::string_view value) &;
  PostgrestQuery& gt(std::string_view column, std::string_view value) &;
  PostgrestQuery& gte(std::string_view column, std::string_view value) &;
  PostgrestQuery& lt(std::string_view column, std::string_view value) &;
  PostgrestQuery& ilike(std::string_view column, std::string_view pattern) &;
  // "is.null", "is.true", "is.false".
  PostgrestQuery& is(std::string_view column, Is value) &;
  // "in.(<v>,<v>,...)", each value quoted where it must be; "in.()" for none.
  PostgrestQuery& in(std::string_view column, std::span<const std::string> values) &;
  // {"or", "(<condition>,<condition>,...)"} (`or` itself is a C++ keyword).
  // An empty group is sent as "()", which the server refuses.
  PostgrestQuery& or_(std::span<const Condition> conditions) &;
  // "<column>.asc" or ".desc", then ".nullsfirst" or ".nullslast" when given.
  PostgrestQuery& order(std::string_view column, Order direction, std::optional<Nulls> nulls = std::nullopt) &;
  PostgrestQuery& limit(std::uint64_t rows) &;

  [[nodiscard]] PostgrestQuery select(std::string_view columns) && { return std::move(select(columns)); }
  [[nodiscard]] PostgrestQuery eq(std::string_view column, std::string_view value) && {
    return std::move(eq(column, value));
  }
  [[nodiscard]] PostgrestQuery gt(std::string_view column, std::string_view value) && {
    return std::move(gt(column, value));
  }
  [[nodiscard]] PostgrestQuery gte(std::string_view column, std::string_view value) && {
    return std::move(gte(column, value));
  }
  [[nodiscard]] PostgrestQuery lt(std::string_view column, std::string_view value) && {
    return std::move(lt(column, value));
  }
  [[nodiscard]] PostgrestQuery ilike(std::string_view column, std::string_view pattern) && {
    return std::move(ilike(column, pattern));
  }
  [[nodiscard]] PostgrestQuery is(std::string_view column, Is value) && { return std::move(is(column, value)); }
  [[nodiscard]] PostgrestQuery in(std::string_view column, std::span<const std::string> values) && {
    return std::move(in(column, values));
  }
  [[nodiscard]] PostgrestQuery or_(std::span<const Condition> conditions) && { return std::move(or_(conditions)); }
  [[nodiscard]] PostgrestQuery order(std::string_view column, Order direction,
                                     std::optional<Nulls> nulls = std::nullopt) && {
    return std::move(order(column, direction, nulls));
  }
  [[nodiscard]] PostgrestQuery limit(std::uint64_t rows) && { return std::move(limit(rows)); }

  // The id filters of filters.hpp ("eq.<id>", "in.(<id>,...)" in canonical
  // UUID text): the query with the filter added, or the Validation error of
  // the first id that is no UUID.
  [[nodiscard]] Result<PostgrestQuery> id_eq(std::string_view column, std::string_view id) const&;
  [[nodiscard]] Result<PostgrestQuery> id_eq(std::string_view column, std::string_view id) &&;
  [[nodiscard]] Result<PostgrestQuery> ids_in(std::string_view column, std::span<const std::string> ids) const&;
  [[nodiscard]] Result<PostgrestQuery> ids_in(std::string_view column, std::span<const std::string> ids) &&;

  [[nodiscard]] const net::FormPairs& pairs() const& noexcept { return pairs_; }
  [[nodiscard]] net::FormPairs pairs() && noexcept { return std::move(pairs_); }

 private:
  void set(std::string_view key, std::string value);
  void add(std::string_view column, std::string value);

  net::FormPairs pairs_;
};

// ---- headers --------------------------------------------------------------

enum class Return { representation, minimal };
enum class Count { exact, planned, estimated };
enum class Resolution { merge_duplicates, ignore_duplicates };

// The parts of a Prefer header; unset parts are left out.
struct Prefer {
  std::optional<Return> returning = std::nullopt;
  std::optional<Count> count = std::nullopt;
  std::optional<Resolution> resolution = std::nullopt;

  // "return=representation,count=exact,resolution=merge-duplicates", the
  // set parts in that order; empty when none is set.
  [[nodiscard]] std::string text() const;
};

// Rows `first` to `last`, both counted and from 0: "0-9" for the first ten.
// A range whose last row comes before its first is the server's to refuse.
struct RowRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

using HeaderPair = std::pair<std::string, std::string>;

struct PostgrestHeaders {
  std::optional<RowRange> range = std::nullopt;
  Prefer prefer = {};
  // Accept "application/vnd.pgrst.object+json": the reply is the one matching
  // row as an object, and any other number of rows a refusal.
  bool single_object = false;

  // {"Range", ...}, {"Prefer", ...}, {"Accept", ...}, each only when set.
  [[nodiscard]] std::vector<HeaderPair> pairs() const;
};

// The total of a Content-Range value ("0-999/2500", "*/0"); none when the
// server gave no number ("0-9/*") or the text is no content range ("abc",
// "0-9/12x", a total beyond 64 bits).
[[nodiscard]] std::optional<std::uint64_t> content_range_total(std::string_view content_range);

}  // namespace mw::supabase
