// The sync daemon's files: the first byte chooses which one the rest of the
// input becomes ('p' the PID file, 'a' "auth-secrets.json", 't'
// "team_memberships.json", 'd' "sync_state.db" as bytes, 's' a script of
// sync state operations on a fresh "sync_state.db"; any other byte by its
// value).
//
// Each reader either refuses a file or reads what an independent reading
// of it finds (a PID by the file's rule, the JSON files through RapidJSON,
// the sync state's rows through SQL), and the agent ping library reads the
// shared token store as the daemon does. What is read is written back and
// reads the same; one setting, one removal, one session stored, one team
// gained or lost, and each sync state operation change exactly that and
// leave the rest as it read. A database the engine finds damaged, or that
// is not laid out as the store lays it out, is refused or answered with
// errors; it only has to be survived.
//
// Script lines: "r <id> <version> <hash>" records a base, "f <id>" forgets
// it, "o <id> <deleted_at>" records this device's removal, "c" closes the
// store and opens it again.

#include "fuzz/targets/fuzz_target.hpp"
#include "fuzz/targets/scratch_files.hpp"
#include "fuzz/targets/table_rows.hpp"

#include "core/auth/token_entries.hpp"
#include "core/daemon/daemon_files.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/daemon/team_reconciliation.hpp"
#include "core/local/store/sql/value.hpp"
#include "core/local/store/storage.hpp"
#include "core/security/validation.hpp"
#include "core/sync/membership/team_memberships.hpp"
#include "core/sync/sync_base.hpp"
#include "core/text/utf8.hpp"
#include "ping/token_files.hpp"

#include <rapidjson/document.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace mw;
namespace fs = std::filesystem;
using fuzz::StoredRow;
using fuzz::StoredValue;
using sync::OwnRemoval;
using sync::SyncBase;
using sync::SyncBaseStore;
using sync::membership::CachedTeamMemberships;

// ---- the PID file ----------------------------------------------------------

// The digits a PID text holds by the file's rule (blanks around it, one
// optional '+'), leading zeros left out; none for any other text.
std::optional<std::string> pid_digits(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\r\v\f";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(blanks) + 1 - first);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
  return std::string(text);
}

void check_pid_file(const fuzz::ScratchHome& home, std::string_view text, std::size_t) {
  const auto path = daemon::pid_file_path(home.paths);
  MW_FUZZ_CHECK(path.has_value());
  fuzz::write_bytes(*path, text);
  auto read = daemon::PidFile::read(*path);
  MW_FUZZ_CHECK(read.has_value() == utf8::is_well_formed(text));
  if (!read) return;
  // Only 1..INT32_MAX names a process kill() may be sent to alone.
  const auto digits = pid_digits(text);
  const bool names_one =
      digits && !digits->empty() && (digits->size() < 10 || (digits->size() == 10 && *digits <= "2147483647"));
  MW_FUZZ_CHECK(read->has_value() == names_one);
  if (*read) MW_FUZZ_CHECK(std::to_string(**read) == *digits);
  // Nobody holds the file: no daemon runs, whatever it names.
  MW_FUZZ_CHECK(!daemon::is_running(*path));
  MW_FUZZ_CHECK(!daemon::status(*path));
  {
    auto held = daemon::PidFile::acquire(*path);
    MW_FUZZ_CHECK(held.has_value());
    auto again = daemon::PidFile::read(*path);
    MW_FUZZ_CHECK(again && *again == ::getpid());
  }
  MW_FUZZ_CHECK(!fs::exists(*path));
}

// ---- the shared token store ------------------------------------------------

// A string RapidJSON read, when it is UTF-8: the reader validates the bytes
// of the text but writes an escaped lone surrogate ("\udc00") as bytes that
// are none, and such a string is no text.
std::optional<std::string> utf8_string(const rapidjson::Value& value) {
  if (!value.IsString()) return std::nullopt;
  std::string text(value.GetString(), value.GetStringLength());
  if (!utf8::is_well_formed(text)) return std::nullopt;
  return text;
}

// The store as RapidJSON reads the whole text: one object of strings, the
// last of a repeated key kept; none for anything else. Both the daemon and
// the ping library read the store with RapidJSON too, up to a NUL byte as
// this does.
std::optional<TokenEntries> entries_in(std::string_view text) {
  rapidjson::Document document;
  document.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
  if (document.HasParseError() || !document.IsObject()) return std::nullopt;
  TokenEntries entries;
  for (const auto& member : document.GetObject()) {
    auto key = utf8_string(member.name);
    auto value = utf8_string(member.value);
    if (!key || !value) return std::nullopt;
    entries.insert_or_assign(std::move(*key), SecretString(std::move(*value)));
  }
  return entries;
}

void check_written(const fs::path& file, const TokenEntries& expected) {
  if (expected.empty()) {
    MW_FUZZ_CHECK(!fs::exists(file));
  } else {
    MW_FUZZ_CHECK(fuzz::read_bytes(file) == serialize_token_entries(expected).expose());
  }
}

void check_token_store(const fuzz::ScratchHome& home, std::string_view text, std::size_t choice) {
  const fs::path& dir = home.config_dir();
  const fs::path file = dir / std::string(fallback_token_file);
  DaemonTokenStorage storage(nullptr, dir);

  // The other programs' reader first: it may remove what it finds malformed.
  fuzz::write_bytes(file, text);
  auto theirs = ping::TokenFiles(home.paths, home.clock).load_shared_fallback_store();
  fuzz::write_bytes(file, text);
  auto loaded = storage.load_fallback_store();
  MW_FUZZ_CHECK(loaded.has_value() == theirs.has_value());
  if (!loaded) {
    MW_FUZZ_CHECK(!utf8::is_well_formed(text));
    MW_FUZZ_CHECK(fuzz::read_bytes(file) == text);
    return;
  }
  MW_FUZZ_CHECK(*loaded == *theirs);
  const bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
  const auto read = entries_in(text);
  if (!blank) {
    MW_FUZZ_CHECK(read ? *loaded == *read : loaded->empty());
    // A malformed store is removed, not left to be misread later.
    MW_FUZZ_CHECK(fs::exists(file) == read.has_value());
  }

  TokenEntries expected = std::move(*loaded);
  switch (choice % 3) {
    case 0: {
      const SecretString value("x\"y\n\xc3\xa9");
      MW_FUZZ_CHECK(storage.fallback_store_secret("theirs", value).has_value());
      expected.insert_or_assign("theirs", value);
      check_written(file, expected);
      break;
    }
    case 1: {
      std::string key = "missing";
      if (!expected.empty()) key = std::next(expected.begin(), static_cast<long>(choice % expected.size()))->first;
      MW_FUZZ_CHECK(storage.fallback_delete_secret(key).has_value());
      expected.erase(key);
      check_written(file, expected);
      break;
    }
    default: {
      // Without a keychain the session goes to the file beside the keys of
      // the other programs.
      const AuthTokens session{.access_token = SecretString("acc\"ess"),
                               .refresh_token = SecretString("new-refresh"),
                               .user_id = "0190a8c2-7a3b-7c4d-8e5f-60718293a4b5",
                               .email = "ann@example.com",
                               .expires_at = 1700000000,
                               .user_created_at = std::nullopt};
      MW_FUZZ_CHECK(storage.store_tokens(session).has_value());
      for (std::string_view account : token_accounts) expected.erase(std::string(account));
      for (auto& [account, value] : entries_from_tokens(session)) expected.insert_or_assign(account, value);
      check_written(file, expected);
      auto tokens = storage.get_tokens();
      MW_FUZZ_CHECK(tokens && *tokens == session);
      break;
    }
  }
  auto again = storage.load_fallback_store();
  MW_FUZZ_CHECK(again && *again == expected);
}

// ---- the team membership cache ---------------------------------------------

// Whether every key and string in `value` is UTF-8, those of members a
// reader skips included.
bool only_utf8(const rapidjson::Value& value) {
  if (value.IsString()) return utf8_string(value).has_value();
  if (value.IsArray()) {
    for (const auto& element : value.GetArray()) {
      if (!only_utf8(element)) return false;
    }
  }
  if (value.IsObject()) {
    for (const auto& member : value.GetObject()) {
      if (!utf8_string(member.name) || !only_utf8(member.value)) return false;
    }
  }
  return true;
}

// RapidJSON reads the whole text, which is JSON. It takes a NUL byte for
// the end of the text, so that a text with one would read as what comes
// before it, where the cache's reader rightly refuses it: JSON allows
// none, outside a string or unescaped in one.
bool parse_json(rapidjson::Document& document, std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  document.Parse<rapidjson::kParseValidateEncodingFlag>(text.data(), text.size());
  return !document.HasParseError();
}

// The cache as RapidJSON and the file's rules read the text: an object
// with `team_ids` and `team_names` once each (other members ignored) or
// the array of the two, ids and names all texts; none for anything else.
std::optional<CachedTeamMemberships> memberships_in(std::string_view text) {
  rapidjson::Document document;
  if (!parse_json(document, text) || !only_utf8(document)) return std::nullopt;
  const rapidjson::Value* ids = nullptr;
  const rapidjson::Value* names = nullptr;
  if (document.IsArray() && document.Size() == 2) {
    ids = &document[0];
    names = &document[1];
  } else if (document.IsObject()) {
    for (const auto& member : document.GetObject()) {
      const std::string key(member.name.GetString(), member.name.GetStringLength());
      const rapidjson::Value** slot = key == "team_ids" ? &ids : key == "team_names" ? &names : nullptr;
      if (slot == nullptr) continue;
      if (*slot != nullptr) return std::nullopt;
      *slot = &member.value;
    }
  }
  if (ids == nullptr || names == nullptr || !ids->IsArray() || !names->IsObject()) return std::nullopt;
  CachedTeamMemberships cache;
  for (const auto& id : ids->GetArray()) {
    auto text = utf8_string(id);
    if (!text) return std::nullopt;
    cache.team_ids.insert(std::move(*text));
  }
  for (const auto& member : names->GetObject()) {
    auto id = utf8_string(member.name);
    auto name = utf8_string(member.value);
    if (!id || !name) return std::nullopt;
    cache.team_names.insert_or_assign(std::move(*id), std::move(*name));
  }
  return cache;
}

void check_team_memberships(const fuzz::ScratchHome& home, std::string_view text, std::size_t choice) {
  const platform::UserPaths& paths = home.paths;
  const fs::path file = home.config_dir() / std::string(daemon::team_memberships_file);
  fuzz::write_bytes(file, text);
  CachedTeamMemberships cache = daemon::load_cached_team_memberships(paths);
  const auto read = memberships_in(text);
  MW_FUZZ_CHECK(cache == read.value_or(CachedTeamMemberships{}));

  const auto save_and_check = [&](const CachedTeamMemberships& expected) {
    const std::string before = fuzz::read_bytes(file);
    daemon::save_cached_team_memberships(expected, paths);
    auto written = sync::membership::team_memberships_text(expected);
    // Only a text that is not UTF-8 cannot be written; the old file stays.
    MW_FUZZ_CHECK(fuzz::read_bytes(file) == (written ? *written : before));
    if (written) MW_FUZZ_CHECK(daemon::load_cached_team_memberships(paths) == expected);
  };
  save_and_check(cache);
  if (choice % 2 == 0 || cache.team_ids.empty()) {
    cache.team_ids.insert("0190a8c2-7a3b-7c4d-8e5f-60718293a4b5");
    cache.team_names.insert_or_assign("0190a8c2-7a3b-7c4d-8e5f-60718293a4b5", "Joined \"team\"");
  } else {
    const std::string gone = *std::next(cache.team_ids.begin(), static_cast<long>(choice % cache.team_ids.size()));
    cache.team_ids.erase(gone);
    cache.team_names.erase(gone);
  }
  save_and_check(cache);
}

// ---- the sync state ----------------------------------------------------------

// Both tables of the store's file, each a multiset of rows.
struct SyncState {
  std::vector<StoredRow> bases;
  std::vector<StoredRow> removals;
  bool operator==(const SyncState&) const = default;
};

std::optional<std::vector<StoredRow>> rows_of(local::Storage& storage, std::string_view query) {
  auto result = storage.execute_sql(query);
  if (!result || !result->rows()) return std::nullopt;
  std::vector<StoredRow> rows;
  for (const auto& cells : result->rows()->rows) rows.push_back(fuzz::stored_row(cells));
  return fuzz::sorted(std::move(rows));
}

std::optional<SyncState> sync_state_in(local::Storage& storage) {
  auto bases = rows_of(storage, "SELECT * FROM sync_base");
  auto removals = rows_of(storage, "SELECT * FROM own_removal");
  if (!bases || !removals) return std::nullopt;
  return SyncState{std::move(*bases), std::move(*removals)};
}

// The schema objects of the file; `sql` is how they were made.
std::optional<std::vector<StoredRow>> schema_of(local::Storage& storage) {
  return rows_of(storage, "SELECT type, name, tbl_name, sql FROM sqlite_master");
}

// The schema of a store's file as the store makes it, found once.
const std::vector<StoredRow>& fresh_schema() {
  static const std::vector<StoredRow> schema = [] {
    const fuzz::ScratchDirectory scratch;
    MW_FUZZ_CHECK(SyncBaseStore::open(scratch.path()).has_value());
    auto storage = local::Storage::single_file(scratch.path() / std::string(sync::sync_state_file_name));
    MW_FUZZ_CHECK(storage.has_value());
    auto found = schema_of(*storage);
    MW_FUZZ_CHECK(found.has_value());
    return *found;
  }();
  return schema;
}

// What each store operation does to the rows, stamped by the fixed clock.
class SyncStateModel {
 public:
  explicit SyncStateModel(SyncState state) : state_(std::move(state)) {}

  void record(std::string_view id, const SyncBase& base) {
    drop(state_.bases, id);
    drop(state_.removals, id);
    state_.bases.push_back({StoredValue::of_text(security::ascii_lower(id)),
                            StoredValue::of_integer(base.cloud_version), StoredValue::of_text(base.body_hash),
                            StoredValue::of_text(now_)});
  }
  void forget(std::string_view id) { drop(state_.bases, id); }
  void record_own_removal(std::string_view id, const OwnRemoval& removal) {
    drop(state_.bases, id);
    drop(state_.removals, id);
    state_.removals.push_back({StoredValue::of_text(security::ascii_lower(id)),
                               StoredValue::of_text(removal.deleted_at), StoredValue::of_text(now_)});
  }

  SyncState state() const { return {fuzz::sorted(state_.bases), fuzz::sorted(state_.removals)}; }

  // What base_of and own_removal_of must answer for `id`; an error (none
  // here) for a row whose values are not of the kinds the store writes.
  std::optional<std::optional<SyncBase>> base_of(std::string_view id) const {
    const StoredRow* row = find(state_.bases, id);
    if (row == nullptr) return std::optional<SyncBase>();
    if ((*row)[1].storage != local::sql::ValueKind::Integer || (*row)[2].storage != local::sql::ValueKind::Text) {
      return std::nullopt;
    }
    return std::optional<SyncBase>(SyncBase{.cloud_version = (*row)[1].integer, .body_hash = (*row)[2].text});
  }
  std::optional<std::optional<OwnRemoval>> own_removal_of(std::string_view id) const {
    const StoredRow* row = find(state_.removals, id);
    if (row == nullptr) return std::optional<OwnRemoval>();
    if ((*row)[1].storage != local::sql::ValueKind::Text) return std::nullopt;
    return std::optional<OwnRemoval>(OwnRemoval{.deleted_at = (*row)[1].text});
  }

 private:
  static void drop(std::vector<StoredRow>& rows, std::string_view id) {
    const StoredValue key = StoredValue::of_text(security::ascii_lower(id));
    std::erase_if(rows, [&](const StoredRow& row) { return row[0] == key; });
  }
  static const StoredRow* find(const std::vector<StoredRow>& rows, std::string_view id) {
    const StoredValue key = StoredValue::of_text(security::ascii_lower(id));
    for (const StoredRow& row : rows) {
      if (row[0] == key) return &row;
    }
    return nullptr;
  }

  SyncState state_;
  std::string now_ = local::sql::stored_time(fuzz::FixedClock().wall_now());
};

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

void check_answers(SyncBaseStore& store, const SyncStateModel& model, std::string_view id) {
  for (const std::string& asked : {std::string(id), ascii_upper(id)}) {
    const auto base = model.base_of(asked);
    auto found = store.base_of(asked);
    MW_FUZZ_CHECK(base ? found && *found == *base : !found);
    const auto removal = model.own_removal_of(asked);
    auto removed = store.own_removal_of(asked);
    MW_FUZZ_CHECK(removal ? removed && *removed == *removal : !removed);
  }
}

std::unique_ptr<SyncBaseStore> open_store(const fs::path& dir, const fuzz::FixedClock& clock) {
  auto store = SyncBaseStore::open(dir, clock);
  MW_FUZZ_CHECK(store.has_value());
  return std::move(*store);
}

// Every row of the file now is what the model holds.
void check_rows(const fs::path& dir, const SyncStateModel& model) {
  auto storage = local::Storage::single_file(dir / std::string(sync::sync_state_file_name));
  MW_FUZZ_CHECK(storage.has_value());
  const auto state = sync_state_in(*storage);
  MW_FUZZ_CHECK(state && *state == model.state());
}

// A file given as bytes: the engine may find it damaged anywhere, so only a
// file that is whole and laid out as the store lays it out must answer
// exactly; any other only has to be survived.
void check_sync_state_file(const fuzz::ScratchHome& home, std::string_view bytes, std::size_t) {
  const fs::path& dir = home.config_dir();
  const fuzz::FixedClock& clock = home.clock;
  const fs::path file = dir / std::string(sync::sync_state_file_name);
  fuzz::write_bytes(file, bytes);
  auto opened = SyncBaseStore::open(dir, clock);
  if (!opened) return;
  SyncBaseStore& store = **opened;

  std::optional<SyncState> state;
  if (auto storage = local::Storage::single_file(file, clock)) {
    auto integrity = storage->execute_sql("PRAGMA integrity_check");
    const bool whole = integrity && integrity->rows() && integrity->rows()->rows.size() == 1 &&
                       integrity->rows()->rows[0][0].text == "ok";
    // A text kept in UTF-16 comes back converted, so ids are bound as
    // other bytes than they read.
    auto encoding = storage->execute_sql("PRAGMA encoding");
    const bool utf8 = encoding && encoding->rows() && encoding->rows()->rows.size() == 1 &&
                      encoding->rows()->rows[0][0].text == "UTF-8";
    if (whole && utf8 && schema_of(*storage) == fresh_schema()) state = sync_state_in(*storage);
  }
  const std::string given_id = "0190a8c2-7a3b-7c4d-8e5f-60718293a4b5";
  if (!state) {
    (void)store.base_of(given_id);
    (void)store.record(given_id, {.cloud_version = 4, .body_hash = "h4"});
    (void)store.own_removal_of(given_id);
    (void)store.record_own_removal(given_id, {.deleted_at = ""});
    (void)store.forget(given_id);
    return;
  }
  SyncStateModel model(*state);
  // The rows already there answer as they read; ids are looked up in lower
  // case, so rows kept otherwise answer for no id.
  std::vector<std::string> ids;
  for (const auto* rows : {&state->bases, &state->removals}) {
    for (const StoredRow& row : *rows) {
      if (row[0].storage == local::sql::ValueKind::Text && row[0].text == security::ascii_lower(row[0].text)) {
        ids.push_back(row[0].text);
      }
    }
  }
  for (const std::string& id : ids) check_answers(store, model, id);

  const std::string id = ids.empty() ? given_id : ids.front();
  const std::string other = ids.size() > 1 ? ids.back() : given_id;
  // A file may refuse writes (its header can say so): a write that fails
  // leaves every row as it was.
  const SyncBase base{.cloud_version = 7, .body_hash = "h7"};
  if (store.record(id, base)) model.record(id, base);
  const OwnRemoval removal{.deleted_at = "2026-12-19T10:00:00+00:00"};
  if (store.record_own_removal(other, removal)) model.record_own_removal(other, removal);
  check_answers(store, model, id);
  check_answers(store, model, other);
  opened->reset();
  check_rows(dir, model);
}

struct ScriptLine {
  char operation = 0;
  std::string id;
  std::int64_t version = 0;
  std::string rest;  // the hash or the deletion time
};

// One line of the script; none for a line that is none of them.
std::optional<ScriptLine> script_line(std::string_view line) {
  if (line.empty()) return std::nullopt;
  ScriptLine parsed{.operation = line[0]};
  if (parsed.operation == 'c') return parsed;
  if (line.size() < 2 || line[1] != ' ') return std::nullopt;
  line.remove_prefix(2);
  const std::size_t id_end = std::min(line.find(' '), line.size());
  parsed.id = std::string(line.substr(0, id_end));
  line.remove_prefix(std::min(id_end + 1, line.size()));
  switch (parsed.operation) {
    case 'f':
      return parsed;
    case 'o':
      parsed.rest = std::string(line);
      return parsed;
    case 'r': {
      const std::size_t version_end = std::min(line.find(' '), line.size());
      const auto [end, error] = std::from_chars(line.data(), line.data() + version_end, parsed.version);
      if (error != std::errc{} || end != line.data() + version_end) return std::nullopt;
      parsed.rest = std::string(line.substr(std::min(version_end + 1, line.size())));
      return parsed;
    }
    default:
      return std::nullopt;
  }
}

// Long scripts say no more than short ones and would only be slow.
constexpr std::size_t max_script_lines = 100;

void check_sync_state_script(const fuzz::ScratchHome& home, std::string_view script, std::size_t) {
  const fs::path& dir = home.config_dir();
  const fuzz::FixedClock& clock = home.clock;
  auto store = open_store(dir, clock);
  SyncStateModel model(SyncState{});
  std::vector<std::string> ids;
  std::size_t lines = 0;
  while (!script.empty() && lines++ < max_script_lines) {
    const std::size_t end = std::min(script.find('\n'), script.size());
    const auto line = script_line(script.substr(0, end));
    script.remove_prefix(std::min(end + 1, script.size()));
    if (!line) continue;
    switch (line->operation) {
      case 'c':
        store.reset();
        check_rows(dir, model);
        store = open_store(dir, clock);
        for (const std::string& id : ids) check_answers(*store, model, id);
        continue;
      case 'r':
        MW_FUZZ_CHECK(store->record(line->id, {.cloud_version = line->version, .body_hash = line->rest}).has_value());
        model.record(line->id, {.cloud_version = line->version, .body_hash = line->rest});
        break;
      case 'f':
        MW_FUZZ_CHECK(store->forget(line->id).has_value());
        model.forget(line->id);
        break;
      default:
        MW_FUZZ_CHECK(store->record_own_removal(line->id, {.deleted_at = line->rest}).has_value());
        model.record_own_removal(line->id, {.deleted_at = line->rest});
        break;
    }
    check_answers(*store, model, line->id);
    ids.push_back(line->id);
  }
  store.reset();
  check_rows(dir, model);
}

}  // namespace

MW_FUZZ_TARGET(daemon_files) {
  spdlog::set_level(spdlog::level::off);  // a warning per malformed file would be most of the work
  fuzz::check_chosen_file<5>(
      data, size, "patds",
      {check_pid_file, check_token_store, check_team_memberships, check_sync_state_file, check_sync_state_script});
  return 0;
}
