// The operation set: forwarding through boxes, the interface's own bodies and
// the fixed answers of back ends that lack a feature.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/backend/boxed_backend.hpp"
#include "core/backend/missing_features.hpp"
#include "core/backend/operation_table.hpp"
#include "tests/support/operation_calls.hpp"
#include "tests/support/recording_backend.hpp"

namespace mw {
namespace {

using test::RecordingBackend;

// Fakes that answer Todo("fake") for every operation their base leaves open
// and keep the interface's own bodies.
#define MW_FAKE_Required(Request, name)                                            \
  [[nodiscard]] Result<ops::Request::Result> name(const ops::Request&) override { \
    return std::unexpected(Error::todo("fake"));                                   \
  }
// Expands to nothing, so the fake declares no override and inherits the body the interface
// supplies.
#define MW_FAKE_Default(Request, name)
// Also expands to nothing, but for another reason: the operation is already answered by the fake's
// base class, and an override here would hide the answer under test.
#define MW_FAKE_SKIP(Request, name, Body)
#define MW_FAKE_KEEP(Request, name, Body) MW_FAKE_##Body(Request, name)

// The synchronous queries are written out by hand because their signatures have no request and no
// result type. The macro ends in a private section with the `device_` field, so it has to come
// last in a class body: whatever followed it would be private.
#define MW_FAKE_SYNC_QUERIES                                                      \
  std::string root_id() const override { return "root"; }                          \
  std::optional<SyncJob> sync_job() const override { return std::nullopt; }        \
  bool supports_version_history() const override { return false; }                 \
  std::optional<std::string> current_device_id() const override { return device_; } \
  void set_current_device_id(std::optional<std::string> id) override { device_ = std::move(id); } \
  void set_file_index(FileIndexHandle) override {}                                 \
                                                                                  \
 private:                                                                         \
  std::optional<std::string> device_;

// Stands for a back end without cloud features. Operations in the skipped groups keep the answers
// of `CloudFeaturesUnavailable`; those in the kept groups are filled in with fakes so that the
// class can be instantiated.
class LocalLikeBackend final : public CloudFeaturesUnavailable {
 public:
#define MW_GROUP_Teams MW_FAKE_SKIP
#define MW_GROUP_SharedWorkspaces MW_FAKE_SKIP
#define MW_GROUP_Releases MW_FAKE_SKIP
#define MW_GROUP_Delta MW_FAKE_SKIP
#define MW_GROUP_Settings MW_FAKE_SKIP
#define MW_GROUP_Notes MW_FAKE_KEEP
#define MW_GROUP_Tags MW_FAKE_KEEP
#define MW_GROUP_Versions MW_FAKE_KEEP
#define MW_GROUP_Devices MW_FAKE_KEEP
#define MW_GROUP_Mirrors MW_FAKE_KEEP
#define MW_GROUP_Conflicts MW_FAKE_KEEP
#define MW_GROUP_Realtime MW_FAKE_KEEP
#define MW_OPERATION(Request, name, Group, Proxy, Body) MW_GROUP_##Group(Request, name, Body)
#include "core/backend/operations.def"
  MW_FAKE_SYNC_QUERIES
};

// Stands for a client that reaches its back end through the proxy. Here the `Proxy` column decides
// and the group is ignored: carried operations get a fake, while refused and local ones keep the
// answer of `ProxyUnsupportedOperations`.
class ProxyLikeBackend final : public ProxyUnsupportedOperations {
 public:
#define MW_PROXY_Carried MW_FAKE_KEEP
#define MW_PROXY_Refused MW_FAKE_SKIP
#define MW_PROXY_Local MW_FAKE_SKIP
#define MW_OPERATION(Request, name, Group, Proxy, Body) MW_PROXY_##Proxy(Request, name, Body)
#include "core/backend/operations.def"
  MW_FAKE_SYNC_QUERIES
};

TEST(OperationTable, ListsEveryOperationOnceInInterfaceOrder) {
  // The totals here and below are fixed on purpose: adding or removing an operation, or changing
  // its kind, must be matched by a change to these numbers.
  EXPECT_EQ(operation_table.size(), 125u);
  EXPECT_EQ(operation_table.front().name, "root_id");
  EXPECT_EQ(operation_table.back().name, "as_any_mut");
  std::set<std::string_view> names;
  std::size_t synchronous = 0;
  std::size_t defaults = 0;
  for (const OperationInfo& op : operation_table) {
    // `insert` reports false in `second` when the name is already in the set, so a duplicate fails
    // with its name printed.
    EXPECT_TRUE(names.insert(op.name).second) << op.name;
    synchronous += op.synchronous;
    // Counts only asynchronous operations that have a default body; synchronous ones with a
    // default are left out of this total.
    defaults += op.default_body && !op.synchronous;
  }
  EXPECT_EQ(synchronous, 10u);
  EXPECT_EQ(defaults, 4u);
}

TEST(BoxedBackend, EveryOperationReachesTheBackEndInsideTwoBoxes) {
  auto inner = std::make_unique<RecordingBackend>();
  // Taken before the pointer is moved away. The recorder lives on inside the boxes, so this
  // pointer stays valid as long as `boxed` does.
  RecordingBackend* recorder = inner.get();
  BoxedBackend boxed(std::make_unique<BoxedBackend>(std::move(inner)));

  const auto operations = test::every_operation();
  for (const auto& op : operations) {
    SCOPED_TRACE(std::string(op.name));
    // A call gives back `std::nullopt` on success and otherwise the error's text, as the next test
    // shows.
    EXPECT_EQ(op.call(boxed), std::nullopt);
  }
  // Equal counts mean that no call was lost or forwarded twice. The check must be fatal because
  // the loop after it indexes both lists with the same `i`, which also proves that each call
  // arrived under its own name and in order.
  ASSERT_EQ(recorder->calls.size(), operations.size());
  for (std::size_t i = 0; i < operations.size(); ++i) EXPECT_EQ(recorder->calls[i].operation, operations[i].name);
}

TEST(BoxedBackend, ErrorsComeBackUnchanged) {
  auto inner = std::make_unique<RecordingBackend>();
  // Makes the recorder answer each operation with a "not found" error naming that operation. It
  // has to be set before the object moves into the boxes. The exact comparison below then fails if
  // a box adds context or swaps an error.
  inner->fail = true;
  BoxedBackend boxed(std::make_unique<BoxedBackend>(std::move(inner)));
  for (const auto& op : test::every_operation()) {
    EXPECT_EQ(op.call(boxed), "not found: " + std::string(op.name));
  }
}

TEST(BoxedBackend, RequestsArriveAsGiven) {
  auto inner = std::make_unique<RecordingBackend>();
  RecordingBackend* recorder = inner.get();
  BoxedBackend boxed(std::move(inner));
  const ops::AddNoteWithId request{.note_id = "n-1",
                                   .directory_id = "d-1",
                                   .name = "Plan",
                                   .origin = NoteOrigin::TomlConfig,
                                   .sort_order = -3};
  ASSERT_TRUE(boxed.add_note_with_id(request));
  const ops::UpdateNoteContentVersioned versioned{
      .note_id = "n-1", .content = "text", .expected_version = 4, .content_hash = "ab"};
  ASSERT_TRUE(boxed.update_note_content_versioned(versioned));
  ASSERT_EQ(recorder->calls.size(), 2u);
  // `std::any_cast` throws unless the recorded object has exactly this type, so the line checks
  // the request's type as well as its fields. The second request includes the content hash, which
  // the JSON form leaves out but a box must hand on.
  EXPECT_EQ(std::any_cast<ops::AddNoteWithId>(recorder->calls[0].request), request);
  EXPECT_EQ(std::any_cast<ops::UpdateNoteContentVersioned>(recorder->calls[1].request), versioned);
}

TEST(BoxedBackend, SynchronousQueriesAnswerForTheBackEndInside) {
  auto inner = std::make_unique<RecordingBackend>();
  RecordingBackend* recorder = inner.get();
  inner->job = SyncJob{SyncJob::Git{"/repo", "origin", "main"}};
  BoxedBackend boxed(std::make_unique<BoxedBackend>(std::move(inner)));

  EXPECT_EQ(boxed.root_id(), "root-directory");
  EXPECT_EQ(boxed.sync_job(), recorder->job);
  EXPECT_TRUE(boxed.supports_version_history());
  EXPECT_TRUE(boxed.supports_realtime());
  EXPECT_TRUE(boxed.supports_cloud_encryption());

  boxed.set_current_device_id("dev-1");
  EXPECT_EQ(boxed.current_device_id(), "dev-1");
  boxed.set_current_device_id(std::nullopt);
  EXPECT_EQ(boxed.current_device_id(), std::nullopt);

  // The index type itself is not needed to hand a handle on: share the
  // ownership of a stand-in and compare owners.
  const FileIndexHandle index(std::make_shared<int>(0), static_cast<platform::Guarded<FileIndex>*>(nullptr));
  boxed.set_file_index(index);
  // Two handles share an owner when neither orders before the other. Comparing them with `==`
  // would prove nothing, since the pointer stored in `index` is null and would equal that of a
  // handle which was not set at all.
  EXPECT_FALSE(recorder->file_index.owner_before(index) || index.owner_before(recorder->file_index));
  EXPECT_EQ(recorder->file_index.use_count(), index.use_count());

  // The type test reaches the concrete back end through both boxes.
  EXPECT_EQ(boxed.as<RecordingBackend>(), recorder);
  // Both boxes are transparent to the type test: it gives the address of the recorder itself. For
  // the same reason asking for a `BoxedBackend` yields null although `boxed` is one.
  EXPECT_EQ(&boxed.as_any(), recorder);
  EXPECT_EQ(boxed.as<BoxedBackend>(), nullptr);
  // `std::as_const` selects the const form of `as`, which must also answer null for a type that is
  // not inside.
  EXPECT_EQ(std::as_const(boxed).as<LocalLikeBackend>(), nullptr);
}

TEST(CoreBackend, InterfaceBodiesSucceedWithoutEffect) {
  LocalLikeBackend backend;
  EXPECT_TRUE(backend.set_note_encryption_status({.note_id = "n", .is_encrypted = true, .encryption_version = 2}));
  EXPECT_TRUE(backend.enable_realtime({}));
  EXPECT_TRUE(backend.subscribe_all_user_tables({}));
  auto versions = backend.fetch_all_note_id_versions({});
  ASSERT_TRUE(versions);
  EXPECT_TRUE(versions->empty());
  EXPECT_FALSE(backend.supports_realtime());
  EXPECT_FALSE(backend.supports_cloud_encryption());
}

TEST(MissingFeatures, BackEndsWithoutTheCloudAnswerEachFamilyAlike) {
  LocalLikeBackend local;
  for (const auto& op : test::every_operation()) {
    SCOPED_TRACE(std::string(op.name));
    // The expected answer depends on the operation, so the helper gets both the table entry and
    // the outcome and decides what to compare.
    test::expect_cloud_only_answer(op, op.call(local));
  }
}

TEST(MissingFeatures, LocalSettingsAndSyncTimeStayAbsentAfterSaving) {
  LocalLikeBackend local;
  // Saving reports success yet keeps nothing, so a caller that saves and reads back must be ready
  // for "absent". The sync time below behaves alike.
  ASSERT_TRUE(local.save_user_settings({.settings = UserSettings{.theme = "dark"}, .sync_enabled = true}));
  EXPECT_EQ(*local.fetch_user_settings({}), std::nullopt);
  ASSERT_TRUE(local.set_last_sync_at({.timestamp = "2025-03-01T09:30:05Z"}));
  EXPECT_EQ(*local.last_sync_at({}), std::nullopt);
  auto shared = local.fetch_user_shared_workspaces({});
  ASSERT_TRUE(shared);
  EXPECT_TRUE(shared->empty());
  auto release = local.fetch_latest_release({.platform = "macos", .arch = std::nullopt, .channel = "stable"});
  ASSERT_FALSE(release);
  // Unlike the shared workspaces, which are an empty list, the release query is an error: callers
  // have to handle `Unsupported`.
  EXPECT_EQ(release.error().kind(), ErrorKind::Unsupported);
}

TEST(MissingFeatures, ProxyClientRefusesLocalOperations) {
  ProxyLikeBackend proxy;
  for (const auto& op : test::every_operation()) {
    SCOPED_TRACE(std::string(op.name));
    const auto outcome = op.call(proxy);
    // Each operation is called, but only the refused ones are compared. The two named here are
    // refused with their own name in the text, and mirror operations share one fixed text. What
    // other operations answer is not checked in this loop.
    if (op.name == "update_tag" || op.name == "update_workspace") {
      EXPECT_EQ(outcome, "backend: " + std::string(op.name) + " not supported via proxy");
    } else if (op.group == "Mirrors" && op.name != "get_mirror_status_for_path") {
      EXPECT_EQ(outcome, "not implemented: mirrors are local operations not supported over proxy");
    }
  }
  auto status = proxy.get_mirror_status_for_path({.path = "/notes/plan.md"});
  ASSERT_TRUE(status);
  // The one mirror operation that is no error: a path asked about over the proxy is simply
  // reported as not mirrored.
  EXPECT_TRUE(std::holds_alternative<MirrorPathStatus::NotMirrored>(status->status));
  // The time is accepted and dropped, as with the local back end.
  ASSERT_TRUE(proxy.set_last_sync_at({.timestamp = "t"}));
  EXPECT_EQ(*proxy.last_sync_at({}), std::nullopt);
  proxy.set_current_device_id("dev-2");
  EXPECT_EQ(proxy.current_device_id(), "dev-2");
}

TEST(Requests, HaveTheJsonFormOfTheirArguments) {
  const ops::AddNoteWithId request{.note_id = "n-1", .directory_id = "d-1", .name = "Plan",
                                   .origin = NoteOrigin::TomlConfig, .sort_order = -3};
  // Compares the text exactly, which pins the field order to that of the request and the spelling
  // of the enum: `TomlConfig` is written "tomlconfig", in lower case with no separator.
  EXPECT_EQ(json::to_string(request),
            R"({"note_id":"n-1","directory_id":"d-1","name":"Plan","origin":"tomlconfig","sort_order":-3})");
  // The content hash stays with the caller.
  const ops::UpdateNoteContentVersioned versioned{.note_id = "n", .content = "c", .expected_version = 2,
                                                  .content_hash = "ab"};
  EXPECT_EQ(json::to_string(versioned), R"({"note_id":"n","content":"c","expected_version":2})");
  auto read = json::read<ops::UpdateNoteContentVersioned>(
      R"({"note_id":"n","content":"c","expected_version":2,"content_hash":"ab"})");
  ASSERT_TRUE(read) << read.error().to_string();
  // The hash was in the JSON just read and still came out empty. It is ignored on reading, not
  // only left out on writing, so it can't travel through this form in either direction.
  EXPECT_EQ(read->content_hash, std::nullopt);
  // Absent optional arguments are written as null.
  EXPECT_EQ(json::to_string(ops::UpdateNoteAlias{.note_id = "n", .alias = std::nullopt}),
            R"({"note_id":"n","alias":null})");
  EXPECT_EQ(json::read<ops::AddNote>(R"({"name":"x"})").error().message, "missing field `directory_id`");
  // A value of the wrong kind is reported with the name of the type expected, which differs from
  // the missing-field message above.
  EXPECT_EQ(json::read<ops::AddNote>("null").error().message,
            "invalid type: null, expected struct variant ProxyRequest::AddNote");
}

TEST(Requests, InvitationTokensStayOutOfDebugForms) {
  const ops::AcceptInvitation request{.token = "secret-token-123"};
  // Only the debug form hides the token. The JSON form must contain it in full, since that is how
  // it is passed on.
  EXPECT_EQ(json::debug_string(request).find("secret-token-123"), std::string::npos);
  EXPECT_EQ(json::to_string(request), R"({"token":"secret-token-123"})");
}

}  // namespace
}  // namespace mw
