// A note made in the terminal UI on the hosted backend: its file's text
// goes up with it, and a refused upload leaves the note made and says so.

#include <gtest/gtest.h>

#include "core/net/curl_http_client.hpp"
#include "core/security/safe_read.hpp"
#include "core/supabase/client.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/tui/actions/menu_flow_fixture.hpp"

namespace mw::tui::testing {
namespace {

// Each test opens the App on an emulated cloud, answers the prompts that add a note, and checks
// both the local file and what the cloud holds. open_cloud_notebook has to run before create,
// because it adds the account that device signs in with and builds the App around that client.
constexpr const char* kEmail = "a@example.com";
constexpr const char* kPassword = "passphrase123";

// Made before the App and gone after it, whose client talks to it.
struct EmulatorFirst {
  test::cloud::CloudEmulator emulator;
};

// Bases are built in the order listed and destroyed in reverse, so EmulatorFirst must stay ahead
// of MenuFlowFixture. As an ordinary member, the emulator would be gone before the fixture's base
// is torn down.
class NoteCreationCloudTest : protected EmulatorFirst, public MenuFlowFixture {
 protected:
  std::unique_ptr<supabase::SupabaseClient> device(std::string id) {
    auto client = supabase::SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), kEmail,
                                                    SecretString(kPassword),
                                                    supabase::ClientSeams{.http = std::make_shared<net::CurlHttpClient>()});
    EXPECT_TRUE(client) << client.error().display();
    // ASSERT_TRUE needs a void function, so a failed connection is recorded above and comes back
    // as null for the caller to assert on.
    if (!client) return nullptr;
    (*client)->set_current_device_id(std::move(id));
    return std::move(*client);
  }

  // The App on this user's notebook in the cloud, as one of its devices.
  void open_cloud_notebook() {
    emulator.auth().add_user(kEmail, kPassword);
    auto mine = device("0190a000-0000-7000-8000-00000000000a");
    ASSERT_TRUE(mine);
    auto s = services();
    // The opener ignores the event's fields and moves out the client connected above. It captures
    // a local by reference, so it works once and only until this function returns; the dispatch
    // below stays within that span.
    s.openers.supabase = [&mine](EntryEvent::OpenSupabase) -> store::OpenedBackend { return std::move(mine); };
    make({}, std::move(s));
    app->handle_dispatch_action(mw::Event(EntryEvent::OpenSupabase{emulator.base_url(), emulator.anon_key(), kEmail, {}}));
    ASSERT_NE(app->store.backend(), nullptr);
  }

  void create(std::string_view path) {
    choose(0, "Add note");
    submit("Plan");
    submit(path);
    submit("");
  }
};

TEST_F(NoteCreationCloudTest, TheNewFilesTextIsUploaded) {
  open_cloud_notebook();
  create("~/plan.md");
  ASSERT_EQ(alert(), "Created note: Plan");
  EXPECT_EQ(status().value_or("").find("content sync failed"), std::string::npos) << *status();

  auto text = security::read_to_string_no_follow(home() / "plan.md");
  ASSERT_TRUE(text);
  // A second client reads the note back, so the text compared comes from the cloud and not from
  // anything the App holds.
  auto other = device("0190a000-0000-7000-8000-00000000000b");
  ASSERT_TRUE(other);
  auto notes = other->fetch_notes({.directory_id = other->root_id()});
  ASSERT_TRUE(notes) << notes.error().display();
  ASSERT_EQ(notes->size(), 1U);
  auto content = other->fetch_note_content({.note_id = notes->front().id});
  ASSERT_TRUE(content) << content.error().display();
  EXPECT_EQ(*content, *text);
}

TEST_F(NoteCreationCloudTest, ARefusedUploadKeepsTheNoteAndSetsTheNotice) {
  open_cloud_notebook();
  // Set after the notebook is open and before the note is made. Only PATCH on notes is refused, so
  // the note itself is still added and just its content update fails.
  emulator.journal().add_fault({.method = "PATCH", .path = "/rest/v1/notes", .status = 400, .body = "{}"});
  create("~/plan.md");
  EXPECT_EQ(alert(), "Created note: Plan");
  ASSERT_TRUE(status());
  EXPECT_TRUE(status()->starts_with("Note created but content sync failed: ")) << *status();
  EXPECT_TRUE(std::filesystem::exists(home() / "plan.md"));
  auto notes = app->store.backend()->fetch_notes({.directory_id = root_id()});
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->size(), 1U);
}

}  // namespace
}  // namespace mw::tui::testing
