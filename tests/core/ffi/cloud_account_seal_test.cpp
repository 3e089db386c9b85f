// Encryption on an account the cloud already holds notes of, two core
// objects of one user on one emulator, through the C entries: a set-up
// leaves no readable text in any row of the account, also when it is
// stopped half-way and finished after a restart; a second key is refused
// while the account's notes are sealed with another; a note the key held
// here does not open is held locked, never an empty note; and nothing goes
// up plain while no key is held on an account that has one.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/ffi/core.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/security/secret_string.hpp"
#include "core/supabase/client.hpp"
#include "tests/core/ffi/sealed_account.hpp"
#include "tests/support/cloud/database.hpp"
#include "tests/support/cloud/journal.hpp"
#include "tests/support/cloud/schema.hpp"
#include "tests/support/files.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiSyncResult;

class FfiCloudAccountSeal : public SealedAccountTest {
 protected:
  void SetUp() override {
    fs::create_directories(a_notes_);
    start_a();
  }
  // What a set-up in this file's tests leaves readable: the rows only (a
  // set-up stopped half-way sends the cloud's older texts on their way to
  // their seal).
  std::vector<std::string> plain_rows() {
    std::vector<std::string> found;
    for (std::string& leftover : plain_leftovers()) {
      if (leftover.find(" sent \"") == std::string::npos) found.push_back(std::move(leftover));
    }
    return found;
  }

  // A team of the user's with a member, and its shared workspace holding
  // `note` and a note of the member's own.
  struct Team {
    std::string workspace;
    std::string theirs;
  };
  static constexpr const char* member_email = "member@example.com";
  static constexpr const char* member_password = "member password 1";
  Team share_with_team(const std::string& note) {
    const std::string user = cloud_row("notes", note)["user_id"].get<std::string>();
    emulator_.seed("teams", nlohmann::json::array({{{"name", "crew"}, {"owner_id", user}}}));
    const std::string team = emulator_.rows("teams").back()["id"].get<std::string>();
    emulator_.seed("team_members", nlohmann::json::array({{{"team_id", team}, {"user_id", user}, {"role", "owner"}}}));
    emulator_.seed("shared_workspaces", nlohmann::json::array({{{"team_id", team}, {"name", "crew notes"}}}));
    Team made{.workspace = emulator_.rows("shared_workspaces").back()["id"].get<std::string>(),
              .theirs = "01a2e000-0000-7000-8000-00000000c0c0"};
    // A team member's note in the same workspace is not the user's to seal.
    const std::string member = emulator_.auth().add_user(member_email, member_password);
    emulator_.seed("team_members",
                   nlohmann::json::array({{{"team_id", team}, {"user_id", member}, {"role", "member"}}}));
    emulator_.seed("notes", nlohmann::json::array({{{"id", made.theirs},
                                                    {"directory_id", a_root_},
                                                    {"user_id", member},
                                                    {"name", "theirs"},
                                                    {"content", "a member's words\n"},
                                                    {"version_number", 1}}}));
    emulator_.seed("shared_workspace_notes",
                   nlohmann::json::array({{{"workspace_id", made.workspace}, {"note_id", note}, {"added_by", user}},
                                          {{"workspace_id", made.workspace}, {"note_id", made.theirs},
                                           {"added_by", member}}}));
    return made;
  }
  void unshare_all() {
    emulator_.with_db([](cloud::Database& db) {
      auto& links = db.data(*cloud::find_table("shared_workspace_notes"));
      while (!links.rows().empty()) links.erase(links.rows().begin()->first);
    });
  }
  // What the team's member reads of the workspace's notes, by note id.
  struct Read {
    bool sealed = false;
    std::string content;
  };
  std::map<std::string, Read> member_reads(const std::string& workspace) {
    auto member = supabase::SupabaseClient::connect(
        emulator_.base_url(), emulator_.anon_key(), member_email, SecretString(member_password),
        supabase::ClientSeams{.http = std::make_shared<net::CurlHttpClient>(), .user_paths = member_paths_});
    EXPECT_TRUE(member) << member.error().display();
    std::map<std::string, Read> read;
    if (!member) return read;
    auto notes = (*member)->fetch_shared_workspace_notes({.workspace_id = workspace});
    EXPECT_TRUE(notes) << notes.error().display();
    if (!notes) return read;
    for (const auto& note : *notes) {
      auto content = (*member)->fetch_note_content({.note_id = note.id});
      EXPECT_TRUE(content) << content.error().display();
      read.emplace(note.id, Read{.sealed = note.is_encrypted, .content = content.value_or("")});
    }
    return read;
  }
  bool sealed_in_cloud(const std::string& id) {
    const Finished asked = finish_i8(mw_core_is_note_sealed_in_cloud(core(), text(id)));
    EXPECT_EQ(asked.code, 0) << asked.error().display();
    return asked.number != 0;
  }

  platform::UserPaths member_paths_ = user_paths(dir_ / "m-home", dir_ / "m-config");
};

TEST_F(FfiCloudAccountSeal, ASetUpStoppedHalfWayAndFinishedAfterARestartLeavesNoPlainTextInAnyRow) {
  // Five notes with a history, one of them deleted, and a conflict.
  std::vector<std::string> ids;
  for (const std::string name : {"plan", "diary", "recipes", "letters", "gone"}) {
    const std::string id = note(Device::A, a_notes_, a_root_, name, name + " first words\n");
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), id).value));
    write(Device::A, id, name + " second words\n");
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), id).value));
    ids.push_back(id);
  }
  const std::string& diary = ids[1];
  const std::string& letters = ids[3];
  const std::string& gone = ids[4];
  expect_done(finish_void(mw_core_delete_note(core(), text(gone))));
  ASSERT_EQ(finish_i8(mw_core_sync_note_deletion_to_cloud(core(), text(gone))).code, 0);
  start_b();
  start_up_sync(Device::B);
  write(Device::B, diary, "diary words from B\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(b(), diary).value));
  write(Device::A, diary, "diary words from A\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Conflict>(push(core(), diary).value));
  ASSERT_FALSE(emulator_.rows("conflicts").empty());
  ASSERT_FALSE(emulator_.rows("note_versions").empty());
  ASSERT_FALSE(plain_rows().empty());

  // The set-up's sealing stops at its second note: the process ends there.
  emulator_.add_fault({.method = "PATCH", .path = "/rest/v1/notes", .nth = 2, .status = 500});
  ASSERT_EQ(finish_void(mw_core_setup_encryption(core(), text(a_password))).code, 0);
  // Before the restart A edits a note still plain in the cloud: its push
  // keeps the replaced text as a sealed version, not a plain one.
  write(Device::A, letters, "letters third words\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), letters).value));
  ASSERT_FALSE(plain_rows().empty()) << "the fault did not stop the sealing";

  restart_a();
  expect_done(finish_void(mw_core_unlock_vault(core(), text(a_password))));
  start_up_sync(Device::A);
  for (const std::string& leftover : plain_rows()) ADD_FAILURE() << leftover;
  for (const auto& row : emulator_.rows("notes")) EXPECT_EQ(row["is_encrypted"], true) << row.dump();
  EXPECT_FALSE(cloud_row("notes", gone)["deleted_at"].is_null());

  // Everything sealed opens under the account's key: B imports it and reads
  // every live note, and every version and conflict side opens.
  const Finished exported = sync_call(mw_core_export_recovery_key, core(), text(a_password));
  ASSERT_EQ(exported.code, 0) << exported.error().display();
  ASSERT_EQ(finish_void(mw_core_import_recovery_key(b(), text(exported.bytes), text(b_password))).code, 0);
  for (const auto& row : emulator_.rows("note_versions")) {
    // A note's first, empty text says nothing and is left as it is.
    if (row["content"] == "") continue;
    const Finished opened = finish_buffer(mw_core_decrypt_content(b(), text(row["content"].get<std::string>())));
    EXPECT_EQ(opened.code, 0) << row.dump();
  }
  for (const auto& row : emulator_.rows("conflicts")) {
    for (const char* side : {"local_content", "remote_content"}) {
      const Finished opened = finish_buffer(mw_core_decrypt_content(b(), text(row[side].get<std::string>())));
      EXPECT_EQ(opened.code, 0) << side << " " << row.dump();
    }
  }
  const Finished letters_cloud = finish_buffer(mw_core_fetch_note_content_from_cloud(b(), text(letters)));
  ASSERT_EQ(letters_cloud.code, 0) << letters_cloud.error().display();
  const Finished letters_text = finish_buffer(mw_core_decrypt_content(b(), text(letters_cloud.bytes)));
  ASSERT_EQ(letters_text.code, 0) << letters_text.error().display();
  EXPECT_NE(letters_text.bytes.find("letters third words"), std::string::npos) << letters_text.bytes;
}

TEST_F(FfiCloudAccountSeal, TheSealsPushRecordsNoPlainVersion) {
  const std::string plan = note(Device::A, a_notes_, a_root_, "plan", "plan first words\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  const auto versions_before = emulator_.rows("note_versions").size();
  ASSERT_EQ(finish_void(mw_core_setup_encryption(core(), text(a_password))).code, 0);
  (void)sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  EXPECT_EQ(emulator_.rows("note_versions").size(), versions_before) << "the seal made a version";
  for (const std::string& leftover : plain_rows()) ADD_FAILURE() << leftover;
  EXPECT_EQ(cloud_row("notes", plan)["is_encrypted"], true);
}

TEST_F(FfiCloudAccountSeal, ASecondKeyIsRefusedWhileTheAccountsNotesAreSealedWithAnother) {
  ASSERT_EQ(finish_void(mw_core_setup_encryption(core(), text(a_password))).code, 0);
  const std::string plan = note(Device::A, a_notes_, a_root_, "plan", "sealed by A\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  start_b();
  start_up_sync(Device::B);

  const Finished refused = finish_void(mw_core_setup_encryption(b(), text(b_password)));
  ASSERT_NE(refused.code, 0) << "B set up a second key on the account";
  EXPECT_EQ(refused.error().kind, ffi::FfiErrorKind::EncryptionError);
  EXPECT_NE(refused.error().display().find("Import Recovery Key"), std::string::npos) << refused.error().display();
  const Finished status = sync_call(mw_core_get_encryption_status, b());
  ASSERT_EQ(status.code, 0);
  EXPECT_FALSE(status.value<ffi::FfiEncryptionStatus>().is_configured) << "the refused set-up left a key file";
}

// B holds a key of its own (set up while it was away from the cloud): A's
// sealed notes, by the pull and by the live feed, are held locked there,
// never empty notes B can type into and push over A's text.
TEST_F(FfiCloudAccountSeal, ANoteSealedUnderAnotherKeyIsHeldLockedNeverAnEmptyNote) {
  ASSERT_EQ(finish_void(mw_core_setup_encryption(core(), text(a_password))).code, 0);
  const std::string pulled = note(Device::A, a_notes_, a_root_, "pulled", "pulled words of A\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), pulled).value));
  start_b();
  expect_done(finish_void(mw_core_disconnect_supabase(b())));
  ASSERT_EQ(finish_void(mw_core_setup_encryption(b(), text(b_password))).code, 0);
  expect_done(connect_through_entry(b(), session(3600)));
  start_up_sync(Device::B);

  const Finished read = finish_buffer(mw_core_get_note_content(b(), text(pulled)));
  ASSERT_NE(read.code, 0) << "a note B's key does not open reads as: \"" << read.bytes << "\"";
  EXPECT_EQ(read.error().kind, ffi::FfiErrorKind::VaultLocked) << read.error().display();

  // The live feed: A's new note's first row (sealed, still empty), then its
  // sealed text.
  const std::string live = note(Device::A, a_notes_, a_root_, "live", "live words of A\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), live).value));
  cloud::Row row = cloud_row("notes", live);
  const std::string sealed = row["content"].get<std::string>();
  row["content"] = "";
  row["version_number"] = 1;
  const auto apply = [&](const char* event, const cloud::Row& change) {
    expect_done(finish_void(mw_core_process_realtime_event(b(), text(event), text("notes"), text(change.dump()))));
  };
  apply("INSERT", row);
  row["content"] = sealed;
  row["version_number"] = 2;
  apply("UPDATE", row);
  const Finished live_read = finish_buffer(mw_core_get_note_content(b(), text(live)));
  ASSERT_NE(live_read.code, 0) << "a note B's key does not open reads as: \"" << live_read.bytes << "\"";
  EXPECT_EQ(live_read.error().kind, ffi::FfiErrorKind::VaultLocked) << live_read.error().display();
  // Nothing of B's goes over A's text.
  EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Skipped>(push(b(), live).value));
  (void)sync_all(b(), &mw_core_sync_all_notes_to_cloud);
  EXPECT_EQ(cloud_row("notes", live)["content"], sealed);
}

// A's vault locked after a restart, and B without any key: a note made or
// edited there waits, and goes up sealed once the key is there.
TEST_F(FfiCloudAccountSeal, NothingGoesUpPlainWhileNoKeyIsHeldOnAnAccountThatHasOne) {
  ASSERT_EQ(finish_void(mw_core_setup_encryption(core(), text(a_password))).code, 0);
  const std::string plan = note(Device::A, a_notes_, a_root_, "plan", "plan sealed words\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  restart_a();

  const std::string fresh = note(Device::A, a_notes_, a_root_, "fresh", "made while locked\n");
  EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Skipped>(push(core(), fresh).value));
  write(Device::A, plan, "plan edited while locked\n");
  EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Skipped>(push(core(), plan).value));
  const ffi::FfiSyncAllResult waited = sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  EXPECT_GE(waited.encrypted_skipped_vault_locked, 2U) << "the wait for the key goes unsaid";
  EXPECT_EQ(cloud_row("notes", fresh), nullptr) << cloud_row("notes", fresh).dump();

  start_b();
  start_up_sync(Device::B);
  const Finished b_root = finish_buffer(mw_core_get_root_directory(b()));
  ASSERT_EQ(b_root.code, 0) << b_root.error().display();
  fs::create_directories(b_notes_);
  const std::string from_b =
      note(Device::B, b_notes_, b_root.value<ffi::FfiDirectory>().id, "from-b", "made on B without a key\n");
  EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Skipped>(push(b(), from_b).value));
  (void)sync_all(b(), &mw_core_sync_all_notes_to_cloud);
  EXPECT_EQ(cloud_row("notes", from_b), nullptr) << cloud_row("notes", from_b).dump();
  for (const std::string& leftover : plain_leftovers()) ADD_FAILURE() << leftover;

  expect_done(finish_void(mw_core_unlock_vault(core(), text(a_password))));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), fresh).value));
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  EXPECT_EQ(cloud_row("notes", fresh)["is_encrypted"], true);
  for (const std::string& leftover : plain_leftovers()) ADD_FAILURE() << leftover;
}

// A note of the user's in a team's shared workspace: the set-up asks
// first, by a refusal that says how many and what to do and changes
// nothing; with the note taken out it goes ahead and seals it.
TEST_F(FfiCloudAccountSeal, ASetUpAsksFirstWhileANoteIsSharedWithATeam) {
  const std::string plan = note(Device::A, a_notes_, a_root_, "plan", "plan the team reads\n");
  const std::string diary = note(Device::A, a_notes_, a_root_, "diary", "diary of my own\n");
  for (const std::string& id : {plan, diary}) {
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), id).value));
  }
  const std::string theirs = share_with_team(plan).theirs;

  const Finished asked = finish_void(mw_core_setup_encryption(core(), text(a_password)));
  ASSERT_NE(asked.code, 0) << "the set-up sealed a note the team reads";
  EXPECT_EQ(asked.error().kind, ffi::FfiErrorKind::EncryptionError);
  EXPECT_NE(asked.error().display().find("1 note is shared with a team"), std::string::npos)
      << asked.error().display();
  EXPECT_NE(asked.error().display().find("Remove it from the team's shared workspaces"), std::string::npos)
      << asked.error().display();
  const Finished status = sync_call(mw_core_get_encryption_status, core());
  ASSERT_EQ(status.code, 0);
  EXPECT_FALSE(status.value<ffi::FfiEncryptionStatus>().is_configured) << "the refused set-up left a key file";
  EXPECT_TRUE(emulator_.rows("account_keys").empty());
  for (const auto& row : emulator_.rows("notes")) EXPECT_EQ(row["is_encrypted"], false) << row.dump();
  // Nothing waits to be sealed later either: an edit still goes up as it is.
  write(Device::A, diary, "diary edited after the question\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), diary).value));
  (void)sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  EXPECT_EQ(cloud_row("notes", plan)["content"], "plan the team reads\n");
  EXPECT_EQ(cloud_row("notes", diary)["is_encrypted"], false);

  unshare_all();
  expect_done(finish_void(mw_core_setup_encryption(core(), text(a_password))));
  for (const auto& row : emulator_.rows("notes")) {
    EXPECT_EQ(row["is_encrypted"], row["id"] != theirs) << row.dump();
  }
  for (const std::string& leftover : plain_rows()) ADD_FAILURE() << leftover;
}

// Set up signed out, the set-up could not ask: once signed in, the seal the
// sync finishes leaves the note a team reads readable to the team, says so
// once, and seals the rest; the note's edits still reach the team, and once
// the user takes it out of the workspace its next push seals it.
TEST_F(FfiCloudAccountSeal, ASetUpMadeSignedOutLeavesANoteATeamReadsReadableAndSaysSo) {
  const std::string plan = note(Device::A, a_notes_, a_root_, "plan", "plan the team reads\n");
  const std::string diary = note(Device::A, a_notes_, a_root_, "diary", "diary of my own\n");
  for (const std::string& id : {plan, diary}) {
    ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), id).value));
  }
  const Team team = share_with_team(plan);
  expect_done(finish_void(mw_core_disconnect_supabase(core())));
  ASSERT_EQ(finish_void(mw_core_setup_encryption(core(), text(a_password))).code, 0);
  expect_done(connect_through_entry(core(), session(3600)));

  (void)sync_all(core(), &mw_core_pull_all_notes_from_cloud);
  const ffi::FfiSyncAllResult sealed = sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  const std::string told =
      "1 note shared with a team stays readable to the team; take it out of the team's shared workspaces to seal it.";
  EXPECT_EQ(std::ranges::count(sealed.errors, told), 1) << ::testing::PrintToString(sealed.errors);
  EXPECT_EQ(cloud_row("notes", diary)["is_encrypted"], true);
  EXPECT_EQ(opened(Device::A, cloud_row("notes", diary)["content"].get<std::string>()), "diary of my own\n");
  EXPECT_EQ(cloud_row("notes", team.theirs)["content"], "a member's words\n");
  auto read = member_reads(team.workspace);
  ASSERT_TRUE(read.contains(plan)) << "the team lost the note";
  EXPECT_FALSE(read.at(plan).sealed);
  EXPECT_EQ(read.at(plan).content, "plan the team reads\n");
  // Said once; and every caller asks one answer of what the cloud holds.
  const ffi::FfiSyncAllResult again = sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  EXPECT_EQ(std::ranges::count(again.errors, told), 0) << ::testing::PrintToString(again.errors);
  EXPECT_FALSE(sealed_in_cloud(plan));
  EXPECT_TRUE(sealed_in_cloud(diary));

  // The owner's edit reaches the team as it is.
  write(Device::A, plan, "plan edited for the team\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  read = member_reads(team.workspace);
  ASSERT_TRUE(read.contains(plan));
  EXPECT_EQ(read.at(plan).content, "plan edited for the team\n");
  // Nothing else of the account stays readable.
  for (const std::string& leftover : plain_rows()) {
    if (leftover.find("plan ") == std::string::npos) ADD_FAILURE() << leftover;
  }

  // Taken out of the workspace, the note is sealed by its next push.
  unshare_all();
  EXPECT_TRUE(sealed_in_cloud(plan));
  write(Device::A, plan, "plan of my own now\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  EXPECT_EQ(cloud_row("notes", plan)["is_encrypted"], true);
  EXPECT_EQ(opened(Device::A, cloud_row("notes", plan)["content"].get<std::string>()), "plan of my own now\n");
  // What its plain pushes left behind is sealed by the next sync, which
  // says nothing more.
  const ffi::FfiSyncAllResult after = sync_all(core(), &mw_core_sync_all_notes_to_cloud);
  EXPECT_EQ(std::ranges::count(after.errors, told), 0) << ::testing::PrintToString(after.errors);
  for (const std::string& leftover : plain_rows()) ADD_FAILURE() << leftover;
}

// A conflict of a note a team reads, from before a set-up made signed out,
// keeps its sides as the note they are of: resolved while the vault is
// locked, the team reads the text kept and no file holds a ciphertext.
TEST_F(FfiCloudAccountSeal, AConflictOfANoteATeamReadsIsResolvedAsTheTeamReadsIt) {
  fs::create_directories(b_notes_);
  const std::string plan = note(Device::A, a_notes_, a_root_, "plan", "plan as both had it\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(core(), plan).value));
  start_b();
  start_up_sync(Device::B);
  write(Device::B, plan, "plan as B wrote it\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(push(b(), plan).value));
  write(Device::A, plan, "plan as A wrote it\n");
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Conflict>(push(core(), plan).value));
  const Team team = share_with_team(plan);
  expect_done(finish_void(mw_core_disconnect_supabase(core())));
  ASSERT_EQ(finish_void(mw_core_setup_encryption(core(), text(a_password))).code, 0);
  expect_done(connect_through_entry(core(), session(3600)));
  // The seal finished by an unlock, with no push after it.
  expect_done(finish_void(mw_core_lock_vault(core())));
  expect_done(finish_void(mw_core_unlock_vault(core(), text(a_password))));
  ASSERT_FALSE(emulator_.rows("conflicts").empty());
  // Its sides stay as readable as the note: a resolution writes one as its text.
  for (const auto& row : emulator_.rows("conflicts")) {
    for (const char* side : {"local_content", "remote_content"}) {
      EXPECT_TRUE(row[side].get<std::string>().contains("plan as")) << row.dump();
    }
  }

  expect_done(finish_void(mw_core_lock_vault(core())));
  const Finished listed = finish_buffer(mw_core_get_unresolved_conflicts(core()));
  ASSERT_EQ(listed.code, 0) << listed.error().display();
  const auto met = listed.value<std::vector<ffi::FfiConflictInfo>>();
  ASSERT_FALSE(met.empty());
  expect_done(finish_void(
      mw_core_resolve_conflict(core(), text(met.front().id), value(ffi::FfiConflictResolution::keepRemote))));
  const std::string file = read_file(a_notes_ / "plan.md");
  EXPECT_TRUE(file.ends_with("plan as B wrote it\n")) << file;
  const auto read = member_reads(team.workspace);
  ASSERT_TRUE(read.contains(plan)) << "the team lost the note";
  EXPECT_FALSE(read.at(plan).sealed);
  EXPECT_EQ(read.at(plan).content, "plan as B wrote it\n");
}

}  // namespace
}  // namespace mw::test
