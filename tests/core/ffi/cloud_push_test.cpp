// A note pushed to the cloud and a note's deletion told to it, through the C
// entries, against the hosted-backend emulator: the slots taken one at a
// time, the sync bases shared with the daemon, sealed uploads, and the
// versions the notebook could not take.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/encryption/account_key.hpp"
#include "core/encryption/content_encryption.hpp"
#include "core/ffi/core.hpp"
#include "core/local/local_notebook.hpp"
#include "core/notefiles/sealed_notes.hpp"
#include "core/security/integrity.hpp"
#include "core/sync/sync_base.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiErrorKind;
using ffi::FfiSyncResult;

enum class Pushed { success, skipped, conflict };

Pushed kind_of(const FfiSyncResult& result) {
  if (std::holds_alternative<FfiSyncResult::Success>(result.value)) return Pushed::success;
  if (std::holds_alternative<FfiSyncResult::Skipped>(result.value)) return Pushed::skipped;
  return Pushed::conflict;
}

std::string file_text(const std::string& id, std::string_view body, std::string_view more_yaml = "") {
  return cloud_tree_note_file(id, body, more_yaml);
}

class FfiCloudPush : public CloudTreeTest {
 protected:
  // A note made through the entry at the root.
  std::string note(std::string_view name, std::string_view body, std::string_view more_yaml = "") {
    return note_in(root_, name, body, more_yaml);
  }
  void rewrite(std::string_view name, const std::string& text_now) {
    write_file(notes_ / (std::string(name) + ".md"), text_now);
  }

  Finished push_call(std::string_view note_id) {
    return finish_buffer(mw_core_sync_note_to_cloud(core(), text(note_id)));
  }
  FfiSyncResult push(std::string_view note_id) {
    const Finished pushed = push_call(note_id);
    EXPECT_EQ(pushed.code, 0) << pushed.error().display();
    return pushed.code == 0 ? pushed.value<FfiSyncResult>() : FfiSyncResult{};
  }
  Finished delete_call(std::string_view note_id) {
    return finish_i8(mw_core_sync_note_deletion_to_cloud(core(), text(note_id)));
  }

  cloud::Row cloud_row(const std::string& id) { return CloudTreeTest::cloud_row("notes", id); }
  // The requests of the cloud's "notes" table, as "METHOD query".
  std::vector<std::string> notes_requests() {
    std::vector<std::string> out;
    for (const auto& entry : emulator_.journal().requests()) {
      if (entry.path == "/rest/v1/notes") out.push_back(entry.method + " " + entry.raw_query);
    }
    return out;
  }
  // A push started on another thread whose content write waits `delay` at
  // the emulator, answered once the content phase's first read of the cloud
  // row, its tombstone check, is in (the journal records a request once
  // answered).
  std::future<Finished> push_with_slow_content_write(const std::string& id, std::chrono::milliseconds delay) {
    emulator_.add_fault(
        {.method = "PATCH", .path = "/rest/v1/notes", .nth = 1, .kind = cloud::Fault::Kind::delay, .delay = delay});
    auto pushed = std::async(std::launch::async, [this, id] { return push_call(id); });
    const auto tombstone_checked = [&] {
      return std::ranges::any_of(notes_requests(), [](const std::string& r) {
        return r.starts_with("GET") && r.find("deleted_at=not.is.null") != std::string::npos;
      });
    };
    while (!tombstone_checked()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pushed;
  }
  static bool is_versioned_write(const std::string& request) {
    return request.starts_with("PATCH") && request.find("version_number=eq.") != std::string::npos;
  }

  // Another device's client on the same account, to move the cloud on.
  void cloud_edit(const std::string& id, std::int64_t expected, const std::string& content) {
    auto other = signed_in_client();
    ASSERT_TRUE(other);
    auto written = other->update_note_content_versioned({.note_id = id,
                                                         .content = content,
                                                         .expected_version = expected,
                                                         .content_hash = security::compute_content_hash(content)});
    ASSERT_TRUE(written) << written.error().display();
    ASSERT_TRUE(std::holds_alternative<UpdateResult::Success>(written->outcome));
  }

  std::optional<sync::SyncBase> base_of(const std::string& id) {
    auto bases = sync::SyncBaseStore::open(*paths_.config_dir);
    EXPECT_TRUE(bases) << bases.error().display();
    auto base = (*bases)->base_of(id);
    EXPECT_TRUE(base) << base.error().display();
    return base ? *base : std::nullopt;
  }
  void record_base(const std::string& id, std::int64_t version, const std::string& hash) {
    auto bases = sync::SyncBaseStore::open(*paths_.config_dir);
    ASSERT_TRUE(bases) << bases.error().display();
    ASSERT_TRUE((*bases)->record(id, {.cloud_version = version, .body_hash = hash}));
  }

  void set_local_version(const std::string& id, std::int64_t version) {
    on_notebook(
        [&](local::LocalBackend& notebook) { ASSERT_TRUE(local::set_note_version_number(notebook, id, version)); });
  }

  static encryption::EncryptionKey key_copy(const encryption::EncryptionKey& key) {
    return encryption::EncryptionKey(SecretBytes::copy_of(key.bytes()));
  }

};

// ---- the frame -------------------------------------------------------------

TEST_F(FfiCloudPush, NeverConnectedIsSkippedWithoutReadingTheNotebook) {
  // No notebook either: a local read would answer NotInitialized.
  MwCallStatus status{};
  mw_core_free(core_, &status);
  core_ = ffi::abi::new_handle(ffi::MarblewickCore::make(paths_));
  LogCapture log;
  const Finished pushed = push_call(unknown_id);
  ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  EXPECT_EQ(kind_of(pushed.value<FfiSyncResult>()), Pushed::skipped);
  EXPECT_TRUE(log.has("debug sync_note_to_cloud: Supabase not connected, skipping"));
}

TEST_F(FfiCloudPush, ADisconnectBetweenPhasesFailsAtTheNextTakeOfTheClient) {
  const std::string id = note("Plan", "body\n");
  connect();
  // While the content write waits, the notebook is held busy, so the push's
  // next turn on it comes only after the disconnect.
  auto pushed = push_with_slow_content_write(id, std::chrono::milliseconds(1500));
  std::promise<void> busy;
  std::promise<void> go;
  auto hold = core_->core->notebook_call([&](local::LocalBackend&) {
    busy.set_value();
    go.get_future().wait();
    return ffi::CallOutcome{};
  });
  std::thread holder([&] { (void)run_to_end(*hold); });
  busy.get_future().wait();
  core_->core->disconnect_cloud();  // waits for the content phase to let the client go
  go.set_value();
  holder.join();
  expect_failure(pushed.get(), FfiErrorKind::NetworkError, "Supabase disconnected during sync");
  // The content went up; nothing after it did.
  EXPECT_EQ(cloud_row(id)["content"], "body\n");
  EXPECT_EQ(std::ranges::count_if(notes_requests(), [](const std::string& r) { return r.starts_with("PATCH"); }), 1);
}

TEST_F(FfiCloudPush, TwoPushesOfOneNoteNeverInterleave) {
  const std::string id = note("Plan", "body\n");
  connect();
  auto first = push_with_slow_content_write(id, std::chrono::milliseconds(500));
  const Finished second = push_call(id);
  ASSERT_EQ(first.get().code, 0);
  ASSERT_EQ(second.code, 0) << second.error().display();
  // The second push (its tombstone check first) starts after the first
  // one's last metadata write: the first wrote its content and four fields,
  // the second, at the hash match, nothing (no field changed since).
  const auto requests = notes_requests();
  const auto tombstone_check = [](const std::string& r) {
    return r.find("deleted_at=not.is.null") != std::string::npos;
  };
  const auto is_patch = [](const std::string& r) { return r.starts_with("PATCH"); };
  const auto first_start = std::ranges::find_if(requests, tombstone_check);
  ASSERT_NE(first_start, requests.end());
  const auto second_start = std::find_if(first_start + 1, requests.end(), tombstone_check);
  ASSERT_NE(second_start, requests.end());
  EXPECT_EQ(std::count_if(requests.begin(), second_start, is_patch), 5) << ::testing::PrintToString(requests);
  EXPECT_EQ(std::count_if(second_start, requests.end(), is_patch), 0) << ::testing::PrintToString(requests);
  EXPECT_EQ(std::ranges::count_if(requests, is_versioned_write), 1);
}

// ---- the push --------------------------------------------------------------

TEST_F(FfiCloudPush, ANewNoteIsCreatedUnderTheCloudRootAndItsBaseRecorded) {
  const std::string id = note("Plan", "first body\n");
  on_notebook([&](local::LocalBackend& notebook) { ASSERT_TRUE(notebook.toggle_note_pin({.note_id = id})); });
  connect();
  ASSERT_EQ(kind_of(push(id)), Pushed::success);

  const cloud::Row row = cloud_row(id);
  ASSERT_FALSE(row.is_null());
  EXPECT_EQ(row["content"], "first body\n");
  EXPECT_EQ(row["content_hash"], security::compute_content_hash("first body\n"));
  EXPECT_EQ(row["version_number"], 2);
  EXPECT_EQ(row["name"], "Plan");
  EXPECT_EQ(row["is_pinned"], true);
  EXPECT_EQ(row["is_encrypted"], false);
  // The local root stands for the cloud's.
  const cloud::Row root = emulator_.rows("directories").at(0);
  EXPECT_EQ(row["directory_id"], root["id"]);
  EXPECT_EQ(local_note(id).version_number, 2);
  EXPECT_EQ(base_of(id),
            (sync::SyncBase{.cloud_version = 2, .body_hash = *row["content_hash"].get_ptr<const std::string*>()}));
  // This device's path of the note went up beside it.
  bool mapped = false;
  for (const auto& mapping : emulator_.rows("device_note_mappings")) mapped = mapped || mapping["note_id"] == id;
  EXPECT_TRUE(mapped);
}

TEST_F(FfiCloudPush, SyncOffIsSkippedBeforeAnyCloudCall) {
  const std::string id = note("Private", "kept here\n", "  sync: false\n");
  connect();
  emulator_.journal().clear();
  EXPECT_EQ(kind_of(push(id)), Pushed::skipped);
  EXPECT_TRUE(notes_requests().empty());
}

TEST_F(FfiCloudPush, TheSizeLimitTakesTheLimitAndRefusesOneByteMore) {
  constexpr std::size_t limit = 10485760;
  const std::string id = note("Large", std::string(limit, 'a'));
  connect();
  EXPECT_EQ(kind_of(push(id)), Pushed::success);
  rewrite("Large", file_text(id, std::string(limit + 1, 'a')));
  expect_failure(push_call(id), FfiErrorKind::InvalidInput,
                 "Note content too large to sync: 10485761 bytes (max 10485760 bytes)");
}

TEST_F(FfiCloudPush, AFileThatDiffersOnlyInItsBlockStopsAtTheHashMatchAndStillPushesItsFields) {
  const std::string id = note("Plan", "same body\n");
  connect();
  ASSERT_EQ(kind_of(push(id)), Pushed::success);
  rewrite("Plan", file_text(id, "same body\n", "  alias: \"p\"\n"));
  on_notebook([&](local::LocalBackend& notebook) {
    ASSERT_TRUE(notebook.rename_note({.note_id = id, .name = "Renamed"}));
    ASSERT_TRUE(notebook.toggle_note_pin({.note_id = id}));
  });
  emulator_.journal().clear();
  ASSERT_EQ(kind_of(push(id)), Pushed::success);
  EXPECT_EQ(std::ranges::count_if(notes_requests(), is_versioned_write), 0);
  const cloud::Row row = cloud_row(id);
  EXPECT_EQ(row["version_number"], 2);
  EXPECT_EQ(row["content"], "same body\n");
  EXPECT_EQ(row["name"], "Renamed");
  EXPECT_EQ(row["is_pinned"], true);
}

// A key set up after the note went up in the clear: the plain row is
// sealed in place, its mark with its ciphertext in one write, so that it
// never holds ciphertext marked plain and no plain text is kept as a
// version; then the hash matches again.
TEST_F(FfiCloudPush, AKeyHeldSealsAPlainCloudRowOnceMarkFirst) {
  const std::string id = note("Plan", "same body\n");
  connect();
  ASSERT_EQ(kind_of(push(id)), Pushed::success);
  core_->core->hold_key(encryption::EncryptionKey::generate());
  emulator_.journal().clear();
  ASSERT_EQ(kind_of(push(id)), Pushed::success);
  std::vector<std::string> requests;  // with their bodies
  for (const auto& entry : emulator_.journal().requests()) {
    if (entry.path == "/rest/v1/notes") requests.push_back(entry.method + " " + entry.raw_query + " " + entry.body);
  }
  const auto written = std::ranges::find_if(
      requests, [](const std::string& r) { return r.find("\"content\"") != std::string::npos; });
  ASSERT_NE(written, requests.end()) << ::testing::PrintToString(requests);
  EXPECT_NE(written->find("\"is_encrypted\":true"), std::string::npos)
      << "ciphertext reached a row marked plain: " << *written;
  const cloud::Row row = cloud_row(id);
  EXPECT_EQ(row["is_encrypted"], true);
  EXPECT_NE(row["content"], "same body\n");
  for (const auto& version : emulator_.rows("note_versions")) {
    EXPECT_EQ(version["content"].get<std::string>().find("same body"), std::string::npos) << version.dump();
  }

  emulator_.journal().clear();
  ASSERT_EQ(kind_of(push(id)), Pushed::success);
  EXPECT_EQ(std::ranges::count_if(notes_requests(), is_versioned_write), 0) << "sealed once";
}

TEST_F(FfiCloudPush, SealedUploadsFollowTheVaultAndNeverReplaceCloudCiphertextWithPlainText) {
  const auto key = encryption::EncryptionKey::generate();
  const struct {
    const char* name;
    bool cloud_sealed_before;  // pushed once with the vault open first
    bool local_sealed;         // the file holds ciphertext, the row is marked
    bool vault_open;
    Pushed expected;
  } cases[] = {
      {"open vault, plain note", false, false, true, Pushed::success},
      {"open vault, sealed note", false, true, true, Pushed::success},
      {"open vault, plain note over sealed cloud", true, false, true, Pushed::success},
      // The account's other notes are sealed: a plain one waits for the key.
      {"locked vault, plain note", false, false, false, Pushed::skipped},
      {"locked vault, sealed note", false, true, false, Pushed::skipped},
      {"locked vault, plain note over sealed cloud", true, false, false, Pushed::skipped},
  };
  connect();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "Note" + std::to_string(n++);
    const std::string body = "secret " + name + "\n";
    const std::string id = note(name, body);
    if (c.cloud_sealed_before) {
      core_->core->hold_key(key_copy(key));
      ASSERT_EQ(kind_of(push(id)), Pushed::success);
      rewrite(name, file_text(id, "edited " + body));
    }
    const std::string plain = c.cloud_sealed_before ? file_text(id, "edited " + body) : file_text(id, body);
    if (c.local_sealed) {
      rewrite(name, sealed_notes::seal_text(key, plain).value());
      on_notebook([&](local::LocalBackend& notebook) {
        ASSERT_TRUE(
            notebook.set_note_encryption_status({.note_id = id, .is_encrypted = true, .encryption_version = 1}));
      });
    }
    const auto before = cloud_row(id);
    if (c.vault_open) {
      core_->core->hold_key(key_copy(key));
    } else {
      core_->core->drop_key();
    }
    LogCapture log;
    ASSERT_EQ(kind_of(push(id)), c.expected);
    const cloud::Row row = cloud_row(id);
    const std::string plain_body = c.cloud_sealed_before ? "edited " + body : body;
    if (c.expected == Pushed::skipped) {
      EXPECT_EQ(row, before);
      EXPECT_EQ(log.lines_starting("info sync_note_to_cloud: The account's notes are sealed").size(), 1U);
      continue;
    }
    EXPECT_EQ(row["is_encrypted"], c.vault_open);
    // The hash is always of the plain body, which peers compare whatever
    // went up; a sealed body's is the key's, so that no reader of the rows
    // can test a guess of its text.
    EXPECT_EQ(row["content_hash"], c.vault_open ? encryption::keyed_content_hash(key, plain_body)
                                                : security::compute_content_hash(plain_body));
    const std::string content = row["content"];
    if (c.vault_open) {
      auto opened = encryption::decrypt_from_text(key, content);
      ASSERT_TRUE(opened) << content;  // sealed once, never a seal of a seal
      EXPECT_EQ(std::string(opened->begin(), opened->end()), plain_body);
      EXPECT_EQ(row["encryption_version"], 1);
    } else {
      EXPECT_EQ(content, plain_body);
    }
  }
}

TEST_F(FfiCloudPush, ATombstonedNoteIsSkippedAndNeverRecreated) {
  const std::string id = note("Gone", "body\n");
  connect();
  ASSERT_EQ(kind_of(push(id)), Pushed::success);
  const Finished deleted = delete_call(id);
  ASSERT_EQ(deleted.code, 0) << deleted.error().display();
  EXPECT_EQ(deleted.number, 1);
  rewrite("Gone", file_text(id, "edited after the deletion\n"));
  EXPECT_EQ(kind_of(push(id)), Pushed::skipped);
  const cloud::Row row = cloud_row(id);
  EXPECT_FALSE(row["deleted_at"].is_null());
  EXPECT_EQ(row["content"], "body\n");
  EXPECT_EQ(emulator_.rows("notes").size(), 1U);
}

TEST_F(FfiCloudPush, AConflictCarriesTheRecordAndPushesNoMetadata) {
  const std::string id = note("Plan", "base\n");
  connect();
  ASSERT_EQ(kind_of(push(id)), Pushed::success);
  cloud_edit(id, 2, "theirs\n");
  rewrite("Plan", file_text(id, "mine\n"));
  on_notebook([&](local::LocalBackend& notebook) {
    ASSERT_TRUE(notebook.rename_note({.note_id = id, .name = "Renamed here"}));
  });
  emulator_.journal().clear();

  const FfiSyncResult result = push(id);
  ASSERT_EQ(kind_of(result), Pushed::conflict);
  const auto& conflict = std::get<FfiSyncResult::Conflict>(result.value).conflict;
  EXPECT_EQ(conflict.note_id, id);
  EXPECT_EQ(conflict.local_version, 2);
  EXPECT_EQ(conflict.remote_version, 3);
  EXPECT_EQ(conflict.local_content, "mine\n");
  EXPECT_EQ(conflict.remote_content, "theirs\n");
  EXPECT_EQ(cloud_row(id)["name"], "Plan");
  EXPECT_EQ(std::ranges::count_if(notes_requests(), [](const std::string& r) { return r.starts_with("PATCH"); }), 1);
  for (const auto& entry : emulator_.journal().requests()) EXPECT_NE(entry.path, "/rest/v1/device_note_mappings");
}

TEST_F(FfiCloudPush, AFailedContentWriteSaysSo) {
  const std::string id = note("Plan", "body\n");
  connect();
  emulator_.add_fault({.method = "PATCH", .path = "/rest/v1/notes", .nth = 0, .status = 500});
  const Finished pushed = push_call(id);
  ASSERT_EQ(pushed.code, 1);
  EXPECT_EQ(pushed.error().kind, FfiErrorKind::NetworkError);
  EXPECT_TRUE(pushed.error().message.starts_with("Failed to update note content in Supabase: "))
      << pushed.error().message;
}

TEST_F(FfiCloudPush, AFailedExistenceCheckMakesNoFalseConflict) {
  const std::string id = note("Plan", "base\n");
  connect();
  ASSERT_EQ(kind_of(push(id)), Pushed::success);
  rewrite("Plan", file_text(id, "edited\n"));
  // Counted from here: the push reads the notes table for the account's
  // sealed notes, then the row for its tombstone, then for its existence.
  // A row claimed new would be sent at version 1 against the cloud's 2, a
  // conflict.
  emulator_.add_fault({.method = "GET", .path = "/rest/v1/notes", .nth = 3, .status = 500});
  const FfiSyncResult result = push(id);
  EXPECT_EQ(kind_of(result), Pushed::success);
  EXPECT_EQ(cloud_row(id)["content"], "edited\n");
  EXPECT_EQ(cloud_row(id)["version_number"], 3);
}

// ---- sync bases ------------------------------------------------------------

TEST_F(FfiCloudPush, ALaggingDeviceSendsItsBaseVersion) {
  const std::string id = note("Plan", "base\n");
  connect();
  ASSERT_EQ(kind_of(push(id)), Pushed::success);  // cloud at 2
  cloud_edit(id, 2, "theirs\n");                  // cloud at 3
  // This device took that edit (its base is 3) but counted its own versions
  // on to 5.
  rewrite("Plan", file_text(id, "theirs\n"));
  record_base(id, 3, security::compute_content_hash("theirs\n"));
  set_local_version(id, 5);
  rewrite("Plan", file_text(id, "mine on top\n"));
  emulator_.journal().clear();
  ASSERT_EQ(kind_of(push(id)), Pushed::success);
  const auto requests = notes_requests();
  ASSERT_EQ(std::ranges::count_if(requests,
                                  [](const std::string& r) {
                                    return is_versioned_write(r) && r.find("version_number=eq.3") != std::string::npos;
                                  }),
            1)
      << ::testing::PrintToString(requests);
  EXPECT_EQ(cloud_row(id)["version_number"], 4);
  EXPECT_EQ(base_of(id),
            (sync::SyncBase{.cloud_version = 4, .body_hash = security::compute_content_hash("mine on top\n")}));
  EXPECT_EQ(local_note(id).version_number, 4);

  // Another device moves the cloud past the base: a real concurrent edit.
  cloud_edit(id, 4, "theirs again\n");
  rewrite("Plan", file_text(id, "mine again\n"));
  EXPECT_EQ(kind_of(push(id)), Pushed::conflict);
  EXPECT_EQ(base_of(id)->cloud_version, 4);
}

TEST_F(FfiCloudPush, AHashMatchTakesTheCloudsVersionAsLocalVersionAndBase) {
  const std::string id = note("Plan", "base\n");
  connect();
  ASSERT_EQ(kind_of(push(id)), Pushed::success);  // cloud at 2
  cloud_edit(id, 2, "theirs\n");                  // cloud at 3
  rewrite("Plan", file_text(id, "theirs\n"));     // their text arrived here
  ASSERT_EQ(kind_of(push(id)), Pushed::success);
  EXPECT_EQ(local_note(id).version_number, 3);
  EXPECT_EQ(base_of(id),
            (sync::SyncBase{.cloud_version = 3, .body_hash = security::compute_content_hash("theirs\n")}));
}

TEST_F(FfiCloudPush, AHashMatchNeverLowersTheLocalVersion) {
  const std::string id = note("Plan", "base\n");
  connect();
  ASSERT_EQ(kind_of(push(id)), Pushed::success);  // cloud at 2
  set_local_version(id, 7);                       // the notebook moved on since
  ASSERT_EQ(kind_of(push(id)), Pushed::success);  // the same body: a hash match
  EXPECT_EQ(local_note(id).version_number, 7);
  EXPECT_EQ(cloud_version(id), 2);
}

// ---- versions the notebook could not take ----------------------------------

TEST_F(FfiCloudPush, AVersionTheNotebookRefusesWaitsForTheNextPushAcrossARestart) {
  const std::string id = note("Plan", "one\n");
  connect();
  const auto refuse_versions = [&] {
    on_notebook([&](local::LocalBackend& notebook) {
      ASSERT_TRUE(
          notebook.db().storage().execute_sql("CREATE TRIGGER refuse_version BEFORE UPDATE OF version_number ON Note "
                                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
  };
  const auto pending_rows = [&] {
    std::vector<local::MetaEntry> rows;
    on_notebook([&](local::LocalBackend& notebook) {
      rows = local::fetch_meta_entries_with_prefix(notebook, ffi::MarblewickCore::pending_version_sync_prefix).value();
    });
    return rows;
  };
  refuse_versions();
  ASSERT_EQ(kind_of(push(id)), Pushed::success);  // cloud at 2
  rewrite("Plan", file_text(id, "two\n"));
  ASSERT_EQ(kind_of(push(id)), Pushed::success);  // cloud at 3
  EXPECT_EQ(core_->core->pending_version_syncs(), (ffi::MarblewickCore::PendingVersionSyncs{{id, 3}}));
  auto rows = pending_rows();
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].key, "pending_vsync:" + id);
  EXPECT_EQ(rows[0].value, "3");
  EXPECT_EQ(local_note(id).version_number, 1);

  // A new object opens the notebook through the entry, which reads them back.
  core_->core->disconnect_cloud();
  MwCallStatus status{};
  mw_core_free(core_, &status);
  core_ = ffi::abi::new_handle(ffi::MarblewickCore::make(paths_));
  ASSERT_EQ(finish_void(mw_core_open_local_backend(core(), text((dir_ / "data").string()))).code, 0);
  EXPECT_EQ(core_->core->pending_version_syncs(), (ffi::MarblewickCore::PendingVersionSyncs{{id, 3}}));
  on_notebook([&](local::LocalBackend& notebook) {
    ASSERT_TRUE(notebook.db().storage().execute_sql("DROP TRIGGER refuse_version"));
  });

  connect();
  ASSERT_EQ(kind_of(push(id)), Pushed::success);  // the hash matches: nothing new goes up
  EXPECT_TRUE(core_->core->pending_version_syncs().empty());
  EXPECT_TRUE(pending_rows().empty());
  EXPECT_EQ(local_note(id).version_number, 3);
}

// ---- deletion --------------------------------------------------------------

TEST_F(FfiCloudPush, ADeletionIsFalseUnconnectedRefusesABadIdUnsentAndRepeats) {
  const Finished unconnected = delete_call("not a uuid");
  ASSERT_EQ(unconnected.code, 0);
  EXPECT_EQ(unconnected.number, 0);

  connect();
  emulator_.journal().clear();
  const Finished bad = delete_call("not a uuid");
  ASSERT_EQ(bad.code, 1);
  EXPECT_EQ(bad.error().kind, FfiErrorKind::NetworkError);
  EXPECT_TRUE(bad.error().message.starts_with("Failed to soft-delete note from Supabase: ")) << bad.error().message;
  EXPECT_TRUE(notes_requests().empty());

  // A valid id no row has still succeeds, as does a second deletion.
  for (int i = 0; i < 2; ++i) {
    const Finished deleted = delete_call(unknown_id);
    ASSERT_EQ(deleted.code, 0) << deleted.error().display();
    EXPECT_EQ(deleted.number, 1);
  }
}

}  // namespace
}  // namespace mw::test
