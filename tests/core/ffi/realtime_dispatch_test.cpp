// Realtime row changes through the C entry: the table picked by its exact
// name, rows read strictly before anything else, and what a missing
// notebook means for each kind of note change.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;

// Every row in these cases carries this one id, so the log line expected for a handled deletion
// can be spelled out in full.
constexpr const char* dispatch_note_id = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6c01";

// The fixture adopts no notebook by itself. A case that must rule out a missing notebook as the
// cause of a failure calls adopt_notebook first.
class FfiRealtimeDispatch : public BoundaryTest {
 protected:
  Finished change(const std::string& event_type, const std::string& table, const std::string& payload) {
    return finish_void(
        mw_core_process_realtime_event(core(), text(event_type), text(table), text(payload)));
  }
  // `more` is spliced in unescaped before the closing brace, so it has to begin with a comma:
  // `,"sync":null` gives `{"id":"...","sync":null}`.
  static std::string note_row(const std::string& more = "") {
    return std::string(R"({"id":")") + dispatch_note_id + "\"" + more + "}";
  }
};

TEST_F(FfiRealtimeDispatch, ATableNotNamedExactlyIsIgnoredUnread) {
  for (const std::string_view table : {"Notes", " notes", "note", "notes ", ""}) {
    LogCapture log;
    // The payload could not be parsed, so a code of 0 shows that the table name is judged before
    // the row is looked at.
    const Finished ignored = change("INSERT", std::string(table), "not JSON at all");
    EXPECT_EQ(ignored.code, 0) << '"' << table << '"';
    EXPECT_TRUE(log.has("debug Processing realtime event event_type=INSERT table=" + std::string(table)));
    EXPECT_TRUE(log.has("debug Ignoring realtime event for unhandled table table=" + std::string(table)));
  }
}

TEST_F(FfiRealtimeDispatch, AnUnreadableNotesRowIsInvalidInputBeforeAnythingElse) {
  // With a notebook in place, the refusals below can only come from the row itself.
  adopt_notebook(dir_ / "data");
  for (const auto& [what, payload] : {
           // The elements of a braced list in a range-for must share one type, hence the
           // std::string around the literals next to note_row's results.
           std::tuple{"an open object", std::string("{")},
           std::tuple{"an object and a word", note_row() + " then"},
           std::tuple{"no id", std::string(R"({"name":"x"})")},
           std::tuple{"sync null", note_row(R"(,"sync":null)")},
           std::tuple{"is_encrypted null", note_row(R"(,"is_encrypted":null)")},
           std::tuple{"a version as text", note_row(R"(,"version_number":"3")")},
       }) {
    for (const char* event : {"INSERT", "UPDATE", "DELETE"}) {
      const Finished refused = change(event, "notes", payload);
      ASSERT_EQ(refused.code, 1) << what;
      const ffi::FfiError error = refused.error();
      EXPECT_EQ(error.kind, FfiErrorKind::InvalidInput) << what;
      EXPECT_TRUE(error.message.starts_with("Invalid notes JSON payload: ")) << what << ": " << error.message;
      // The message has to go on after the prefix, so the reader's own reason reaches the caller.
      EXPECT_GT(error.message.size(), std::string_view("Invalid notes JSON payload: ").size()) << what;
    }
  }
}

TEST_F(FfiRealtimeDispatch, ExtraKeysAreReadAndAnEventTypeInLowerCaseIsOnlyLogged) {
  LogCapture log;
  // No notebook is adopted here, and the unmatched event type still ends in 0 with a warning.
  const Finished logged =
      change("insert", "notes", note_row(R"(,"user_id":"u","created_at":"2024-01-01T00:00:00Z","name":"N")"));
  EXPECT_EQ(logged.code, 0) << logged.error().display();
  EXPECT_TRUE(log.has("warning Unknown note realtime event type event_type=insert"));
}

TEST_F(FfiRealtimeDispatch, WithoutANotebookOnlyTheStepsThatNeedOneFail) {
  // A DELETE only logs; the others need the notebook to go on.
  for (const auto& [event, payload, code] : {
           // The UPDATE carrying deleted_at is expected to end as the DELETE does, and an INSERT
           // with sync false stops before a notebook is asked for.
           std::tuple{"DELETE", note_row(), 0},
           std::tuple{"UPDATE", note_row(R"(,"deleted_at":"2024-01-01T00:00:00Z")"), 0},
           std::tuple{"INSERT", note_row(R"(,"content":"x")"), 1},
           std::tuple{"UPDATE", note_row(R"(,"content":"x")"), 1},
           std::tuple{"UPDATE", note_row(R"(,"name":"Renamed")"), 1},
           std::tuple{"INSERT", note_row(R"(,"sync":false)"), 0},
       }) {
    LogCapture log;
    const Finished done = change(event, "notes", payload);
    ASSERT_EQ(done.code, code) << event << " " << payload;
    if (code == 1) {
      EXPECT_EQ(done.error().kind, FfiErrorKind::NotInitialized) << event << " " << payload;
    }
    // `event` is a plain char pointer, so it is wrapped to compare text rather than addresses. The
    // condition leaves the DELETE and the soft-deleting UPDATE; the INSERT with sync false also
    // gives 0 but logs no deletion.
    if (std::string_view(event) != "INSERT" && code == 0) {
      EXPECT_TRUE(log.has(std::string("info Processed DELETE event - local DB cleaned, metadata stripped from file "
                                      "note_id=") +
                          dispatch_note_id + " local_path=none"))
          << payload;
    }
  }
}

TEST_F(FfiRealtimeDispatch, TheNotesEntryOfItsOwnAnswersAsTheDispatcherDoes) {
  const Finished refused =
      finish_void(mw_core_process_note_realtime_event(core(), text("UPDATE"), text("{")));
  ASSERT_EQ(refused.code, 1);
  EXPECT_TRUE(refused.error().message.starts_with("Invalid notes JSON payload: "));
  LogCapture log;
  EXPECT_EQ(finish_void(mw_core_process_note_realtime_event(core(), text("upsert"), text(note_row()))).code, 0);
  EXPECT_TRUE(log.has("warning Unknown note realtime event type event_type=upsert"));
  // The dispatcher's opening line is absent, so this entry handles the row without passing through
  // it.
  EXPECT_FALSE(log.has("debug Processing realtime event event_type=upsert table=notes"));
}

}  // namespace
}  // namespace mw::test
