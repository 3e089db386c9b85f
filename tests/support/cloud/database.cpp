/*
 * Holds the emulated tables in memory and decides what a caller may do with them. A body object is
 * converted by `sent_values` or filled up with defaults by `new_row`, and the finished row goes
 * into `TableData`, which keeps one hash index per unique key beside the rows and refuses a row
 * whose key is taken. The access checks read the same tables: most lead from a row to its team,
 * and from there through `team_role` to the caller. Apart from the clock nothing here locks, and
 * rows and indexes must change together, so writes go through the `TableData` methods.
 */
#include "tests/support/cloud/database.hpp"

namespace mw::test::cloud {
namespace {

Micros system_now() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// False for anonymous and service callers and for a null column, so a row without an owner matches
// nobody.
bool same_user(const Value& value, const Caller& caller) {
  return caller.is_user() && value.is_string() && value.get_ref<const std::string&>() == caller.user_id;
}

}  // namespace

Micros Clock::now() const {
  std::lock_guard lock(mutex_);
  // A frozen instant hides the offset. The offset cannot come back later by surprise, because
  // `follow_system` is the one way to unfreeze and it clears both.
  return frozen_ ? *frozen_ : system_now() + offset_;
}

void Clock::set(Micros instant) {
  std::lock_guard lock(mutex_);
  frozen_ = instant;
}

void Clock::advance(std::chrono::microseconds by) {
  std::lock_guard lock(mutex_);
  // While frozen, `now` ignores the offset, so the frozen instant itself has to move.
  if (frozen_) {
    *frozen_ += by.count();
  } else {
    offset_ += by.count();
  }
}

void Clock::follow_system() {
  std::lock_guard lock(mutex_);
  frozen_.reset();
  offset_ = 0;
}

std::string detail_text(ColumnType type, const Value& value) {
  if (value.is_null()) return "null";
  if (type == ColumnType::boolean) return value.get<bool>() ? "t" : "f";
  if (type == ColumnType::timestamptz) {
    std::string text = value.get<std::string>();
    // The date takes indexes 0 to 9, so index 10 is the separator: "2025-03-01T12:00:00+00:00"
    // becomes "2025-03-01 12:00:00+00". The text must already be in that form, with a two-part
    // offset at its end.
    text[10] = ' ';
    return text.substr(0, text.size() - 3);  // "+00:00" is printed "+00"
  }
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// `index_[k]` serves `keys_[k]`. The header declares `keys_` before `index_`, so its size is known
// when the indexes are made. The table is kept by address and must outlive this object.
TableData::TableData(const Table& table) : table_(&table), keys_(table.keys()), index_(keys_.size()) {}

// Builds the index text of one key. The row must hold every column of the key, since reading a
// missing one from a const object is undefined.
std::optional<std::string> TableData::key_text(std::size_t key, const Row& row) const {
  std::string text;
  for (const auto& column : keys_[key].columns) {
    const auto& value = row[column];
    // One null column leaves the row out of this key's index, so rows with nulls do not collide,
    // as with a Postgres unique constraint.
    if (value.is_null()) return std::nullopt;
    text += value.dump();
    // `dump` escapes control characters inside strings, so this separator cannot occur within a
    // value, and ("a", "bc") and ("ab", "c") give different texts.
    text.push_back('\x1f');
  }
  return text;
}

std::optional<DbError> TableData::collision(const Row& row, std::optional<Seq> except) const {
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    const auto text = key_text(k, row);
    if (!text) continue;
    const auto found = index_[k].find(*text);
    // `except` is the row being replaced, which may keep its own key: when row 7 is replaced,
    // finding 7 is no collision, but finding 3 is.
    if (found == index_[k].end() || (except && found->second == *except)) continue;
    std::string names, values;
    for (const auto& column : keys_[k].columns) {
      if (!names.empty()) {
        names += ", ";
        values += ", ";
      }
      names += column;
      values += detail_text(table_->column(column)->type, row[column]);
    }
    return DbError{.status = 409,
                   .code = "23505",
                   .message = "duplicate key value violates unique constraint \"" + keys_[k].constraint + "\"",
                   .details = "Key (" + names + ")=(" + values + ") already exists."};
  }
  return std::nullopt;
}

// Overwrites an entry that is already there, so a caller must know the key is free; `insert` and
// `replace` ask `collision` first.
void TableData::index(Seq seq, const Row& row) {
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    if (const auto text = key_text(k, row)) index_[k][*text] = seq;
  }
}

// Needs the row with the values it was indexed under, so it has to run before the stored row
// changes.
void TableData::unindex(const Row& row) {
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    if (const auto text = key_text(k, row)) index_[k].erase(*text);
  }
}

std::expected<TableData::Seq, DbError> TableData::insert(Row row) {
  if (auto error = collision(row, std::nullopt)) return std::unexpected(*error);
  // Numbers start at 1 and are not handed out again after an erase, so the map's order stays the
  // order of insertion. A refused row uses up no number.
  const Seq seq = next_++;
  // Indexed before the move on the next line, which leaves `row` without its values.
  index(seq, row);
  rows_.emplace(seq, std::move(row));
  return seq;
}

std::expected<void, DbError> TableData::replace(Seq seq, Row row) {
  // Checked before anything is touched, so a refusal leaves both the row and its index entries as
  // they were.
  if (auto error = collision(row, seq)) return std::unexpected(*error);
  auto& slot = rows_.at(seq);
  // The old entries go first. When a key does not change, the reverse order would erase the entry
  // just written.
  unindex(slot);
  index(seq, row);
  slot = std::move(row);
  return {};
}

void TableData::erase(Seq seq) {
  const auto found = rows_.find(seq);
  if (found == rows_.end()) return;
  unindex(found->second);
  rows_.erase(found);
}

// Under its old number the row returns to its old place in the order. There is no key check, and
// `emplace` does not overwrite, so both the number and the key values must be free.
void TableData::restore(Seq seq, Row row) {
  index(seq, row);
  rows_.emplace(seq, std::move(row));
}

// The outer optional tells whether `column` is a key by itself, the inner one whether a row holds
// the value. A null value finds nothing, since nulls are not indexed.
std::optional<std::optional<TableData::Seq>> TableData::lookup(const std::string& column, const Value& value) const {
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    if (keys_[k].columns.size() != 1 || keys_[k].columns.front() != column) continue;
    // Must match the text `key_text` builds for a single column, separator included.
    std::string text = value.dump();
    text.push_back('\x1f');
    const auto found = index_[k].find(text);
    if (found == index_[k].end()) return std::optional<Seq>();
    return std::optional<Seq>(found->second);
  }
  return std::nullopt;
}

std::optional<TableData::Seq> TableData::find(const Table::Key& key, const Row& probe) const {
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    // Compares the column lists, order included, and not the constraint's name, which is why
    // callers may pass an empty name.
    if (keys_[k].columns != key.columns) continue;
    const auto text = key_text(k, probe);
    if (!text) return std::nullopt;
    const auto found = index_[k].find(*text);
    if (found == index_[k].end()) return std::nullopt;
    return found->second;
  }
  return std::nullopt;
}

Database::Database(const Clock& clock) : clock_(clock) {
  for (const auto& table : tables()) tables_.emplace(table.name, TableData(table));
}

TableData& Database::data(const Table& table) { return tables_.at(table.name); }
const TableData& Database::data(const Table& table) const { return tables_.at(table.name); }

std::expected<Row, DbError> Database::sent_values(const Table& table, const nlohmann::json& object) const {
  Row values = Row::object();
  // The parsed body keeps its keys sorted, so with several bad keys the alphabetically first one
  // is reported.
  for (const auto& [key, value] : object.items()) {
    const Column* column = table.column(key);
    if (column == nullptr) {
      return std::unexpected(DbError{.status = 400,
                                     .code = "PGRST204",
                                     .message = "Could not find the '" + key + "' column of '" + table.name +
                                                "' in the schema cache"});
    }
    auto converted = from_json(column->type, value);
    if (!converted) return std::unexpected(converted.error());
    values[key] = std::move(*converted);
  }
  return values;
}

std::expected<Row, DbError> Database::new_row(const Table& table, const nlohmann::json& object,
                                              const Caller& caller) const {
  auto sent = sent_values(table, object);
  if (!sent) return std::unexpected(sent.error());
  Row row = Row::object();
  for (const auto& column : table.columns) {
    // Presence decides, not the value: a column sent as null does not fall back to its default.
    if (sent->contains(column.name)) {
      row[column.name] = (*sent)[column.name];
      continue;
    }
    const auto& fallback = column.fallback;
    switch (fallback.kind) {
      // Left null for `check_not_null` to report if the column requires a value.
      case Default::Kind::none: row[column.name] = nullptr; break;
      case Default::Kind::constant: row[column.name] = fallback.value; break;
      case Default::Kind::now: row[column.name] = format_timestamp(clock_.now()); break;
      case Default::Kind::now_plus:
        // The clock counts microseconds, so 60 seconds add 60,000,000.
        row[column.name] = format_timestamp(clock_.now() + fallback.seconds * 1'000'000);
        break;
      case Default::Kind::new_uuid: row[column.name] = random_uuid(); break;
      case Default::Kind::caller:
        row[column.name] = caller.is_user() ? Value(caller.user_id) : Value(nullptr);
        break;
    }
  }
  return row;
}

// Reports the first offending column in table order, but lists the whole row in the details, such
// as "Failing row contains (5, null).".
std::optional<DbError> Database::check_not_null(const Table& table, const Row& row) {
  for (const auto& column : table.columns) {
    if (column.nullable || !row[column.name].is_null()) continue;
    std::string failing;
    for (const auto& c : table.columns) {
      if (!failing.empty()) failing += ", ";
      failing += detail_text(c.type, row[c.name]);
    }
    return DbError{.status = 400,
                   .code = "23502",
                   .message = "null value in column \"" + column.name + "\" of relation \"" + table.name +
                              "\" violates not-null constraint",
                   .details = "Failing row contains (" + failing + ")."};
  }
  return std::nullopt;
}

// The pointer leads into the table's own map and holds until that row is erased. An id that is not
// a string finds nothing.
const Row* Database::find_by_id(const char* table, const Value& id) const {
  if (!id.is_string()) return nullptr;
  const auto& data = tables_.at(table);
  Row probe = Row::object();
  probe["id"] = id;
  const auto seq = data.find({"", {"id"}}, probe);
  return seq ? &data.rows().at(*seq) : nullptr;
}

std::optional<std::string> Database::team_role(const std::string& team_id, const std::string& user_id) const {
  Row probe = Row::object();
  probe["team_id"] = team_id;
  probe["user_id"] = user_id;
  const auto& members = tables_.at("team_members");
  // A membership row wins over `owner_id`: an owner whose row says "admin" counts as "admin" here.
  if (const auto seq = members.find({"", {"team_id", "user_id"}}, probe)) {
    return members.rows().at(*seq)["role"].get<std::string>();
  }
  const Row* team = find_by_id("teams", Value(team_id));
  if (team != nullptr && (*team)["owner_id"] == Value(user_id)) return "owner";
  return std::nullopt;
}

bool Database::member(const Value& team_id, const Caller& caller) const {
  return caller.is_user() && team_id.is_string() && team_role(team_id.get<std::string>(), caller.user_id).has_value();
}

bool Database::manager(const Value& team_id, const Caller& caller) const {
  if (!caller.is_user() || !team_id.is_string()) return false;
  const auto role = team_role(team_id.get<std::string>(), caller.user_id);
  // An empty role equals neither string, so a user outside the team is refused.
  return role == "owner" || role == "admin";
}

// Goes from the note over its links to each workspace and on to that workspace's team. A note may
// be linked several times, and one team of the caller's is enough.
bool Database::shared_with(const Value& note_id, const Caller& caller) const {
  for (const auto& [seq, link] : tables_.at("shared_workspace_notes").rows()) {
    if (link["note_id"] != note_id) continue;
    const Row* workspace = find_by_id("shared_workspaces", link["workspace_id"]);
    if (workspace != nullptr && member((*workspace)["team_id"], caller)) return true;
  }
  return false;
}

bool Database::can_read(const Table& table, const Row& row, const Caller& caller) const {
  if (caller.role == Caller::Role::service) return true;
  switch (table.access) {
    case Access::public_read: return true;
    case Access::own: return same_user(row["user_id"], caller);
    case Access::own_or_shared: return same_user(row["user_id"], caller) || shared_with(row["id"], caller);
    case Access::teams: {
      if (member(row["id"], caller)) return true;
      // Those a pending invitation is addressed to see the team it names.
      if (!caller.is_user() || caller.email.empty()) return false;
      for (const auto& [seq, invitation] : tables_.at("team_invitations").rows()) {
        if (invitation["team_id"] == row["id"] && invitation["status"] == Value("pending") &&
            lower_ascii(invitation["email"].get<std::string>()) == lower_ascii(caller.email)) {
          return true;
        }
      }
      return false;
    }
    case Access::team_members:
    case Access::team_rows: return member(row["team_id"], caller);
    case Access::team_invitations:
      return member(row["team_id"], caller) ||
             (caller.is_user() && !caller.email.empty() &&
              lower_ascii(row["email"].get<std::string>()) == lower_ascii(caller.email));
    case Access::shared_links: {
      const Row* workspace = find_by_id("shared_workspaces", row["workspace_id"]);
      return workspace != nullptr && member((*workspace)["team_id"], caller);
    }
  }
  return false;
}

bool Database::can_target(const Table& table, const Row& row, const Caller& caller, bool deleting) const {
  if (caller.role == Caller::Role::service) return true;
  if (!caller.is_user()) return false;
  switch (table.access) {
    case Access::public_read: return false;
    case Access::own:
    case Access::own_or_shared: return same_user(row["user_id"], caller);
    case Access::teams:
      // Deleting a team takes its `owner_id`; updating it is open to admins too.
      return deleting ? row["owner_id"] == Value(caller.user_id) : manager(row["id"], caller);
    case Access::team_members:
      // Members may remove their own membership, but changing one takes a manager.
      return manager(row["team_id"], caller) || (deleting && same_user(row["user_id"], caller));
    case Access::team_invitations:
      if (manager(row["team_id"], caller)) return true;
      // The addressee may update an invitation, for instance to answer it, but not delete it.
      return !deleting && !caller.email.empty() &&
             lower_ascii(row["email"].get<std::string>()) == lower_ascii(caller.email);
    case Access::team_rows:
      // A workspace goes for every member at once: only its maker or the
      // team's owner and admins may delete it.
      if (deleting) return manager(row["team_id"], caller) || same_user(row["created_by"], caller);
      return can_read(table, row, caller);
    case Access::shared_links: return can_read(table, row, caller);
  }
  return false;
}

// Judges the row as it would be written, where `can_target` judges the one already there. Under
// `own`, a user therefore cannot hand a row to somebody else by changing its `user_id`.
bool Database::can_store(const Table& table, const Row& row, const Caller& caller, bool updating) const {
  if (caller.role == Caller::Role::service) return true;
  if (!caller.is_user()) return false;
  switch (table.access) {
    case Access::public_read: return false;
    case Access::own:
    case Access::own_or_shared: return same_user(row["user_id"], caller);
    case Access::teams: return updating ? manager(row["id"], caller) : row["owner_id"] == Value(caller.user_id);
    case Access::team_members: {
      if (updating) return manager(row["team_id"], caller);
      // On insert users can add only themselves, whatever their role in the team.
      if (!same_user(row["user_id"], caller)) return false;
      const Row* team = find_by_id("teams", row["team_id"]);
      if (team != nullptr && (*team)["owner_id"] == Value(caller.user_id) && row["role"] == Value("owner")) {
        return true;
      }
      // Joining by invitation: an accepted invitation of this team to the
      // user's own address, for the role it names.
      for (const auto& [seq, invitation] : tables_.at("team_invitations").rows()) {
        if (invitation["team_id"] == row["team_id"] && invitation["status"] == Value("accepted") &&
            invitation["role"] == row["role"] && !caller.email.empty() &&
            lower_ascii(invitation["email"].get<std::string>()) == lower_ascii(caller.email)) {
          return true;
        }
      }
      return false;
    }
    case Access::team_invitations:
      return manager(row["team_id"], caller) ||
             (updating && !caller.email.empty() &&
              lower_ascii(row["email"].get<std::string>()) == lower_ascii(caller.email));
    case Access::team_rows: return member(row["team_id"], caller);
    case Access::shared_links: {
      const Row* workspace = find_by_id("shared_workspaces", row["workspace_id"]);
      return workspace != nullptr && member((*workspace)["team_id"], caller);
    }
  }
  return false;
}

}  // namespace mw::test::cloud
