// Two devices of one user, each `marblewick --serve` in its own home, on one
// emulated cloud: what one does to its note files reaches the other, and a
// stop, a crash or a lost realtime connection loses and duplicates nothing.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/daemon/daemon_token_storage.hpp"
#include "core/ffi/abi.hpp"
#include "core/ffi/records.hpp"
#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/platform/host.hpp"
#include "core/platform/subprocess.hpp"
#include "core/sync/sync_base.hpp"
#include "tests/cli/child_process.hpp"
#include "tests/cli/daemon_child.hpp"
#include "tests/core/ffi/polling.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/git_sandbox.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// How long a change may take to cross from one device to the other.
constexpr auto patience = 30s;

std::string note_text(const std::string& id, const std::string& body, const std::string& extra_meta = "",
                      const std::string& extra_fields = "") {
  return "---\n" + extra_fields + "marblewick:\n  id: " + id + "\n" + extra_meta + "---\n" + body;
}

// A note file as this system reads it back.
struct NoteFile {
  fs::path path;
  ParsedDocument document;

  [[nodiscard]] std::optional<std::string> id() const {
    if (document.frontmatter) return document.frontmatter->marblewick.id;
    if (document.html_comment && document.html_comment->meta) return document.html_comment->meta->id;
    return std::nullopt;
  }
  [[nodiscard]] std::string raw_frontmatter() const { return document.raw_frontmatter.value_or(""); }
  [[nodiscard]] std::vector<std::string> tags() const {
    return document.frontmatter ? document.frontmatter->marblewick.tags : std::vector<std::string>{};
  }
};

std::optional<NoteFile> read_note(const fs::path& path) {
  auto parsed = ParsedDocument::parse(read_file(path));
  if (!parsed) return std::nullopt;
  return NoteFile{path, std::move(*parsed)};
}

// One device: a home of its own with a daemon signed in as the shared user.
class Device {
 public:
  Device(std::string name, cloud::CloudEmulator& cloud) : name_(std::move(name)), cloud_(cloud) {}

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] fs::path home() const { return home_.path(); }
  [[nodiscard]] fs::path config() const { return home_ / ".marblewick"; }
  [[nodiscard]] fs::path notes() const { return config() / "notes"; }
  [[nodiscard]] fs::path log_file() const { return config() / "daemon.log"; }
  [[nodiscard]] fs::path pid_file() const { return config() / "daemon.pid"; }
  [[nodiscard]] std::string log() const { return read_file(log_file()); }
  [[nodiscard]] const std::string& auth_session() const { return auth_session_; }

  // Signs in afresh and stores the session where the daemon reads it.
  void sign_in(const std::string& email, const std::string& password) {
    const auto tokens = cloud_.auth().sign_in(email, password);
    ASSERT_TRUE(tokens);
    const auto caller = cloud_.auth().caller_for(tokens->access_token);
    ASSERT_TRUE(caller);
    auth_session_ = caller->session_id;
    fs::create_directories(notes());
    DaemonTokenStorage store(nullptr, config());
    ASSERT_TRUE(store.store_tokens({.access_token = SecretString(tokens->access_token),
                                    .refresh_token = SecretString(tokens->refresh_token),
                                    .user_id = tokens->user_id,
                                    .email = tokens->email,
                                    .expires_at = 4102444800}));
  }

  // How long the daemon holds a removal before the cloud hears of it; none:
  // the daemon's own wait.
  void set_removal_grace(std::optional<std::chrono::milliseconds> grace) { removal_grace_ = grace; }

  // Starts the daemon and waits until its realtime subscriptions stand.
  void start() {
    const std::size_t subscribed = count_in_log("Metadata table subscriptions active");
    std::map<std::string, std::string> env{
        {"HOME", home_.path().string()},
        {"MARBLEWICK_CONFIG_DIR", config().string()},
        {"SUPABASE_URL", cloud_.base_url()},
        {"SUPABASE_ANON_KEY", cloud_.anon_key()},
        {"MARBLEWICK_LOG", "marblewick=debug"},
    };
    if (removal_grace_) env.emplace("MARBLEWICK_REMOVAL_GRACE_MS", std::to_string(removal_grace_->count()));
    daemon_ = std::make_unique<DaemonChild>(env);
    ASSERT_TRUE(eventually([&] { return count_in_log("Metadata table subscriptions active") > subscribed; }, patience))
        << name_ << " never subscribed:\n" << log() << daemon_->err();
  }
  void stop() {
    ASSERT_TRUE(daemon_);
    daemon_->signal(SIGTERM);
    EXPECT_EQ(daemon_->wait(), 0) << daemon_->err();
    daemon_.reset();
  }
  [[nodiscard]] bool running() const { return daemon_ != nullptr; }
  void kill() {
    ASSERT_TRUE(daemon_);
    daemon_->signal(SIGKILL);
    EXPECT_EQ(daemon_->wait(), -1);
    daemon_.reset();
  }

  // What `marblewick --status` prints for this device.
  [[nodiscard]] std::string status() const {
    return run_marblewick({"--status"}, {.env = {{"HOME", home_.path().string()},
                                                 {"MARBLEWICK_CONFIG_DIR", config().string()},
                                                 {"PATH", "/usr/bin:/bin"}}})
        .out;
  }

  [[nodiscard]] std::size_t count_in_log(const std::string& text) const {
    const std::string all = log();
    std::size_t count = 0;
    for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++count;
    return count;
  }

  void write(const std::string& relative, const std::string& text) const {
    fs::create_directories((notes() / relative).parent_path());
    write_file(notes() / relative, text);
  }

  // Every markdown file under the notes folder that carries an id, by id.
  [[nodiscard]] std::multimap<std::string, NoteFile> files() const {
    std::multimap<std::string, NoteFile> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(notes(), error), end; !error && it != end; it.increment(error)) {
      if (!it->is_regular_file() || it->path().extension() != ".md") continue;
      auto note = read_note(it->path());
      if (note && note->id()) found.emplace(*note->id(), std::move(*note));
    }
    return found;
  }
  // The one file of note `id`, none when it has none or several.
  [[nodiscard]] std::optional<NoteFile> file_of(const std::string& id) const {
    const auto all = files();
    if (all.count(id) != 1) return std::nullopt;
    return all.find(id)->second;
  }
  [[nodiscard]] std::string body_of(const std::string& id) const {
    const auto file = file_of(id);
    return file ? file->document.body : "<no single file of " + id + ">";
  }

 private:
  std::string name_;
  cloud::CloudEmulator& cloud_;
  TempDir home_;
  std::string auth_session_;
  std::unique_ptr<DaemonChild> daemon_;
  std::optional<std::chrono::milliseconds> removal_grace_;
};

// The desktop application of a device: a core object on the device's home,
// driven through the C entries as the application drives them, signed in as
// the user the daemon is. Its vault is locked as every start leaves it.
class Desktop {
 public:
  Desktop(const Device& device, cloud::CloudEmulator& cloud)
      : handle_(ffi::abi::new_handle(ffi::MarblewickCore::make(user_paths(device.home(), device.config())))) {
    expect_done(finish_void(mw_core_open_local_backend(core(), text(device.config().string()))));
    // Under the machine's host name, as the application registers it: the
    // device every program of this home records its note paths under.
    const Finished registered =
        finish_buffer(mw_core_register_device(core(), text(platform::host_name().value_or("unknown")), text("linux")));
    EXPECT_EQ(registered.code, 0) << registered.error();
    const auto tokens = cloud.auth().sign_in("ann@example.com", "passphrase123");
    EXPECT_TRUE(tokens);
    if (!tokens) return;
    expect_done(finish_void(mw_core_connect_supabase(core(), text(cloud.base_url()), text(cloud.anon_key()),
                                                     text(tokens->access_token), text(tokens->refresh_token),
                                                     text(tokens->user_id), text(tokens->email), 4102444800)));
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  // Quits: the cloud's connection closes before the object goes.
  ~Desktop() {
    expect_done(finish_void(mw_core_disconnect_supabase(core())));
    MwCallStatus status{};
    mw_core_free(handle_, &status);
  }

  void set_up_encryption(const std::string& password) {
    expect_done(finish_void(mw_core_setup_encryption(core(), text(password))));
  }
  void unlock(const std::string& password) { expect_done(finish_void(mw_core_unlock_vault(core(), text(password)))); }
  [[nodiscard]] std::string export_recovery_key(const std::string& password) {
    MwCallStatus status{};
    MwBuffer exported = mw_core_export_recovery_key(core(), text(password), &status);
    EXPECT_EQ(status.code, 0);
    std::string key(ffi::abi::bytes_of(exported));
    ffi::abi::release(exported);
    ffi::abi::release(status.error_buf);
    return key;
  }
  void import_recovery_key(const std::string& key, const std::string& password) {
    expect_done(finish_void(mw_core_import_recovery_key(core(), text(key), text(password))));
  }
  // The note's body replaced, its metadata block kept, and pushed.
  void edit(const std::string& id, const std::string& body) {
    const Finished read = finish_buffer(mw_core_get_note_content(core(), text(id)));
    EXPECT_EQ(read.code, 0) << read.error();
    const auto end = read.bytes.find("---\n", 4);
    const std::string block = end == std::string::npos ? std::string() : read.bytes.substr(0, end + 4);
    expect_done(finish_void(mw_core_update_note_content(core(), text(id), text(block + body))));
    expect_done(finish_buffer(mw_core_sync_note_to_cloud(core(), text(id))));
  }
  // The start-up sync: the pull, then the push of every note.
  ffi::FfiSyncAllResult start_up_sync() {
    (void)sync_all(&mw_core_pull_all_notes_from_cloud);
    return sync_all(&mw_core_sync_all_notes_to_cloud);
  }
  // A sealed text of the cloud opened with the key held here; none when it
  // does not open.
  std::optional<std::string> open(const std::string& sealed) {
    const Finished opened = finish_buffer(mw_core_decrypt_content(core(), text(sealed)));
    if (opened.code != 0) return std::nullopt;
    return opened.bytes;
  }

 private:
  struct Finished {
    std::int8_t code = -1;
    std::string bytes;
    // The error the call ended with, as the application shows it.
    [[nodiscard]] std::string error() const {
      if (code == 0) return {};
      ffi::WireReader reader(bytes);
      auto read = ffi::FfiError::read(reader);
      return read ? read->display() : bytes;
    }
  };

  MwCore* core() {
    MwCallStatus status{};
    return mw_core_clone(handle_, &status);
  }
  static MwBuffer text(std::string_view bytes) { return ffi::abi::buffer_of(bytes); }
  static void expect_done(const Finished& finished) { EXPECT_EQ(finished.code, 0) << finished.error(); }

  template <class Complete>
  static Finished finish(MwFuture* future, void (*poll)(MwFuture*, MwPollCallback, std::uint64_t), Complete complete) {
    for (;;) {
      std::promise<std::int8_t> answer;
      auto code = answer.get_future();
      poll(future, answered, reinterpret_cast<std::uint64_t>(&answer));
      if (code.get() == 0) break;
    }
    MwCallStatus status{};
    Finished finished;
    finished.bytes = complete(future, status);
    finished.code = status.code;
    if (status.code != 0) finished.bytes = std::string(ffi::abi::bytes_of(status.error_buf));
    ffi::abi::release(status.error_buf);
    return finished;
  }
  static Finished finish_buffer(MwFuture* future) {
    Finished finished = finish(future, mw_future_poll_buffer, [](MwFuture* f, MwCallStatus& status) {
      MwBuffer result = mw_future_complete_buffer(f, &status);
      std::string bytes(ffi::abi::bytes_of(result));
      ffi::abi::release(result);
      return bytes;
    });
    mw_future_free_buffer(future);
    return finished;
  }
  static Finished finish_void(MwFuture* future) {
    Finished finished = finish(future, mw_future_poll_void, [](MwFuture* f, MwCallStatus& status) {
      mw_future_complete_void(f, &status);
      return std::string();
    });
    mw_future_free_void(future);
    return finished;
  }
  ffi::FfiSyncAllResult sync_all(MwFuture* (*entry)(MwCore*)) {
    const Finished done = finish_buffer(entry(core()));
    EXPECT_EQ(done.code, 0) << done.error();
    if (done.code != 0) return {};
    auto read = ffi::read_whole<ffi::FfiSyncAllResult>(done.bytes);
    EXPECT_TRUE(read) << read.error();
    return read ? *read : ffi::FfiSyncAllResult{};
  }

  MwCore* handle_;
};

class TwoDevices : public ::testing::Test {
 protected:
  // A removal waits only briefly here, so that one that is meant to reach
  // the cloud does so soon.
  explicit TwoDevices(std::optional<std::chrono::milliseconds> removal_grace = 500ms) {
    a_.set_removal_grace(removal_grace);
    b_.set_removal_grace(removal_grace);
  }

  void SetUp() override {
    cloud_.auth().add_user("ann@example.com", "passphrase123");
    for (Device* device : {&a_, &b_}) {
      device->sign_in("ann@example.com", "passphrase123");
      device->start();
    }
  }

  // The cloud's row of note `id`, when there is one.
  std::optional<cloud::Row> note_row(const std::string& id) {
    for (auto& row : cloud_.rows("notes")) {
      if (row["id"] == id) return row;
    }
    return std::nullopt;
  }
  std::string cloud_body(const std::string& id) {
    const auto row = note_row(id);
    return row && row->at("content").is_string() ? row->at("content").get<std::string>() : "<no content>";
  }
  std::vector<cloud::Row> rows_of(std::string_view table, const std::string& note_id) {
    std::vector<cloud::Row> found;
    for (auto& row : cloud_.rows(table)) {
      if (row["note_id"] == note_id) found.push_back(std::move(row));
    }
    return found;
  }
  // What the devices asked the cloud to change, for failure messages.
  // Each note's cloud row marked sealed, its text opening under the
  // desktop's key to the body given.
  void expect_sealed_texts(Desktop& desktop, const std::vector<std::pair<std::string, std::string>>& texts) {
    for (const auto& [id, body] : texts) {
      const auto row = note_row(id);
      ASSERT_TRUE(row) << id << "\n" << writes();
      EXPECT_EQ(row->at("is_encrypted"), true) << row->dump();
      EXPECT_EQ(desktop.open(cloud_body(id)), body) << row->dump();
    }
  }
  // No row of the account's note tables, and no request body the cloud
  // took, holds any of `words`.
  void expect_nowhere_readable(const std::vector<std::string>& words) {
    for (const std::string_view table : {"notes", "note_versions", "conflicts", "account_keys"}) {
      for (const auto& row : cloud_.rows(table)) {
        for (const std::string& word : words) {
          EXPECT_EQ(row.dump().find(word), std::string::npos) << table << ": " << row.dump();
        }
      }
    }
    for (const auto& request : cloud_.journal().requests()) {
      for (const std::string& word : words) {
        EXPECT_EQ(request.body.find(word), std::string::npos) << request.method << " " << request.path;
      }
    }
  }
  std::string writes() {
    std::string text;
    for (const auto& request : cloud_.journal().requests()) {
      if (request.method == "GET") continue;
      text += request.method + " " + request.path + "?" + request.raw_query + " " + request.body.substr(0, 300) + " -> " +
              std::to_string(request.status) + "\n";
    }
    return text;
  }

  // A note written on A, once it has reached B; answers B's file of it.
  fs::path note_on_both(const std::string& name, const std::string& id, const std::string& text) {
    a_.write(name, text);
    EXPECT_TRUE(eventually([&] { return b_.file_of(id).has_value(); }, patience)) << b_.log();
    settle(a_);
    const auto file = b_.file_of(id);
    return file ? file->path : fs::path();
  }

  // Whether any device ever asked the cloud to mark note `id` deleted.
  bool ever_deleted(const std::string& id) {
    return std::ranges::any_of(cloud_.journal().requests(), [&](const auto& request) {
      return request.method == "PATCH" && request.path == "/rest/v1/notes" &&
             request.raw_query.find(id) != std::string::npos &&
             request.body.find("\"deleted_at\":\"") != std::string::npos;
    });
  }

  // This device's mapped path of note `id` (the devices are told apart by
  // where their paths lie).
  std::optional<std::string> mapped_path(const Device& device, const std::string& id) {
    for (const auto& row : rows_of("device_note_mappings", id)) {
      const std::string path = row["local_path"].get<std::string>();
      if (path.starts_with(device.notes().string())) return path;
    }
    return std::nullopt;
  }

  // A note written on `device` and known to have reached the cloud: once it
  // is there, every file change the device saw before it has been handled.
  void barrier(const Device& device) {
    const std::string id = next_id();
    device.write("barrier-" + id + ".md", note_text(id, "# Barrier\n"));
    ASSERT_TRUE(eventually([&] { return note_row(id).has_value(); }, patience)) << device.log();
  }

  // Whether `device` last had note `id` in step at the cloud's current
  // version, as its daemon reads it before sending a removal.
  bool in_step_with_cloud(const Device& device, const std::string& id) {
    const auto row = note_row(id);
    if (!row) return false;
    auto store = sync::SyncBaseStore::open(device.config());
    if (!store) return false;
    const auto base = (*store)->base_of(id);
    return base && *base && (*base)->cloud_version == row->at("version_number").get<std::int64_t>();
  }

  // Lets the daemon's writes of what came before reach its files, as a
  // person sees them before editing: two barriers, each a note it must take
  // in after them.
  void settle(const Device& device) {
    barrier(device);
    barrier(device);
  }

  // The texts of the conflict copies in a device's notes folder (files
  // without a note's metadata), sorted.
  static std::vector<std::string> conflict_copies(const Device& device) {
    std::vector<std::string> texts;
    for (const auto& entry : fs::recursive_directory_iterator(device.notes())) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || name.find(".conflict") == std::string::npos || test::kept_for_a_moment(name)) {
        continue;
      }
      const auto note = read_note(entry.path());
      texts.push_back(note ? note->document.body : read_file(entry.path()));
    }
    std::ranges::sort(texts);
    return texts;
  }

  std::string next_id() {
    char tail[13];
    std::snprintf(tail, sizeof tail, "%012d", ++ids_);
    return std::string("0190d3a4-5555-7000-8000-") + tail;
  }

  // Every live cloud note is in exactly one file per device, with the
  // cloud's body, and no device has a file the cloud does not know; notes
  // in `conflicted` are left out of the body comparison.
  std::string divergence(const std::set<std::string>& conflicted = {}) {
    std::set<std::string> live;
    for (const auto& row : cloud_.rows("notes")) {
      if (row["deleted_at"].is_null()) live.insert(row["id"].get<std::string>());
    }
    for (const Device* device : {&a_, &b_}) {
      const auto files = device->files();
      for (const std::string& id : live) {
        const auto count = files.count(id);
        if (count != 1) return device->name() + " has " + std::to_string(count) + " files of " + id;
        if (!conflicted.contains(id) && files.find(id)->second.document.body != cloud_body(id)) {
          return device->name() + "'s body of " + id + " is '" + files.find(id)->second.document.body +
                 "', the cloud's '" + cloud_body(id) + "'";
        }
      }
      for (const auto& [id, file] : files) {
        if (!live.contains(id) && !device_only_.contains(id)) {
          return device->name() + " has " + file.path.string() + " of " + id + ", which the cloud does not hold";
        }
      }
    }
    return {};
  }
  void expect_converged(const std::set<std::string>& conflicted = {}) {
    std::string last;
    EXPECT_TRUE(eventually([&] { return (last = divergence(conflicted)).empty(); }, patience))
        << last << "\nA:\n" << a_.log() << "\nB:\n" << b_.log();
  }

  // Drops B's realtime connection only; A stays connected.
  void drop_realtime_of(const Device& device) {
    cloud_.realtime_act({.kind = cloud::RealtimeAction::Kind::close, .auth_session = device.auth_session()});
  }

  cloud::CloudEmulator cloud_;
  Device a_{"A", cloud_};
  Device b_{"B", cloud_};
  int ids_ = 0;
  // Notes that stay on the device that has them.
  std::set<std::string> device_only_;
};

TEST_F(TwoDevices, ANoteReachesTheOtherDeviceOnceAndEditsEachWayKeepEachSidesMetadata) {
  const std::string id = next_id();
  a_.write("plans.md", note_text(id, "# Plans\n\nFirst draft.\n", "", "project: alpha\n"));
  ASSERT_TRUE(eventually([&] { return b_.body_of(id) == "# Plans\n\nFirst draft.\n"; }, patience))
      << b_.body_of(id) << "\nA:\n" << a_.log() << "\nB:\n" << b_.log();
  const std::string b_meta = b_.file_of(id)->raw_frontmatter();
  const auto version = note_row(id)->at("version_number");
  barrier(b_);
  barrier(a_);
  EXPECT_EQ(note_row(id)->at("version_number"), version) << "B's file was uploaded back\n" << writes();
  EXPECT_EQ(rows_of("note_versions", id).size(), 1u) << nlohmann::json(rows_of("note_versions", id)).dump();

  a_.write("plans.md", note_text(id, "# Plans\n\nSecond draft, from A.\n", "", "project: alpha\n"));
  ASSERT_TRUE(eventually([&] { return b_.body_of(id) == "# Plans\n\nSecond draft, from A.\n"; }, patience))
      << b_.body_of(id) << "\nA:\n" << a_.log() << "\nB:\n" << b_.log();
  EXPECT_EQ(b_.file_of(id)->raw_frontmatter(), b_meta);

  const fs::path b_path = b_.file_of(id)->path;
  settle(b_);
  write_file(b_path, "---\n" + b_meta + "\n---\n# Plans\n\nThird draft, from B.\n");
  ASSERT_TRUE(eventually([&] { return a_.body_of(id) == "# Plans\n\nThird draft, from B.\n"; }, patience))
      << a_.body_of(id) << "\nA:\n" << a_.log() << "\nB:\n" << b_.log() << writes();
  EXPECT_NE(a_.file_of(id)->raw_frontmatter().find("project: alpha"), std::string::npos)
      << a_.file_of(id)->raw_frontmatter();

  settle(a_);
  a_.write("plans.md", note_text(id, "# Plans\n\nThird draft, from B.\n", "  tags: [roadmap]\n", "project: alpha\n"));
  ASSERT_TRUE(eventually([&] {
    const auto file = b_.file_of(id);
    return file && file->tags() == std::vector<std::string>{"roadmap"};
  }, patience)) << (b_.file_of(id) ? b_.file_of(id)->raw_frontmatter() : "no file") << "\nB:\n" << b_.log();
  EXPECT_EQ(b_.body_of(id), "# Plans\n\nThird draft, from B.\n");
  expect_converged();
}

TEST_F(TwoDevices, ARenameMovesOnlyItsOwnMappingAndADeletionRemovesTheOtherDevicesFile) {
  const std::string id = next_id();
  a_.write("old-name.md", note_text(id, "# Moving\n"));
  ASSERT_TRUE(eventually([&] { return b_.file_of(id).has_value(); }, patience)) << b_.log();
  ASSERT_TRUE(eventually([&] { return mapped_path(b_, id).has_value(); }, patience));
  const std::string b_mapping = *mapped_path(b_, id);
  const fs::path b_path = b_.file_of(id)->path;

  fs::rename(a_.notes() / "old-name.md", a_.notes() / "new-name.md");
  ASSERT_TRUE(eventually([&] { return mapped_path(a_, id) == (a_.notes() / "new-name.md").string(); }, patience))
      << nlohmann::json(rows_of("device_note_mappings", id)).dump() << "\nA:\n" << a_.log();
  barrier(a_);
  EXPECT_EQ(mapped_path(b_, id), b_mapping);
  EXPECT_EQ(b_.file_of(id)->path, b_path);
  EXPECT_TRUE(note_row(id)->at("deleted_at").is_null());

  fs::remove(a_.notes() / "new-name.md");
  ASSERT_TRUE(eventually([&] { return !note_row(id)->at("deleted_at").is_null(); }, patience)) << a_.log();
  EXPECT_TRUE(eventually([&] { return !fs::exists(b_path); }, patience)) << b_.log();
  expect_converged();
}

TEST_F(TwoDevices, ADeletionMissedWhileOfflineReachesTheOtherDeviceAtItsNextScan) {
  const std::string id = next_id();
  a_.write("doomed.md", note_text(id, "# Doomed\n"));
  ASSERT_TRUE(eventually([&] { return b_.file_of(id).has_value(); }, patience)) << b_.log();
  const fs::path b_path = b_.file_of(id)->path;

  cloud_.set_realtime({.upgrade = cloud::RealtimeBehaviour::Upgrade::refuse});
  drop_realtime_of(b_);
  ASSERT_TRUE(eventually([&] { return cloud_.realtime_sessions() == 1; }, patience));
  fs::remove(a_.notes() / "doomed.md");
  ASSERT_TRUE(eventually([&] { return !note_row(id)->at("deleted_at").is_null(); }, patience)) << a_.log();
  barrier(a_);
  EXPECT_TRUE(fs::exists(b_path)) << "B heard of the deletion without realtime";

  const std::size_t scans = b_.count_in_log("Post-reconnection sync triggered");
  cloud_.set_realtime({});
  EXPECT_TRUE(eventually([&] { return b_.count_in_log("Post-reconnection sync triggered") > scans; }, patience)) << b_.log();
  EXPECT_TRUE(eventually([&] { return !fs::exists(b_path); }, patience)) << b_.log();
  expect_converged();
}

// A file the daemon wrote from the cloud is tracked like any other: its
// deletion here goes to the cloud and to the device it came from.
TEST_F(TwoDevices, AFileThatArrivedFromTheOtherDeviceIsTrackedAndItsDeletionReachesEveryone) {
  const std::string id = next_id();
  a_.write("arrived.md", note_text(id, "# Arrived\n"));
  ASSERT_TRUE(eventually([&] { return b_.file_of(id).has_value(); }, patience)) << b_.log();
  const fs::path b_path = b_.file_of(id)->path;
  // The insert and the update that follow A's upload may both write the
  // file; a person deletes it once B holds the cloud's last version of it
  // (a removal of an older text keeps the newer one).
  settle(a_);
  ASSERT_TRUE(eventually([&] { return in_step_with_cloud(b_, id); }, patience)) << b_.log();
  settle(b_);

  fs::remove(b_path);
  ASSERT_TRUE(eventually([&] { return !note_row(id)->at("deleted_at").is_null(); }, patience)) << b_.log();
  EXPECT_TRUE(eventually([&] { return !fs::exists(a_.notes() / "arrived.md"); }, patience))
      << nlohmann::json(rows_of("device_note_mappings", id)).dump() << "\nA:\n" << a_.log();
  expect_converged();
}

// A change too large for one realtime frame still arrives: the other device
// is told it missed something and reads the note.
TEST_F(TwoDevices, ANoteLargerThanARealtimeFrameReachesTheRunningOtherDevice) {
  const std::string id = next_id();
  std::string body = "# Large\n\n";
  const std::string line = std::string(99, 'x') + "\n";
  while (body.size() < (std::size_t{30} << 20)) body += line;
  a_.write("large.md", note_text(id, body));
  ASSERT_TRUE(eventually([&] { return b_.file_of(id).has_value() && b_.body_of(id).size() == body.size(); },
                         patience * 2))
      << b_.body_of(id).size() << "\nB:\n" << b_.log();
  EXPECT_TRUE(b_.body_of(id) == body);
}

// A cloud note's name comes from elsewhere: its line break neither splits a
// log line nor reaches a file name.
TEST_F(TwoDevices, ANameWithALineBreakBecomesASafeFileNameAndOneLogLine) {
  const std::string known = next_id();
  a_.write("known.md", note_text(known, "# Known\n"));
  ASSERT_TRUE(eventually([&] { return note_row(known).has_value(); }, patience)) << a_.log();
  const auto row = *note_row(known);
  const std::string id = next_id();
  cloud_.seed("notes", nlohmann::json::array({{{"id", id},
                                               {"user_id", row.at("user_id")},
                                               {"directory_id", row.at("directory_id")},
                                               {"name", "two\nlines \x1b[31mred"},
                                               {"content", "# Two lines\n"},
                                               {"version_number", 1}}}));
  ASSERT_TRUE(eventually([&] { return b_.file_of(id).has_value(); }, patience)) << b_.log();
  EXPECT_EQ(b_.file_of(id)->path.filename(), "two_lines _[31mred.md");
  EXPECT_EQ(b_.body_of(id), "# Two lines\n");
  const std::string log = b_.log();
  EXPECT_EQ(log.find("two\nlines"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
}

TEST_F(TwoDevices, EditsOfOneNoteWhileOneDeviceIsOfflineBecomeAConflictAndNoFileLosesItsText) {
  const std::string id = next_id();
  a_.write("shared.md", note_text(id, "# Shared\n\nBase text.\n"));
  ASSERT_TRUE(eventually([&] { return b_.body_of(id) == "# Shared\n\nBase text.\n"; }, patience)) << b_.log();

  cloud_.set_realtime({.upgrade = cloud::RealtimeBehaviour::Upgrade::refuse});
  drop_realtime_of(b_);
  ASSERT_TRUE(eventually([&] { return cloud_.realtime_sessions() == 1; }, patience));
  settle(a_);
  settle(b_);

  a_.write("shared.md", note_text(id, "# Shared\n\nA's text.\n"));
  ASSERT_TRUE(eventually([&] { return cloud_body(id) == "# Shared\n\nA's text.\n"; }, patience)) << a_.log();
  const fs::path b_path = b_.file_of(id)->path;
  write_file(b_path, "---\n" + b_.file_of(id)->raw_frontmatter() + "\n---\n# Shared\n\nB's text.\n");
  ASSERT_TRUE(eventually([&] { return !rows_of("conflicts", id).empty(); }, patience)) << b_.log();
  const auto conflict = rows_of("conflicts", id).front();
  const std::set<std::string> texts = {conflict["local_content"].get<std::string>(),
                                       conflict["remote_content"].get<std::string>()};
  EXPECT_EQ(texts, (std::set<std::string>{"# Shared\n\nA's text.\n", "# Shared\n\nB's text.\n"}))
      << conflict.dump();

  // B's text lost: it stays beside the note as a conflict copy, and B's
  // file takes the cloud's text, so that the note is one again.
  EXPECT_TRUE(eventually([&] { return b_.body_of(id) == "# Shared\n\nA's text.\n"; }, patience)) << b_.log();
  EXPECT_EQ(conflict_copies(b_), (std::vector<std::string>{"# Shared\n\nB's text.\n"})) << b_.log();
  EXPECT_TRUE(conflict_copies(a_).empty());

  cloud_.set_realtime({});
  ASSERT_TRUE(eventually([&] { return cloud_.realtime_sessions() == 2; }, patience));
  barrier(b_);
  EXPECT_EQ(a_.body_of(id), "# Shared\n\nA's text.\n");
  EXPECT_EQ(cloud_body(id), "# Shared\n\nA's text.\n");
  EXPECT_FALSE(rows_of("conflicts", id).empty()) << "the desktop still shows the conflict";
  expect_converged();

  // And the note syncs again: B's next edit reaches A.
  settle(b_);
  write_file(b_path, "---\n" + b_.file_of(id)->raw_frontmatter() + "\n---\n# Shared\n\nB's later text.\n");
  EXPECT_TRUE(eventually([&] { return a_.body_of(id) == "# Shared\n\nB's later text.\n"; }, patience))
      << a_.body_of(id) << "\nB:\n" << b_.log();
  expect_converged();
}

// Both devices edit one note while the cloud answers neither (paused), and
// both uploads go out when it answers again: the device whose upload came
// second keeps its text as a conflict copy and takes the other's, and a
// later edit on it crosses to the other.
TEST_F(TwoDevices, ANoteEditedOnBothDevicesWhileTheCloudIsPausedEndsAsOneNoteAndAConflictCopy) {
  const std::string id = next_id();
  const fs::path b_path = note_on_both("both.md", id, note_text(id, "# Both\n\nBase text.\n"));
  ASSERT_FALSE(b_path.empty());
  settle(b_);

  cloud_.add_fault({.method = "PATCH", .path = "/rest/v1/notes", .kind = cloud::Fault::Kind::hold});
  a_.write("both.md", note_text(id, "# Both\n\nA's text.\n"));
  write_file(b_path, "---\n" + b_.file_of(id)->raw_frontmatter() + "\n---\n# Both\n\nB's text.\n");
  ASSERT_TRUE(eventually([&] { return cloud_.journal().held() >= 2; }, patience))
      << cloud_.journal().held() << "\nA:\n" << a_.log() << "\nB:\n" << b_.log();
  cloud_.journal().clear_faults();
  cloud_.journal().release_held();

  const std::map<std::string, std::string> texts = {{"A", "# Both\n\nA's text.\n"}, {"B", "# Both\n\nB's text.\n"}};
  ASSERT_TRUE(eventually([&] {
    const std::string cloud = cloud_body(id);
    return (cloud == texts.at("A") || cloud == texts.at("B")) && a_.body_of(id) == cloud && b_.body_of(id) == cloud;
  }, patience)) << cloud_body(id) << "\nA:\n" << a_.log() << "\nB:\n" << b_.log();
  const bool a_won = cloud_body(id) == texts.at("A");
  Device& loser = a_won ? b_ : a_;
  Device& winner = a_won ? a_ : b_;
  EXPECT_TRUE(eventually([&] { return conflict_copies(loser) == std::vector<std::string>{texts.at(loser.name())}; },
                         patience))
      << ::testing::PrintToString(conflict_copies(loser)) << "\n" << loser.log();
  EXPECT_TRUE(conflict_copies(winner).empty());
  expect_converged();

  settle(loser);
  const fs::path loser_path = loser.file_of(id)->path;
  write_file(loser_path, "---\n" + loser.file_of(id)->raw_frontmatter() + "\n---\n# Both\n\nThe loser's later text.\n");
  EXPECT_TRUE(eventually([&] { return winner.body_of(id) == "# Both\n\nThe loser's later text.\n"; }, patience))
      << winner.body_of(id) << "\n" << loser.log();
  expect_converged();
}

// A copy of a note file (cp, Save As) edited on A is a note of its own: the
// original's text stays on both devices and in the cloud, and the copy
// reaches B under its own id.
TEST_F(TwoDevices, ACopiedNoteFileBecomesANoteOfItsOwnAndTheOriginalKeepsItsText) {
  const std::string id = next_id();
  a_.write("orig.md", note_text(id, "# Original\n"));
  ASSERT_TRUE(eventually([&] { return b_.body_of(id) == "# Original\n"; }, patience)) << b_.log();
  settle(a_);

  const fs::path copy = a_.notes() / "orig copy.md";
  fs::copy_file(a_.notes() / "orig.md", copy);
  std::string copy_id;
  ASSERT_TRUE(eventually([&] {
    const auto file = read_note(copy);
    if (!file || !file->id() || *file->id() == id) return false;
    copy_id = *file->id();
    return true;
  }, patience)) << read_file(copy) << "\nA:\n" << a_.log();
  const auto copied = read_note(copy);
  ASSERT_TRUE(copied);
  write_file(copy, "---\n" + copied->raw_frontmatter() + "\n---\n# The copy, edited\n");

  ASSERT_TRUE(eventually([&] { return b_.body_of(copy_id) == "# The copy, edited\n"; }, patience))
      << b_.body_of(copy_id) << "\nA:\n" << a_.log() << "\nB:\n" << b_.log();
  barrier(a_);
  barrier(b_);
  EXPECT_EQ(a_.body_of(id), "# Original\n");
  EXPECT_EQ(b_.body_of(id), "# Original\n");
  EXPECT_EQ(cloud_body(id).find("edited"), std::string::npos) << cloud_body(id);
  expect_converged();
}

// B's daemon started while the terminal UI holds B's notebook: once the
// notebook is free, B takes in the notes the cloud gained while it was away.
TEST_F(TwoDevices, ADaemonStartedBesideAnOpenNotebookCatchesUpOnceItIsFree) {
  b_.stop();
  const std::string id = next_id();
  a_.write("while-b-was-away.md", note_text(id, "# Away\n"));
  ASSERT_TRUE(eventually([&] { return note_row(id).has_value(); }, patience)) << a_.log();
  {
    auto held = local::Db::single_file((b_.config() / local::default_database_file).string());
    ASSERT_TRUE(held) << held.error();
    b_.start();
    ASSERT_TRUE(eventually([&] { return b_.count_in_log("Failed to open local database") > 0; }, patience))
        << b_.log();
    barrier(b_);
    EXPECT_FALSE(b_.file_of(id).has_value()) << "no catch-up without the notebook";
  }
  ASSERT_TRUE(eventually([&] { return b_.body_of(id) == "# Away\n"; }, patience)) << b_.log();
  expect_converged();
}

// The terminal UI makes a note outside the notes folder (under a root of
// the user's) while A's daemon is stopped, as it is while the terminal UI
// runs: once A's daemon is back, that note syncs too, although A's other
// notes were synced before.
TEST_F(TwoDevices, ANoteMadeOutsideTheNotesFolderSyncsBesideOneAlreadySynced) {
  const std::string synced = next_id();
  ASSERT_FALSE(note_on_both("synced.md", synced, note_text(synced, "# Synced\n")).empty());
  a_.stop();
  const std::string id = next_id();
  const fs::path outside = a_.home() / "proj" / "outside.md";
  {
    auto db = local::Db::single_file((a_.config() / local::default_database_file).string(),
                                     {.paths = test::user_paths(a_.home(), a_.config())});
    ASSERT_TRUE(db) << db.error();
    local::LocalBackend notebook(std::move(*db));
    const auto device = notebook.db().current_device_id();
    ASSERT_TRUE(device);
    ASSERT_TRUE(notebook.add_note_with_id({.note_id = id, .directory_id = notebook.root_id(), .name = "outside"}));
    fs::create_directories(outside.parent_path());
    write_file(outside, note_text(id, "# Outside\n\nMade in the terminal UI.\n"));
    ASSERT_TRUE(notebook.set_note_path({.device_id = *device, .note_id = id, .local_path = outside.string()}));
  }
  a_.start();
  EXPECT_TRUE(eventually([&] { return cloud_body(id) == "# Outside\n\nMade in the terminal UI.\n"; }, patience))
      << cloud_body(id) << "\nA:\n" << a_.log();
  EXPECT_TRUE(eventually([&] { return b_.body_of(id) == "# Outside\n\nMade in the terminal UI.\n"; }, patience))
      << b_.log();
  EXPECT_TRUE(eventually([&] {
    return std::ranges::any_of(rows_of("device_note_mappings", id), [&](const auto& row) {
      return row["local_path"].template get<std::string>() == outside.string();
    });
  }, patience)) << nlohmann::json(rows_of("device_note_mappings", id)).dump();

  // Watched from now on: an edit there reaches B.
  settle(a_);
  write_file(outside, note_text(id, "# Outside\n\nEdited there.\n"));
  EXPECT_TRUE(eventually([&] { return b_.body_of(id) == "# Outside\n\nEdited there.\n"; }, patience)) << a_.log();
}

// A notebook kept in a git branch (`server git`, or the terminal UI's git
// notebook) in A's home: its note files are its own, never the daemon's.
// They never reach the cloud, so no deletion on another device reaches
// them, and the git notebook still reads its note.
TEST_F(TwoDevices, AGitNotebooksNoteFileIsNeverTheDaemonsAndSurvivesADeletionElsewhere) {
  const GitSandbox git;
  const fs::path repo = git / "repo";
  fs::create_directories(repo);
  git.git(repo, {"init", "-q", "-b", "main"});
  git.git(repo, {"commit", "-q", "--allow-empty", "-m", "start"});
  auto db = local::Db::git(repo.string(), "origin", "main", {.paths = test::user_paths(a_.home(), a_.config())});
  ASSERT_TRUE(db) << db.error();
  local::LocalBackend notebook(std::move(*db));
  const auto created = local::create_note_with_file(notebook, notebook.root_id(), "Served", "# Served\n\nKept in git.\n");
  ASSERT_TRUE(created) << created.error();
  ASSERT_TRUE(created->path) << "the note has a file";
  const auto* note = &created->note;
  const fs::path file = *created->path;
  EXPECT_FALSE(file.string().starts_with(a_.notes().string() + "/")) << file << " lies in the daemon's notes folder";

  barrier(a_);
  barrier(b_);
  EXPECT_FALSE(note_row(note->id)) << "the daemon took the git notebook's note for its own\n" << a_.log();
  if (const auto there = b_.file_of(note->id)) {
    // As it was: the other device deletes what it was given, and the
    // deletion comes back to the git notebook's file.
    fs::remove(there->path);
    EXPECT_TRUE(eventually([&] { return !note_row(note->id)->at("deleted_at").is_null(); }, patience));
    (void)eventually([&] { return !fs::exists(file); }, patience);
  }
  EXPECT_TRUE(fs::exists(file));
  const auto text = notebook.fetch_note_content({.note_id = note->id});
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("Kept in git."), std::string::npos) << *text;
  EXPECT_EQ(a_.files().count(note->id), 0u);
}

// A git notebook of A's home, in a clone of its own; a note of it with a
// file and a text.
struct GitNotebook {
  GitNotebook(const Device& device, const GitSandbox& git) : device_(device), repo_(git / "repo") {
    fs::create_directories(repo_);
    git.git(repo_, {"init", "-q", "-b", "main"});
    git.git(repo_, {"commit", "-q", "--allow-empty", "-m", "start"});
  }
  // Opened as `server git` opens it at its start.
  [[nodiscard]] std::unique_ptr<local::LocalBackend> open() const {
    auto db = local::Db::git(repo_.string(), "origin", "main",
                             {.paths = test::user_paths(device_.home(), device_.config())});
    EXPECT_TRUE(db) << db.error();
    return db ? std::make_unique<local::LocalBackend>(std::move(*db)) : nullptr;
  }

  // A note of it whose file lies at `older` among the daemon's, as an
  // earlier build left it (in the notebook's own folder, where it was
  // made, when none), stored there under the device named `stored_by`
  // (this host's when none).
  struct LeftNote {
    std::string id;
    fs::path served_folder;  // "served/<root id>" of the home
    fs::path file;
  };
  [[nodiscard]] LeftNote note_left_at(const std::optional<fs::path>& older,
                                      const std::optional<std::string>& stored_by = {}) const {
    LeftNote left;
    auto notebook = open();
    if (!notebook) return left;
    left.served_folder = device_.config() / "served" / notebook->root_id();
    const auto created =
        local::create_note_with_file(*notebook, notebook->root_id(), "Served", "# Served\n\nKept in git.\n");
    EXPECT_TRUE(created) << created.error();
    if (!created) return left;
    left.id = created->note.id;
    left.file = older.value_or(*created->path);
    if (older) fs::rename(*created->path, *older);
    std::string device = *notebook->current_device_id();
    if (stored_by) {
      EXPECT_TRUE(notebook->remove_note_path({.device_id = device, .note_id = left.id}));
      auto before = notebook->register_device({.name = *stored_by, .platform = "linux"});
      EXPECT_TRUE(before) << before.error();
      if (before) device = before->id;
    }
    EXPECT_TRUE(notebook->set_note_path({.device_id = device, .note_id = left.id, .local_path = left.file.string()}));
    return left;
  }

  const Device& device_;
  fs::path repo_;
};

// As every git notebook served before it had a folder of its own: its
// note's file among the daemon's. `server git` takes the file into its own
// folder at its start, and the daemon started after it never takes the
// note for its own: it stays out of the cloud, so a deletion on another
// device never reaches it.
TEST_F(TwoDevices, AGitNotebooksFileAnEarlierBuildPlacedAmongTheDaemonsMovesToItsOwnFolderAndIsKept) {
  a_.stop();
  const GitSandbox git;
  const GitNotebook served(a_, git);
  const fs::path older = a_.notes() / "Served.md";
  const std::string note_id = served.note_left_at(older).id;
  ASSERT_FALSE(note_id.empty());
  fs::path moved;
  {
    auto notebook = served.open();
    ASSERT_TRUE(notebook);
    const auto path = notebook->fetch_note_path({.device_id = *notebook->current_device_id(), .note_id = note_id});
    ASSERT_TRUE(path && *path) << "the note keeps a path";
    moved = **path;
    EXPECT_FALSE(fs::exists(older)) << "the file is still among the daemon's";
    EXPECT_FALSE(moved.string().starts_with(a_.notes().string() + "/")) << moved;
    EXPECT_TRUE(fs::exists(moved)) << moved;
  }
  a_.start();
  barrier(a_);
  barrier(b_);
  EXPECT_FALSE(note_row(note_id)) << "the daemon took the git notebook's note for its own\n" << a_.log();
  EXPECT_EQ(a_.count_in_log("Registering discovered note " + note_id), 0u) << a_.log();
  if (const auto there = b_.file_of(note_id)) {
    fs::remove(there->path);
    (void)eventually([&] { return !fs::exists(moved); }, 10s);
  }
  auto notebook = served.open();
  ASSERT_TRUE(notebook);
  const auto text = notebook->fetch_note_content({.note_id = note_id});
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("Kept in git."), std::string::npos) << *text;
}

// A stored path another machine pushed may lead this device's copy of a
// served note to an empty file the user made among the daemon's: the git
// notebook writes no text there, so the note never becomes the daemon's,
// and its text stays in its own folder however other devices delete.
TEST_F(TwoDevices, APushedStoredPathAmongTheDaemonsFilesNeverTakesAGitNotebooksText) {
  const GitSandbox git;
  const GitNotebook served(a_, git);
  auto notebook = served.open();
  ASSERT_TRUE(notebook);
  const auto created = local::create_note_with_file(*notebook, notebook->root_id(), "Served", "# Served\n\nKept in git.\n");
  ASSERT_TRUE(created) << created.error();
  const std::string note_id = created->note.id;
  const fs::path own = *created->path;
  const fs::path empty = a_.notes() / "Empty.md";
  write_file(empty, "");
  ASSERT_TRUE(notebook->set_note_path({.device_id = *notebook->current_device_id(), .note_id = note_id,
                                       .local_path = empty.string()}));
  const auto written =
      notebook->update_note_content({.note_id = note_id, .content = "# Served\n\nNewest text.\n"});
  EXPECT_FALSE(written) << "the served note's text went into the daemon's folder";
  barrier(a_);
  barrier(b_);
  EXPECT_EQ(read_file(empty), "") << "the user's file took the served note";
  EXPECT_FALSE(note_row(note_id)) << "the daemon took the git notebook's note for its own\n" << a_.log();
  if (const auto there = b_.file_of(note_id)) {
    fs::remove(there->path);
    (void)eventually([&] { return !fs::exists(empty); }, 10s);
  }
  EXPECT_NE(read_file(own).find("Kept in git."), std::string::npos) << read_file(own);

  // Its own file copied among the daemon's is still the served note's: the
  // daemon leaves it alone too.
  const fs::path copy = a_.notes() / "Copied.md";
  fs::copy_file(own, copy);
  barrier(a_);
  barrier(b_);
  EXPECT_FALSE(note_row(note_id)) << a_.log();
  const auto copied = read_note(copy);
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->id(), note_id) << "the daemon rewrote the copy";
}

// A served notebook's note whose file an earlier build left among the
// daemon's, stored under this machine's name or under the name it had
// before a rename. Whichever program starts first, the daemon reads from
// the notebook's own records which notes are its: the note never reaches
// the cloud, `server git` takes the file into its own folder, and the
// notebook reads its text. (The daemon can know the notebook only once a
// `server git` of this build has opened it and said where its clone lies:
// for the daemon first, that one earlier opening is part of the layout.)
TEST_F(TwoDevices, AServedNoteLeftAmongTheDaemonsFilesIsNeverTheDaemonsInEitherStartOrderOrAfterAHostRename) {
  struct Case {
    const char* name;
    bool daemon_first;
    bool host_renamed;
  };
  const Case cases[] = {
      {"server git first", false, false},
      {"server git first, the host renamed", false, true},
      {"the daemon first", true, false},
      {"the daemon first, the host renamed", true, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (a_.running()) a_.stop();
    const GitSandbox git;
    const GitNotebook served(a_, git);
    const fs::path older = a_.notes() / ("Served " + std::to_string(++round) + ".md");
    const auto left = served.note_left_at(
        older, c.host_renamed ? std::optional<std::string>("a-host-before-its-rename") : std::nullopt);
    const std::string& note_id = left.id;
    const fs::path& served_folder = left.served_folder;
    ASSERT_FALSE(note_id.empty());
    // As the earlier build left it: no word of where its clone lies.
    if (!c.daemon_first) fs::remove(served_folder / "clone");

    std::unique_ptr<local::LocalBackend> notebook;
    if (c.daemon_first) {
      a_.start();
      barrier(a_);
      barrier(b_);
      EXPECT_FALSE(note_row(note_id)) << "the daemon took the served note for its own\n" << a_.log();
    }
    notebook = served.open();
    ASSERT_TRUE(notebook);
    if (!c.daemon_first) a_.start();
    barrier(a_);
    barrier(b_);

    EXPECT_FALSE(note_row(note_id)) << "the daemon took the served note for its own\n" << a_.log();
    EXPECT_EQ(a_.count_in_log("Registering discovered note " + note_id), 0u) << a_.log();
    EXPECT_FALSE(fs::exists(older)) << "the file is still among the daemon's";
    EXPECT_EQ(a_.files().count(note_id), 0u);
    EXPECT_EQ(b_.files().count(note_id), 0u);
    const auto path = notebook->fetch_note_path({.device_id = *notebook->current_device_id(), .note_id = note_id});
    ASSERT_TRUE(path && *path) << "the note keeps a path";
    EXPECT_TRUE(fs::path(**path).string().starts_with(served_folder.string() + "/")) << **path;
    const auto text = notebook->fetch_note_content({.note_id = note_id});
    ASSERT_TRUE(text) << text.error();
    EXPECT_NE(text->find("Kept in git."), std::string::npos) << *text;
  }
}

// An earlier daemon sent a served note up while its file lay among the
// daemon's, and the other device holds a copy. Once the notebook has taken
// its file and said where its clone lies, the daemon neither deletes the
// cloud's copy for the file that left, nor writes the other device's edits
// back into its own folder (a second live file of the note), nor removes
// anything for the other device's deletion: the served note keeps its text
// and its one file.
TEST_F(TwoDevices, AServedNoteAnEarlierDaemonSentUpIsNeitherSplitNorRemovedOnceItsNotebookSaysItIsItsOwn) {
  a_.stop();
  const GitSandbox git;
  const GitNotebook served(a_, git);
  const auto left = served.note_left_at(a_.notes() / "Served.md");
  const std::string& note_id = left.id;
  const fs::path& served_folder = left.served_folder;
  ASSERT_FALSE(note_id.empty());
  // The earlier build: no record, and the daemon sends the note up.
  fs::remove(served_folder / "clone");
  a_.start();
  ASSERT_TRUE(eventually([&] { return b_.file_of(note_id).has_value(); }, patience)) << a_.log();
  settle(a_);
  a_.stop();

  // `server git` of this build starts; the other device edits its copy.
  auto notebook = served.open();
  ASSERT_TRUE(notebook);
  const auto own = notebook->fetch_note_path({.device_id = *notebook->current_device_id(), .note_id = note_id});
  ASSERT_TRUE(own && *own);
  const fs::path b_path = b_.file_of(note_id)->path;
  write_file(b_path, "---\n" + b_.file_of(note_id)->raw_frontmatter() + "\n---\n# Served\n\nEdited on B.\n");
  ASSERT_TRUE(eventually([&] { return cloud_body(note_id) == "# Served\n\nEdited on B.\n"; }, patience)) << b_.log();
  const std::size_t passes = a_.count_in_log("Fallback poll complete");
  a_.start();
  ASSERT_TRUE(eventually([&] { return a_.count_in_log("Fallback poll complete") > passes; }, patience)) << a_.log();
  settle(a_);
  barrier(b_);
  EXPECT_EQ(a_.files().count(note_id), 0u) << "the other device's text came back among the daemon's files\n"
                                           << a_.log();
  EXPECT_TRUE(note_row(note_id)->at("deleted_at").is_null()) << "the daemon deleted the cloud's copy\n" << a_.log();
  EXPECT_EQ(a_.count_in_log("Syncing deletion of note " + note_id), 0u) << a_.log();

  fs::remove(b_path);
  ASSERT_TRUE(eventually([&] { return !note_row(note_id)->at("deleted_at").is_null(); }, patience)) << b_.log();
  settle(a_);
  EXPECT_TRUE(fs::exists(**own)) << **own;
  const auto text = notebook->fetch_note_content({.note_id = note_id});
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("Kept in git."), std::string::npos) << *text;
  EXPECT_EQ(a_.files().count(note_id), 0u);
}

// The earliest layout with the daemon first: nothing in the home names the
// clone, so the daemon takes the served note's file for its own and sends
// it up. When the other device deletes the note, the daemon moves the file
// into the home's removed folder, its text whole, and the next start of
// `server git` takes it back and reads the note.
TEST_F(TwoDevices, AServedNoteOfTheEarliestLayoutTheDaemonTookIsTakenBackFromRemovedAfterADeletionElsewhere) {
  a_.stop();
  const GitSandbox git;
  const GitNotebook served(a_, git);
  const auto left = served.note_left_at(a_.notes() / "Served.md");
  const std::string& note_id = left.id;
  ASSERT_FALSE(note_id.empty());
  fs::remove(left.served_folder / "clone");
  const std::string text = read_file(left.file);
  a_.start();
  ASSERT_TRUE(eventually([&] { return b_.file_of(note_id).has_value(); }, patience)) << a_.log();
  settle(a_);
  settle(b_);
  fs::remove(b_.file_of(note_id)->path);
  ASSERT_TRUE(eventually([&] { return !note_row(note_id)->at("deleted_at").is_null(); }, patience)) << b_.log();
  const fs::path kept = a_.config() / "removed" / "Served.md";
  ASSERT_TRUE(eventually([&] { return fs::exists(kept); }, patience)) << a_.log();
  EXPECT_EQ(read_file(kept), text);
  EXPECT_FALSE(fs::exists(left.file));
  // The log reaches its file a little after the move.
  EXPECT_TRUE(eventually(
      [&] { return a_.count_in_log("Moved the local file of note " + note_id + " to " + kept.string()) == 1; },
      patience))
      << a_.log();

  auto notebook = served.open();
  ASSERT_TRUE(notebook);
  const auto path = notebook->fetch_note_path({.device_id = *notebook->current_device_id(), .note_id = note_id});
  ASSERT_TRUE(path && *path);
  EXPECT_TRUE(fs::path(**path).string().starts_with(left.served_folder.string() + "/")) << **path;
  EXPECT_FALSE(fs::exists(kept));
  const auto read = notebook->fetch_note_content({.note_id = note_id});
  ASSERT_TRUE(read) << read.error();
  EXPECT_NE(read->find("Kept in git."), std::string::npos) << *read;
}

// A served note in each layout a build left (this build's: its own folder
// and the record of the clone; the last one's: its own folder, no record;
// an earlier one's: among the daemon's files, no record), in each start
// order, the host renamed between the notebook's last opening and this one
// included, while another device holds a copy of it in the cloud and
// deletes it. The daemon never registers, uploads or removes the served
// note, and `server git` reads its text from its own folder. (The earlier
// layout with the daemon first is left out: nothing in the home tells the
// daemon that a clone anywhere holds that note.)
enum class ServedLayout { this_build, no_record, among_the_daemons };
struct ServedCase {
  const char* name;
  ServedLayout layout;
  bool daemon_first;
  bool host_renamed;
};
void PrintTo(const ServedCase& served, std::ostream* out) { *out << served.name; }

// Each case on devices of its own, so that ctest runs them side by side.
class AServedNoteOfEveryLayout : public TwoDevices, public ::testing::WithParamInterface<ServedCase> {};

TEST_P(AServedNoteOfEveryLayout, KeepsItsTextAndStaysOutOfTheCloudInEveryStartOrder) {
  const ServedCase& c = GetParam();
  a_.stop();
  const GitSandbox git;
  const GitNotebook served(a_, git);
  const std::optional<fs::path> older = c.layout == ServedLayout::among_the_daemons
                                            ? std::optional<fs::path>(a_.notes() / "Served.md")
                                            : std::nullopt;
  const auto left = served.note_left_at(
      older, c.host_renamed ? std::optional<std::string>("a-host-before-its-rename") : std::nullopt);
  const std::string& note_id = left.id;
  ASSERT_FALSE(note_id.empty());
  if (c.layout != ServedLayout::this_build) fs::remove(left.served_folder / "clone");

  // Another device holds a copy of the note in the cloud.
  const std::string copy_name = "Copy.md";
  b_.write(copy_name, note_text(note_id, "# Served\n\nThe other device's copy.\n"));
  ASSERT_TRUE(eventually([&] { return note_row(note_id).has_value(); }, patience)) << b_.log();

  std::unique_ptr<local::LocalBackend> notebook;
  if (!c.daemon_first) notebook = served.open();
  a_.start();
  barrier(a_);
  barrier(b_);
  EXPECT_EQ(a_.files().count(note_id), 0u) << "the other device's copy came among the daemon's files\n" << a_.log();
  if (c.daemon_first) notebook = served.open();
  ASSERT_TRUE(notebook);

  fs::remove(b_.notes() / copy_name);
  ASSERT_TRUE(eventually([&] { return !note_row(note_id)->at("deleted_at").is_null(); }, patience)) << b_.log();
  settle(a_);

  EXPECT_EQ(a_.count_in_log("Registering discovered note " + note_id), 0u) << a_.log();
  EXPECT_EQ(a_.files().count(note_id), 0u);
  expect_nowhere_readable({"Kept in git."});
  const auto path = notebook->fetch_note_path({.device_id = *notebook->current_device_id(), .note_id = note_id});
  ASSERT_TRUE(path && *path) << "the note has no file on this device";
  EXPECT_TRUE(fs::path(**path).string().starts_with(left.served_folder.string() + "/")) << **path;
  const auto text = notebook->fetch_note_content({.note_id = note_id});
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->find("Kept in git."), std::string::npos) << *text;
}

INSTANTIATE_TEST_SUITE_P(
    TwoDevices, AServedNoteOfEveryLayout,
    ::testing::Values(
        ServedCase{"ThisBuildsLayoutTheDaemonFirst", ServedLayout::this_build, true, false},
        ServedCase{"ThisBuildsLayoutServerGitFirst", ServedLayout::this_build, false, false},
        ServedCase{"ThisBuildsLayoutTheHostRenamedTheDaemonFirst", ServedLayout::this_build, true, true},
        ServedCase{"OwnFolderWithoutARecordTheDaemonFirst", ServedLayout::no_record, true, false},
        ServedCase{"OwnFolderWithoutARecordServerGitFirst", ServedLayout::no_record, false, false},
        ServedCase{"OwnFolderWithoutARecordTheHostRenamedServerGitFirst", ServedLayout::no_record, false, true},
        ServedCase{"AmongTheDaemonsFilesWithoutARecordServerGitFirst", ServedLayout::among_the_daemons, false, false},
        ServedCase{"AmongTheDaemonsFilesWithoutARecordTheHostRenamedServerGitFirst", ServedLayout::among_the_daemons,
                   false, true}),
    [](const ::testing::TestParamInfo<ServedCase>& info) { return std::string(info.param.name); });

// A note kept with its metadata in a comment: the cloud holds the text
// below the comment, and each device's file, edited in turn on both, is
// its comment, the line feed below it and the text, byte for byte, however
// many times it goes round.
TEST_F(TwoDevices, ACommentFormNoteGoesRoundBothDevicesByteForByte) {
  const std::string id = next_id();
  const std::string comment = "<!-- marblewick: {\"enabled\":true,\"id\":\"" + id + "\",\"sync\":true} -->";
  const auto text_of = [&](const std::string& words) { return "\n# Plan\n\n" + words + "\n"; };
  a_.write("plan.md", comment + "\n" + text_of("First, on A."));
  ASSERT_TRUE(eventually([&] { return cloud_body(id) == text_of("First, on A."); }, patience)) << cloud_body(id) << "\n"
                                                                                               << a_.log();
  ASSERT_TRUE(eventually([&] { return b_.file_of(id).has_value(); }, patience)) << b_.log();
  settle(b_);
  // B keeps it in the comment form too.
  const fs::path b_path = b_.file_of(id)->path;
  write_file(b_path, comment + "\n" + text_of("First, on A."));
  barrier(b_);
  barrier(a_);

  const fs::path a_path = a_.notes() / "plan.md";
  // Written on one device, the other's file becomes its comment and the
  // text; the receiver's writes settle before it edits in turn.
  const auto goes_over = [&](const fs::path& from, const fs::path& to, const Device& receiver,
                             const std::string& words) {
    const std::string text = text_of(words);
    write_file(from, comment + "\n" + text);
    ASSERT_TRUE(eventually([&] { return read_file(to) == comment + "\n" + text; }, patience))
        << read_file(to) << "\nA:\n"
        << a_.log() << "\nB:\n"
        << b_.log();
    EXPECT_EQ(cloud_body(id), text);
    settle(receiver);
  };
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    goes_over(b_path, a_path, a_, "Round " + std::to_string(round) + ", on B.");
    goes_over(a_path, b_path, b_, "Round " + std::to_string(round) + ", on A.");
  }
  EXPECT_EQ(read_file(a_path), comment + "\n" + text_of("Round 3, on A."));
  EXPECT_EQ(read_file(b_path), comment + "\n" + text_of("Round 3, on A."));
  EXPECT_EQ(conflict_copies(a_), std::vector<std::string>{});
  EXPECT_EQ(conflict_copies(b_), std::vector<std::string>{});
}

TEST_F(TwoDevices, ALocalOnlyNoteNeverLeavesItsDevice) {
  const std::string id = next_id();
  a_.write("private.md", note_text(id, "# Private\n", "  sync: false\n"));
  barrier(a_);
  barrier(b_);
  EXPECT_FALSE(note_row(id));
  EXPECT_EQ(b_.files().count(id), 0u);
  device_only_.insert(id);
  expect_converged();
}

TEST_F(TwoDevices, OnAnEncryptedAccountANoteTheDaemonCannotSealWaitsInItsFile) {
  // A holds the account's key file, as its desktop's encryption set-up left it.
  write_file(a_.config() / "keys.enc", "{}");
  const std::string id = next_id();
  const std::string waits = "Note " + id + " waits in its file";
  a_.write("secret.md", note_text(id, "# Secret\n\nNever plain in the cloud.\n", "  tags: [private]\n"));
  // Whichever comes first: the daemon's word that the note waits, or its row.
  ASSERT_TRUE(eventually([&] { return a_.count_in_log(waits) > 0 || note_row(id).has_value(); }, patience)) << a_.log();
  ASSERT_FALSE(note_row(id)) << writes();
  const std::size_t seen = a_.count_in_log(waits);
  a_.write("secret.md", note_text(id, "# Secret\n\nAn edit, still never plain.\n", "  tags: [private]\n"));
  ASSERT_TRUE(eventually([&] { return a_.count_in_log(waits) > seen; }, patience)) << a_.log();
  barrier(b_);

  EXPECT_FALSE(note_row(id)) << writes();
  EXPECT_TRUE(rows_of("note_tags", id).empty());
  for (const auto& request : cloud_.journal().requests()) {
    EXPECT_EQ(request.body.find("plain in the cloud"), std::string::npos) << request.method << " " << request.path;
    EXPECT_EQ(request.body.find("still never plain"), std::string::npos) << request.method << " " << request.path;
  }
  EXPECT_EQ(a_.body_of(id), "# Secret\n\nAn edit, still never plain.\n");
  EXPECT_EQ(b_.files().count(id), 0u);
  device_only_.insert(id);
  expect_converged();
}

// The handover: what A's daemon held back on the encrypted account while
// A's desktop was closed (a note made in the terminal UI, a note file saved
// by another editor, an edit of a sealed note) goes up sealed, and only
// sealed, once that desktop syncs with its vault unlocked; nothing of those
// texts is ever readable in the cloud.
TEST_F(TwoDevices, WhatTheDaemonHeldBackGoesUpSealedOnceTheDesktopSyncsWithTheVaultUnlocked) {
  const std::string password = "correct horse battery";
  const std::string kept = next_id();
  a_.write("kept.md", note_text(kept, "# Kept\n\nWritten before the key.\n"));
  ASSERT_TRUE(eventually([&] { return b_.file_of(kept).has_value(); }, patience)) << b_.log();
  // The desktop takes the notebook over from the daemon while it runs.
  a_.stop();
  {
    Desktop desktop(a_, cloud_);
    desktop.set_up_encryption(password);
    // The set-up's seal goes with the desktop's next push.
    (void)desktop.start_up_sync();
  }
  ASSERT_EQ(note_row(kept)->at("is_encrypted"), true) << writes();
  a_.start();

  // The terminal UI, which stops the daemon while it runs, makes a note
  // (the way the MCP server's create_note does).
  const std::string fresh_words = "Made in the terminal UI while the desktop was closed.";
  const std::string edit_words = "Edited while the desktop was closed.";
  std::string fresh;
  a_.stop();
  {
    auto db = local::Db::single_file((a_.config() / local::default_database_file).string(),
                                     {.paths = test::user_paths(a_.home(), a_.config())});
    ASSERT_TRUE(db) << db.error();
    local::LocalBackend notebook(std::move(*db));
    auto made = local::create_note_with_file(notebook, notebook.root_id(), "fresh", "# Fresh\n\n" + fresh_words + "\n");
    ASSERT_TRUE(made) << made.error();
    fresh = made->note.id;
  }
  // Another editor saves a note file of its own in the notes folder.
  const std::string saved = next_id();
  const std::string saved_words = "Saved by another editor while the desktop was closed.";
  a_.write("saved.md", note_text(saved, "# Saved\n\n" + saved_words + "\n"));
  const std::string fresh_waits = "Note " + fresh + " waits in its file";
  const std::string saved_waits = "Note " + saved + " waits in its file";
  const std::string kept_waits = "Note " + kept + " waits in its file";
  std::size_t passes = a_.count_in_log(" files synced");
  a_.start();
  // The start's pass over the files meets the new note once, and says so once.
  ASSERT_TRUE(eventually([&] { return a_.count_in_log(" files synced") > passes; }, patience)) << a_.log();
  EXPECT_EQ(a_.count_in_log(fresh_waits), 1u) << a_.log();
  EXPECT_EQ(a_.count_in_log(saved_waits), 1u) << a_.log();
  const auto kept_file = a_.file_of(kept);
  ASSERT_TRUE(kept_file);
  write_file(kept_file->path, "---\n" + kept_file->raw_frontmatter() + "\n---\n# Kept\n\n" + edit_words + "\n");
  ASSERT_TRUE(eventually([&] { return a_.count_in_log(kept_waits) > 0; }, patience)) << a_.log();
  ASSERT_FALSE(note_row(fresh)) << writes();
  ASSERT_FALSE(note_row(saved)) << writes();
  // Why nothing went up, and until when, without reading the log.
  EXPECT_NE(a_.status().find("Waiting for the key: 3 note(s) kept in their files, not sent: this account's notes are "
                             "encrypted and the daemon cannot encrypt. They go up sealed when the desktop on this "
                             "machine syncs with its vault unlocked.\n"),
            std::string::npos)
      << a_.status();

  a_.stop();
  {
    Desktop desktop(a_, cloud_);
    desktop.unlock(password);
    const ffi::FfiSyncAllResult pushed = desktop.start_up_sync();
    EXPECT_EQ(pushed.failed, 0u) << nlohmann::json(pushed.errors).dump();
    EXPECT_EQ(pushed.conflicts_created, 0u);
    expect_sealed_texts(desktop, {{fresh, "# Fresh\n\n" + fresh_words + "\n"},
                                  {saved, "# Saved\n\n" + saved_words + "\n"},
                                  {kept, "# Kept\n\n" + edit_words + "\n"}});
  }
  passes = a_.count_in_log(" files synced");
  a_.start();
  // Once the desktop sent them, nothing waits any more.
  ASSERT_TRUE(eventually([&] { return a_.count_in_log(" files synced") > passes; }, patience)) << a_.log();
  EXPECT_EQ(a_.status().find("Waiting for the key"), std::string::npos) << a_.status();
  EXPECT_EQ(a_.count_in_log(fresh_waits), 1u) << a_.log();
  EXPECT_EQ(a_.count_in_log(kept_waits), 1u) << a_.log();
  EXPECT_EQ(a_.count_in_log(saved_waits), 1u) << a_.log();
  expect_nowhere_readable({fresh_words, saved_words, edit_words});
  // Nothing was lost here: each file still holds its text.
  EXPECT_EQ(a_.body_of(fresh), "# Fresh\n\n" + fresh_words + "\n");
  EXPECT_EQ(a_.body_of(kept), "# Kept\n\n" + edit_words + "\n");
  EXPECT_EQ(a_.body_of(saved), "# Saved\n\n" + saved_words + "\n");
}

TEST_F(TwoDevices, EditsMadeWhileADeviceIsStoppedReachItAtItsStartAndAreNotReverted) {
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(next_id());
    a_.write("n" + std::to_string(i) + ".md", note_text(ids.back(), "# Note " + std::to_string(i) + "\n\nv1\n"));
  }
  for (const auto& id : ids) ASSERT_TRUE(eventually([&] { return b_.file_of(id).has_value(); }, patience)) << b_.log();
  std::vector<cloud::Row> before;
  for (const auto& id : ids) before.push_back(*note_row(id));
  b_.stop();
  for (int i = 0; i < 3; ++i) {
    a_.write("n" + std::to_string(i) + ".md", note_text(ids[i], "# Note " + std::to_string(i) + "\n\nv2 from A\n"));
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(eventually([&] { return cloud_body(ids[i]) == "# Note " + std::to_string(i) + "\n\nv2 from A\n"; }, patience));
  }
  const std::string fresh = next_id();
  a_.write("fresh.md", note_text(fresh, "# Made while B slept\n"));
  ASSERT_TRUE(eventually([&] { return note_row(fresh).has_value(); }, patience)) << a_.log();
  b_.start();
  EXPECT_TRUE(eventually([&] { return b_.body_of(fresh) == "# Made while B slept\n"; }, patience)) << b_.log();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(eventually([&] { return b_.body_of(ids[i]) == "# Note " + std::to_string(i) + "\n\nv2 from A\n"; }, patience))
        << b_.body_of(ids[i]) << "\nB:\n" << b_.log();
  }
  barrier(b_);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cloud_body(ids[i]), "# Note " + std::to_string(i) + "\n\nv2 from A\n");
    EXPECT_EQ(note_row(ids[i])->at("version_number"), before[i]["version_number"].get<int>() + 1) << writes();
    EXPECT_TRUE(rows_of("conflicts", ids[i]).empty());
  }
  expect_converged();
}

// More notes than one catch-up pass places: the passes follow one another
// at once, while realtime stays up, until every note has a file.
TEST_F(TwoDevices, ThreeHundredNotesMadeWhileADeviceIsStoppedAllReachItAtItsStart) {
  b_.stop();
  constexpr int count = 300;
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) {
    ids.push_back(next_id());
    a_.write("many/n" + std::to_string(i) + ".md", note_text(ids.back(), "# Many " + std::to_string(i) + "\n"));
  }
  const auto in_cloud = [&] {
    std::set<std::string> found;
    for (const auto& row : cloud_.rows("notes")) found.insert(row["id"].get<std::string>());
    return std::ranges::all_of(ids, [&](const auto& id) { return found.contains(id); });
  };
  ASSERT_TRUE(eventually(in_cloud, 60s)) << a_.log();
  const std::size_t passes_before = b_.count_in_log("Fallback poll complete");
  b_.start();
  const auto arrived = [&] {
    const auto files = b_.files();
    return static_cast<std::size_t>(std::ranges::count_if(ids, [&](const auto& id) { return files.count(id) == 1; }));
  };
  // While the first pass places its notes, `--status` already says how
  // many are still to come: asked after a note of the pass is in and
  // answered before the pass's end is logged.
  std::vector<std::string> during_first_pass;
  const auto ceiling = std::chrono::steady_clock::now() + 60s;
  const auto first_pass_over = [&] { return b_.count_in_log("Fallback poll complete") > passes_before; };
  while (!first_pass_over() && std::chrono::steady_clock::now() < ceiling) {
    if (arrived() == 0) continue;
    const auto status = b_.status();
    if (!first_pass_over()) during_first_pass.push_back(status);
  }
  ASSERT_FALSE(during_first_pass.empty()) << b_.log();
  for (const auto& said : during_first_pass) {
    EXPECT_NE(said.find("Catching up: "), std::string::npos) << said;
    EXPECT_NE(said.find(" cloud note(s) still to come\n"), std::string::npos) << said;
  }
  EXPECT_TRUE(eventually([&] { return arrived() == ids.size(); }, 60s)) << arrived() << "\nB:\n" << b_.log();
  EXPECT_GT(b_.count_in_log("cloud note(s) still to come"), 0u) << b_.log();
  EXPECT_TRUE(eventually([&] { return b_.count_in_log("Catch-up complete") > 0; }, patience)) << b_.log();
  for (int i = 0; i < count; i += 37) EXPECT_EQ(b_.body_of(ids[i]), "# Many " + std::to_string(i) + "\n");
  expect_converged();
}

TEST_F(TwoDevices, ADeviceKilledInTheMiddleOfAScanRestartsAndLosesOrDuplicatesNothing) {
  b_.stop();
  // More changes than A's realtime queue holds when A falls behind: what it
  // drops is caught up while it stays connected.
  constexpr int count = 120;
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) {
    ids.push_back(next_id());
    b_.write("batch/n" + std::to_string(i) + ".md", note_text(ids.back(), "# Batch " + std::to_string(i) + "\n"));
  }
  // Each first upload takes a while, so the scan is still running when the
  // first notes are in.
  cloud_.add_fault({.method = "POST", .path = "/rest/v1/notes", .kind = cloud::Fault::Kind::delay, .delay = 30ms});
  b_.start();
  const auto uploaded = [&] {
    std::set<std::string> in_cloud;
    for (const auto& row : cloud_.rows("notes")) in_cloud.insert(row["id"].get<std::string>());
    return static_cast<std::size_t>(std::ranges::count_if(ids, [&](const auto& id) { return in_cloud.contains(id); }));
  };
  ASSERT_TRUE(eventually([&] { return uploaded() >= 5; }, patience)) << b_.log();
  b_.kill();
  ASSERT_LT(uploaded(), ids.size()) << "the scan ended before the kill";
  ASSERT_TRUE(fs::exists(b_.pid_file()));
  cloud_.journal().clear_faults();

  b_.start();
  // A row the kill left at its empty first version counts as uploaded only
  // once the restarted scan has sent its text.
  const auto texts_sent = [&] {
    return std::ranges::all_of(ids, [&](const auto& id) {
      const auto row = note_row(id);
      return row && row->at("version_number").template get<int>() >= 2;
    });
  };
  EXPECT_TRUE(eventually([&] { return uploaded() == ids.size() && texts_sent(); }, 60s))
      << uploaded() << "\n" << b_.log();
  std::map<std::string, int> rows;
  for (const auto& row : cloud_.rows("notes")) ++rows[row["id"].get<std::string>()];
  for (const auto& id : ids) {
    EXPECT_EQ(rows[id], 1) << id;
    // Registered, then its text sent once; a kill between the text and the
    // snapshot of the empty first version may cost that snapshot.
    EXPECT_EQ(note_row(id)->at("version_number"), 2) << id;
    EXPECT_LE(rows_of("note_versions", id).size(), 1u) << id;
  }
  expect_converged();
}


// The note files under a device's notes folder other than the notes', by
// name: what a conflict copy or a backup would leave. A barrier may still
// be being written over its temporary file (".barrier-....tmp...").
std::set<std::string> other_files(const Device& device) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(device.notes())) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("barrier-") && !name.starts_with(".barrier-")) names.insert(name);
  }
  return names;
}

// The daemon's own wait, longer than the pauses of an editor's save.
class TwoDevicesWaitingAsShipped : public TwoDevices {
 protected:
  TwoDevicesWaitingAsShipped() : TwoDevices(std::nullopt) {}
};

TEST_F(TwoDevicesWaitingAsShipped, AnEditorsSaveByRenameKeepsTheNoteOnBothDevices) {
  const std::string id = next_id();
  ASSERT_FALSE(note_on_both("first.md", id, note_text(id, "# First\n\nv1\n")).empty());

  // As an editor without backup copies saves, each step well apart: the
  // file to its backup name, the new text under the old name, the backup
  // gone.
  // Each step once the daemon has seen the one before.
  fs::rename(a_.notes() / "first.md", a_.notes() / "first.md~");
  ASSERT_TRUE(eventually([&] { return a_.count_in_log("Holding removal of note " + id) == 1; }, patience))
      << a_.log();
  a_.write("first.md", note_text(id, "# First\n\nv2, saved by rename\n"));
  ASSERT_TRUE(eventually([&] { return a_.count_in_log("Note " + id + " has a file again at") == 1; }, patience))
      << a_.log();
  fs::remove(a_.notes() / "first.md~");

  ASSERT_TRUE(eventually([&] { return b_.body_of(id) == "# First\n\nv2, saved by rename\n"; }, patience))
      << b_.body_of(id) << "\nA:\n" << a_.log() << "\nB:\n" << b_.log() << writes();
  barrier(a_);
  EXPECT_EQ(a_.count_in_log("Holding removal of note " + id), 1u) << a_.log();
  EXPECT_EQ(a_.count_in_log("Note " + id + " has a file again at"), 1u) << a_.log();
  EXPECT_EQ(a_.count_in_log("Syncing deletion of note " + id), 0u) << a_.log();
  EXPECT_FALSE(ever_deleted(id)) << "the other device was told the note was gone\n" << writes();
  EXPECT_TRUE(note_row(id)->at("deleted_at").is_null()) << writes();
  EXPECT_EQ(cloud_body(id), "# First\n\nv2, saved by rename\n");
  EXPECT_EQ(mapped_path(a_, id), (a_.notes() / "first.md").string());
  EXPECT_TRUE(mapped_path(b_, id));
  EXPECT_EQ(a_.body_of(id), "# First\n\nv2, saved by rename\n");
  EXPECT_EQ(other_files(a_), (std::set<std::string>{"first.md"})) << "no conflict copy, no backup left";
  EXPECT_EQ(other_files(b_).size(), 1u);
  expect_converged();
}

TEST_F(TwoDevices, ANoteMovedOutOfTheNotesFolderAndBackIsRestoredOnBothDevices) {
  const std::string id = next_id();
  const std::string text = note_text(id, "# Moving\n\nStill mine.\n", "  tags: [travel]\n");
  ASSERT_FALSE(note_on_both("moving.md", id, text).empty());
  const TempDir trash;

  fs::rename(a_.notes() / "moving.md", trash / "moving.md");
  // Past the wait, the cloud hears of a removal, and the other device
  // drops its file.
  ASSERT_TRUE(eventually([&] { return !note_row(id)->at("deleted_at").is_null(); }, patience)) << a_.log();
  ASSERT_TRUE(eventually([&] { return !b_.file_of(id); }, patience)) << b_.log();
  // Back once A holds the removal as its own, which the return undoes.
  ASSERT_TRUE(eventually(
      [&] {
        auto store = sync::SyncBaseStore::open(a_.config());
        if (!store) return false;
        const auto own = (*store)->own_removal_of(id);
        return own && own->has_value();
      },
      patience))
      << a_.log();
  fs::rename(trash / "moving.md", a_.notes() / "moving.md");

  ASSERT_TRUE(eventually([&] { return note_row(id)->at("deleted_at").is_null(); }, patience))
      << a_.log() << writes();
  ASSERT_TRUE(eventually([&] { return b_.body_of(id) == "# Moving\n\nStill mine.\n"; }, patience))
      << b_.body_of(id) << "\nB:\n" << b_.log();
  barrier(a_);
  barrier(b_);
  EXPECT_EQ(a_.count_in_log("Restoring note " + id), 1u) << a_.log();
  EXPECT_EQ(a_.body_of(id), "# Moving\n\nStill mine.\n");
  EXPECT_EQ(a_.file_of(id)->tags(), std::vector<std::string>{"travel"});
  EXPECT_EQ(other_files(a_), (std::set<std::string>{"moving.md"})) << "no conflict copy";
  EXPECT_EQ(other_files(b_).size(), 1u);
  EXPECT_EQ(cloud_body(id), "# Moving\n\nStill mine.\n");
  EXPECT_EQ(mapped_path(a_, id), (a_.notes() / "moving.md").string());
  EXPECT_EQ(mapped_path(b_, id), b_.file_of(id)->path.string());
  EXPECT_EQ(rows_of("note_tags", id).size(), 1u) << "its labels came back with it";
  expect_converged();
}

TEST_F(TwoDevices, AFileDeletedWhileItsDaemonIsStoppedIsDeletedEverywhereAtItsStart) {
  const std::string id = next_id();
  const fs::path b_path = note_on_both("offline.md", id, note_text(id, "# Offline\n"));
  ASSERT_FALSE(b_path.empty());
  a_.stop();
  fs::remove(a_.notes() / "offline.md");
  // A note A never had, made meanwhile, is still brought in.
  const std::string fresh = next_id();
  b_.write("fresh.md", note_text(fresh, "# Made while A slept\n"));
  ASSERT_TRUE(eventually([&] { return note_row(fresh).has_value(); }, patience)) << b_.log();
  a_.start();

  EXPECT_TRUE(eventually([&] { return !note_row(id)->at("deleted_at").is_null(); }, patience)) << a_.log();
  EXPECT_TRUE(eventually([&] { return !fs::exists(b_path); }, patience)) << b_.log();
  EXPECT_TRUE(eventually([&] { return a_.body_of(fresh) == "# Made while A slept\n"; }, patience)) << a_.log();
  barrier(a_);
  EXPECT_EQ(a_.files().count(id), 0u) << "the deleted note came back\n" << a_.log();
  EXPECT_EQ(b_.files().count(id), 0u);
  EXPECT_FALSE(mapped_path(a_, id));
  EXPECT_EQ(a_.count_in_log("Materializing cloud note " + id), 0u) << a_.log();
  expect_converged();
}

// One call to `marblewick mcp` on the device's home (its daemon stopped:
// the server cannot open the notebook while the daemon holds it); answers
// the tool's reply.
nlohmann::json mcp_call(const Device& device, const std::string& tool, const nlohmann::json& arguments) {
  const nlohmann::json call{{"jsonrpc", "2.0"},
                            {"id", 1},
                            {"method", "tools/call"},
                            {"params", {{"name", tool}, {"arguments", arguments}}}};
  platform::Command command{.program = MW_BINARY, .arguments = {"mcp"}};
  command.standard_input = R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n" + call.dump() + "\n";
  command.environment = {{"HOME", device.home().string()}, {"MARBLEWICK_CONFIG_DIR", device.config().string()}};
  command.timeout = patience;
  const auto ran = platform::SystemProcessRunner().run(command);
  EXPECT_TRUE(ran) << ran.error().display();
  if (!ran) return {};
  EXPECT_EQ(ran->exit_code, 0) << "signal " << ran->signal.value_or(0) << (ran->timed_out ? " (timed out)" : "") << "\n"
                               << ran->standard_error;
  const auto answer = nlohmann::json::parse(ran->standard_output.substr(0, ran->standard_output.find('\n')), nullptr,
                                            false);
  EXPECT_FALSE(answer.is_discarded()) << ran->standard_output << ran->standard_error;
  if (answer.is_discarded() || !answer.contains("result")) return {};
  EXPECT_EQ(answer["result"]["isError"], false) << answer.dump();
  return nlohmann::json::parse(answer["result"]["content"][0]["text"].get<std::string>(), nullptr, false);
}

// An agent deletes a synced note through `marblewick mcp` while the
// device's daemon is stopped: one it made itself, one that came from the
// other device which it took in with track_file, and one that came from the
// other device which no front end here took in (its id read off its file).
// The note's last text stays in a file here; the daemon's start tells the
// cloud, the other device removes its file, and no file left here is taken
// in as the note, nor sent up as a note of its own.
TEST_F(TwoDevices, ANoteAnAgentDeletedWhileTheDaemonWasStoppedIsDeletedEverywhereAtItsStart) {
  enum class Came { MadeByTheAgent, Tracked, OnlyTheDaemons };
  struct Case {
    std::string name;
    Came came;
  };
  for (const Case& c : {Case{"made by the agent", Came::MadeByTheAgent}, Case{"tracked by the agent", Came::Tracked},
                        Case{"only the daemon's", Came::OnlyTheDaemons}}) {
    SCOPED_TRACE(c.name);
    // Each case's own words, so that one case's kept text is not another's.
    const std::string words = "Last words " + c.name;
    std::string id;
    if (c.came == Came::MadeByTheAgent) {
      a_.stop();
      const auto made = mcp_call(a_, "create_note", {{"name", "Agent"}, {"content", words + "\n"}});
      ASSERT_TRUE(made.contains("id")) << made.dump();
      id = made["id"].get<std::string>();
      a_.start();
    } else {
      id = next_id();
      b_.write(c.came == Came::Tracked ? "tracked.md" : "daemons.md", note_text(id, words + "\n"));
    }
    ASSERT_TRUE(eventually([&] { return a_.file_of(id) && b_.file_of(id); }, patience)) << a_.log() << b_.log();
    const fs::path a_path = a_.file_of(id)->path;
    const fs::path b_path = b_.file_of(id)->path;
    settle(a_);
    settle(b_);
    a_.stop();
    if (c.came == Came::Tracked) {
      const auto tracked = mcp_call(a_, "track_file", {{"path", a_path.string()}});
      ASSERT_EQ(tracked["success_count"], 1) << tracked.dump();
    }

    const auto deleted = mcp_call(a_, "delete_note", {{"note_id", id}});
    ASSERT_EQ(deleted["deleted"], true) << deleted.dump();
    ASSERT_TRUE(fs::exists(a_path));
    EXPECT_NE(read_file(a_path).find(words), std::string::npos);

    const std::size_t notes_before = cloud_.rows("notes").size();
    a_.start();
    EXPECT_TRUE(eventually([&] { return !note_row(id)->at("deleted_at").is_null(); }, patience)) << a_.log();
    EXPECT_TRUE(eventually([&] { return !fs::exists(b_path); }, patience)) << b_.log();
    barrier(a_);
    barrier(b_);
    EXPECT_FALSE(note_row(id)->at("deleted_at").is_null()) << "the file left behind revived the note\n" << a_.log();
    EXPECT_EQ(cloud_.rows("notes").size(), notes_before + 2) << "the text left here went up as a new note\n" << writes();
    EXPECT_EQ(a_.files().count(id), 0u) << a_.log();
    EXPECT_EQ(b_.files().count(id), 0u);
    EXPECT_FALSE(mapped_path(a_, id));
    // The note's last text stays where the user can open it.
    bool kept = false;
    for (const auto& entry : fs::recursive_directory_iterator(a_.notes())) {
      if (entry.is_regular_file() && read_file(entry.path()).find(words) != std::string::npos) kept = true;
    }
    EXPECT_TRUE(kept) << a_.log();
    expect_converged();
  }
}

TEST_F(TwoDevices, ARemovalThatStaysReachesTheCloudAndTheOtherDeviceAfterTheWait) {
  struct Case {
    std::string name;
    std::string file;
    std::function<void(const fs::path&)> remove;
    std::set<std::string> left_on_a;  // besides the barriers
  };
  const std::vector<Case> cases = {
      {"deleted", "deleted.md", [](const fs::path& file) { fs::remove(file); }, {}},
      {"renamed to a name that is no note's", "renamed.md",
       [](const fs::path& file) { fs::rename(file, fs::path(file).replace_extension(".md.bak")); },
       {"renamed.md.bak"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = next_id();
    const fs::path b_path = note_on_both(c.file, id, note_text(id, "# Gone\n"));
    ASSERT_FALSE(b_path.empty());

    c.remove(a_.notes() / c.file);
    ASSERT_TRUE(eventually([&] { return !note_row(id)->at("deleted_at").is_null(); }, patience)) << a_.log();
    // The removal moves the file to a hidden name first and frees it after:
    // it is over once neither name is there.
    const auto moved_aside = [&] {
      return std::ranges::any_of(other_files(b_), [](const std::string& name) { return name.starts_with("."); });
    };
    EXPECT_TRUE(eventually([&] { return !fs::exists(b_path) && !moved_aside(); }, patience)) << b_.log();
    const std::string log = a_.log();
    EXPECT_LT(log.find("Holding removal of note " + id), log.find("Syncing deletion of note " + id)) << log;
    EXPECT_FALSE(mapped_path(a_, id));
    EXPECT_EQ(a_.files().count(id), 0u);
    EXPECT_EQ(b_.files().count(id), 0u);
    EXPECT_EQ(other_files(a_), c.left_on_a) << "the user's own file stays";
    EXPECT_EQ(other_files(b_), std::set<std::string>{}) << b_.log();
    expect_converged();
    for (const auto& left : c.left_on_a) fs::remove(a_.notes() / left);
  }
}

// What the user does to a file right after the daemon wrote the other
// device's edit into it is the user's own change, not the echo of that
// write, and reaches the other device as any change does.
TEST_F(TwoDevices, AChangeMadeRightAfterTheDaemonsWriteIsTheUsersAndReachesTheOtherDevice) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&, const std::string&)> act;
    // What A then holds of the note: its body, or none once it is deleted.
    std::optional<std::string> on_a;
    bool renamed = false;
  };
  const std::vector<Case> cases = {
      {"edited by hand",
       [](const fs::path& file, const std::string& id) { write_file(file, note_text(id, "# Echo\n\nB's own line\n")); },
       "# Echo\n\nB's own line\n"},
      {"deleted", [](const fs::path& file, const std::string&) { fs::remove(file); }, std::nullopt},
      {"renamed",
       [](const fs::path& file, const std::string&) { fs::rename(file, file.parent_path() / "renamed-by-hand.md"); },
       "# Echo\n\nA's edit\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = next_id();
    const fs::path b_path = note_on_both("echo-" + id + ".md", id, note_text(id, "# Echo\n"));
    ASSERT_FALSE(b_path.empty());
    a_.write("echo-" + id + ".md", note_text(id, "# Echo\n\nA's edit\n"));
    // B's daemon has just written A's edit: the user acts at once.
    ASSERT_TRUE(eventually([&] { return read_file(b_path).ends_with("A's edit\n"); }, patience)) << b_.log();
    c.act(b_path, id);

    if (!c.on_a) {
      ASSERT_TRUE(eventually([&] { return !note_row(id)->at("deleted_at").is_null(); }, patience))
          << b_.log() << writes();
      EXPECT_TRUE(eventually([&] { return !a_.file_of(id); }, patience)) << a_.log();
    } else {
      EXPECT_TRUE(eventually([&] { return a_.body_of(id) == *c.on_a; }, patience))
          << a_.body_of(id) << "\nB:\n" << b_.log() << writes();
      EXPECT_TRUE(eventually([&] { return cloud_body(id) == *c.on_a; }, patience)) << cloud_body(id);
      EXPECT_EQ(b_.body_of(id), *c.on_a);
      EXPECT_FALSE(ever_deleted(id)) << writes();
    }
    if (c.renamed) {
      EXPECT_TRUE(eventually(
          [&] { return mapped_path(b_, id) == (b_path.parent_path() / "renamed-by-hand.md").string(); }, patience))
          << b_.log() << writes();
    }
    expect_converged();
    if (c.renamed) {
      // The renamed note leaves with its file, so the next case starts clean.
      fs::remove(b_path.parent_path() / "renamed-by-hand.md");
      ASSERT_TRUE(eventually([&] { return !a_.file_of(id); }, patience)) << a_.log();
    }
  }
}

// A removed its file while stopped, and B edited the note meanwhile: the
// edit is newer than anything A removed, so A's start keeps it on both
// devices instead of deleting the note everywhere.
TEST_F(TwoDevices, AFileDeletedWhileItsDaemonIsStoppedComesBackWhenTheOtherDeviceEditedItSince) {
  const std::string id = next_id();
  const fs::path b_path = note_on_both("offline.md", id, note_text(id, "# Offline\n"));
  ASSERT_FALSE(b_path.empty());
  a_.stop();
  fs::remove(a_.notes() / "offline.md");
  write_file(b_path, note_text(id, "# Offline\n\nB's later edit\n"));
  ASSERT_TRUE(eventually([&] { return cloud_body(id) == "# Offline\n\nB's later edit\n"; }, patience)) << b_.log();
  a_.start();

  EXPECT_TRUE(eventually([&] { return a_.body_of(id) == "# Offline\n\nB's later edit\n"; }, patience))
      << a_.body_of(id) << "\nA:\n" << a_.log() << writes();
  barrier(a_);
  barrier(b_);
  EXPECT_FALSE(ever_deleted(id)) << writes();
  EXPECT_TRUE(note_row(id)->at("deleted_at").is_null());
  EXPECT_EQ(b_.body_of(id), "# Offline\n\nB's later edit\n");
  EXPECT_EQ(mapped_path(a_, id), (a_.notes() / "offline.md").string());
  expect_converged();
}

// The handover on a machine without the key: what B's daemon held back on
// the encrypted account (an edit of a note it had synced, a note made in the
// terminal UI) is neither lost nor sent plain when B's desktop first starts
// on that home and imports the recovery key: each held text goes up sealed
// under the account's key. A markdown file another editor made without an
// id is no note until the user makes it one (the desktop's Discover Files
// lists it): it stays as it is, and nothing of it goes up. A note B never
// edited (a stale copy of A's later edit) does not wait, and takes A's text.
TEST_F(TwoDevices, AKeyImportOnAMachineWithoutTheKeyLosesNothingItsDaemonHeldBack) {
  const std::string password = "correct horse battery";
  const std::string held = next_id();
  const std::string stale = next_id();
  a_.write("held.md", note_text(held, "# Held\n\nWritten before the key.\n"));
  a_.write("stale.md", note_text(stale, "# Stale\n\nWritten before the key.\n"));
  ASSERT_TRUE(eventually([&] { return b_.file_of(held) && b_.file_of(stale); }, patience)) << b_.log();
  // A's update of each note follows its insert, and B writes its file again
  // for it: B has done so once a note A wrote after them reaches it, so no
  // write of B's comes after the edit below.
  settle(a_);
  const std::string after = next_id();
  a_.write("after.md", note_text(after, "# After\n"));
  ASSERT_TRUE(eventually([&] { return b_.file_of(after).has_value(); }, patience)) << b_.log();
  a_.stop();
  std::string recovery;
  const std::string later_words = "Edited on A after the key.";
  {
    Desktop desktop(a_, cloud_);
    desktop.set_up_encryption(password);
    (void)desktop.start_up_sync();
    recovery = desktop.export_recovery_key(password);
    desktop.edit(stale, "# Stale\n\n" + later_words + "\n");
  }
  ASSERT_EQ(note_row(held)->at("is_encrypted"), true) << writes();
  ASSERT_EQ(note_row(stale)->at("is_encrypted"), true) << writes();

  // B, without the key: an edit of a synced note, a note made in the
  // terminal UI, a file without an id.
  const std::string edit_words = "Edited on B without the key.";
  const auto held_file = b_.file_of(held);
  ASSERT_TRUE(held_file);
  write_file(held_file->path, "---\n" + held_file->raw_frontmatter() + "\n---\n# Held\n\n" + edit_words + "\n");
  ASSERT_TRUE(eventually([&] { return b_.count_in_log("Note " + held + " waits in its file") > 0; }, patience))
      << b_.log();
  b_.stop();
  const std::string fresh_words = "Made on B in the terminal UI without the key.";
  std::string fresh;
  {
    auto db = local::Db::single_file((b_.config() / local::default_database_file).string(),
                                     {.paths = test::user_paths(b_.home(), b_.config())});
    ASSERT_TRUE(db) << db.error();
    local::LocalBackend notebook(std::move(*db));
    auto made = local::create_note_with_file(notebook, notebook.root_id(), "fresh", "# Fresh\n\n" + fresh_words + "\n");
    ASSERT_TRUE(made) << made.error();
    fresh = made->note.id;
  }
  const std::string loose_words = "Saved by another editor, with no id at all.";
  b_.write("loose.md", "# Loose\n\n" + loose_words + "\n");
  std::size_t passes = b_.count_in_log(" files synced");
  b_.start();
  ASSERT_TRUE(eventually([&] { return b_.count_in_log(" files synced") > passes; }, patience)) << b_.log();
  // The edit and the new note wait; the stale copy holds nothing of B's.
  EXPECT_NE(b_.status().find("Waiting for the key: 2 note(s)"), std::string::npos) << b_.status();
  EXPECT_EQ(b_.count_in_log("Note " + stale + " waits in its file"), 0U) << b_.log();

  // B's desktop starts on that home for the first time, then imports the key.
  b_.stop();
  {
    Desktop desktop(b_, cloud_);
    (void)desktop.start_up_sync();
    desktop.import_recovery_key(recovery, "a new password of B's");
    const ffi::FfiSyncAllResult pushed = desktop.start_up_sync();
    EXPECT_EQ(pushed.failed, 0u) << nlohmann::json(pushed.errors).dump();
    EXPECT_EQ(pushed.conflicts_created, 0u);
    expect_sealed_texts(desktop, {{held, "# Held\n\n" + edit_words + "\n"},
                                  {fresh, "# Fresh\n\n" + fresh_words + "\n"},
                                  {stale, "# Stale\n\n" + later_words + "\n"}});
  }
  EXPECT_EQ(b_.body_of(held), "# Held\n\n" + edit_words + "\n");
  EXPECT_EQ(b_.body_of(stale), "# Stale\n\n" + later_words + "\n") << "the stale copy took A's text";
  EXPECT_EQ(read_file(b_.notes() / "loose.md"), "# Loose\n\n" + loose_words + "\n");
  expect_nowhere_readable({edit_words, fresh_words, loose_words, later_words});
  passes = b_.count_in_log(" files synced");
  b_.start();
  ASSERT_TRUE(eventually([&] { return b_.count_in_log(" files synced") > passes; }, patience)) << b_.log();
  EXPECT_EQ(b_.status().find("Waiting for the key"), std::string::npos) << b_.status();
}

// One way B's realtime connection is cut and given back; A stays connected
// throughout.
struct FeedCut {
  std::string name;
  cloud::RealtimeAction::Kind how = cloud::RealtimeAction::Kind::close;
  // How many of B's attempts to connect again the service refuses after
  // the drop, each a few seconds after the one before (none: it takes the
  // first).
  std::size_t refused_attempts = 0;
};

void PrintTo(const FeedCut& cut, std::ostream* out) { *out << cut.name; }

class FeedCuts : public TwoDevices, public ::testing::WithParamInterface<FeedCut> {
 protected:
  [[nodiscard]] std::size_t polls_of(const Device& device) const {
    return device.count_in_log("Realtime disconnected - starting fallback cloud poll");
  }
};

// A note edited and one made on A while B's feed is cut reach B's files once
// its feed is back, by the catch-up of the reconnection and not by the
// fallback poll, however short or long the cut; and B's feed hears the next
// edit.
TEST_P(FeedCuts, WhatChangedDuringTheCutReachesTheOtherDaemonAtItsReconnection) {
  const FeedCut& cut = GetParam();
  const std::string kept = next_id();
  ASSERT_FALSE(note_on_both("kept.md", kept, note_text(kept, "# Kept\n\nv1\n")).empty());
  const std::size_t caught_up = b_.count_in_log("Post-reconnection sync triggered");

  const bool refused = cut.refused_attempts > 0;
  const auto refusals = [&] {
    return b_.count_in_log("Reconnection failed error=") + b_.count_in_log("DEBUG Reconnection attempt ");
  };
  const std::size_t refused_before = refusals();
  if (refused) cloud_.set_realtime({.upgrade = cloud::RealtimeBehaviour::Upgrade::refuse});
  cloud_.realtime_act({.kind = cut.how, .auth_session = b_.auth_session()});
  if (refused) {
    ASSERT_TRUE(eventually([&] { return cloud_.realtime_sessions() == 1; }, patience));
    // Made at the cut's end: B's last refused attempt.
    ASSERT_TRUE(eventually([&] { return refusals() >= refused_before + cut.refused_attempts; }, patience))
        << b_.log();
  }
  const std::string made = next_id();
  a_.write("kept.md", note_text(kept, "# Kept\n\nv2, edited during the cut\n"));
  a_.write("made.md", note_text(made, "# Made during the cut\n"));
  ASSERT_TRUE(eventually([&] { return cloud_body(kept) == "# Kept\n\nv2, edited during the cut\n" &&
                                      cloud_body(made) == "# Made during the cut\n"; },
                         patience))
      << a_.log();
  if (refused) {
    EXPECT_NE(b_.body_of(kept), "# Kept\n\nv2, edited during the cut\n") << "heard although cut";
  }
  const std::size_t polls = polls_of(b_);
  cloud_.set_realtime({});

  // The connection's own next try is a few seconds away at most; the
  // fallback poll is further off.
  EXPECT_TRUE(eventually([&] { return b_.body_of(kept) == "# Kept\n\nv2, edited during the cut\n" &&
                                      b_.body_of(made) == "# Made during the cut\n"; },
                         2 * patience))
      << b_.body_of(kept) << "\nB:\n" << b_.log();
  EXPECT_EQ(polls_of(b_), polls) << "brought by the fallback poll:\n" << b_.log();
  EXPECT_GT(b_.count_in_log("Post-reconnection sync triggered"), caught_up) << b_.log();

  // Heard by the feed again.
  ASSERT_TRUE(eventually([&] { return cloud_.realtime_sessions() == 2; }, patience));
  a_.write("kept.md", note_text(kept, "# Kept\n\nv3, after the cut\n"));
  EXPECT_TRUE(eventually([&] { return b_.body_of(kept) == "# Kept\n\nv3, after the cut\n"; }, patience))
      << b_.log();
  EXPECT_EQ(polls_of(b_), polls) << b_.log();
  expect_converged();
}

INSTANTIATE_TEST_SUITE_P(
    EveryCut, FeedCuts,
    ::testing::Values(
        // The service closes the socket and takes the next connection at once.
        FeedCut{.name = "ClosedByTheService", .how = cloud::RealtimeAction::Kind::close},
        FeedCut{.name = "ResetAndRefusedOnce", .how = cloud::RealtimeAction::Kind::reset, .refused_attempts = 1},
        // Longer cuts run on the daemon's own clocks (feed_outage_test.cpp).
        FeedCut{.name = "ClosedAndRefusedThrice", .how = cloud::RealtimeAction::Kind::close, .refused_attempts = 3}),
    [](const ::testing::TestParamInfo<FeedCut>& info) { return info.param.name; });

}  // namespace
}  // namespace mw::test
