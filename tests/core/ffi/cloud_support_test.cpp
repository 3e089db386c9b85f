// What the core object's cloud calls share: the device name and id they
// register under, the text a note file takes when the cloud's arrives, the
// directory walks in the notebook and in the cloud (the emulator), and
// opening sealed conflict texts. Real notebooks in temporary homes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/encryption/content_encryption.hpp"
#include "core/ffi/cloud_support.hpp"
#include "core/ffi/core.hpp"
#include "core/local/db.hpp"
#include "core/security/base64.hpp"
#include "core/supabase/client.hpp"
#include "core/text/utf8.hpp"
#include "tests/core/ffi/cloud_boundary.hpp"
#include "tests/support/files.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

using ffi::FfiErrorKind;

// Counts code points, not bytes: a two-byte letter such as ä counts once.
std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::distance(utf8::code_points(text)));
}

// Keeps the order of the input, because the tests of the directory walks compare order as well as
// content.
std::vector<std::string> names_of(const std::vector<Directory>& directories) {
  std::vector<std::string> names;
  for (const Directory& directory : directories) names.push_back(directory.name);
  return names;
}

// ---- the device name ----

TEST(FfiCloudSupportDeviceName, TrimsTheBaseAndEndsWithTheIdsLastTwelveDigits) {
  // The last twelve hex digits, 0c1d2e3f4a5b, are the whole group after the final dash and become
  // the suffix.
  const std::string id = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  struct Case {
    std::string base;
    std::string device_id;
    std::string name;
    const char* what;
  };
  const std::string long_base(120, 'x');
  // The limit is 100 characters, and a suffix takes 13 of them, the dash and twelve digits, so 87
  // are left for the base. With fewer than twelve digits in the id there is no suffix and the base
  // may fill all 100. The digits keep their letter case.
  const Case cases[] = {
      {"  ", id, "device-0c1d2e3f4a5b", "an empty base becomes \"device\""},
      {"  laptop\t", id, "laptop-0c1d2e3f4a5b", "white space around the base goes"},
      {long_base, id, std::string(87, 'x') + "-0c1d2e3f4a5b", "a long base leaves room for the digits"},
      {"laptop", "abc", "laptop", "without 12 digits, the base alone"},
      {"  ", "xyz", "device", "the fallback alone"},
      {long_base, "0c1d2e3f4a5", std::string(100, 'x'), "11 digits: the base cut to 100"},
      {"laptop", "AB:CD:EF:01:23:45", "laptop-ABCDEF012345", "other characters between the digits are skipped"},
  };
  for (const Case& c : cases) {
    const std::string name = ffi::cloud_device_name(c.base, c.device_id);
    EXPECT_EQ(name, c.name) << c.what;
    EXPECT_LE(characters(name), 100u) << c.what;
  }
  // Counted in characters, not bytes: a base of two-byte letters keeps 87.
  std::string umlauts;
  // 120 letters are 240 bytes. The name keeps 87 letters, 174 bytes, and with the 13 of the suffix
  // comes to 187 bytes but 100 characters. Ending in a whole letter before the dash shows that the
  // cut does not split one.
  for (int i = 0; i < 120; ++i) umlauts += "\xc3\xa4";
  const std::string name = ffi::cloud_device_name(umlauts, id);
  EXPECT_EQ(characters(name), 100u);
  EXPECT_TRUE(name.ends_with("\xc3\xa4-0c1d2e3f4a5b"));
}

// ---- on a local notebook ----

class FfiCloudSupportLocal : public BoundaryTest {
 protected:
  // The notebook has to be open before its root id can be read, and the helpers below use that id
  // as the parent of what they create.
  void SetUp() override {
    adopt_notebook(dir_ / "data");
    on_notebook([&](local::LocalBackend& notebook) { root_ = notebook.root_id(); });
    fs::create_directories(notes_);
  }

  // A note made through the entry, with its file; its id.
  std::string created(std::string_view name, const fs::path& path) {
    // On failure the test is marked as failed and the id comes back empty, so the caller still
    // gets a value.
    const Finished made = finish_buffer(mw_core_create_note(core(), text(root_), text(name), text(path.string())));
    EXPECT_EQ(made.code, 0) << made.error().display();
    return made.code == 0 ? made.value<ffi::FfiNote>().id : std::string();
  }

  // The notebook is only reachable inside the callback, so the result is carried out through a
  // captured variable.
  std::string merged(const std::string& note_id, std::string_view incoming) {
    std::string text;
    on_notebook([&](local::LocalBackend& notebook) {
      text = ffi::content_with_local_metadata(notebook, note_id, incoming);
    });
    return text;
  }

  // The ASSERT macros return from the enclosing function without a value, so they can stand in the
  // callback but not in this function. If one fails, the caller gets an empty directory.
  Directory directory(const std::string& parent, std::string name) {
    Directory made;
    on_notebook([&](local::LocalBackend& notebook) {
      auto added = notebook.add_directory({.parent_id = parent, .name = std::move(name)});
      ASSERT_TRUE(added) << added.error().display();
      made = std::move(*added);
    });
    return made;
  }

  // Made directly in the notebook without a file path, since the walks deal with rows and not with
  // files.
  std::string note_in(const Directory& parent, std::string name) {
    std::string id;
    on_notebook([&](local::LocalBackend& notebook) {
      auto added = notebook.add_note({.directory_id = parent.id, .name = std::move(name)});
      ASSERT_TRUE(added) << added.error().display();
      id = added->id;
    });
    return id;
  }

  std::string root_;
  fs::path notes_ = dir_ / "notes";
};

TEST_F(FfiCloudSupportLocal, TheCloudsBodyArrivesUnderTheLocalBlock) {
  const fs::path file = notes_ / "plan.md";
  const std::string id = created("Plan", file);
  // Holds more than the product's own block, and quotes and indents in a particular way, so the
  // comparisons below show that the local front matter is kept character for character and not
  // written anew.
  const std::string local_yaml = "title: Plan\nmarblewick:\n  enabled: true\n  id: \"" + id +
                                 "\"\n  workspaces:\n    - \"Work\"\n  sync: false\n  alias: \"p\"";
  // Replaces what creating the note put into the file, so that the block under test is exactly
  // this text.
  write_file(file, "---\n" + local_yaml + "\n---\nold body\n");

  // Another device's block gives way to the local one.
  const std::string incoming = "---\nmarblewick:\n  enabled: true\n  id: \"" + std::string(other_unknown_id) +
                               "\"\n  workspaces:\n    - \"Elsewhere\"\n---\nnew body\n";
  // Everything between the local dashes stays, `sync: false` and the alias included. Of the
  // incoming text only the body is taken, and the old local body is gone.
  EXPECT_EQ(merged(id, incoming), "---\n" + local_yaml + "\n---\nnew body\n");

  // A product comment in the cloud's text never comes along.
  EXPECT_EQ(merged(id, "<!-- marblewick: {\"enabled\":true,\"id\":\"" + std::string(other_unknown_id) +
                           "\"} -->\n# From the cloud\n"),
            "---\n" + local_yaml + "\n---\n# From the cloud\n");
}

TEST_F(FfiCloudSupportLocal, WithoutALocalBlockTheIncomingTextLosesOnlyItsComment) {
  const fs::path file = notes_ / "bare.md";
  const std::string id = created("Bare", file);
  // Front matter with only a title has no product block, so there is nothing local to keep and the
  // title "Mine" does not replace the incoming one.
  write_file(file, "---\ntitle: Mine\n---\nlocal body\n");
  const std::string comment = "<!-- marblewick: {\"enabled\":true,\"id\":\"" + std::string(other_unknown_id) + "\"} -->";
  struct Case {
    std::string incoming;
    std::string want;
  };
  // The blank line after the comment goes with it, so the text starts at its heading. Incoming
  // front matter stays as it is when the local file has no block.
  const Case cases[] = {
      {comment + "\n\n# From the cloud\n", "# From the cloud\n"},
      {"# No comment\n", "# No comment\n"},
      {"---\ntitle: Theirs\n---\nbody\n", "---\ntitle: Theirs\n---\nbody\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(merged(id, c.incoming), c.want) << c.incoming;

  // A note without a readable file, and an id no note has: the same.
  fs::remove(file);
  // A missing file and an unknown id are not errors here: the incoming text is still returned,
  // less its comment.
  EXPECT_EQ(merged(id, comment + "\nbody\n"), "body\n");
  EXPECT_EQ(merged(std::string(unknown_id), "plain\n"), "plain\n");
}

TEST_F(FfiCloudSupportLocal, WalksTheLocalTreeParentBeforeChild) {
  // `note_in` takes a directory and not an id, so the root is fetched once as an object.
  Directory root;
  on_notebook([&](local::LocalBackend& notebook) {
    auto fetched = notebook.fetch_directory({.directory_id = root_});
    ASSERT_TRUE(fetched);
    root = *fetched;
  });
  const Directory a = directory(root_, "A");
  const Directory a1 = directory(a.id, "A1");
  const Directory b = directory(root_, "B");
  const Directory leaf = directory(b.id, "Leaf");
  const std::string in_root = note_in(root, "in root");
  const std::string in_a = note_in(a, "in A");
  const std::string in_a1 = note_in(a1, "in A1");
  const std::string in_b = note_in(b, "in B");

  on_notebook([&](local::LocalBackend& notebook) {
    auto below = ffi::map_cloud_directories_for_push(notebook, root_);
    ASSERT_TRUE(below) << below.error().display();
    // Depth first: A1 comes right after A and before B, where a walk level by level would give A,
    // B, A1, Leaf. The directory the walk starts from is not in the list.
    EXPECT_EQ(names_of(*below), (std::vector<std::string>{"A", "A1", "B", "Leaf"}));

    auto notes = ffi::bulk_sync_directory_step(notebook, root_);
    ASSERT_TRUE(notes) << notes.error().display();
    std::vector<std::string> ids;
    for (const Note& note : *notes) ids.push_back(note.id);
    // Here the starting directory does count, and its own notes come first, followed by those of
    // each directory in the order of the walk. Leaf has no notes and adds nothing.
    EXPECT_EQ(ids, (std::vector<std::string>{in_root, in_a, in_a1, in_b}));

    // A directory without subdirectories: exactly its own notes.
    auto only_a1 = ffi::bulk_sync_directory_step(notebook, a1.id);
    ASSERT_TRUE(only_a1);
    ASSERT_EQ(only_a1->size(), 1u);
    EXPECT_EQ(only_a1->front().id, in_a1);
    auto none_below = ffi::map_cloud_directories_for_push(notebook, leaf.id);
    ASSERT_TRUE(none_below);
    // Having nothing below is a success with an empty list, so callers need not treat a leaf as a
    // failure.
    EXPECT_TRUE(none_below->empty());

    // A refused id is the notebook's error, converted.
    auto refused = ffi::bulk_sync_directory_step(notebook, "not-an-id");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FfiErrorKind::InvalidInput);
  });
}

TEST_F(FfiCloudSupportLocal, ConflictsAreNamedAfterTheirNotesAndOpenedWhileTheVaultIs) {
  const std::string id = created("Named", notes_ / "named.md");
  auto key = encryption::EncryptionKey::generate();
  auto sealed = encryption::encrypt_to_text(key, "secret text");
  ASSERT_TRUE(sealed);

  // The first conflict has no name yet and carries one sealed, one plain and one empty text. The
  // second belongs to no note in the notebook but already has a name.
  std::vector<ffi::FfiConflictInfo> conflicts(2);
  conflicts[0].note_id = id;
  conflicts[0].local_content = *sealed;
  conflicts[0].remote_content = "plain";
  conflicts[0].base_content = "";
  conflicts[1].note_id = std::string(unknown_id);
  conflicts[1].note_name = "kept";
  on_notebook([&](local::LocalBackend& notebook) { ffi::fill_conflict_note_names(notebook, conflicts); });
  EXPECT_EQ(conflicts[0].note_name, "Named");
  // A note that cannot be found leaves the name as it was instead of blanking it.
  EXPECT_EQ(conflicts[1].note_name, "kept");

  // Locked: nothing opens.
  ffi::decrypt_conflict_contents(*core_->core, conflicts);
  // The core holds no key yet, so the sealed text must come through unchanged.
  EXPECT_EQ(conflicts[0].local_content, *sealed);

  // The key is moved into the core and must not be used here afterwards. The sealed text was made
  // with it earlier.
  core_->core->hold_key(std::move(key));
  ffi::decrypt_conflict_contents(*core_->core, conflicts);
  EXPECT_EQ(conflicts[0].local_content, "secret text");
  EXPECT_EQ(conflicts[0].remote_content, "plain");
  EXPECT_EQ(conflicts[0].base_content, "");
}

TEST(FfiCloudSupportDecrypt, OpensOnlySealedTexts) {
  const auto key = encryption::EncryptionKey::generate();
  const auto other = encryption::EncryptionKey::generate();
  auto sealed = encryption::encrypt_to_text(key, "hello, sealed");
  ASSERT_TRUE(sealed);
  // Properly sealed under the right key, but the content is not valid UTF-8, so decryption
  // succeeds and the result still cannot be handed on as text.
  auto sealed_bytes = encryption::encrypt(key, std::string_view("\xff\xfe not UTF-8"));
  ASSERT_TRUE(sealed_bytes);
  const std::string sealed_not_text = security::base64_encode(*sealed_bytes);
  struct Case {
    std::string text;
    std::string want;
    const char* what;
  };
  const Case cases[] = {
      {*sealed, "hello, sealed", "a sealed text opens"},
      {"", "", "empty stays empty"},
      {"SGVsbG8gd29ybGQgaG93IGFyZSB5b3UgdG9kYXk/", "SGVsbG8gd29ybGQgaG93IGFyZSB5b3UgdG9kYXk/",
       "plain base64 that does not decrypt stays"},
      {"not base64 at all!", "not base64 at all!", "no base64 stays"},
      {sealed_not_text, sealed_not_text, "a plaintext that is no UTF-8 stays sealed"},
  };
  // The function reports no error: whatever it cannot open comes back as given, so plain and
  // sealed texts can be passed through the same call.
  for (const Case& c : cases) EXPECT_EQ(ffi::decrypt_text_if_encrypted(key, c.text), c.want) << c.what;
  EXPECT_EQ(ffi::decrypt_text_if_encrypted(other, *sealed), *sealed) << "another key opens nothing";
}

// ---- with the cloud ----

class FfiCloudSupportCloud : public CloudBoundaryTest {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so the tests may use the client
  // without checking it.
  void SetUp() override {
    client_ = signed_in_client();
    ASSERT_TRUE(client_);
  }

  // This returns a value, which rules out ASSERT, so a failure is recorded and an empty directory
  // returned.
  Directory cloud_directory(const std::string& parent, std::string name) {
    auto added = client_->add_directory({.parent_id = parent, .name = std::move(name)});
    EXPECT_TRUE(added) << added.error().display();
    return added ? *added : Directory{};
  }

  std::unique_ptr<supabase::SupabaseClient> client_;
};

TEST_F(FfiCloudSupportCloud, ThePullMapListsTheCloudTreeAndEndsAtACycle) {
  const std::string root = client_->root_id();
  const Directory a = cloud_directory(root, "A");
  const Directory a1 = cloud_directory(a.id, "A1");
  (void)cloud_directory(root, "B");

  auto below = ffi::map_cloud_directories_for_pull(*client_, root);
  ASSERT_TRUE(below) << below.error().display();
  // Same order as the walk through the local notebook: parent first, then its children, then the
  // next sibling.
  EXPECT_EQ(names_of(*below), (std::vector<std::string>{"A", "A1", "B"}));
  auto leaf = ffi::map_cloud_directories_for_pull(*client_, a1.id);
  ASSERT_TRUE(leaf);
  EXPECT_TRUE(leaf->empty());

  // A under its own child: the walk stops instead of running on.
  ASSERT_TRUE(client_->move_directory({.directory_id = a.id, .parent_id = a1.id}));
  // The move took A away from the root and closed the loop A, A1, A, so the walk has to start at A
  // to meet it. It fails on reaching A again, and the message names A's id.
  auto cyclic = ffi::map_cloud_directories_for_pull(*client_, a.id);
  ASSERT_FALSE(cyclic);
  EXPECT_EQ(cyclic.error().kind, FfiErrorKind::NetworkError);
  EXPECT_EQ(cyclic.error().message,
            "Failed to fetch directories from Supabase: supabase: directory cycle detected at " + a.id);
}

TEST_F(FfiCloudSupportCloud, TheDeviceIdIsHandedOnOnceAndTheFirstStays) {
  // This fixture sets up only the cloud client, so the test opens a notebook for itself.
  adopt_notebook(dir_ / "data");
  const std::string first = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  on_notebook([&](local::LocalBackend& notebook) {
    // Opening the notebook registered this machine, so its current id has to be cleared to get the
    // case without one.
    notebook.db().set_current_device_id(std::nullopt);
    ffi::propagate_device_id(notebook, *client_);
    EXPECT_EQ(client_->current_device_id(), std::nullopt) << "no id, nothing handed on";

    notebook.db().set_current_device_id(first);
    ffi::propagate_device_id(notebook, *client_);
    EXPECT_EQ(client_->current_device_id(), first);

    // The client already has an id by now, so a different one in the notebook must not replace it.
    notebook.db().set_current_device_id(std::string(unknown_id));
    ffi::propagate_device_id(notebook, *client_);
    EXPECT_EQ(client_->current_device_id(), first);
  });
}

}  // namespace
}  // namespace mw::test
