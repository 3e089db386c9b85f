// Setting a note's version number by hand, as the cloud push does once the
// cloud has told it the number: any value, nothing else of the note.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/security/validation.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::local {
namespace {

using namespace std::chrono_literals;

// Fixture over an in-memory database whose time comes from a clock the test moves by hand. note()
// creates through the CoreBackend interface and stored() reads back through the free fetch_note,
// so whole records can be compared before and after a write.
class NoteVersionNumberTest : public ::testing::Test {
 protected:
  LocalBackend open() {
    auto db = Db::memory({.clock = &clock_});
    EXPECT_TRUE(db) << db.error();
    return LocalBackend(std::move(*db));
  }

  Note note(const std::string& name) {
    auto added = ops().add_note({.directory_id = ops().root_id(), .name = name});
    EXPECT_TRUE(added) << added.error();
    return added ? *added : Note{};
  }

  Note stored(const std::string& id) {
    auto fetched = fetch_note(notebook_, id);
    EXPECT_TRUE(fetched) << fetched.error();
    return fetched ? *fetched : Note{};
  }

  CoreBackend& ops() { return notebook_; }

  // Stays above notebook_: members are initialised in declaration order, and open() hands this
  // clock's address to the database.
  test::ManualClock clock_;
  LocalBackend notebook_ = open();
};

TEST_F(NoteVersionNumberTest, StoresAnyValueAndNothingElse) {
  const Note written = note("written");
  const Note other = note("other");
  // The steps go down as well as up (0 to -1 to the minimum, then the maximum to 7), so a write
  // that could only raise the number would fail.
  for (const std::int64_t version : {std::int64_t{0}, std::int64_t{-1}, std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max(), std::int64_t{7}}) {
    SCOPED_TRACE(version);
    // A write that stamped the row would show the later time.
    clock_.advance(5s);
    ASSERT_TRUE(set_note_version_number(notebook_, written.id, version));
    // Built from the note as first created, not from the previous round, so a drift in another
    // field still shows after several writes.
    Note expected = written;
    expected.version_number = version;
    EXPECT_EQ(stored(written.id), expected) << "updated_at and every other field as they were";
    auto fetched = ops().fetch_note_version_number({.note_id = written.id});
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(*fetched, version);
  }
  EXPECT_EQ(stored(other.id), other);
}

TEST_F(NoteVersionNumberTest, AnUnknownNoteChangesNothingAndAnIdThatIsNoUuidIsRefused) {
  const Note kept = note("kept");
  // A well-formed id without a row counts as success: there is nothing to update, and that is no
  // error.
  EXPECT_TRUE(set_note_version_number(notebook_, "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b", 9));
  EXPECT_EQ(stored(kept.id), kept);

  auto refused = set_note_version_number(notebook_, "not-a-uuid", 9);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Validation);
  // Compared with the validator's own message, so the refusal has to pass through unchanged.
  EXPECT_EQ(refused.error().display(), security::validate_uuid("not-a-uuid").error().display());
  EXPECT_EQ(stored(kept.id), kept);
}

}  // namespace
}  // namespace mw::local
