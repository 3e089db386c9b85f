/*
 * Drives the version-checked content and name updates of the note service, and its version lookup,
 * against the cloud emulator. Each update is judged by the returned result, and mostly also by the
 * stored row and the requests that went out. Seeding a note empties the request journal, so what
 * sent() lists afterwards was caused by the call under test. Expected requests are compared as
 * whole strings, which makes the field order of a JSON body part of the check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/desktop/services/notes/note_printers.hpp"
#include "tests/desktop/services/notes/notes_fixture.hpp"

namespace mw::services {
namespace {

using Kind = models::MarblewickErrorKind;
using notes::AtomicUpdateResult;
using test::cloud::Fault;
using test_support::error_of;
using test_support::Sent;
using test_support::wait;

// Serves both as the fixture's device id and as the argument of the calls, so p_device_id in a
// body and last_device_id in a row can be checked against one value.
constexpr const char* atomic_device = "0190a5b2-0000-7000-8000-0000000000d1";

class AtomicUpdateTest : public test_support::NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    folder_ = seed_directory("Work");
    device_.id = atomic_device;
  }

  // Seeds the note along with a note_versions row of the same number and content, so that history
  // and current version agree. The content is stored as given: with encrypted set, the caller must
  // pass text that is already sealed.
  std::string seed_at_version(std::int64_t version, const std::string& content, bool encrypted = false) {
    const auto id = seed_row("notes", {{"directory_id", folder_},
                                       {"name", "Atomic"},
                                       {"content", content},
                                       {"version_number", version},
                                       {"is_encrypted", encrypted}});
    seed_row("note_versions", {{"note_id", id}, {"version_number", version}, {"content", content}});
    emulator_.journal().clear();
    return id;
  }

  // The read that comes before a content update. It selects only is_encrypted, which decides
  // whether the content has to be sealed first.
  static Sent flag_read(const std::string& id) {
    return {"GET", "/rest/v1/notes", "select=is_encrypted&id=eq." + id, ""};
  }
  // The ordered JSON type keeps the fields as written here. Plain nlohmann::json sorts its keys,
  // which would put p_content before p_note_id and make the dumped string differ from the body
  // sent.
  static Sent content_call(const std::string& id, const std::string& content, std::int64_t expected) {
    return {
        "POST", "/rest/v1/rpc/update_note_content_atomic", "",
        nlohmann::ordered_json{
            {"p_note_id", id}, {"p_content", content}, {"p_expected_version", expected}, {"p_device_id", atomic_device}}
            .dump()};
  }

  std::string folder_;
};

TEST_F(AtomicUpdateTest, PlainContentGoesAsItIs) {
  const auto id = seed_at_version(1, "old");
  auto result = wait(service().update_note_content_atomic(id, "new", 1, atomic_device));
  ASSERT_TRUE(result) << test_support::failure_text(result);
  // Version 1 is both stored and expected, so the update is taken and the new version is 2.
  EXPECT_EQ(*result, (AtomicUpdateResult{true, 2, std::nullopt}));
  EXPECT_EQ(sent(), (std::vector<Sent>{flag_read(id), content_call(id, "new", 1)}));
  const auto row = stored("notes", id);
  EXPECT_EQ(row["content"], "new");
  EXPECT_EQ(row["version_number"], 2);
  EXPECT_EQ(row["last_device_id"], atomic_device);
}

TEST_F(AtomicUpdateTest, EncryptedContentIsSentSealed) {
  // The vault has to exist before encrypt() is called, and the note is seeded with sealed text so
  // that its content matches its flag.
  set_up_vault();
  auto sealed_old = wait(encryption_->encrypt("old"));
  ASSERT_TRUE(sealed_old);
  const auto id = seed_at_version(1, *sealed_old, true);
  auto result = wait(service().update_note_content_atomic(id, "new secret", 1, atomic_device));
  ASSERT_TRUE(result) << test_support::failure_text(result);
  EXPECT_TRUE(result->success);

  const auto requests = sent();
  ASSERT_EQ(requests.size(), 2U);
  // The sealed text is taken from the request and put back into the expected call, which checks
  // the other fields. What it holds is then proved by decrypting it.
  const std::string sent_content = nlohmann::json::parse(requests[1].body)["p_content"];
  EXPECT_EQ(requests[1], content_call(id, sent_content, 1));
  EXPECT_EQ(wait(encryption_->decrypt(sent_content)), "new secret");
  EXPECT_EQ(wait(service().fetch_note_content(id)), "new secret");

  // The first update raised the version to 2, hence the 2 expected here. With the vault locked the
  // flag is still read, since only that read shows that a key is needed, but the update is never
  // sent.
  lock_vault();
  emulator_.journal().clear();
  EXPECT_EQ(error_of(wait(service().update_note_content_atomic(id, "newer", 2, atomic_device))).kind,
            Kind::vaultLocked);
  EXPECT_EQ(sent(), (std::vector<Sent>{flag_read(id)}));
}

TEST_F(AtomicUpdateTest, ARefusalIsAResultNotAnError) {
  // The note is at version 3 and the caller expects 1: the call itself succeeds, its result says
  // success is false, and the stored content stays.
  const auto id = seed_at_version(3, "theirs");
  auto stale = wait(service().update_note_content_atomic(id, "mine", 1, atomic_device));
  ASSERT_TRUE(stale) << test_support::failure_text(stale);
  EXPECT_FALSE(stale->success);
  EXPECT_EQ(stored("notes", id)["content"], "theirs");

  // This time the expected version, 3, is the right one, so the refusal comes from the canned
  // answer alone. Its JSON nulls must arrive as empty optionals and not as a parse error.
  emulator_.add_fault(Fault{.method = "POST",
                            .path = "/rest/v1/rpc/update_note_content_atomic",
                            .nth = 1,
                            .status = 200,
                            .headers = {{"Content-Type", "application/json"}},
                            .body = R"({"success":false,"new_version":null,"conflict_id":null})"});
  EXPECT_EQ(wait(service().update_note_content_atomic(id, "mine", 3, atomic_device)),
            (AtomicUpdateResult{false, std::nullopt, std::nullopt}));
}

TEST_F(AtomicUpdateTest, ARefusedSessionIsRepairedAndTheSameCallSentAgain) {
  set_up_vault();
  auto sealed_old = wait(encryption_->encrypt("old"));
  ASSERT_TRUE(sealed_old);
  const auto id = seed_at_version(1, *sealed_old, true);
  // Only the first update call is answered with 401, so the repeated one reaches the emulator and
  // succeeds.
  emulator_.add_fault(Fault{.method = "POST",
                            .path = "/rest/v1/rpc/update_note_content_atomic",
                            .nth = 1,
                            .status = 401,
                            .body = R"({"message":"JWT expired"})"});
  auto result = wait(service().update_note_content_atomic(id, "new", 1, atomic_device));
  ASSERT_TRUE(result) << test_support::failure_text(result);
  EXPECT_TRUE(result->success);
  // Picks out the update calls, as the flag read is in the journal too. Equal bodies show that the
  // content was sealed before the first attempt and reused for the second.
  const auto calls = requests_to("POST", "/rest/v1/rpc/update_note_content_atomic");
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0].body, calls[1].body) << "sealed once";
}

TEST_F(AtomicUpdateTest, TheNameGoesUnchecked) {
  const auto id = seed_at_version(1, "text");
  // The rule for new names is the caller's here.
  const std::string name = "  draft..two  ";
  auto result = wait(service().update_note_name_atomic(id, name, 1, atomic_device));
  ASSERT_TRUE(result) << test_support::failure_text(result);
  EXPECT_TRUE(result->success);
  EXPECT_EQ(stored("notes", id)["name"], name);
  // Unlike a content update, a name update reads no encryption flag first: the name goes out as
  // plain text in a single request.
  EXPECT_EQ(sent(),
            (std::vector<Sent>{
                {"POST", "/rest/v1/rpc/update_note_name_atomic", "",
                 nlohmann::ordered_json{
                     {"p_note_id", id}, {"p_name", name}, {"p_expected_version", 1}, {"p_device_id", atomic_device}}
                     .dump()}}));
}

TEST_F(AtomicUpdateTest, TheVersionQueryIsSentOnce) {
  const auto id = seed_at_version(4, "text");
  EXPECT_EQ(wait(service().fetch_note_version(id)), 4);
  EXPECT_EQ(sent(), (std::vector<Sent>{{"POST", "/rest/v1/rpc/get_note_version", "",
                                        nlohmann::ordered_json{{"p_note_id", id}}.dump()}}));

  emulator_.journal().clear();
  // With nth = 0 the fault would hit a repeated call as well, so the single journal entry shows
  // that this read gives up at once, even though the error is of the network kind.
  emulator_.add_fault(Fault{.method = "POST", .path = "/rest/v1/rpc/get_note_version", .nth = 0, .status = 503});
  EXPECT_EQ(error_of(wait(service().fetch_note_version(id))).kind, Kind::network);
  EXPECT_EQ(sent().size(), 1U) << "no retry";
}

TEST_F(AtomicUpdateTest, TheVersionOfAMissingNoteIsAFailure) {
  // The id is well formed but belongs to no seeded note. The answer has to be an error, not a
  // version such as 0 that a caller could pass on as the expected one.
  EXPECT_FALSE(wait(service().fetch_note_version("0190a5b2-0000-7000-8000-00000000ffff")));
}

}  // namespace
}  // namespace mw::services
