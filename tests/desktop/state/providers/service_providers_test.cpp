// The settings panes' and the ping views' calls through the application
// state, over the real core in a temporary home: the vault's state read
// each time, the error log's entries as the core keeps them, the daemon's
// service driven off the GUI thread, the agents' pings on the hosted
// backend's emulator, and dictation saying that it is not there.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/encryption/content_encryption.hpp"
#include "core/encryption/key_file.hpp"
#include "core/ffi/daemon_service.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/network_worker.hpp"
#include "desktop/services/ping/ping_service.hpp"
#include "desktop/services/realtime/realtime_service.hpp"
#include "desktop/state/log.hpp"
#include "tests/desktop/state/sealed_note.hpp"
#include "tests/desktop/state/providers/ping_service_home.hpp"
#include "tests/desktop/state/providers/provider_answers.hpp"
#include "tests/desktop/state/sync/sync_home.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/manual_sleeper.hpp"
#include "tests/support/memory_service_manager.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace service_providers_tests {

namespace fs = std::filesystem;
using Kind = models::MarblewickErrorKind;

// Checks the vault, error log, daemon, ping and dictation parts of the application state by
// calling them as a view would and then looking at what lies beneath: the key file, the log file,
// the recorded service manager calls or the emulator's rows. A test first brings up its state,
// through make_state or one of the start helpers, because the parts are reached through that
// state. Answers arrive asynchronously and are unwrapped by intent: wait gives the plain answer,
// done reports success, provided yields the value and refused yields the error. Key file and notes
// outlive a state, which lets a test replace the state and treat it as a restart.
class ServiceProvidersHome : public SyncHome {
 protected:
  // Both answers in one value, so a single comparison checks the pair. The tests meet three
  // combinations: {false, false} before set-up or after a reset, {true, false} when locked and
  // {true, true} when open.
  struct Vault {
    bool configured = false;
    bool unlocked = false;
    friend bool operator==(const Vault&, const Vault&) = default;
    // GoogleTest finds this by argument-dependent lookup when a comparison fails. The flags print
    // as digits, so a locked vault reads "configured 1, unlocked 0".
    friend std::ostream& operator<<(std::ostream& out, const Vault& vault) {
      return out << "configured " << vault.configured << ", unlocked " << vault.unlocked;
    }
  };
  // The braces evaluate left to right, so these are two questions asked one after the other and
  // not one snapshot. That is enough here because the test changes the vault only between calls to
  // this helper.
  Vault vault() { return {wait(state_->vault().is_encryption_configured()), wait(state_->vault().is_unlocked())}; }
};

// ---- the vault ----

class EncryptionProviderTest : public ServiceProvidersHome {};

// One vault is taken through its whole life, and both flags are checked after each step, refusals
// included, so a step that changes the wrong flag shows up where it happens.
TEST_F(EncryptionProviderTest, TheGettersFollowSetUpLockUnlockAndReset) {
  // The vault is the home's: it answers before any notebook is open.
  make_state();
  EXPECT_EQ(vault(), (Vault{false, false}));
  start_signed_out();
  EXPECT_EQ(vault(), (Vault{false, false}));

  const SecretString password("a long vault passphrase");
  ASSERT_TRUE(done(state_->vault().setup_encryption(password)));
  EXPECT_EQ(vault(), (Vault{true, true}));
  ASSERT_TRUE(done(state_->vault().lock()));
  EXPECT_EQ(vault(), (Vault{true, false}));

  // The vault is locked at this point, so the refusal must come from the password, and the check
  // after it shows that a failed attempt neither opens the vault nor loses its configuration.
  const auto wrong = refused(state_->vault().unlock(SecretString("not the passphrase")));
  EXPECT_EQ(wrong.kind, Kind::encryption) << wrong.description();
  EXPECT_EQ(vault(), (Vault{true, false}));
  ASSERT_TRUE(done(state_->vault().unlock(password)));
  EXPECT_EQ(vault(), (Vault{true, true}));

  // A second set-up is the core's refusal, passed on as it is.
  const auto again = refused(state_->vault().setup_encryption(password));
  EXPECT_EQ(again.kind, Kind::encryption);
  EXPECT_EQ(again.payload, "Encryption is already configured. Use unlock_vault instead.");

  // Reset takes no password and is called here on an open vault: it must drop the configuration
  // and the unlocked state together.
  ASSERT_TRUE(done(state_->vault().reset_encryption()));
  EXPECT_EQ(vault(), (Vault{false, false}));
}

TEST_F(EncryptionProviderTest, AVaultSetUpBeforeStartUpIsConfiguredAndLockedInTheNextRun) {
  start_signed_out();
  ASSERT_TRUE(done(state_->vault().setup_encryption(SecretString("a long vault passphrase"))));
  // A restart: a new state over the same home, before its notebook opens.
  make_state();
  // The configuration is read from what the first state left in the home, while the unlocked key
  // belonged to that state and is gone with it.
  EXPECT_EQ(vault(), (Vault{true, false}));
}

TEST_F(EncryptionProviderTest, TheRecoveryKeyComesBackAsASecretAndOpensTheVaultAgain) {
  start_signed_out();
  const SecretString password("a long vault passphrase");
  ASSERT_TRUE(done(state_->vault().setup_encryption(password)));

  // Both captures start before the export, so whatever the export writes to either log is in the
  // text searched below.
  LogCapture core_log;
  LoggerCapture state_log(state::app_state_log());
  const SecretString key = provided(state_->vault().export_recovery_key(password));
  // Stops the test on an empty key: searching for an empty string succeeds at position 0, so the
  // log checks below would fail for a misleading reason.
  ASSERT_FALSE(key.empty());
  const std::string key_text(key.expose());
  EXPECT_EQ(core_log.text().find(key_text), std::string::npos) << "the key is never logged";
  EXPECT_EQ(state_log.text().find(key_text), std::string::npos) << "the key is never logged";
  // The vault is open here, yet the export still asks for the right password: being unlocked is
  // not enough to get the key out.
  EXPECT_EQ(refused(state_->vault().export_recovery_key(SecretString("not the passphrase"))).kind, Kind::encryption);

  // The key file lost: the recovery key and a new password make it again.
  ASSERT_TRUE(done(state_->vault().reset_encryption()));
  const SecretString new_password("another long passphrase");
  ASSERT_TRUE(done(state_->vault().import_recovery_key(key, new_password)));
  EXPECT_EQ(vault(), (Vault{true, true}));
  // The import left the vault open, so it is locked first; otherwise the unlock would not prove
  // that the new password works on the new key file.
  ASSERT_TRUE(done(state_->vault().lock()));
  ASSERT_TRUE(done(state_->vault().unlock(new_password)));
  EXPECT_EQ(vault(), (Vault{true, true}));
}

// An imported key is tried on the notes sealed in the open notebook: the
// core itself takes any 32 well-formed bytes.
class RecoveryKeyImportTest : public EncryptionProviderTest {
 protected:
  // The two passwords must differ, so that a test can tell whether the key file answers to the one
  // from set-up or the one given at import.
  static constexpr const char* vault_password = "a long vault passphrase";
  static constexpr const char* new_password = "another long passphrase";

  // A note sealed under the vault's key, which must be open.
  models::Note sealed_note(const std::string& body) {
    auto created = wait(state_->create_untitled_note(root_id()));
    EXPECT_TRUE(created) << created.error().description();
    // ASSERT macros cannot be used in a function that returns a value, so a failure is recorded by
    // EXPECT and an empty note is handed back.
    if (!created) return {};
    EXPECT_TRUE(test::seal_note(*state_, created->id, body));
    return *created;
  }
  // Needs an open notebook, since the folder is dereferenced unchecked. The path is built from the
  // name in the record passed in, which is not looked up again, so a note renamed since then would
  // give a stale path.
  fs::path note_path(const models::Note& note) const { return *state_->notes_folder() / (note.name + ".md"); }
  // The note's text through the core, or the error's description.
  std::string note_text(const models::Note& note) {
    auto text = wait(state_->core().get_note_content(note.id));
    // An unreadable note becomes a text of its own instead of a failure. Callers can then use
    // holds for both outcomes, and a failed expectation prints the reason for the error.
    return text ? *text : "<unreadable: " + text.error().description() + ">";
  }
  static bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  fs::path key_file() const {
    auto path = encryption::KeyFileManager::default_path(paths());
    // Without this check a missing path would go unnoticed: the empty path returned below does not
    // exist, which is just what several tests expect of the key file.
    EXPECT_TRUE(path);
    return path ? *path : fs::path();
  }
  // A key in the recovery key's own form whose bytes are no vault's.
  static SecretString foreign_key(std::uint8_t fill) {
    // Parentheses matter: they make key_length bytes of the value fill, where braces would make a
    // list of two elements. The result is well formed, so an import gets past the form check and
    // is judged by what the key opens.
    const std::vector<std::uint8_t> bytes(encryption::key_length, fill);
    return encryption::format_recovery_key(bytes);
  }

  // The vault set up with one sealed note, its key exported, then reset.
  struct Lost {
    models::Note note;
    SecretString key;
  };
  // The order is fixed: sealing needs an open vault, and the key must be exported before the reset
  // removes it. Afterwards the notebook is still open, the sealed file is on disk and no vault is
  // configured.
  Lost sealed_then_reset(const std::string& body) {
    start_signed_out();
    EXPECT_TRUE(done(state_->vault().setup_encryption(SecretString(vault_password))));
    // Members in a braced list are initialised left to right, so the note is sealed before the key
    // is exported.
    Lost lost{sealed_note(body), provided(state_->vault().export_recovery_key(SecretString(vault_password)))};
    EXPECT_TRUE(done(state_->vault().reset_encryption()));
    return lost;
  }
};

TEST_F(RecoveryKeyImportTest, TheExportedKeyImportedAfterAResetOpensTheSealedNoteAgain) {
  const Lost lost = sealed_then_reset("# Sealed\n\nthe secret plan\n");
  // Shows that the text is out of reach before the import, so that reading it afterwards can be
  // put down to the imported key.
  EXPECT_FALSE(holds(note_text(lost.note), "the secret plan")) << "no key, no text";

  ASSERT_TRUE(done(state_->vault().import_recovery_key(lost.key, SecretString(new_password))));
  EXPECT_EQ(vault(), (Vault{true, true}));
  EXPECT_TRUE(holds(note_text(lost.note), "the secret plan")) << note_text(lost.note);
  // The new password is the key file's now.
  ASSERT_TRUE(done(state_->vault().lock()));
  // The key is the old one but the key file is new: it was made under the password given at
  // import, and the password from the first set-up no longer opens it.
  EXPECT_EQ(refused(state_->vault().unlock(SecretString(vault_password))).kind, Kind::encryption);
  ASSERT_TRUE(done(state_->vault().unlock(SecretString(new_password))));
  EXPECT_TRUE(holds(note_text(lost.note), "the secret plan"));
}

TEST_F(RecoveryKeyImportTest, AWellFormedKeyThatOpensNoSealedNoteIsRefusedAndLeavesNoKeyFile) {
  const Lost lost = sealed_then_reset("# Sealed\n\nthe secret plan\n");
  // Keeps the sealed bytes for comparison, since a refused import must not rewrite the note while
  // trying the key on it.
  const std::string sealed_file = read_file(note_path(lost.note));

  // Bytes of no vault, and the key of a vault set up anew after the reset
  // (its own random key), exported and reset in turn.
  ASSERT_TRUE(done(state_->vault().setup_encryption(SecretString("a second vault's passphrase"))));
  const SecretString second_vault_key =
      provided(state_->vault().export_recovery_key(SecretString("a second vault's passphrase")));
  ASSERT_TRUE(done(state_->vault().reset_encryption()));
  // The first key is a plain fill of 0x5a bytes, the second a real key that did open a vault once.
  // Neither matches the note, so being genuine must not help the second.
  const std::vector<SecretString> wrong_keys{foreign_key(0x5a), second_vault_key};
  LogCapture core_log;
  LoggerCapture state_log(state::app_state_log());
  // The second key is tried on whatever the first refusal left behind, so a leftover key file or
  // an unlocked vault would also upset the next pass.
  for (const SecretString& key : wrong_keys) {
    const auto error = refused(state_->vault().import_recovery_key(key, SecretString(new_password)));
    EXPECT_TRUE(state::is_wrong_recovery_key(error)) << error.description();
    EXPECT_EQ(error.payload, "This recovery key does not open your encrypted notes.");
    EXPECT_FALSE(fs::exists(key_file())) << "the key file written for the check is gone";
    // The key file being gone is not enough: the state must also report the vault as neither
    // configured nor open, as before the attempt.
    EXPECT_EQ(vault(), (Vault{false, false}));
    EXPECT_FALSE(holds(note_text(lost.note), "the secret plan"));
    EXPECT_EQ(read_file(note_path(lost.note)), sealed_file) << "the sealed note is left as it was";
    const std::string key_text(key.expose());
    EXPECT_FALSE(holds(core_log.text(), key_text)) << "the key is never logged";
    EXPECT_FALSE(holds(state_log.text(), key_text)) << "the key is never logged";
    EXPECT_FALSE(holds(state_log.text(), new_password)) << "the password is never logged";
  }

  // Nothing of the refused imports stands in the way of the right key.
  ASSERT_TRUE(done(state_->vault().import_recovery_key(lost.key, SecretString(new_password))));
  EXPECT_TRUE(holds(note_text(lost.note), "the secret plan"));
}

TEST_F(RecoveryKeyImportTest, ANoteThatCannotBeReadIsSkippedRatherThanCountedAgainstTheKey) {
  start_signed_out();
  ASSERT_TRUE(done(state_->vault().setup_encryption(SecretString(vault_password))));
  const models::Note readable = sealed_note("# Kept\n\nstill here\n");
  const models::Note lost_file = sealed_note("# Gone\n\nits file is deleted\n");
  const SecretString key = provided(state_->vault().export_recovery_key(SecretString(vault_password)));
  ASSERT_TRUE(done(state_->vault().reset_encryption()));
  // remove returns false when there was no such file, so this also proves that note_path named the
  // real one.
  ASSERT_TRUE(fs::remove(note_path(lost_file)));

  ASSERT_TRUE(done(state_->vault().import_recovery_key(key, SecretString(new_password))));
  EXPECT_TRUE(holds(note_text(readable), "still here"));
  // The vault is configured again after the good import; the wrong key has to start from the same
  // unconfigured state as the right one did.
  ASSERT_TRUE(done(state_->vault().reset_encryption()));
  // The readable note decides in both directions: the missing file did not turn the right key away
  // above, and here it does not let a wrong key through.
  const auto error = refused(state_->vault().import_recovery_key(foreign_key(0x33), SecretString(new_password)));
  EXPECT_TRUE(state::is_wrong_recovery_key(error)) << error.description();
  EXPECT_FALSE(fs::exists(key_file()));
}

TEST_F(RecoveryKeyImportTest, WithNoSealedNoteToTryAnyWellFormedKeyStands) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
  };
  // Each prepare brings up its own state, and the cases share one home. An ASSERT inside a lambda
  // leaves just that lambda; the loop goes on with the case and the failure stays recorded under
  // its trace.
  const std::vector<Case> cases{
      {"no notebook open", [this] { make_state(); }},
      {"only notes in the clear",
       [this] {
         start_signed_out();
         ASSERT_TRUE(wait(state_->create_untitled_note(root_id())));
       }},
      {"the one sealed note's file gone",
       [this] {
         start_signed_out();
         ASSERT_TRUE(done(state_->vault().setup_encryption(SecretString(vault_password))));
         const models::Note note = sealed_note("# Gone\n\nno file\n");
         ASSERT_TRUE(done(state_->vault().reset_encryption()));
         ASSERT_TRUE(fs::remove(note_path(note)));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    // Makes sure that the key file found after the import was written by it and is no remnant of
    // the set-up in prepare or of the case before.
    ASSERT_FALSE(fs::exists(key_file()));
    // Taken because there was no note to try it on. The same kind of key is refused in the tests
    // above, where a sealed note can be read.
    ASSERT_TRUE(done(state_->vault().import_recovery_key(foreign_key(0x77), SecretString(new_password))));
    EXPECT_EQ(vault(), (Vault{true, true}));
    EXPECT_TRUE(fs::exists(key_file()));
    // Removes the key file again, which the next case needs in order to pass its own check before
    // the import.
    ASSERT_TRUE(done(state_->vault().reset_encryption()));
  }
}

// ---- the error log ----

class ErrorLogProviderTest : public ServiceProvidersHome {
 protected:
  // Starts the state for each test, so the tests themselves write the log under a core that is
  // already running.
  void SetUp() override { start_signed_out(); }

  // The log as the core's error capture writes it: one record per line.
  void write_log(const std::vector<nlohmann::json>& entries) {
    const fs::path folder = home() / ".marblewick";
    fs::create_directories(folder);
    // Opened for appending, so a second call adds to the log. The stream closes on return, which
    // puts the complete lines on disk before the core is asked for them.
    std::ofstream out(folder / "errors.log", std::ios::binary | std::ios::app);
    // dump without an indent gives a single line, and control characters inside a message are
    // escaped, so a tab or a line break in the text cannot split a record.
    for (const auto& entry : entries) out << entry.dump() << '\n';
  }
};

TEST_F(ErrorLogProviderTest, ACountOutsideThirtyTwoBitsIsRefused) {
  write_log({{{"timestamp", "2026-01-01T00:00:00Z"}, {"error_type", "Sync"}, {"message", "kept"}}});
  // The values catch a silent narrowing to 32 unsigned bits: -1 would turn into 4294967295, and
  // both 4294967296 and -4294967296 into 0. The call would then succeed with a wrong count instead
  // of being refused.
  for (const long long count : {-1LL, 4294967296LL, -4294967296LL}) {
    const auto error = refused(state_->error_log().recent_errors(count));
    EXPECT_EQ(error.kind, Kind::validation) << count << ": " << error.description();
  }
  // 4294967295 is 2^32 - 1, the last value that fits. It is a limit and not a demand, so the one
  // record written comes back.
  EXPECT_EQ(provided(state_->error_log().recent_errors(4294967295LL)).size(), 1U) << "the largest count is taken";
  // Zero is a valid count and means no entries; it does not stand for "no limit".
  EXPECT_TRUE(provided(state_->error_log().recent_errors(0)).empty());
}

TEST_F(ErrorLogProviderTest, TheNewestEntriesPassUnchangedInTheirOrderAndClearEmptiesTheLog) {
  // The records differ in their context on purpose: the first has none, the second has text and
  // the third has an empty string. The middle message carries outer spaces, markup, a tab and
  // non-ASCII letters, which would show trimming or escaping on the way.
  write_log({
      {{"timestamp", "2026-01-01T00:00:00Z"}, {"error_type", "Sync"}, {"message", "oldest"}},
      {{"timestamp", "2026-01-02T08:30:00.123Z"},
       {"error_type", "Database"},
       {"message", "  <b>not markup</b> «ünïcode»\ttab  "},
       {"context", "note_id=42 path=/tmp/x"}},
      {{"timestamp", "2026-01-03T23:59:59Z"}, {"error_type", "Network"}, {"message", "newest"}, {"context", ""}},
  });
  // Two of three records: the limit drops the oldest, and those that remain stay in file order, so
  // "newest" comes last and not first.
  const std::vector<models::ErrorLogEntry> newest = provided(state_->error_log().recent_errors(2));
  const std::vector<models::ErrorLogEntry> expected = {
      {"2026-01-02T08:30:00.123Z", "Database", "  <b>not markup</b> «ünïcode»\ttab  ", "note_id=42 path=/tmp/x"},
      {"2026-01-03T23:59:59Z", "Network", "newest", ""},
  };
  EXPECT_EQ(newest, expected);
  EXPECT_EQ(provided(state_->error_log().recent_errors(20)).size(), 3U);
  // With room for all three the oldest is at the front. Its missing context reads as no value,
  // while the empty string of the newest stays an empty string above.
  EXPECT_EQ(provided(state_->error_log().recent_errors(20)).front().context, std::nullopt);

  ASSERT_TRUE(done(state_->error_log().clear_errors()));
  EXPECT_TRUE(provided(state_->error_log().recent_errors(20)).empty());
}

// ---- the daemon ----

// Forwards to a MemoryServiceManager and records, for each call, whether it
// ran off the GUI thread.
class ThreadRecordingServiceManager final : public platform::ServiceManager {
 public:
  // The inner manager is not owned and must outlive this object.
  explicit ThreadRecordingServiceManager(platform::ServiceManager& inner) : inner_(inner) {}

  Result<void> install(const platform::ServiceUnit& unit, std::string_view text) override {
    // Recorded before forwarding, here and in the other calls, so a call that the inner manager
    // fails still counts as having reached it.
    record("install");
    return inner_.install(unit, text);
  }
  Result<void> uninstall(const platform::ServiceUnit& unit) override {
    record("uninstall");
    return inner_.uninstall(unit);
  }
  bool is_installed(const platform::ServiceUnit& unit) override {
    record("is_installed");
    return inner_.is_installed(unit);
  }
  Result<void> start(const platform::ServiceUnit& unit) override {
    record("start");
    return inner_.start(unit);
  }

  struct Call {
    std::string name;
    bool off_gui_thread = false;
  };
  std::vector<Call> calls() {
    // Hands out a copy made under the lock, so the caller can walk it while other threads go on
    // recording.
    const std::lock_guard lock(mutex_);
    return calls_;
  }
  void forget() {
    const std::lock_guard lock(mutex_);
    calls_.clear();
  }

 private:
  void record(std::string name) {
    // The application object lives on the GUI thread, so its thread is the one to compare with.
    // This must run directly in the manager call, since it tells where that call is running.
    const bool off = QThread::currentThread() != QCoreApplication::instance()->thread();
    const std::lock_guard lock(mutex_);
    calls_.push_back({std::move(name), off});
  }

  platform::ServiceManager& inner_;
  // Guards calls_, which is filled on the threads that drive the service and read on the test's
  // thread.
  std::mutex mutex_;
  std::vector<Call> calls_;
};

class DaemonProviderTest : public ServiceProvidersHome {
 protected:
  // The body runs after the members are built, so recording_parts_ is complete when its address is
  // handed over. From here the daemon calls go through the recorder.
  DaemonProviderTest() { ffi::use_daemon_service_parts(&recording_parts_); }
  // Puts the base fixture's parts back before the members are destroyed, so that the service is
  // not left with the address of recording_parts_ after it is gone.
  ~DaemonProviderTest() override { ffi::use_daemon_service_parts(&daemon_parts_); }

  // The file must exist and be executable under the same path that recording_parts_ gives as its
  // override value.
  void SetUp() override {
    // The daemon the unit names: an executable file of the home.
    const fs::path daemon = home() / "bin/marblewick-daemon";
    fs::create_directories(daemon.parent_path());
    // The temporary stream closes at the end of this statement, so the permissions are set on a
    // finished file.
    std::ofstream(daemon) << "#!/bin/sh\n";
    fs::permissions(daemon, fs::perms::owner_all);
    start_signed_out();
    // Drops whatever start-up asked of the manager, so that a test counts just its own calls.
    recorder_.forget();
  }

  // The part the General pane is handed, as the pane sees it.
  state::DaemonDataProvider& daemon() { return state_->daemon(); }

  // Every manager call since the last look ran off the GUI thread, and
  // there was at least one.
  void expect_all_off_gui_thread(const char* what) {
    // An empty record is a failure in itself: the loop below would pass over it without checking
    // anything.
    const auto calls = recorder_.calls();
    EXPECT_FALSE(calls.empty()) << what << " reached no service manager";
    for (const auto& call : calls)
      EXPECT_TRUE(call.off_gui_thread) << what << ": " << call.name << " on the GUI thread";
    // Clears the record for the next step, so one step's calls cannot stand in for another's.
    recorder_.forget();
  }

  // Must stay declared before recording_parts_, which refers to it: members are initialised in the
  // order of declaration.
  ThreadRecordingServiceManager recorder_{daemon_manager_};
  // The override names the daemon outright. The current executable is given as an error, so if the
  // lookup came to depend on it, the install would not find its daemon there.
  ffi::DaemonServiceParts recording_parts_{.manager = recorder_,
                                           .paths = paths(),
                                           .sources = {.override_value = (home() / "bin/marblewick-daemon").string(),
                                                       .current_executable =
                                                           std::unexpected(Error::io("not consulted")),
                                                       .working_directory = home()}};
};

TEST_F(DaemonProviderTest, InstallStartAndUninstallReachTheServiceManagerOffTheGuiThread) {
  // Set up before the first call, so that a change signalled by any step of the test is counted at
  // the end.
  QSignalSpy running_changes(state_.get(), &state::AppState::isDaemonRunningChanged);
  const bool running_before = state_->is_daemon_running();

  EXPECT_FALSE(wait(daemon().is_service_installed()));
  expect_all_off_gui_thread("is_service_installed");

  ASSERT_TRUE(done(daemon().install_service()));
  expect_all_off_gui_thread("install_service");
  ASSERT_EQ(daemon_manager_.units().size(), 1U);
  const auto& [unit_file, unit_text] = *daemon_manager_.units().begin();
  EXPECT_TRUE(fs::exists(unit_file)) << "the unit is written: " << unit_file;
  // The unit must name the daemon that SetUp placed in the home, which shows that the override
  // path reached the text.
  EXPECT_NE(unit_text.find((home() / "bin/marblewick-daemon").string()), std::string::npos) << unit_text;
  EXPECT_TRUE(wait(daemon().is_service_installed()));
  // The question just asked was recorded too. Without this, it alone could satisfy the check after
  // start_daemon, even if the start never reached the manager.
  recorder_.forget();

  ASSERT_TRUE(done(daemon().start_daemon()));
  expect_all_off_gui_thread("start_daemon");
  EXPECT_TRUE(daemon_manager_.started().has_value()) << "the service was started";

  // A copy, because unit_file refers to the manager's own entry and uninstalling takes that entry
  // away.
  const std::string removed = unit_file;
  ASSERT_TRUE(done(daemon().uninstall_service()));
  expect_all_off_gui_thread("uninstall_service");
  EXPECT_TRUE(daemon_manager_.units().empty());
  EXPECT_FALSE(fs::exists(removed)) << "the unit is removed";
  EXPECT_FALSE(wait(daemon().is_service_installed()));

  // The health checks keep isDaemonRunning, not these calls.
  EXPECT_EQ(running_changes.count(), 0);
  EXPECT_EQ(state_->is_daemon_running(), running_before);
}

TEST_F(DaemonProviderTest, AStartWithoutTheServiceAndAFailedInstallPassTheirErrorsOn) {
  const auto not_installed = refused(daemon().start_daemon());
  EXPECT_NE(not_installed.description().find("daemon service not installed"), std::string::npos)
      << not_installed.description();
  // The refusal comes before the service is started: the manager holds no started unit.
  EXPECT_FALSE(daemon_manager_.started().has_value());

  // Arms a failure for the coming install. The test then looks for this text within the
  // description, which leaves room for words added around it.
  daemon_manager_.fail_next("install", "the unit could not be written");
  const auto failed = refused(daemon().install_service());
  EXPECT_NE(failed.description().find("the unit could not be written"), std::string::npos) << failed.description();
  // The failed install is in the record as well, and so is anything the refused start asked before
  // it, since nothing was forgotten in between.
  expect_all_off_gui_thread("install_service");
  EXPECT_FALSE(wait(daemon().is_service_installed()));
}

TEST_F(DaemonProviderTest, StoppingWithNoDaemonRunningSucceeds) {
  QSignalSpy running_changes(state_.get(), &state::AppState::isDaemonRunningChanged);
  // Stopping is a success when there is nothing to stop, and it must not announce a change of the
  // running state.
  EXPECT_TRUE(done(daemon().stop_daemon()));
  EXPECT_EQ(running_changes.count(), 0);
}

// ---- the agents' pings ----

class PingProviderTest : public PingServiceHome {};

// Without the cloud nobody is signed in to it.
TEST_F(PingProviderTest, WithoutAPingServiceEveryCallIsNotLoggedIn) {
  start_signed_in();
  const std::string id = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
  // The six calls run left to right while the list is built, before the loop looks at the first
  // error. The id belongs to no seeded ping; the refusal must come before it matters.
  for (const auto& error :
       {refused(state_->pings().pending_notifications()), refused(state_->pings().respond(id, "yes")),
        refused(state_->pings().dismiss(id)), refused(state_->pings().queue_response("later", std::nullopt)),
        refused(state_->pings().queued_responses()), refused(state_->pings().delete_queued_response(id))}) {
    EXPECT_EQ(error, (models::MarblewickError{Kind::authentication, "Not logged in"})) << error.description();
  }
  // The refusal is made locally: listing the pings sent no request to the backend.
  EXPECT_EQ(count_requests("GET", "/rest/v1/agent_notifications"), 0U);
}

TEST_F(PingProviderTest, PendingPingsAreAnsweredAsThisDeviceAndDismissed) {
  start_with_pings();
  const std::string asked = seed_ping("Deploy now?");
  const std::string other = seed_ping("Rename the branch?");

  const auto pending = provided(state_->pings().pending_notifications());
  // The messages are gathered and searched, so the test does not depend on the order in which the
  // pings are listed.
  std::vector<std::string> messages;
  for (const auto& ping : pending) messages.push_back(ping.message);
  EXPECT_EQ(messages.size(), 2U);
  EXPECT_NE(std::ranges::find(messages, "Deploy now?"), messages.end());

  ASSERT_TRUE(done(state_->pings().respond(asked, "Yes")));
  // Read from the emulator's table and not through the provider, so this shows what was stored and
  // not what the client believes.
  const auto answered = row_of("agent_notifications", asked);
  EXPECT_EQ(answered["status"], "responded");
  EXPECT_EQ(answered["response"], "Yes");
  EXPECT_EQ(answered["responded_device_id"], *state_->settings_cache().device_id());

  ASSERT_TRUE(done(state_->pings().dismiss(other)));
  EXPECT_EQ(row_of("agent_notifications", other)["status"], "dismissed");
  // Both ways of dealing with a ping take it off the pending list, the answered one and the
  // dismissed one.
  EXPECT_TRUE(provided(state_->pings().pending_notifications()).empty());

  // The service's refusal, passed on as it gave it.
  const auto again = refused(state_->pings().respond(asked, "No"));
  EXPECT_EQ(again.kind, Kind::invalidState);
  EXPECT_EQ(again.payload, "Notification has already been responded to");
  // The refused second answer must leave the first in place: the row still says "Yes" and not
  // "No".
  EXPECT_EQ(row_of("agent_notifications", asked)["response"], "Yes");
}

TEST_F(PingProviderTest, AQueuedResponseIsListedAndDeleted) {
  start_with_pings();
  const models::QueuedResponse queued =
      provided(state_->pings().queue_response("Use the staging branch", std::nullopt));
  EXPECT_EQ(queued.message, "Use the staging branch");
  // row_of gives null when the table has no such row, so this shows that the response reached the
  // backend. The same check, turned round, proves the deletion below.
  EXPECT_FALSE(row_of("agent_notification_queue", queued.id).is_null());

  const auto listed = provided(state_->pings().queued_responses());
  ASSERT_EQ(listed.size(), 1U);
  // Compares the whole value, so what the listing reads back must match in full what queueing
  // returned.
  EXPECT_EQ(listed.front(), queued);

  ASSERT_TRUE(done(state_->pings().delete_queued_response(queued.id)));
  EXPECT_TRUE(row_of("agent_notification_queue", queued.id).is_null());
  EXPECT_TRUE(provided(state_->pings().queued_responses()).empty());
}

// ---- dictation ----

class DictationProviderTest : public ServiceProvidersHome {};

TEST_F(DictationProviderTest, WithoutItsStoreEveryCallSaysDictationIsNotAvailable) {
  start_signed_out();
  // The calls answer with different types, so each is wrapped to return just its error, which lets
  // one loop check them. They run inside that loop, within the reach of the references they
  // capture.
  const std::vector<std::pair<std::string, std::function<models::MarblewickError()>>> calls = {
      {"load_settings", [&] { return refused(state_->dictation().load_settings()); }},
      {"save_settings", [&] { return refused(state_->dictation().save_settings(models::DictationSettings{})); }},
      {"current_state", [&] { return refused(state_->dictation().current_state()); }},
      {"available_models", [&] { return refused(state_->dictation().available_models()); }},
      {"download_model", [&] { return refused(state_->dictation().download_model(models::ModelSize{}, "en")); }},
      {"delete_model", [&] { return refused(state_->dictation().delete_model(models::ModelSize{}, "en")); }},
      {"download_progress", [&] { return refused(state_->dictation().download_progress()); }},
      {"has_microphone_permission", [&] { return refused(state_->dictation().has_microphone_permission()); }},
      {"has_accessibility_permission", [&] { return refused(state_->dictation().has_accessibility_permission()); }},
      {"request_microphone_permission", [&] { return refused(state_->dictation().request_microphone_permission()); }},
  };
  for (const auto& [name, call] : calls) {
    const models::MarblewickError error = call();
    // The permission questions are held to this as well: they must answer with an error, not with
    // a plain "no" that a view could take for a denied permission.
    EXPECT_EQ(error.kind, Kind::internal) << name;
    EXPECT_EQ(error.payload, "Dictation could not open its settings and speech models (the log says why)") << name;
  }
}

}  // namespace service_providers_tests
}  // namespace mw::test
