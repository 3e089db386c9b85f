/*
 * Runs one REST request against the emulator's tables and answers in PostgREST's form. `run_rest`
 * compiles the query string into a `Query`, binds embedded tables to the database and caller,
 * reads the Prefer headers and hands over to the function for the method. Reads filter, sort, page
 * and project; writes go through `Work`, which undoes them unless `finish` commits, and return a
 * list of changes beside the reply. Errors travel as `DbError` values and become replies through
 * `refused`, so one found while compiling leaves the tables untouched.
 */
#include "tests/support/cloud/postgrest.hpp"

#include "tests/support/cloud/like.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

namespace mw::test::cloud {
namespace {

// The position in the message is fixed text: callers pass what failed to parse, not where.
DbError parse_error(std::string what) {
  return {.status = 400, .code = "PGRST100", .message = "\"failed to parse " + std::move(what) + "\" (line 1, column 1)"};
}

DbError missing_column(const Table& table, std::string_view column) {
  return {.status = 400,
          .code = "42703",
          .message = "column " + table.name + "." + std::string(column) + " does not exist"};
}

DbError invalid_body() { return {.status = 400, .code = "PGRST102", .message = "Empty or invalid json"}; }

// Strips spaces only; tabs and other white space stay part of the text.
std::string trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// Empty parts are kept, so "a,,b" gives three parts and an empty text gives one empty part. The
// result therefore has at least one element, which `compile_order` relies on when it reads
// `parts[0]`.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// The items of an in-list "(a,"b,c",d)": commas separate, double quotes
// protect commas, a backslash escapes the next character.
std::optional<std::vector<std::string>> in_items(std::string_view list) {
  if (list.size() < 2 || list.front() != '(' || list.back() != ')') return std::nullopt;
  list = list.substr(1, list.size() - 2);
  std::vector<std::string> items;
  // "()" is a list without items, which is different from a list holding one empty item; `("")`
  // gives the latter.
  if (list.empty()) return items;
  std::string current;
  bool quoted = false;
  // Remembers that the current item had its quotes, even if they held nothing. Without it, a quote
  // following an empty quoted item would open a second quoted part, since `current` is still
  // empty.
  bool was_quoted = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (quoted) {
      if (c == '\\' && i + 1 < list.size()) {
        current.push_back(list[++i]);
      } else if (c == '"') {
        quoted = false;
      } else {
        current.push_back(c);
      }
    } else if (c == '"' && current.empty() && !was_quoted) {
      quoted = was_quoted = true;
    } else if (c == ',') {
      items.push_back(std::move(current));
      // A moved-from string has no specified content, so it is cleared before the next item is
      // built in it.
      current.clear();
      was_quoted = false;
    } else {
      current.push_back(c);
    }
  }
  // A quote that was opened and not closed makes the whole list unreadable, and `compile_filter`
  // turns that into a parse error.
  if (quoted) return std::nullopt;
  items.push_back(std::move(current));
  return items;
}

struct Embed;

// One member of the result object: the name it is shown under and the column its value is read
// from. The column pointer points into the table's own column list, so the table has to outlive
// the compiled query. `Embed` is still incomplete here, which a shared pointer allows; copies of
// an item share one `Embed`.
struct SelectItem {
  std::string output;
  const Column* column;
  // Set for an embedded row: `column` holds its key.
  std::shared_ptr<Embed> embed = nullptr;
};

// A row of another table that a reference column names, shown through its
// own select list; or, for `many`, the rows of another table whose
// reference column names this row, as a list.
struct Embed {
  const Table* table = nullptr;
  // The column of the embedded table that is compared with the outer row's value. For one row it
  // is the referenced column; for `many` it is the reference column itself.
  const Column* key = nullptr;
  std::vector<SelectItem> items;
  bool many = false;
  // "!inner": a row without an embedded row (an empty list) is left out.
  bool inner = false;
  // "<embed>.<column>" filters, on the embedded rows.
  std::vector<Filter> filters;
  // Whose rows may be shown, bound when the statement runs.
  const Database* db = nullptr;
  // Null until `bind_embeds` has run. `embedded_row` dereferences both pointers without a test, so
  // binding has to come before the first `matches` or `project`.
  const Caller* caller = nullptr;
};

DbError no_relationship(const Table& table, std::string_view other) {
  return {.status = 400,
          .code = "PGRST200",
          .message = "Could not find a relationship between '" + table.name + "' and '" + std::string(other) +
                     "' in the schema cache"};
}

// The top-level items of a select list: the commas inside an embedded
// row's parentheses are its own.
std::vector<std::string> select_items(std::string_view select) {
  // Starts with one empty item so that `items.back()` is valid for the first character.
  // "id,notes(id,text),name" splits into three items, because the comma inside the parentheses is
  // met at depth 1.
  std::vector<std::string> items(1);
  int depth = 0;
  for (const char c : select) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      items.emplace_back();
    } else {
      items.back().push_back(c);
    }
  }
  return items;
}

std::expected<std::vector<SelectItem>, DbError> compile_select(const Table& table,
                                                                const std::optional<std::string>& select);

// "[alias:]<table>[!inner](<select>)": the row of <table> a reference
// column of `table` names, or the rows of <table> whose reference column
// names a row of `table`.
std::expected<SelectItem, DbError> compile_embed(const Table& table, const std::string& item, std::size_t open) {
  if (item.back() != ')') return std::unexpected(parse_error("select (" + item + ")"));
  std::string name = trim(item.substr(0, open));
  std::string output = name;
  if (const auto colon = name.find(':'); colon != std::string::npos) {
    output = trim(name.substr(0, colon));
    name = trim(name.substr(colon + 1));
  }
  bool inner = false;
  if (const auto bang = name.find('!'); bang != std::string::npos) {
    if (name.substr(bang + 1) != "inner") return std::unexpected(parse_error("select (" + item + ")"));
    inner = true;
    name = trim(name.substr(0, bang));
    // Without an alias the output name was copied while the hint was still attached, so
    // "notes!inner" has to be shown as "notes". With an alias, the output was already cut at the
    // colon and needs no change.
    if (output.find('!') != std::string::npos) output = name;
  }
  // A reference held by this table is preferred; the opposite direction is looked up only when
  // there is none. At most one of `target` and `back` ends up set, and the code below tells the
  // two forms apart by `back`.
  const Reference* reference = table.reference_to(name);
  const Table* target = reference != nullptr ? find_table(reference->table) : nullptr;
  // One to many: the other table's reference names this one.
  const Table* children = reference == nullptr ? find_table(name) : nullptr;
  const Reference* back = children != nullptr ? children->reference_to(table.name) : nullptr;
  if (target == nullptr && back == nullptr) return std::unexpected(no_relationship(table, name));
  // Recurses into the parentheses, so embeddings can nest. For "notes(id)", `open` is 5 and the
  // size 9, which takes 2 characters from index 6: "id". An empty list selects the embedded
  // table's columns in full.
  auto items = compile_select(back != nullptr ? *children : *target, item.substr(open + 1, item.size() - open - 2));
  if (!items) return std::unexpected(items.error());
  auto embed = std::make_shared<Embed>();
  embed->inner = inner;
  embed->items = std::move(*items);
  if (back != nullptr) {
    embed->table = children;
    embed->key = children->column(back->column);
    embed->many = true;
    // The two sides are swapped compared with the single-row case below: the outer row supplies
    // the referenced column's value, and `embed->key` is the child's column that holds it.
    return SelectItem{output, table.column(back->target_column), std::move(embed)};
  }
  embed->table = target;
  embed->key = target->column(reference->target_column);
  return SelectItem{output, table.column(reference->column), std::move(embed)};
}

std::expected<std::vector<SelectItem>, DbError> compile_select(const Table& table,
                                                                const std::optional<std::string>& select) {
  std::vector<SelectItem> items;
  // Adds pointers to the table's own columns rather than copies. An absent or blank select uses
  // this too, and "*" may stand beside other items, as in "*,notes(id)".
  auto all = [&] {
    for (const auto& column : table.columns) items.push_back({column.name, &column});
  };
  if (!select || trim(*select).empty()) {
    all();
    return items;
  }
  for (const auto& raw : select_items(*select)) {
    const std::string item = trim(raw);
    if (item == "*") {
      all();
      continue;
    }
    if (const auto open = item.find('('); open != std::string::npos) {
      auto embedded = compile_embed(table, item, open);
      if (!embedded) return std::unexpected(embedded.error());
      items.push_back(std::move(*embedded));
      continue;
    }
    std::string output = item;
    std::string name = item;
    // A single colon separates an alias from a column: "label:name" reads `name` and shows it as
    // `label`. If the first colon belongs to a "::", the item is not split and is looked up whole
    // as a column name.
    if (const auto colon = item.find(':'); colon != std::string::npos && item.find("::") != colon) {
      output = trim(item.substr(0, colon));
      name = trim(item.substr(colon + 1));
    }
    const Column* column = table.column(name);
    if (column == nullptr || name.empty()) return std::unexpected(missing_column(table, name));
    items.push_back({output, column});
  }
  return items;
}

// Walks nested embeddings too, since each one reads its own table. The items are const, but the
// `Embed` behind the shared pointer is not, which is what lets this fill it in. The addresses of
// `db` and `caller` are kept, so both have to stay alive while the query is used.
void bind_embeds(const std::vector<SelectItem>& items, const Database& db, const Caller& caller) {
  for (const auto& item : items) {
    if (!item.embed) continue;
    item.embed->db = &db;
    item.embed->caller = &caller;
    bind_embeds(item.embed->items, db, caller);
  }
}

struct OrderTerm {
  const Column* column;
  bool descending = false;
  bool nulls_first = false;
};

// Reads "column[.asc|.desc][.nullsfirst|.nullslast]" terms separated by commas; the first term
// weighs most in the sort. "name.desc" ends up with nulls first, while "name.desc.nullslast" keeps
// the position that was asked for.
std::expected<std::vector<OrderTerm>, DbError> compile_order(const Table& table, const std::string& order) {
  std::vector<OrderTerm> terms;
  for (const auto& raw : split(order, ',')) {
    const auto parts = split(trim(raw), '.');
    const Column* column = table.column(parts[0]);
    if (column == nullptr) return std::unexpected(missing_column(table, parts[0]));
    OrderTerm term{column};
    // Needed because `nulls_first` being false could mean either "nullslast" or that nothing was
    // said, and only the second may take its default from the direction.
    bool nulls_given = false;
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (parts[i] == "asc") {
        term.descending = false;
      } else if (parts[i] == "desc") {
        term.descending = true;
      } else if (parts[i] == "nullsfirst") {
        term.nulls_first = nulls_given = true;
      } else if (parts[i] == "nullslast") {
        term.nulls_first = false;
        nulls_given = true;
      } else {
        return std::unexpected(parse_error("order (" + order + ")"));
      }
    }
    // Postgres puts NULLs last ascending and first descending.
    if (!nulls_given) term.nulls_first = term.descending;
    terms.push_back(term);
  }
  return terms;
}

std::expected<std::int64_t, DbError> count_parameter(const std::string& name, const std::string& text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number has to fill the whole text: an empty value, "10x", "-1" and a number too large for
  // 64 bits are all refused. `row_window` can therefore cast the result to an unsigned type.
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
    return std::unexpected(parse_error(name + " parameter (" + text + ")"));
  }
  return value;
}

// The compiled query string. Conditions in `filters` and `groups` must all hold. A missing `limit`
// means no limit, whereas 0 asks for no rows, and a missing `on_conflict` means the upsert
// resolves on the table's first key.
struct Query {
  std::vector<Filter> filters;
  std::vector<LogicTree> groups;
  std::vector<SelectItem> select;
  std::vector<OrderTerm> order;
  std::optional<std::int64_t> limit;
  std::int64_t offset = 0;
  std::optional<std::vector<std::string>> on_conflict;
};

std::expected<Query, DbError> compile_query(const Table& table, std::string_view raw_query) {
  Query query;
  std::optional<std::string> select;
  // "<embed>.<column>" filters, placed once the select list is known.
  std::vector<std::pair<std::string, std::string>> embedded_filters;
  // Parameters may come in any order. Repeated filters and groups add up, while a repeated
  // `select`, `order`, `limit`, `offset` or `on_conflict` replaces the one before it.
  for (auto& [key, value] : query_pairs(raw_query)) {
    if (key == "select") {
      select = value;
    } else if (key == "order") {
      auto order = compile_order(table, value);
      if (!order) return std::unexpected(order.error());
      query.order = std::move(*order);
    } else if (key == "limit" || key == "offset") {
      auto count = count_parameter(key, value);
      if (!count) return std::unexpected(count.error());
      if (key == "limit") {
        query.limit = *count;
      } else {
        query.offset = *count;
      }
    } else if (key == "on_conflict") {
      std::vector<std::string> columns;
      for (const auto& c : split(value, ',')) columns.push_back(trim(c));
      query.on_conflict = std::move(columns);
    } else if (key == "columns" || key == "apikey") {
      continue;
    } else if (key == "or" || key == "and" || key == "not.or" || key == "not.and") {
      auto group = compile_logic(table, key, value);
      if (!group) return std::unexpected(group.error());
      // Logic groups are kept apart from plain filters, so `candidates` does not look inside them
      // for a key to narrow by.
      query.groups.push_back(std::move(*group));
    } else if (key.find('.') != std::string::npos && table.column(key) == nullptr) {
      // A key with a dot that is no column of this table, such as "notes.id", can only be checked
      // against the select list, which may come later in the query string. It is set aside until
      // then.
      embedded_filters.emplace_back(key, value);
    } else {
      auto filter = compile_filter(table, key, value);
      if (!filter) return std::unexpected(filter.error());
      query.filters.push_back(std::move(*filter));
    }
  }
  auto items = compile_select(table, select);
  if (!items) return std::unexpected(items.error());
  // The part before the first dot is compared with the output name, so an aliased embedding is
  // filtered by its alias. Only list embeddings take such filters; a name that fits none is
  // reported as a missing column.
  for (const auto& [key, value] : embedded_filters) {
    const std::string name = key.substr(0, key.find('.'));
    const auto embedding = std::find_if(items->begin(), items->end(), [&name](const SelectItem& item) {
      return item.embed && item.embed->many && item.output == name;
    });
    if (embedding == items->end()) return std::unexpected(missing_column(table, key));
    // Compiled against the embedded table: for "notes.id", the four characters of the name and the
    // dot are dropped, and `id` is looked up among the columns of that table.
    auto filter = compile_filter(*embedding->embed->table, key.substr(name.size() + 1), value);
    if (!filter) return std::unexpected(filter.error());
    embedding->embed->filters.push_back(std::move(*filter));
  }
  query.select = std::move(*items);
  return query;
}

Value embedded_row(const Embed& embed, const Value& key);

// An "!inner" embedding that finds nothing leaves its row out.
bool inner_embeds_found(const std::vector<SelectItem>& items, const Row& row) {
  // Evaluates the embedding in full just to see whether it finds something, and `project`
  // evaluates it again for the rows that are returned. The embedding's own filters count here, so
  // an outer row whose children are all filtered out is dropped.
  return std::all_of(items.begin(), items.end(), [&row](const SelectItem& item) {
    if (!item.embed || !item.embed->inner) return true;
    const Value found = embedded_row(*item.embed, row[item.column->name]);
    return item.embed->many ? !found.empty() : !found.is_null();
  });
}

// A condition may be unknown, as when a null is compared; `value_or(false)` makes that a
// non-match, as in a SQL WHERE clause. Read and write permissions are not looked at here: callers
// ask the database for those separately.
bool matches(const Query& query, const Row& row) {
  return inner_embeds_found(query.select, row) && std::all_of(query.filters.begin(), query.filters.end(),
                     [&](const Filter& filter) { return filter.test(row).value_or(false); }) &&
         std::all_of(query.groups.begin(), query.groups.end(),
                     [&](const LogicTree& group) { return group.test(row).value_or(false); });
}

Row project(const std::vector<SelectItem>& items, const Row& row);

// The row `key` names, shown through the embedding's select list; null
// when no row the caller may read holds it.
Value embedded_row(const Embed& embed, const Value& key) {
  const TableData& data = embed.db->data(*embed.table);
  if (embed.many) {
    Value list = Value::array();
    // A row without a key has no children, so it shows an empty list; the single-row form below
    // shows null instead.
    if (key.is_null()) return list;
    // Scans the whole embedded table for one outer row. The list comes out in table order, because
    // the outer query's `order` is not applied to it.
    for (const auto& [seq, row] : data.rows()) {
      const Value& held = row[embed.key->name];
      if (held.is_null() || compare_values(embed.key->type, held, key) != 0) continue;
      // Rows the caller may not read are passed over without an error, so the list looks the same
      // as if they did not exist.
      if (!embed.db->can_read(*embed.table, row, *embed.caller)) continue;
      if (!std::all_of(embed.filters.begin(), embed.filters.end(),
                       [&row](const Filter& filter) { return filter.test(row).value_or(false); })) {
        continue;
      }
      list.push_back(project(embed.items, row));
    }
    return list;
  }
  if (key.is_null()) return nullptr;
  const auto shown = [&embed](const Row& row) -> Value {
    // A hidden row is shown as null, just like a missing one, so the reply does not reveal that it
    // exists.
    if (!embed.db->can_read(*embed.table, row, *embed.caller)) return nullptr;
    return project(embed.items, row);
  };
  // The outer optional says whether the lookup can answer for this column, the inner one whether
  // it found a row. If the outer one is empty, the scan below does the work.
  if (const auto found = data.lookup(embed.key->name, key)) {
    return *found ? shown(data.rows().at(**found)) : Value(nullptr);
  }
  for (const auto& [seq, row] : data.rows()) {
    const Value& held = row[embed.key->name];
    if (!held.is_null() && compare_values(embed.key->type, held, key) == 0) return shown(row);
  }
  return nullptr;
}

// Builds the shown row in select-list order. For an embedded item, the column's value serves as
// the key handed to `embedded_row`, which calls back here with its own list, so the recursion ends
// with the nesting of the select text. Two items with the same output name leave one member,
// holding the later value.
Row project(const std::vector<SelectItem>& items, const Row& row) {
  Row out = Row::object();
  for (const auto& item : items) {
    const Value& value = row[item.column->name];
    out[item.output] = item.embed ? embedded_row(*item.embed, value) : value;
  }
  return out;
}

nlohmann::ordered_json project_all(const std::vector<SelectItem>& items, const std::vector<Row>& rows) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& row : rows) out.push_back(project(items, row));
  return out;
}

struct Preferences {
  std::string return_form;  // "", "representation", "minimal", "headers-only"
  std::string resolution;   // "", "merge-duplicates", "ignore-duplicates"
  // count=exact; planned and estimated counts are exact here too.
  bool counted = false;
};

// Reads both several Prefer headers and several preferences within one, such as
// "return=representation, count=exact". Items without "=" are skipped, and where a key is repeated
// the last one counts. Keys other than these three are ignored.
Preferences preferences(const Request& request) {
  Preferences prefs;
  for (const auto& header : request.headers_named("Prefer")) {
    for (const auto& raw : split(header, ',')) {
      const std::string item = trim(raw);
      const auto equals = item.find('=');
      if (equals == std::string::npos) continue;
      const std::string key = trim(item.substr(0, equals));
      const std::string value = trim(item.substr(equals + 1));
      if (key == "return") prefs.return_form = value;
      if (key == "resolution") prefs.resolution = value;
      if (key == "count") prefs.counted = value == "exact" || value == "planned" || value == "estimated";
    }
  }
  return prefs;
}

// Whether the client asked for one row as an object: the first media type of
// its Accept that PostgREST can answer decides.
bool wants_object(const Request& request) {
  const auto accept = request.header("Accept");
  if (!accept) return false;
  for (const auto& raw : split(*accept, ',')) {
    // Parameters after ";" are cut off, so quality values have no effect and the order in the
    // header decides. For "text/html, application/json, application/vnd.pgrst.object+json", the
    // first type is passed over and the second settles it: no object.
    std::string essence = trim(raw.substr(0, raw.find(';')));
    for (char& c : essence) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (essence == "application/vnd.pgrst.object+json" || essence == "application/vnd.pgrst.object") return true;
    if (essence == "application/json" || essence == "application/*" || essence == "*/*") return false;
  }
  return false;
}

DbError not_one_row(std::size_t rows) {
  return {.status = 406,
          .code = "PGRST116",
          .message = "JSON object requested, multiple (or no) rows returned",
          .details = "The result contains " + std::to_string(rows) + " rows"};
}

// The one row as the object a single-object request gets.
Reply object_reply(int status, const std::vector<SelectItem>& select, const Row& row) {
  // Projects the row as a plain JSON reply, then rewrites the media type in place, so the reply
  // does not end up with two Content-Type headers.
  Reply reply = Reply::json(status, project(select, row));
  for (auto& header : reply.headers) {
    if (iequals(header.name, "Content-Type")) header.value = "application/vnd.pgrst.object+json; charset=utf-8";
  }
  return reply;
}

DbError unsatisfiable_range(std::string details) {
  return {
      .status = 416, .code = "PGRST103", .message = "Requested range not satisfiable", .details = std::move(details)};
}

// The rows a read asks for: from `first`, at most `count` of them (none:
// all the rest).
struct RowWindow {
  std::size_t first = 0;
  std::optional<std::size_t> count;
};

// The Range header's rows ("0-9", "10-") met with limit and offset: the
// rows both allow. A header that is no such range is not read, as
// PostgREST does not read it; one whose last row comes before its first is
// refused.
std::expected<RowWindow, DbError> row_window(const Request& request, const Query& query) {
  // Starts from limit and offset alone, which is also the answer when the Range header is absent
  // or unreadable.
  RowWindow window{.first = static_cast<std::size_t>(query.offset)};
  if (query.limit) window.count = static_cast<std::size_t>(*query.limit);
  const auto header = request.header("Range");
  if (!header) return window;
  const auto number = [](std::string_view text) -> std::optional<std::size_t> {
    std::size_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing into an unsigned type refuses a sign, and a number that overflows gives nothing too.
    // The caller then ignores the header rather than refusing the request.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
  };
  const std::string text = trim(*header);
  const auto dash = text.find('-');
  if (dash == std::string::npos) return window;
  const auto first = number(std::string_view(text).substr(0, dash));
  const auto last_text = std::string_view(text).substr(dash + 1);
  const auto last = last_text.empty() ? std::nullopt : number(last_text);
  // Leaves out headers such as "-5", which has no first row, and "bytes=0-9", whose first part is
  // not a number. "10-" is accepted, with no last row.
  if (!first || (!last_text.empty() && !last)) return window;
  if (last && *last < *first) {
    return std::unexpected(unsatisfiable_range(
        "The lower boundary must be lower than or equal to the upper boundary in the Range header."));
  }
  // Exclusive ends, the largest standing for none.
  constexpr std::size_t unbounded = std::numeric_limits<std::size_t>::max();
  // The comparison is made before adding, so the sum cannot wrap around. A limit reaching past the
  // largest number counts as no end.
  const std::size_t limit_end =
      window.count && *window.count < unbounded - window.first ? window.first + *window.count : unbounded;
  const std::size_t range_end = last && *last < unbounded - 1 ? *last + 1 : unbounded;
  const std::size_t from = std::max(window.first, *first);
  const std::size_t end = std::min(limit_end, range_end);
  window.first = from;
  // With offset 5, limit 10 and "Range: 0-9", the ends are 15 and 10 and the start is 5, which
  // leaves rows 5 to 9, a count of 5. Ranges that do not overlap would give a negative count, so
  // they become 0.
  window.count = end == unbounded ? std::nullopt : std::optional(end > from ? end - from : 0);
  return window;
}

// "<first>-<last>/<total>": "*" for the rows when there are none, and for
// the total when it was not counted.
std::string content_range(std::size_t offset, std::size_t count, bool counted, std::size_t total = 0) {
  const std::string tail = "/" + (counted ? std::to_string(total) : std::string("*"));
  if (count == 0) return "*" + tail;
  return std::to_string(offset) + "-" + std::to_string(offset + count - 1) + tail;
}

// Answers a write by a caller that is neither a user nor the service role. The write functions
// return it before they touch the table; refusals that depend on a row's content use
// `policy_violation` with status 403 instead.
DbError anon_write(const Table& table) {
  return {.status = 401, .code = "42501", .message = "permission denied for table " + table.name};
}

DbError policy_violation(const Table& table, bool using_expression = false) {
  return {.status = 403,
          .code = "42501",
          .message = std::string("new row violates row-level security policy") +
                     (using_expression ? " (USING expression)" : "") + " for table \"" + table.name + "\""};
}

std::optional<DbError> body_media_type(const Request& request) {
  const auto type = request.header("Content-Type");
  if (!type) return std::nullopt;
  // Only the part before ";" is compared, so "application/json; charset=utf-8" passes. A request
  // without a Content-Type is read as JSON.
  const std::string essence = trim(type->substr(0, type->find(';')));
  if (iequals(essence, "application/json")) return std::nullopt;
  return DbError{.status = 415,
                 .code = "PGRST107",
                 .message = "The request's Content-Type '" + *type + "' is not supported"};
}

std::expected<nlohmann::json, DbError> read_body(const Request& request) {
  // The media type is checked before the text, so a body of another type gets 415 even if it is
  // not JSON either. An empty body does not parse and is reported as invalid.
  if (auto error = body_media_type(request)) return std::unexpected(*error);
  try {
    return nlohmann::json::parse(request.body);
  } catch (const nlohmann::json::exception&) {
    return std::unexpected(invalid_body());
  }
}

// A refused statement carries an empty list of changes, so there is nothing for its caller to pass
// on.
Statement refused(const DbError& error) { return {db_error_reply(error), {}}; }

// A statement changes the table in place and keeps what it undid: when a
// row is refused it puts everything back, so a refusal changes nothing.
// (Copying the table per statement made every write cost the table's size.)
class Work {
 public:
  using Seq = TableData::Seq;
  // Holds a reference to the live table, so changes show at once to whatever reads it, including
  // later steps of the same statement. Copying is forbidden because two objects would both undo
  // the same changes.
  Work(Database& db, const Table& table) : data_(db.data(table)) {}
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
  ~Work() {
    if (committed_) return;
    // Newest first, so that each step meets the table as it was right after the change it undoes.
    // If row 1's key went from a to b and then row 2's from c to a, undoing row 1 first would put
    // a back while row 2 still held it.
    for (auto undo = undo_.rbegin(); undo != undo_.rend(); ++undo) {
      switch (undo->kind) {
        case Undo::Kind::inserted: data_.erase(undo->seq); break;
        case Undo::Kind::replaced: (void)data_.replace(undo->seq, std::move(undo->row)); break;
        case Undo::Kind::erased: data_.restore(undo->seq, std::move(undo->row)); break;
      }
    }
  }

  [[nodiscard]] const TableData& data() const { return data_; }
  [[nodiscard]] std::expected<Seq, DbError> insert(Row row) {
    auto seq = data_.insert(std::move(row));
    // Recorded only after the insert succeeded, since a refused one left nothing to erase. No row
    // is kept, because undoing it needs just the sequence number.
    if (seq) undo_.push_back({Undo::Kind::inserted, *seq, {}});
    return seq;
  }
  [[nodiscard]] std::expected<void, DbError> replace(Seq seq, Row row) {
    // The old row has to be copied before the table is changed, as the reference from `rows()`
    // would show the new content afterwards.
    Row old = data_.rows().at(seq);
    auto replaced = data_.replace(seq, std::move(row));
    if (replaced) undo_.push_back({Undo::Kind::replaced, seq, std::move(old)});
    return replaced;
  }
  void erase(Seq seq) {
    // Saved before erasing, while the row can still be read. The sequence number is kept with it,
    // so `restore` can put the row back under the same number.
    undo_.push_back({Undo::Kind::erased, seq, data_.rows().at(seq)});
    data_.erase(seq);
  }
  // Has to be called before the object goes out of scope; a path that leaves without it undoes the
  // statement. In this code `finish` makes the call.
  void commit() { committed_ = true; }

 private:
  struct Undo {
    enum class Kind { inserted, replaced, erased };
    Kind kind;
    Seq seq;
    Row row;
  };
  TableData& data_;
  std::vector<Undo> undo_;
  bool committed_ = false;
};

// The rows a query can match, in table order: the one row of a
// single-column key its equality filter names, else every row.
std::vector<TableData::Seq> candidates(const TableData& data, const Query& query) {
  for (const auto& filter : query.filters) {
    if (filter.op != Filter::Op::eq || filter.negate || filter.operands.size() != 1) continue;
    const ColumnType type = filter.column->type;
    // Only types whose equality is that of the stored text.
    if (type != ColumnType::uuid && type != ColumnType::text && type != ColumnType::int8) continue;
    if (const auto found = data.lookup(filter.column->name, filter.operands.front())) {
      // The lookup answered for this column, so a missing row means no candidates at all, with no
      // need for a scan. An empty outer optional moves on to the next filter instead.
      return *found ? std::vector<TableData::Seq>{**found} : std::vector<TableData::Seq>{};
    }
  }
  std::vector<TableData::Seq> all;
  all.reserve(data.rows().size());
  for (const auto& [seq, row] : data.rows()) all.push_back(seq);
  return all;
}

// Commits the statement and answers it; a single-object request that wrote
// any other number of rows than one is refused and undone instead.
Statement finish(Work& work, const Database& db, const Request& request, const Preferences& prefs, int status,
                 const std::vector<SelectItem>& select, const std::vector<Row>& rows, std::vector<Change> changes) {
  const bool object = wants_object(request);
  // Returning before the commit is what undoes the write: `work` belongs to the calling function,
  // and its destructor runs when that function returns. The check applies whether or not the
  // client asked to see the row.
  if (object && rows.size() != 1) return refused(not_one_row(rows.size()));
  work.commit();
  // Read once, so the changes of one statement share one commit time.
  const Micros now = db.clock().now();
  for (auto& change : changes) change.commit_time = now;
  Reply reply;
  if (prefs.return_form == "representation" && object) {
    // A 204 reply has no body, so an update or delete that returns its rows answers 200 instead.
    // An insert keeps its 201.
    reply = object_reply(status == 204 ? 200 : status, select, rows.front());
  } else if (prefs.return_form == "representation") {
    reply = Reply::json(status == 204 ? 200 : status, project_all(select, rows));
  } else {
    reply = Reply::empty(status);
  }
  reply.with_header("Content-Range", content_range(0, rows.size(), false));
  if (!prefs.resolution.empty()) reply.with_header("Preference-Applied", "resolution=" + prefs.resolution);
  return {std::move(reply), std::move(changes)};
}

Statement select_rows(Database& db, const Table& table, const Request& request, const Query& query,
                      const Preferences& prefs, const Caller& caller) {
  // A range that cannot be satisfied by itself is refused here, before the table is searched.
  const auto window = row_window(request, query);
  if (!window) return refused(window.error());
  // Matching rows are ordered and paged by reference; only the page is copied.
  std::vector<const Row*> matching;
  const TableData& data = db.data(table);
  for (const auto seq : candidates(data, query)) {
    const Row& row = data.rows().at(seq);
    // The pointers stay valid because nothing in this function changes the table. Permission is
    // asked first, so rows hidden from the caller count neither towards the total nor towards the
    // page.
    if (db.can_read(table, row, caller) && matches(query, row)) matching.push_back(&row);
  }
  if (!query.order.empty()) {
    // Stable, so rows that tie on the given terms keep the order of `candidates`, and repeated
    // reads of an unchanged table page the same way.
    std::stable_sort(matching.begin(), matching.end(), [&](const Row* a, const Row* b) {
      for (const auto& term : query.order) {
        const auto& x = (*a)[term.column->name];
        const auto& y = (*b)[term.column->name];
        if (x.is_null() || y.is_null()) {
          if (x.is_null() && y.is_null()) continue;
          // Null placement does not depend on the direction here, since `compile_order` already
          // settled it. With nulls first, a null x sorts before y; with nulls last, a null y makes
          // x come first.
          return x.is_null() == term.nulls_first;
        }
        const auto order = compare_values(term.column->type, x, y);
        if (order != 0) return term.descending ? order > 0 : order < 0;
      }
      return false;
    });
  }
  const std::size_t total = matching.size();
  const bool counted = prefs.counted;
  // Only a counted read knows it asked past the rows; without a count the
  // page is just empty.
  if (counted && window->first > total) {
    Reply reply =
        db_error_reply(unsatisfiable_range("An offset of " + std::to_string(window->first) +
                                           " was requested, but there are only " + std::to_string(total) + " rows."));
    reply.with_header("Content-Range", content_range(window->first, 0, counted, total));
    return {std::move(reply), {}};
  }
  const std::size_t begin = std::min(window->first, total);
  // Works with what is left after `begin` rather than adding the count to the offset, so a huge
  // limit cannot overflow. With 12 rows, offset 10 and limit 5, `end` is 10 + min(5, 2) = 12.
  const std::size_t end = window->count ? begin + std::min(*window->count, total - begin) : total;
  std::vector<Row> rows;
  rows.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) rows.push_back(*matching[i]);
  // Looks at the page, not at the total, so a limit of 1 lets a single-object request succeed
  // although several rows match.
  if (wants_object(request) && rows.size() != 1) return refused(not_one_row(rows.size()));
  // A counted read that shows fewer rows than matched is answered as partial content; without a
  // count the status stays 200.
  const int status = counted && rows.size() < total ? 206 : 200;
  // HEAD answers with GET's head: the HTTP server leaves the body out.
  Reply reply = wants_object(request) ? object_reply(status, query.select, rows.front())
                                      : Reply::json(status, project_all(query.select, rows));
  reply.with_header("Content-Range", content_range(window->first, rows.size(), counted, total));
  return {std::move(reply), {}};
}

// The key an upsert resolves on: on_conflict's columns, else the primary key.
std::expected<Table::Key, DbError> conflict_target(const Table& table, const Query& query) {
  if (!query.on_conflict) return table.keys().front();
  auto wanted = *query.on_conflict;
  // Both sides are sorted before comparing, so "b,a" finds a key declared on a and b. The key has
  // to match as a whole: naming a part of its columns, or one column more, finds nothing.
  std::sort(wanted.begin(), wanted.end());
  for (const auto& key : table.keys()) {
    auto columns = key.columns;
    std::sort(columns.begin(), columns.end());
    if (columns == wanted) return key;
  }
  return std::unexpected(DbError{
      .status = 400,
      .code = "42P10",
      .message = "there is no unique or exclusion constraint matching the ON CONFLICT columns"});
}

Statement insert_rows(Database& db, const Table& table, const Request& request, const Query& query,
                      const Preferences& prefs, const Caller& caller) {
  auto body = read_body(request);
  if (!body) return refused(body.error());
  std::vector<nlohmann::json> objects;
  // One object and an array of objects take the same path from here on. An empty array passes and
  // writes no rows, while an array holding anything but objects is refused as a whole.
  if (body->is_object()) {
    objects.push_back(*body);
  } else if (body->is_array()) {
    for (const auto& item : *body) {
      if (!item.is_object()) return refused(invalid_body());
      objects.push_back(item);
    }
  } else {
    return refused(invalid_body());
  }
  // Column names are checked in all the objects before the first row is written, and ahead of the
  // permission check, so an unknown column is reported whoever asks.
  for (const auto& object : objects) {
    for (const auto& [key, value] : object.items()) {
      if (!table.has(key)) {
        return refused(DbError{.status = 400,
                               .code = "PGRST204",
                               .message = "Could not find the '" + key + "' column of '" + table.name +
                                          "' in the schema cache"});
      }
    }
  }
  auto target = conflict_target(table, query);
  if (!target) return refused(target.error());
  if (!caller.is_user() && caller.role != Caller::Role::service) return refused(anon_write(table));

  // From here on, a return with `refused` undoes the rows already written, since `work` is
  // destroyed without a commit.
  Work work(db, table);
  std::vector<Row> written;
  std::vector<Change> changes;
  for (const auto& object : objects) {
    auto row = db.new_row(table, object, caller);
    if (!row) return refused(row.error());
    const bool resolving = !prefs.resolution.empty();
    // Looked up with the row the database built rather than with the object as sent. Without a
    // resolution preference there is no lookup, and a duplicate key is left for `insert` to
    // refuse.
    const auto existing = resolving ? work.data().find(*target, *row) : std::nullopt;
    // A skipped row is not added to `written`, so it is neither returned nor counted by a
    // single-object request.
    if (existing && prefs.resolution == "ignore-duplicates") continue;
    if (existing && prefs.resolution == "merge-duplicates") {
      // A copy, because it is needed for the change record after the table's row has been
      // replaced.
      const Row old_row = work.data().rows().at(*existing);
      if (!db.can_target(table, old_row, caller, false)) return refused(policy_violation(table, true));
      auto sent = db.sent_values(table, object);
      if (!sent) return refused(sent.error());
      Row merged = old_row;
      // Only the values the client sent are laid over the old row, so columns missing from the
      // object keep what they held.
      for (const auto& [key, value] : sent->items()) merged[key] = value;
      // The tables' triggers stamp every change.
      if (table.has("updated_at")) merged["updated_at"] = format_timestamp(db.clock().now());
      // The old row passed `can_target` above; the merged one has to pass `can_store` as well,
      // since the new values may take the row out of what the caller may write.
      if (!db.can_store(table, merged, caller, true)) return refused(policy_violation(table));
      if (auto error = Database::check_not_null(table, merged)) return refused(*error);
      if (auto replaced = work.replace(*existing, merged); !replaced) return refused(replaced.error());
      // The change keeps the address of the table, so the table has to outlive the returned
      // statement. `merged` is copied here and moved only in the next step.
      changes.push_back({.table = &table, .kind = Change::Kind::update, .old_row = old_row, .new_row = merged});
      written.push_back(std::move(merged));
      continue;
    }
    if (!db.can_store(table, *row, caller, false)) return refused(policy_violation(table));
    if (auto error = Database::check_not_null(table, *row)) return refused(*error);
    auto inserted = work.insert(*row);
    if (!inserted) return refused(inserted.error());
    changes.push_back({.table = &table, .kind = Change::Kind::insert, .new_row = *row});
    written.push_back(std::move(*row));
  }
  return finish(work, db, request, prefs, 201, query.select, written, std::move(changes));
}

Statement update_rows(Database& db, const Table& table, const Request& request, const Query& query,
                      const Preferences& prefs, const Caller& caller) {
  auto body = read_body(request);
  if (!body) return refused(body.error());
  if (!body->is_object()) return refused(invalid_body());
  for (const auto& [key, value] : body->items()) {
    if (!table.has(key)) {
      return refused(DbError{.status = 400,
                             .code = "PGRST204",
                             .message = "Could not find the '" + key + "' column of '" + table.name +
                                        "' in the schema cache"});
    }
  }
  // Comes after the checks of the body but before the values are converted, so a caller who may
  // not write learns about an unknown column but not about a bad value.
  if (!caller.is_user() && caller.role != Caller::Role::service) return refused(anon_write(table));
  auto sent = db.sent_values(table, *body);
  if (!sent) return refused(sent.error());
  Work work(db, table);
  std::vector<Row> written;
  std::vector<Change> changes;
  // PostgREST sends no UPDATE for an empty body: nothing matches.
  if (!sent->empty()) {
    for (const auto seq : candidates(work.data(), query)) {
      const Row row = work.data().rows().at(seq);
      // Rows the caller may not change are passed over like rows that do not match, so the answer
      // is an empty result and not an error. A merging upsert differs: it refuses such a row.
      if (!db.can_target(table, row, caller, false) || !matches(query, row)) continue;
      Row updated = row;
      for (const auto& [key, value] : sent->items()) updated[key] = value;
      // Set after the sent values are applied, so a value the client sends for this column is
      // overwritten.
      if (table.has("updated_at")) updated["updated_at"] = format_timestamp(db.clock().now());
      if (!db.can_store(table, updated, caller, true)) return refused(policy_violation(table));
      if (auto error = Database::check_not_null(table, updated)) return refused(*error);
      // A row refused here, for instance over a duplicate key, also takes back the rows updated
      // before it in this loop.
      if (auto replaced = work.replace(seq, updated); !replaced) return refused(replaced.error());
      changes.push_back({.table = &table, .kind = Change::Kind::update, .old_row = row, .new_row = updated});
      written.push_back(std::move(updated));
    }
  }
  return finish(work, db, request, prefs, 204, query.select, written, std::move(changes));
}

Statement delete_rows(Database& db, const Table& table, const Request& request, const Query& query,
                      const Preferences& prefs, const Caller& caller) {
  if (!caller.is_user() && caller.role != Caller::Role::service) return refused(anon_write(table));
  Work work(db, table);
  std::vector<Row> removed;
  std::vector<Change> changes;
  for (const auto seq : candidates(work.data(), query)) {
    const Row row = work.data().rows().at(seq);
    // Passes true where the update passes false, so the database can hold deletes to a different
    // rule than updates.
    if (!db.can_target(table, row, caller, true) || !matches(query, row)) continue;
    work.erase(seq);
    changes.push_back({.table = &table, .kind = Change::Kind::remove, .old_row = row});
    // Kept so that a request for the representation can still show rows that are no longer in the
    // table.
    removed.push_back(row);
  }
  return finish(work, db, request, prefs, 204, query.select, removed, std::move(changes));
}

}  // namespace

Reply db_error_reply(const DbError& error) {
  Reply reply = Reply::json(error.status, error_body(error));
  // The challenge header goes only with 401 errors whose code begins with PGRST30. The 401 from
  // `anon_write` carries code 42501 and is answered without it.
  if (error.status == 401 && error.code.starts_with("PGRST30")) {
    reply.with_header("WWW-Authenticate",
                      "Bearer error=\"invalid_token\", error_description=\"" + error.message + "\"");
  }
  return reply;
}

Reply unknown_table(std::string_view name) {
  return db_error_reply(DbError{.status = 404,
                                .code = "PGRST205",
                                .message = "Could not find the table 'public." + std::string(name) +
                                           "' in the schema cache"});
}

// Follows SQL's three-valued logic: an empty result means unknown, which is what comparisons,
// lists and patterns give for a null. The `is` tests give a definite answer even then.
std::optional<bool> Filter::test(const Row& row) const {
  const Value& value = row[column->name];
  std::optional<bool> result;
  switch (op) {
    case Op::is_null: result = value.is_null(); break;
    // Testing the type first makes a null plainly false here, so "not.is.true" matches rows where
    // the column is null.
    case Op::is_true: result = value.is_boolean() && value.get<bool>(); break;
    case Op::is_false: result = value.is_boolean() && !value.get<bool>(); break;
    case Op::in:
      if (!value.is_null()) {
        // With no operands this is false for a non-null value, so "in.()" matches nothing and
        // "not.in.()" matches whatever is not null.
        result = std::any_of(operands.begin(), operands.end(), [&](const Value& operand) {
          return compare_values(column->type, value, operand) == 0;
        });
      }
      break;
    case Op::like:
    case Op::ilike:
      if (!value.is_null()) result = like_matches(value.get<std::string>(), pattern, op == Op::ilike);
      break;
    default:
      if (!value.is_null()) {
        // `front()` is valid because `compile_filter` gives exactly one operand to each comparison
        // that reaches this branch.
        const auto order = compare_values(column->type, value, operands.front());
        switch (op) {
          case Op::eq: result = order == 0; break;
          case Op::neq: result = order != 0; break;
          case Op::gt: result = order > 0; break;
          case Op::gte: result = order >= 0; break;
          case Op::lt: result = order < 0; break;
          case Op::lte: result = order <= 0; break;
          default: break;
        }
      }
  }
  // Unknown stays unknown under "not": for a null, both "eq.5" and "not.eq.5" leave the row out.
  if (result && negate) result = !*result;
  return result;
}

std::expected<Filter, DbError> compile_filter(const Table& table, const std::string& column,
                                              const std::string& expression) {
  Filter filter;
  filter.column = table.column(column);
  if (filter.column == nullptr) return std::unexpected(missing_column(table, column));
  // A view into `expression`, from which the parts are taken in turn. "not.eq.5" sets `negate` and
  // leaves "eq.5".
  std::string_view rest = expression;
  if (rest.starts_with("not.")) {
    filter.negate = true;
    rest.remove_prefix(4);
  }
  const auto dot = rest.find('.');
  if (dot == std::string_view::npos) return std::unexpected(parse_error("filter (" + expression + ")"));
  const std::string op(rest.substr(0, dot));
  // Splits at the first dot only, so an operand keeps its own dots: "eq.1.5" compares with "1.5".
  const std::string operand(rest.substr(dot + 1));
  static const std::vector<std::pair<std::string, Filter::Op>> comparisons{
      {"eq", Filter::Op::eq}, {"neq", Filter::Op::neq}, {"gt", Filter::Op::gt},
      {"gte", Filter::Op::gte}, {"lt", Filter::Op::lt}, {"lte", Filter::Op::lte}};
  for (const auto& [name, kind] : comparisons) {
    if (op != name) continue;
    filter.op = kind;
    // The operand is converted to the column's type now, so a malformed value is refused even when
    // the table holds no rows to compare.
    auto value = parse_text(filter.column->type, operand);
    if (!value) return std::unexpected(value.error());
    filter.operands.push_back(std::move(*value));
    return filter;
  }
  if (op == "is") {
    std::string word = operand;
    for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (word == "null" || word == "unknown") {
      filter.op = Filter::Op::is_null;
    } else if (word == "true" || word == "false") {
      // Truth tests need a boolean column and are refused here for other types, while "is.null"
      // works on columns of whatever type.
      if (filter.column->type != ColumnType::boolean) {
        return std::unexpected(DbError{.status = 400,
                                       .code = "42804",
                                       .message = "argument of IS " + std::string(word == "true" ? "TRUE" : "FALSE") +
                                                  " must be type boolean, not type " +
                                                  std::string(postgres_type_name(filter.column->type))});
      }
      filter.op = word == "true" ? Filter::Op::is_true : Filter::Op::is_false;
    } else {
      return std::unexpected(parse_error("filter (" + expression + ")"));
    }
    return filter;
  }
  if (op == "in") {
    const auto items = in_items(operand);
    if (!items) return std::unexpected(parse_error("filter (" + expression + ")"));
    filter.op = Filter::Op::in;
    for (const auto& item : *items) {
      // Items are converted one by one, and the first that does not fit the column's type refuses
      // the whole filter.
      auto value = parse_text(filter.column->type, item);
      if (!value) return std::unexpected(value.error());
      filter.operands.push_back(std::move(*value));
    }
    return filter;
  }
  if (op == "like" || op == "ilike") {
    // `test` reads the value as a string for these two operators, so only text columns may get
    // past this point.
    if (filter.column->type != ColumnType::text) {
      return std::unexpected(DbError{.status = 404,
                                     .code = "42883",
                                     .message = "operator does not exist: " +
                                                std::string(postgres_type_name(filter.column->type)) + " ~~ unknown"});
    }
    filter.op = op == "like" ? Filter::Op::like : Filter::Op::ilike;
    // Every `*` becomes `%`, an escaped one too: `\*` matches a literal `%`.
    filter.pattern = operand;
    std::replace(filter.pattern.begin(), filter.pattern.end(), '*', '%');
    // Checked while compiling, so a pattern such as "ab\" is refused even when no row would have
    // been compared with it.
    if (!like_pattern_complete(filter.pattern)) {
      return std::unexpected(
          DbError{.status = 400, .code = "22025", .message = "LIKE pattern must not end with escape character"});
    }
    return filter;
  }
  return std::unexpected(parse_error("filter (" + expression + ")"));
}

Statement run_rest(Database& db, const Table& table, const Request& request, const Caller& caller) {
  // The query string is compiled before the method is looked at, so a bad filter is reported the
  // same way for reads and writes, and ahead of an unsupported method.
  auto query = compile_query(table, request.raw_query);
  if (!query) return refused(query.error());
  // Has to run before the method functions, since both matching and projecting read through the
  // embeddings.
  bind_embeds(query->select, db, caller);
  const Preferences prefs = preferences(request);
  if (request.method == "GET" || request.method == "HEAD") {
    return select_rows(db, table, request, *query, prefs, caller);
  }
  if (request.method == "POST") return insert_rows(db, table, request, *query, prefs, caller);
  if (request.method == "PATCH") return update_rows(db, table, request, *query, prefs, caller);
  if (request.method == "DELETE") return delete_rows(db, table, request, *query, prefs, caller);
  return refused(DbError{.status = 405, .code = "PGRST117", .message = "Unsupported HTTP method: " + request.method});
}

}  // namespace mw::test::cloud
