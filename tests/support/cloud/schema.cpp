/*
 * Declares the emulator's tables as data: columns with their types and defaults, keys, access
 * rules and references. Small helpers build the columns and table shapes that recur, declare puts
 * the full list together, and tables builds it once and keeps it for the life of the program.
 * Lookups hand out pointers into that list, or null when a name is unknown. Nothing here enforces
 * a rule; the code that reads the tables does. The entries are positional, so the order of the
 * values within each one matters.
 */
#include "tests/support/cloud/schema.hpp"

namespace mw::test::cloud {
namespace {

using T = ColumnType;
// The third value of a column: false where a row must hold a value, true where it may be null.
constexpr bool req = false;
constexpr bool opt = true;

// Defaults are mostly recorded as a kind, not worked out here. The tables are built once, so a
// uuid or a time computed at this point would be the same in every row.
Default none() { return {}; }
Default new_uuid() { return {.kind = Default::Kind::new_uuid}; }
Default now() { return {.kind = Default::Kind::now}; }
// The offset is in seconds: now_plus(24 * 3600) stands for 86400 seconds, one day after the row is
// made.
Default now_plus(std::int64_t seconds) { return {.kind = Default::Kind::now_plus, .seconds = seconds}; }
Default caller() { return {.kind = Default::Kind::caller}; }
Default value(Value v) { return {.kind = Default::Kind::constant, .value = std::move(v)}; }

Column id() { return {"id", T::uuid, req, new_uuid()}; }
// The column is named user_id, whatever the helper is called. Tables that name their owner
// otherwise, such as teams, spell the column out.
Column owner() { return {"user_id", T::uuid, req, caller()}; }
Column created_at() { return {"created_at", T::timestamptz, req, now()}; }
Column updated_at() { return {"updated_at", T::timestamptz, req, now()}; }
// Null until a row is marked as deleted, so a marked row can stay in the table. Only the tables
// that list this column can be marked this way.
Column deleted_at() { return {"deleted_at", T::timestamptz, opt, none()}; }

// A tag or a workspace: one label shape, two tables.
Table label(std::string name) {
  // The order is name, columns, primary key, further unique keys, access rule and references. An
  // empty fourth value means no unique key besides the primary one, and leaving out the last means
  // no references.
  return {std::move(name),
          {id(), owner(), {"name", T::text, req}, {"description", T::text, opt}, {"color", T::text, opt},
           {"icon", T::text, opt}, created_at(), updated_at(), deleted_at()},
          {"id"},
          {},
          Access::own};
}

// A note's link to a tag or a workspace.
Table note_link(std::string name, std::string label_column, std::string label_table) {
  // With "tag_id" and "tags" the primary key is note_id with tag_id, and the second reference
  // leads from tag_id to the id of tags. The pair as key means a note carries a label at most
  // once. label_column is used three times, so it is copied, while label_table is used once and
  // can be moved.
  return {std::move(name),
          {{"note_id", T::uuid, req},
           {label_column, T::uuid, req},
           owner(),
           {"assigned_at", T::timestamptz, req, now()},
           updated_at()},
          {"note_id", label_column},
          {},
          Access::own,
          {{"note_id", "notes", "id"}, {label_column, std::move(label_table), "id"}}};
}

// Order matters in two places: columns are listed in declared order in the legacy change frames,
// and a table's primary key columns appear in the order given here. Table names must be unique,
// since find_table stops at the first match.
std::vector<Table> declare() {
  std::vector<Table> all;
  all.push_back({"directories",
                 {id(),
                  // "root" names the top of the tree, so the parent is text.
                  {"parent_id", T::text, req},
                  {"name", T::text, req},
                  {"sort_order", T::int8, req, value(0)},
                  owner(),
                  created_at(),
                  updated_at(),
                  deleted_at()},
                 {"id"},
                 {},
                 Access::own});
  // The one table with the own_or_shared rule, because a note can also be reached through a shared
  // workspace. A new note starts at version 1 with empty content, not null. directory_id is
  // declared without a reference, so reference_to finds none from notes to directories.
  all.push_back({"notes",
                 {id(),
                  {"directory_id", T::uuid, req},
                  owner(),
                  {"name", T::text, req},
                  {"content", T::text, opt, value("")},
                  created_at(),
                  updated_at(),
                  {"version_number", T::int8, req, value(1)},
                  {"last_device_id", T::uuid, opt},
                  {"is_encrypted", T::boolean, req, value(false)},
                  {"encryption_version", T::int8, opt},
                  {"alias", T::text, opt},
                  {"origin", T::text, req, value("created")},
                  {"is_pinned", T::boolean, req, value(false)},
                  {"sort_order", T::int8, req, value(0)},
                  {"content_hash", T::text, opt},
                  {"sync", T::boolean, req, value(true)},
                  deleted_at()},
                 {"id"},
                 {},
                 Access::own_or_shared});
  // Both come from one helper, so a column added there appears in both tables.
  all.push_back(label("tags"));
  all.push_back(label("workspaces"));
  all.push_back(note_link("note_tags", "tag_id", "tags"));
  all.push_back(note_link("note_workspaces", "workspace_id", "workspaces"));
  // Rows have a creation time only, with no column for an update or a deletion mark.
  all.push_back({"logs",
                 {id(), owner(), {"category", T::text, req}, {"message", T::text, req}, created_at()},
                 {"id"},
                 {},
                 Access::own});
  // The unique key is on the pair, so version 3 can exist for two different notes but not twice
  // for one.
  all.push_back({"note_versions",
                 {id(),
                  {"note_id", T::uuid, req},
                  owner(),
                  {"version_number", T::int8, req},
                  {"content", T::text, req},
                  {"device_id", T::uuid, opt},
                  {"note_version", T::int8, opt},
                  // The hosted table fills it in; here it holds what a seed gives.
                  {"content_size", T::int8, opt},
                  created_at()},
                 {"id"},
                 // Two snapshots of one note never share a number.
                 {{"note_id", "version_number"}},
                 Access::own});
  // Holds all three sides of a conflict, each with its version and content, and all six are
  // required. A new row is unresolved: resolved is false, and resolution and resolved_at are null.
  all.push_back({"conflicts",
                 {id(),
                  {"note_id", T::uuid, req},
                  owner(),
                  {"base_version", T::int8, req},
                  {"local_version", T::int8, req},
                  {"remote_version", T::int8, req},
                  {"base_content", T::text, req},
                  {"local_content", T::text, req},
                  {"remote_content", T::text, req},
                  {"local_device_id", T::uuid, opt},
                  {"remote_device_id", T::uuid, opt},
                  {"conflict_path", T::text, opt},
                  {"resolved", T::boolean, req, value(false)},
                  {"resolution", T::text, opt},
                  created_at(),
                  {"resolved_at", T::timestamptz, opt}},
                 {"id"},
                 {},
                 Access::own,
                 // The conflict window names the note.
                 {{"note_id", "notes", "id"}}});
  // The key starts with the user, so two users may each have a device of the same name and
  // platform, and one user may reuse a name on another platform.
  all.push_back({"devices",
                 {id(),
                  owner(),
                  {"name", T::text, req},
                  {"platform", T::text, req},
                  {"last_seen", T::timestamptz, req, now()},
                  {"push_token", T::text, opt},
                  created_at()},
                 {"id"},
                 // A second registration under one name and platform is refused (409).
                 {{"user_id", "name", "platform"}},
                 Access::own});
  // Keyed by device and note together: a note has one local path on a device, and may have a
  // different one on the next.
  all.push_back({"device_note_mappings",
                 {{"device_id", T::uuid, req},
                  {"note_id", T::uuid, req},
                  owner(),
                  {"local_path", T::text, req},
                  {"last_synced", T::timestamptz, req, now()}},
                 {"device_id", "note_id"},
                 {},
                 Access::own});
  // The owner is in owner_id, not user_id, but is filled in from the caller in the same way. Code
  // that looks for user_id in every table would find none here.
  all.push_back({"teams",
                 {id(),
                  {"name", T::text, req},
                  {"description", T::text, opt},
                  {"owner_id", T::uuid, req, caller()},
                  created_at(),
                  updated_at()},
                 {"id"},
                 {},
                 Access::teams});
  // The pair of team and user is the key, so a user has one role in a team. Without given values,
  // a row makes the caller a plain "member".
  all.push_back({"team_members",
                 {{"team_id", T::uuid, req},
                  {"user_id", T::uuid, req, caller()},
                  {"role", T::text, req, value("member")},
                  {"joined_at", T::timestamptz, req, now()}},
                 {"team_id", "user_id"},
                 {},
                 Access::team_members,
                 {{"team_id", "teams", "id"}}});
  // Invitations are addressed by email, so no user_id appears. The token may be null, but a given
  // one must be unique. The expiry is 7 * 24 * 3600 = 604800 seconds after creation, and the
  // status starts as "pending".
  all.push_back({"team_invitations",
                 {id(),
                  {"team_id", T::uuid, req},
                  {"email", T::text, req},
                  {"token", T::uuid, opt},
                  {"invited_by", T::uuid, opt},
                  {"role", T::text, req, value("member")},
                  {"status", T::text, req, value("pending")},
                  {"expires_at", T::timestamptz, req, now_plus(7 * 24 * 3600)},
                  created_at(),
                  {"responded_at", T::timestamptz, opt},
                  updated_at()},
                 {"id"},
                 {{"token"}},
                 Access::team_invitations});
  // created_by is filled in from the caller yet may be null, unlike the owner columns. Access goes
  // by team, through team_id.
  all.push_back({"shared_workspaces",
                 {id(),
                  {"team_id", T::uuid, req},
                  {"name", T::text, req},
                  {"description", T::text, opt},
                  {"color", T::text, opt},
                  {"icon", T::text, opt},
                  {"created_by", T::uuid, opt, caller()},
                  created_at(),
                  updated_at()},
                 {"id"},
                 {},
                 Access::team_rows});
  // The link that lets a note be shared: a note may be in several workspaces, but once in each.
  // added_by is optional, so it cannot be relied on to name a user.
  all.push_back({"shared_workspace_notes",
                 {{"workspace_id", T::uuid, req},
                  {"note_id", T::uuid, req},
                  {"added_by", T::uuid, opt, caller()},
                  {"added_at", T::timestamptz, req, now()}},
                 {"workspace_id", "note_id"},
                 {},
                 Access::shared_links});
  // Belongs to no user, hence no owner column and a rule of its own for reading. Only id is
  // unique, so one version can have a row for each platform, arch and channel. Withdrawn releases
  // keep their row and are marked by is_yanked.
  all.push_back({"app_releases",
                 {id(),
                  {"version", T::text, req},
                  {"platform", T::text, req},
                  {"arch", T::text, opt},
                  {"channel", T::text, req, value("stable")},
                  {"download_url", T::text, req},
                  {"checksum_sha256", T::text, req},
                  {"signature_ed25519", T::text, req},
                  {"release_notes", T::text, opt},
                  {"min_required_version", T::text, opt},
                  {"is_critical", T::boolean, req, value(false)},
                  {"is_yanked", T::boolean, req, value(false)},
                  {"file_size", T::int8, req, value(0)},
                  {"released_at", T::timestamptz, req, now()}},
                 {"id"},
                 {},
                 Access::public_read});
  // Keyed by the device alone, not by user and device, so a device has a single row whoever owns
  // it.
  all.push_back({"device_versions",
                 {{"device_id", T::uuid, req},
                  owner(),
                  {"current_version", T::text, req},
                  {"last_check", T::timestamptz, req, now()},
                  {"last_update", T::timestamptz, opt},
                  {"update_channel", T::text, req, value("stable")},
                  {"auto_update", T::boolean, req, value(true)}},
                 {"device_id"},
                 {},
                 Access::own});
  // No unique key on the paths, so the schema allows the same pair of paths twice. last_synced and
  // last_error are null until there is something to record.
  all.push_back({"file_mirrors",
                 {id(),
                  owner(),
                  {"source_path", T::text, req},
                  {"target_path", T::text, req},
                  {"enabled", T::boolean, req, value(true)},
                  {"last_synced", T::timestamptz, opt},
                  {"last_error", T::text, opt},
                  created_at(),
                  updated_at()},
                 {"id"},
                 {},
                 Access::own});
  // The user is the primary key, so there is one row a user. settings starts as an empty JSON
  // object, not null, so a reader can look up members at once.
  all.push_back({"user_settings",
                 {{"user_id", T::uuid, req, caller()},
                  {"settings", T::jsonb, req, value(Value::object())},
                  {"sync_enabled", T::boolean, req, value(true)},
                  updated_at()},
                 {"user_id"},
                 {},
                 Access::own});
  // The account's encryption key, as a check value sealed under it: one row
  // a user, made by the first set-up; a second set-up's insert meets it.
  all.push_back({"account_keys",
                 {owner(), {"key_check", T::text, req}, created_at(), updated_at()},
                 {"user_id"},
                 {},
                 Access::own});
  // The version is part of the key, so consent to a newer version of the same type is a new row
  // beside the old one.
  all.push_back({"user_consents",
                 {id(), owner(), {"consent_type", T::text, req}, {"version", T::text, req}, created_at()},
                 {"id"},
                 // A consent already given is refused with 409.
                 {{"user_id", "consent_type", "version"}},
                 Access::own});
  // Starts as "pending" with the response columns null, and expires 24 * 3600 = 86400 seconds
  // after creation. The jsonb columns have no default and may be null, so a reader must allow for
  // that.
  all.push_back({"agent_notifications",
                 {id(),
                  owner(),
                  {"message", T::text, req},
                  {"options", T::jsonb, opt},
                  {"input_type", T::text, opt},
                  {"title", T::text, opt},
                  {"descriptions", T::jsonb, opt},
                  {"default_selection", T::text, opt},
                  {"default_value", T::text, opt},
                  {"mode", T::text, opt},
                  {"questions", T::jsonb, opt},
                  {"options_data", T::jsonb, opt},
                  {"response", T::text, opt},
                  {"responded_device_id", T::uuid, opt},
                  {"status", T::text, req, value("pending")},
                  created_at(),
                  {"expires_at", T::timestamptz, req, now_plus(24 * 3600)},
                  {"responded_at", T::timestamptz, opt}},
                 {"id"},
                 {},
                 Access::own});
  // Answers written before the ping that will use them.
  all.push_back({"agent_notification_queue",
                 {id(),
                  owner(),
                  {"message", T::text, req},
                  created_at(),
                  {"expires_at", T::timestamptz, opt},
                  {"used_at", T::timestamptz, opt},
                  {"used_for_notification_id", T::uuid, opt}},
                 {"id"},
                 {},
                 Access::own});
  return all;
}

// Puts the separator between names only: "user_id", "name" and "platform" with "_" give
// "user_id_name_platform". An empty list gives an empty text.
std::string joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += separator;
    out += name;
  }
  return out;
}

}  // namespace

// Null for an unknown name, which callers must check; a realtime filter on such a column matches
// nothing. The pointer leads into this table's own columns and is good as long as they are
// unchanged.
const Column* Table::column(std::string_view name) const {
  for (const auto& c : columns) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Searches by the table referred to, not by the referring column: on note_tags, "tags" finds the
// reference from tag_id. If several lead to one table, the first declared is returned.
const Reference* Table::reference_to(std::string_view name) const {
  for (const auto& reference : references) {
    if (reference.table == name) return &reference;
  }
  return nullptr;
}

std::vector<Table::Key> Table::keys() const {
  // Names follow PostgreSQL's defaults, with the primary key first: devices gives "devices_pkey"
  // and "devices_user_id_name_platform_key". The list is built anew on each call, so references
  // into it must not outlive the result.
  std::vector<Key> all{{name + "_pkey", primary_key}};
  for (const auto& key : unique) all.push_back({name + "_" + joined(key, "_") + "_key", key});
  return all;
}

const std::vector<Table>& tables() {
  // Built on the first call, which C++ makes safe against several threads at once, and constant
  // afterwards. That is why pointers from find_table stay valid without a lock.
  static const std::vector<Table> all = declare();
  return all;
}

// Compares names exactly, case included. Null means there is no such table, so a name taken from a
// request must be checked before use.
const Table* find_table(std::string_view name) {
  for (const auto& table : tables()) {
    if (table.name == name) return &table;
  }
  return nullptr;
}

}  // namespace mw::test::cloud
