// Cloud push and pull through the application's core object, against the
// hosted-backend emulator: what the calls answer before a session, a push
// that reaches the emulator, a pull that brings another device's note, and
// the session kept where the daemon reads it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "core/auth/auth_tokens.hpp"
#include "tests/desktop/bridge_support/cloud_home.hpp"
#include "tests/support/files.hpp"

namespace mw::bridge {
namespace {

namespace fs = std::filesystem;

using ffi::FfiErrorKind;
using ffi::FfiSyncAllResult;
using ffi::FfiSyncResult;
using test::wait;

// Runs pushes and pulls through core_ and checks each outcome where it should show: in the call's
// result, in the emulator's journal and rows, or in files under config_dir(). The helpers take the
// core as an argument, so the same steps serve this device and the second one. Order carries the
// tests: a session has to be connected before a push can land, and the other device has to push
// before this one pulls. Without a session, the results and the silent journal are checked
// together.
class BridgeCloud : public test::CloudHome {
 protected:
  // Creates the note first and gives it its text with a second call, since creation takes only a
  // directory, a name and a path. Returns the id even if saving the text failed, but an empty
  // string if creation did. The checks are EXPECT and not ASSERT because a fatal assertion returns
  // without a value, which a function returning a string can't do.
  std::string note(MarblewickCore& core, const std::string& root, const fs::path& folder, const std::string& name,
                   const std::string& body) {
    fs::create_directories(folder);
    auto made = wait(core.create_note(root, name, (folder / (name + ".md")).string()));
    // The streamed part is evaluated only when the check fails, so error() isn't called on a
    // successful result.
    EXPECT_TRUE(made) << made.error().description();
    if (!made) return {};
    auto saved = wait(core.update_note_content(made->id, body));
    EXPECT_TRUE(saved) << saved.error().description();
    return made->id;
  }
  // A failure is recorded here and an empty id returned, so the caller goes on and fails at its
  // next step.
  static std::string root_of(MarblewickCore& core) {
    auto root = wait(core.get_root_directory());
    EXPECT_TRUE(root) << root.error().description();
    return root ? root->id : std::string();
  }
  // The files of a folder holding `text`.
  static std::vector<fs::path> files_holding(const fs::path& folder, const std::string& text) {
    std::vector<fs::path> found;
    // With the error code, a folder that can't be opened gives an empty range in place of an
    // exception, and the caller sees no matches. Subfolders aren't descended into.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
      if (test::read_file(entry.path()).find(text) != std::string::npos) found.push_back(entry.path());
    }
    return found;
  }
};

TEST_F(BridgeCloud, WithoutASessionPushesAreSkippedAndBulkPassesFail) {
  open_notebook();
  const std::string id = note(core_, root_, notes_dir(), "Plan", "words\n");
  auto folder = wait(core_.create_directory(root_, "Projects"));
  ASSERT_TRUE(folder) << folder.error().description();
  auto tag = wait(core_.create_tag("Work", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(tag) << tag.error().description();

  // The lambdas capture by reference and run only in the loop below, while id, folder and tag are
  // still alive.
  const struct {
    std::string what;
    std::function<CoreResult<FfiSyncResult>()> push;
  } pushes[] = {
      {"note", [&] { return wait(core_.sync_note_to_cloud(id)); }},
      {"directory", [&] { return wait(core_.sync_directory_to_cloud(folder->id)); }},
      {"tag", [&] { return wait(core_.sync_tag_to_cloud(tag->id)); }},
      {"note tag", [&] { return wait(core_.sync_note_tag_to_cloud(id, tag->id)); }},
  };
  for (const auto& c : pushes) {
    SCOPED_TRACE(c.what);
    const auto pushed = c.push();
    ASSERT_TRUE(pushed) << pushed.error().description();
    // A skip is a successful result with its own alternative, so the check above can't tell it
    // from a real push.
    EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Skipped>(pushed->value));
  }
  const auto deleted = wait(core_.sync_note_deletion_to_cloud(id));
  ASSERT_TRUE(deleted) << deleted.error().description();
  // A deletion has no Skipped alternative: it succeeds and answers false.
  EXPECT_FALSE(*deleted);

  const struct {
    std::string what;
    std::function<CoreResult<FfiSyncAllResult>()> pass;
  } passes[] = {
      {"push all", [&] { return wait(core_.sync_all_notes_to_cloud()); }},
      {"pull notes", [&] { return wait(core_.pull_all_notes_from_cloud()); }},
      {"pull tags", [&] { return wait(core_.pull_all_tags_from_cloud()); }},
      {"pull note tags", [&] { return wait(core_.pull_all_note_tags_from_cloud()); }},
  };
  for (const auto& c : passes) {
    SCOPED_TRACE(c.what);
    const auto passed = c.pass();
    ASSERT_FALSE(passed);
    // Compares kind and text together, so rewording the core's message fails this test.
    EXPECT_EQ(passed.error(), CallError(ffi::FfiError{FfiErrorKind::NetworkError, "Supabase not connected"}))
        << passed.error().description();
  }
  // The one bulk pass that answers instead: every count zero.
  const auto links = wait(core_.pull_all_note_workspaces_from_cloud());
  ASSERT_TRUE(links) << links.error().description();
  EXPECT_EQ(*links, FfiSyncAllResult{});
  // Checked last so that it covers the calls above, including those that reported success.
  EXPECT_TRUE(emulator_.journal().requests().empty()) << "nothing reached the cloud";
}

TEST_F(BridgeCloud, AConnectedPushLandsAndTheSessionIsKeptForTheDaemon) {
  open_notebook();
  ASSERT_TRUE(wait(core_.register_device("Laptop A", "linux")));
  const test::cloud::Tokens tokens = sign_in();
  const auto connected = connect(core_, tokens);
  ASSERT_TRUE(connected) << connected.error().description();

  // What the connect stored: the session's accounts, in the file the
  // keychain falls back to without a session bus, where the daemon reads
  // them. The sign-in handed over no creation time, so that one is absent.
  const auto secrets = nlohmann::json::parse(test::read_file(config_dir() / "auth-secrets.json"));
  // at() throws for a missing key, so an account that wasn't stored fails the test outright.
  EXPECT_EQ(secrets.at(std::string(access_token_account)), tokens.access_token);
  EXPECT_EQ(secrets.at(std::string(refresh_token_account)), tokens.refresh_token);
  EXPECT_EQ(secrets.at(std::string(user_id_account)), tokens.user_id);
  EXPECT_EQ(secrets.at(std::string(user_email_account)), tokens.email);
  EXPECT_FALSE(secrets.contains(std::string(user_created_at_account)));
  // The client's own reckoning of the same expiry, from its lifetime.
  const auto kept_expiry = std::stoull(secrets.at(std::string(expires_at_account)).get<std::string>());
  EXPECT_LE(kept_expiry, expires_at_);
  // Together the two checks allow the stored expiry to be up to 60 seconds early and never late:
  // with expires_at_ at 1000, 940 to 1000 pass. Adding on the stored side avoids an unsigned
  // subtraction that could wrap.
  EXPECT_GE(kept_expiry + 60, expires_at_);
  // The reverse check: a stored key with this prefix has to be a listed token account, so an
  // unlisted one fails. Keys without the prefix are passed over.
  for (const auto& [key, value] : secrets.items()) {
    if (!key.starts_with("supabase_")) continue;
    EXPECT_NE(std::find(token_accounts.begin(), token_accounts.end(), key), token_accounts.end()) << key;
  }

  const std::string id = note(core_, root_, notes_dir(), "Plan", "first words\n");
  // Drops what the connect and the note's creation sent, so that a match below can only come from
  // the push.
  emulator_.journal().clear();
  const auto pushed = wait(core_.sync_note_to_cloud(id));
  ASSERT_TRUE(pushed) << pushed.error().description();
  EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Success>(pushed->value));
  bool sent = false;
  for (const auto& request : emulator_.journal().requests()) {
    // Path and id have to match in the same request. The prefix test leaves room for a query
    // string after the table name.
    sent = sent || (request.path.starts_with("/rest/v1/notes") && request.body.find(id) != std::string::npos);
  }
  EXPECT_TRUE(sent) << "the journal shows the note's request";
  const auto row = cloud_note(id);
  // Indexing a null value with a key throws, so a missing row has to stop the test here.
  ASSERT_FALSE(row.is_null());
  EXPECT_NE(row["content"].get<std::string>().find("first words"), std::string::npos);
  EXPECT_EQ(row["name"], "Plan");
}

TEST_F(BridgeCloud, APullMaterialisesANoteTheOtherDeviceWrote) {
  open_connected();
  test::CloudDevice& other = second_device();
  const std::string id = note(other.core, root_of(other.core), other.notes_folder(), "Letter", "from the laptop\n");
  const auto pushed = wait(other.core.sync_note_to_cloud(id));
  ASSERT_TRUE(pushed) << pushed.error().description();
  ASSERT_TRUE(std::holds_alternative<FfiSyncResult::Success>(pushed->value));

  const auto pulled = wait(core_.pull_all_notes_from_cloud());
  ASSERT_TRUE(pulled) << pulled.error().description();
  EXPECT_EQ(pulled->synced, 1U);
  // front() is reached only if the check fails, which means the list isn't empty.
  EXPECT_TRUE(pulled->errors.empty()) << pulled->errors.front();
  // Searches by id, so the test doesn't depend on the file name the pull chose. A second copy
  // would fail the count as much as a missing file.
  const auto files = files_holding(config_dir() / "notes", id);
  ASSERT_EQ(files.size(), 1U) << "one file in this device's notes folder, carrying the note's id";
  EXPECT_NE(test::read_file(files.front()).find("from the laptop"), std::string::npos);
  // The file alone isn't enough: the note also has to be known to this core under the id the other
  // device gave it.
  const auto here = wait(core_.get_note(id));
  ASSERT_TRUE(here) << here.error().description();
  EXPECT_EQ(here->name, "Letter");
}

}  // namespace
}  // namespace mw::bridge
