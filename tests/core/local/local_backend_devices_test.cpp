// The device register and the notes a device holds, through the back-end
// interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::local {
namespace {

// Runs each test against its own database file in a temporary directory, calling the interface for
// normal work and the raw store where a test needs rows the interface would not write.
class LocalBackendDevices : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body, so backend() and db() do not dereference
  // a null local_.
  void SetUp() override {
    auto db = Db::single_file((dir_ / "data.redb").string());
    ASSERT_TRUE(db) << db.error();
    local_ = std::make_unique<LocalBackend>(std::move(*db));
  }

  CoreBackend& backend() { return *local_; }
  Db& db() { return local_->db(); }

  // ASSERT cannot be used in a function that returns a value, so a failure is recorded with EXPECT
  // and an empty DeviceData is handed back; the test then carries on with an empty id.
  DeviceData device(const std::string& name) {
    auto made = backend().register_device({.name = name, .platform = "linux"});
    EXPECT_TRUE(made) << made.error();
    return made ? *made : DeviceData{};
  }

  Note note(const std::string& name) {
    auto made = backend().add_note({.directory_id = backend().root_id(), .name = name});
    EXPECT_TRUE(made) << made.error();
    return made ? *made : Note{};
  }

  // Reads the first cell of the first row, so the statement must return at least one row, as
  // count(*) does. A failed query gives -1, which no real count can equal, so the caller's
  // comparison fails too.
  std::int64_t count(const std::string& sql) {
    auto result = db().storage().execute_sql(sql);
    EXPECT_TRUE(result) << result.error();
    return result ? result->rows()->rows.at(0).at(0).integer : -1;
  }

  // Declared before local_ and therefore destroyed after it: the backend is gone before the
  // directory that holds its file.
  test::TempDir dir_;
  std::unique_ptr<LocalBackend> local_;
};

TEST_F(LocalBackendDevices, RegisteringANewNameMakesItTheCurrentDevice) {
  const DeviceData laptop = device("laptop");
  EXPECT_TRUE(security::validate_uuid(laptop.id));
  // Eight hex digits, a dash, four digits and another dash fill indexes 0 to 13, so index 14 is
  // the version digit of the UUID.
  EXPECT_EQ(laptop.id[14], '7');  // time-ordered
  EXPECT_EQ(backend().current_device_id(), laptop.id);

  // The same name gives back the existing row. Names are compared exactly, without trimming or
  // case folding, so the two variants below become devices of their own, and the one registered
  // last is the current one.
  const DeviceData again = device("laptop");
  EXPECT_EQ(again.id, laptop.id);
  const DeviceData spaced = device(" laptop");
  const DeviceData shouted = device("LAPTOP");
  EXPECT_NE(spaced.id, laptop.id);
  EXPECT_NE(shouted.id, laptop.id);
  EXPECT_EQ(backend().current_device_id(), shouted.id);

  auto fetched = backend().fetch_device({.device_id = laptop.id});
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(fetched->name, "laptop");
  ASSERT_TRUE(backend().touch_device({.device_id = laptop.id}));
  auto all = backend().fetch_devices({});
  ASSERT_TRUE(all);
  // The three are "laptop", " laptop" and "LAPTOP"; the second registration of "laptop" added no
  // row.
  EXPECT_GE(all->size(), 3u);
}

// The device that is not current goes first, to show that its removal leaves the current id alone;
// removing the current one then clears that id.
TEST_F(LocalBackendDevices, RemovingTheCurrentDeviceForgetsItAndItsPaths) {
  const DeviceData other = device("other");
  const DeviceData current = device("current");
  const Note n = note("n");
  ASSERT_TRUE(backend().set_note_path({.device_id = current.id, .note_id = n.id, .local_path = "/tmp/x.md"}));
  ASSERT_TRUE(backend().set_note_path({.device_id = other.id, .note_id = n.id, .local_path = "/srv/x.md"}));

  ASSERT_TRUE(backend().remove_device({.device_id = other.id}));
  EXPECT_EQ(backend().current_device_id(), current.id);
  // A missing path is a successful answer holding nullopt, while looking up the removed device
  // itself is an error.
  auto path = backend().fetch_note_path({.device_id = other.id, .note_id = n.id});
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, std::nullopt);
  EXPECT_FALSE(backend().fetch_device({.device_id = other.id}));

  ASSERT_TRUE(backend().remove_device({.device_id = current.id}));
  EXPECT_EQ(backend().current_device_id(), std::nullopt);
  // Counted in the table itself, because a lookup through the interface would not reveal a row
  // left behind for some other pair.
  EXPECT_EQ(count("SELECT count(*) FROM DeviceNoteMapping"), 0);
  // The note itself stays.
  EXPECT_EQ(count("SELECT count(*) FROM Note"), 1);

  // A well-formed id without a row succeeds.
  EXPECT_TRUE(backend().remove_device({.device_id = security::generate_uuid_v7()}));
  // Only the format of the id is refused: a device name passed by mistake fails here, where an
  // unknown UUID succeeds.
  auto bad = backend().remove_device({.device_id = "laptop"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().display(),
            "validation error: invalid UUID format: expected format like "
            "'550e8400-e29b-41d4-a716-446655440000', got 'laptop'");
}

TEST_F(LocalBackendDevices, NotesOnADeviceFollowItsMappings) {
  const DeviceData d = device("d");
  EXPECT_TRUE(backend().fetch_notes_on_device({.device_id = d.id})->empty());

  const Note a = note("a");
  const Note b = note("b");
  const Note gone = note("gone");
  ASSERT_TRUE(backend().set_note_path({.device_id = d.id, .note_id = a.id, .local_path = "/n/a.md"}));
  ASSERT_TRUE(backend().set_note_path({.device_id = d.id, .note_id = b.id, .local_path = "/n/b.md"}));
  ASSERT_TRUE(backend().set_note_path({.device_id = d.id, .note_id = gone.id, .local_path = "/n/gone.md"}));
  // Deleted by SQL rather than through the backend, which thus gets no chance to tidy up the
  // mapping. The listing has to leave this note out.
  ASSERT_TRUE(db().storage().execute(sql::delete_from("Note").where(sql::eq("id", gone.id)).build()));
  // A second mapping row of one note, as another writer could leave it.
  ASSERT_TRUE(db().storage().execute(sql::insert_into("DeviceNoteMapping")
                                         .columns({"device_id", "note_id", "local_path"})
                                         .values({d.id, a.id, std::string("/n/a-copy.md")})
                                         .build()));
  // An origin this build does not know reads as created, with a warning.
  ASSERT_TRUE(db().storage().execute(
      sql::update("Note").set("origin", std::string("imported")).where(sql::eq("id", b.id)).build()));

  // Started after the setup and just before the fetch, so the warning looked for below comes from
  // reading the rows.
  test::LogCapture logs;
  auto notes = backend().fetch_notes_on_device({.device_id = d.id});
  ASSERT_TRUE(notes) << notes.error();
  std::vector<std::string> names;
  for (const Note& n : *notes) names.push_back(n.name);
  // Sorting frees the comparison from the order of rows. The listing follows mapping rows, not
  // distinct notes: "a" has two and appears twice, "b" has one, "gone" has no note to show.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "a", "b"}));
  for (const Note& n : *notes) {
    EXPECT_EQ(n.origin, NoteOrigin::Created);
    EXPECT_TRUE(n.sync);
    EXPECT_EQ(n.alias, std::nullopt);
  }
  EXPECT_NE(logs.text().find("warning unknown note origin value, defaulting to Created"), std::string::npos);

  EXPECT_FALSE(backend().fetch_notes_on_device({.device_id = "nope"}));
  // The first call removes both rows of "a", the second finds none and still succeeds. Of the
  // listing's three entries, that leaves "b".
  ASSERT_TRUE(backend().remove_note_path({.device_id = d.id, .note_id = a.id}));
  ASSERT_TRUE(backend().remove_note_path({.device_id = d.id, .note_id = a.id}));
  auto after = backend().fetch_notes_on_device({.device_id = d.id});
  ASSERT_TRUE(after);
  EXPECT_EQ(after->size(), 1u);
}

}  // namespace
}  // namespace mw::local
