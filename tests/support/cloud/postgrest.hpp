#pragma once

// The PostgREST interface on one table, "/rest/v1/<table>":
//   - filters (eq, neq, gt, gte, lt, lte, is, in, like, ilike, each negated
//     with "not."; all of them must hold) and the groups "or=(…)",
//     "and=(…)", "not.or=(…)", "not.and=(…)" with nested "and(…)", "or(…)"
//     and values double-quoted with backslash escapes;
//   - select, with the row a reference column names embedded
//     ("tags(id,name)" on "note_tags": an object, or null when the caller
//     may not read it or there is none), order, limit and offset, and the
//     rows of a Range header
//     ("0-9", "10-") within them;
//   - Prefer count=exact: the total in Content-Range, 206 for part of the
//     rows, 416 "PGRST103" for a range past them;
//   - HEAD answered as GET (the HTTP server sends the head alone);
//   - Accept "application/vnd.pgrst.object+json": the one row as an object,
//     any other number of rows 406 "PGRST116" (a write then undone);
//   - inserts with the Prefer forms return=representation|minimal and
//     resolution=ignore-duplicates|merge-duplicates, updates and deletes.
// Errors carry PostgREST's bodies and statuses. A statement reads and
// changes the database as one step.

#include "tests/support/cloud/database.hpp"
#include "tests/support/cloud/http_types.hpp"

#include <vector>

namespace mw::test::cloud {

struct Statement {
  Reply reply;
  std::vector<Change> changes;  // committed, in statement order
};

// Runs one request on `table` as `caller`; the caller holds the database lock.
[[nodiscard]] Statement run_rest(Database& db, const Table& table, const Request& request, const Caller& caller);

// The 404 for a path that names no table.
[[nodiscard]] Reply unknown_table(std::string_view name);

// A refusal as PostgREST sends it.
[[nodiscard]] Reply db_error_reply(const DbError& error);

// One PostgREST filter on a typed column, compiled: the operand has been
// read as the column's type.
struct Filter {
  enum class Op { eq, neq, gt, gte, lt, lte, is_null, is_true, is_false, in, like, ilike };
  const Column* column = nullptr;
  Op op = Op::eq;
  bool negate = false;
  std::vector<Value> operands;
  std::string pattern;  // like/ilike

  // True, false, or nothing for SQL's unknown (a NULL compared).
  [[nodiscard]] std::optional<bool> test(const Row& row) const;
};

// Reads "op.operand" (or "not.op.operand") for `column` of `table`.
[[nodiscard]] std::expected<Filter, DbError> compile_filter(const Table& table, const std::string& column,
                                                            const std::string& expression);

// A group of conditions, any (or) or all (and) of which must hold, with
// SQL's unknown for a NULL compared: or(false, unknown) is unknown, and
// "not." keeps unknown unknown.
struct LogicTree {
  bool any = false;
  bool negate = false;
  std::vector<Filter> filters;
  std::vector<LogicTree> groups;

  [[nodiscard]] std::optional<bool> test(const Row& row) const;
};

// Reads the group of the query key `key` ("or", "and", "not.or" or
// "not.and") with its value "(name.eq.x,and(n.gt.1,n.lt.5))"; a text that
// is no group, an empty one included, is PostgREST's "PGRST100".
[[nodiscard]] std::expected<LogicTree, DbError> compile_logic(const Table& table, std::string_view key,
                                                              std::string_view value);

}  // namespace mw::test::cloud
