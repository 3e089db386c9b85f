// Realtime rows of notes' tag and workspace links applied through the C
// entries, on a single-file notebook in a temporary home, a missing label
// fetched from the hosted-backend emulator. Every case runs for both kinds.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ffi/realtime/label_kinds.hpp"
#include "core/security/uuid.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;

// What the shared cases need to know about one kind of link: the label operations behind it, the C
// entry for its rows, the row's key for the label id, and two ways of reading links back.
struct TagLinkRows {
  using Kind = ffi::realtime::TagRealtimeKind;
  static constexpr auto entry = &mw_core_process_note_tag_realtime_event;
  static constexpr const char* column = "tag_id";
  // Reads the labels of one note, which tells whether a label is linked but is no measure of how
  // many link rows there are.
  static Result<std::vector<TagData>> linked(local::LocalBackend& notebook, const std::string& note_id) {
    return notebook.fetch_note_tags({.note_id = note_id});
  }
  // Every link row, a pair linked twice listed twice.
  static auto all_links(local::LocalBackend& notebook) { return notebook.fetch_all_note_tags({}); }
};
struct WorkspaceLinkRows {
  using Kind = ffi::realtime::WorkspaceRealtimeKind;
  static constexpr auto entry = &mw_core_process_note_workspace_realtime_event;
  static constexpr const char* column = "workspace_id";
  static Result<std::vector<WorkspaceData>> linked(local::LocalBackend& notebook, const std::string& note_id) {
    return notebook.fetch_note_workspaces({.note_id = note_id});
  }
  // Has to be usable like its tag counterpart, looked up by note id with a list of rows behind it,
  // since one case reads both.
  static auto all_links(local::LocalBackend& notebook) { return notebook.fetch_all_note_workspaces({}); }
};

// Built on the cloud fixture rather than BoundaryTest, because a row may name a label the notebook
// lacks, which then has to be looked up through a signed-in client.
template <class Rows>
class FfiRealtimeLinks : public CloudTreeTest {
 protected:
  using Kind = typename Rows::Kind;
  using Data = typename Kind::Data;

  void SetUp() override {
    // The base set-up has to come first: the note is made under root_, which this class never sets
    // itself.
    CloudTreeTest::SetUp();
    note_ = note_without_file(root_, "Plan");
  }

  Finished apply(std::string_view event_type, std::string_view payload) {
    return finish_void(Rows::entry(core(), text(event_type), text(payload)));
  }
  void expect_applied(std::string_view event_type, std::string_view payload) {
    const Finished finished = apply(event_type, payload);
    EXPECT_EQ(finished.code, 0) << event_type << " " << payload << ": " << finished.error().display();
  }
  // `more` goes in unescaped before the closing brace and so must begin with a comma. For tags,
  // `,"user_id":"u"` gives `{"note_id":"...","tag_id":"...","user_id":"u"}`.
  std::string row(std::string_view more = "") {
    return R"({"note_id":")" + note_ + R"(",")" + Rows::column + R"(":")" + label_ + "\"" + std::string(more) + "}";
  }

  std::optional<Data> label() {
    std::optional<Data> found;
    on_notebook([&](local::LocalBackend& notebook) {
      if (auto read = Kind::read(notebook, label_)) found = *read;
    });
    return found;
  }
  // True for one link or several, so it cannot show a duplicate; the echo case counts rows through
  // all_links instead.
  bool linked() {
    bool found = false;
    on_notebook([&](local::LocalBackend& notebook) {
      auto labels = Rows::linked(notebook, note_);
      // A failed ASSERT leaves only the lambda. The test is then marked as failed, and `found`
      // stays false.
      ASSERT_TRUE(labels) << labels.error().display();
      found = std::ranges::any_of(*labels, [&](const Data& each) { return each.id == label_; });
    });
    return found;
  }
  // Makes the label under label_, the id that row() names, so that a later row finds it in the
  // notebook.
  void local_label(std::string_view name) {
    on_notebook([&](local::LocalBackend& notebook) {
      auto made = Kind::create(notebook, label_, std::string(name), std::nullopt);
      ASSERT_TRUE(made) << made.error().display();
    });
  }
  // Puts one label into the cloud under the signed-in user, then connects the core. The client
  // must sign in first, because the seeded row needs its user id.
  void connect_and_seed(const nlohmann::json& cloud_label) {
    auto client = signed_in_client();
    ASSERT_TRUE(client);
    nlohmann::json seeded = cloud_label;
    seeded["user_id"] = client->user_id().value_or("");
    emulator_.seed(std::string(Kind::table), nlohmann::json::array({seeded}));
    // The core takes over the client here, so anything needed from it, such as the user id, has to
    // be read before this line.
    core_->core->connect_cloud(std::move(client), std::string(cloud_email));
  }

  std::string note_;
  // Until a case calls local_label, or seeds a cloud label with this id, it names a label that
  // exists nowhere.
  const std::string label_ = security::generate_uuid_v7();
};

using RealtimeLinkKinds = ::testing::Types<TagLinkRows, WorkspaceLinkRows>;
struct RealtimeLinkKindNames {
  template <class Rows>
  static std::string GetName(int) {
    return std::string(Rows::Kind::noun);
  }
};
TYPED_TEST_SUITE(FfiRealtimeLinks, RealtimeLinkKinds, RealtimeLinkKindNames);

TYPED_TEST(FfiRealtimeLinks, AKnownLabelIsLinkedWithoutAClient) {
  // The label is made locally and no client is ever connected, so the link cannot depend on the
  // cloud.
  this->local_label("Work");
  this->expect_applied("INSERT", this->row(R"(,"user_id":"u")"));
  EXPECT_TRUE(this->linked());
}

// The echo of a link made here, and a row delivered twice, add no second
// link row.
TYPED_TEST(FfiRealtimeLinks, AnEchoOfALinkTheNotebookHoldsAddsNothing) {
  this->local_label("Work");
  // The local link is parsed from the same row text that is delivered afterwards, so all three
  // attempts concern exactly the same pair.
  const auto made_here = TypeParam::Kind::parse_link(this->row());
  ASSERT_TRUE(made_here);
  this->on_notebook([&](local::LocalBackend& notebook) { ASSERT_TRUE(TypeParam::Kind::link(notebook, *made_here)); });
  // The first delivery stands for the echo of the local link, the second for a repeated row.
  // Together with the local link that makes three attempts and one row.
  for (int delivered = 0; delivered < 2; ++delivered) this->expect_applied("INSERT", this->row());

  this->on_notebook([&](local::LocalBackend& notebook) {
    auto links = TypeParam::all_links(notebook);
    ASSERT_TRUE(links) << links.error().display();
    // Checked first, so that a note without links ends the lambda here instead of reaching the
    // lookup by key below.
    ASSERT_EQ(links->count(this->note_), 1U);
    EXPECT_EQ(links->at(this->note_).size(), 1U) << "one link row for the pair";
  });
}

TYPED_TEST(FfiRealtimeLinks, AMissingLabelIsFetchedFromTheCloudMadeUnderItsIdAndLinked) {
  this->connect_and_seed({{"id", this->label_},
                          {"name", "Work"},
                          {"color", "#00ff00"},
                          {"description", "Things"},
                          {"icon", "star"}});
  // The row carries nothing but the two ids, so the name, colour, description and icon checked
  // below can only have come from the cloud.
  this->expect_applied("INSERT", this->row());

  const auto made = this->label();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, "Work");
  EXPECT_EQ(made->color, "#00ff00");
  EXPECT_EQ(made->description, "Things");
  EXPECT_EQ(made->icon, "star");
  EXPECT_TRUE(this->linked());
}

TYPED_TEST(FfiRealtimeLinks, ALabelNowhereSkipsTheLink) {
  const std::string noun(TypeParam::Kind::noun);
  // The pass without a client must come first, since nothing disconnects the core once it is
  // connected.
  for (const bool with_client : {false, true}) {
    // The cloud does hold a label, but under another id. It must not be taken in place of the one
    // the row names.
    if (with_client) this->connect_and_seed({{"id", security::generate_uuid_v7()}, {"name", "Other"}});
    LogCapture log;
    this->expect_applied("INSERT", this->row());
    EXPECT_FALSE(this->linked());
    std::string title(TypeParam::Kind::title);
    EXPECT_TRUE(log.has("warning " + title + " not found locally or in cloud, skipping note_" + noun + " INSERT " +
                        noun + "_id=" + this->label_))
        << log.text();
  }
}

TYPED_TEST(FfiRealtimeLinks, ACloudLabelTheNotebookRefusesStillHasItsLinkTried) {
  // An empty name breaks the notebook's name rule, so the label is not made;
  // the link is tried all the same (the store takes a link to any id).
  this->connect_and_seed({{"id", this->label_}, {"name", ""}});
  // Starts after the set-up, so it holds just what the link's INSERT causes.
  LogCapture log;
  this->expect_applied("INSERT", this->row());

  const std::string noun(TypeParam::Kind::noun);
  EXPECT_EQ(this->label(), std::nullopt);
  EXPECT_EQ(log.lines_starting("warning Failed to create missing " + noun + " from cloud " + noun + "_id=" +
                               this->label_ + " error=")
                .size(),
            1U)
      << log.text();
  // The link is checked through the log and not with linked(), which searches the note's labels,
  // and this label was never made.
  EXPECT_TRUE(log.has("debug Added note " + noun + " from realtime event note_id=" + this->note_ + " " + noun +
                      "_id=" + this->label_))
      << log.text();
}

TYPED_TEST(FfiRealtimeLinks, OnlyASoftDeletedUpdateRemovesTheLink) {
  this->local_label("Work");
  this->expect_applied("INSERT", this->row());

  LogCapture log;
  // Without deleted_at an UPDATE is ignored with a debug line, and the call still succeeds.
  this->expect_applied("UPDATE", this->row());
  EXPECT_TRUE(this->linked());
  EXPECT_TRUE(log.has("debug Ignoring " + std::string(TypeParam::Kind::link_table) +
                      " event (only INSERT/DELETE supported) event_type=UPDATE"));

  this->expect_applied("UPDATE", this->row(R"(,"deleted_at":"2024-01-02")"));
  EXPECT_FALSE(this->linked());
  // Only the link goes; the label itself stays in the notebook.
  EXPECT_TRUE(this->label());

  // On an INSERT the same deleted_at has no effect and the pair is linked again. This also gives
  // the DELETE below a link to remove.
  this->expect_applied("INSERT", this->row(R"(,"deleted_at":"2024-01-02")"));
  EXPECT_TRUE(this->linked());
  this->expect_applied("DELETE", this->row());
  EXPECT_FALSE(this->linked());
}

// No notebook is adopted and no note or label is made. The ids below are well-formed but stand for
// nothing stored.
class FfiRealtimeLinksWithoutNotebook : public BoundaryTest {};

// An unreadable row is refused as such; of the readable ones, only those
// that would change a link need the notebook.
TEST_F(FfiRealtimeLinksWithoutNotebook, OnlyTheLinkChangesNeedTheNotebook) {
  const std::string note = security::generate_uuid_v7();
  const std::string label = security::generate_uuid_v7();
  for (const auto& [entry, table, column] :
       {std::tuple{&mw_core_process_note_tag_realtime_event, "note_tags", "tag_id"},
        std::tuple{&mw_core_process_note_workspace_realtime_event, "note_workspaces", "workspace_id"}}) {
    const Finished unreadable = finish_void(entry(core(), text("INSERT"), text("{")));
    ASSERT_EQ(unreadable.code, 1) << table;
    EXPECT_EQ(unreadable.error().kind, FfiErrorKind::InvalidInput) << table;
    EXPECT_TRUE(unreadable.error().message.starts_with("Invalid " + std::string(table) + " JSON payload: "));
    const std::string row =
        R"({"note_id":")" + note + R"(",")" + std::string(column) + R"(":")" + label + R"("})";
    // Both would change a link, one adding and one removing it, so they fail for want of a
    // notebook even though the row is readable.
    for (const std::string_view event_type : {"INSERT", "DELETE"}) {
      const Finished finished = finish_void(entry(core(), text(event_type), text(row)));
      ASSERT_EQ(finished.code, 1) << table << " " << event_type;
      EXPECT_EQ(finished.error().kind, FfiErrorKind::NotInitialized) << table << " " << event_type;
    }
    // A plain UPDATE is ignored before the notebook is asked for, hence 0. Label rows differ:
    // there even an unknown event type fails without a notebook.
    EXPECT_EQ(finish_void(entry(core(), text("UPDATE"), text(row))).code, 0) << table;
  }
}

}  // namespace
}  // namespace mw::test
