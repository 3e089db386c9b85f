// The listing written from the rows as they are read, against the listing
// made of the notes' records and printed from their document, on notebooks
// whose rows hold every kind of value the table can hold.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/store/sql/statement.hpp"
#include "mcp/tools/dispatch.hpp"
#include "mcp/tools/note_listing_answer.hpp"
#include "tests/mcp/support/raw_json.hpp"
#include "tests/mcp/support/tool_fixture.hpp"

namespace mw::mcp::tools {
namespace {

using local::LocalBackend;
using local::sql::Value;

// Fills notebooks by plain SQL, lists them by both routes and requires equal bytes, down to the
// envelope around the listing. expect_same_answer does this for one notebook and, when its bounds
// are the defaults, repeats it through the tool table. Rows that the decoder refuses must fail on
// both routes with the same message. Two more tests cover the notice beside a listing cut at
// 10,000 notes and the reuse of the last listing. Notebooks within a test share one database, so
// the old rows are deleted before the next are written.
std::string listed_id(std::uint64_t n) { return fmt::format("0190a1b2-c3d4-7e5f-8a9b-{:012x}", n); }

// Writes past the notebook's own operations, which lets a test store values of any kind. A failing
// statement is reported here but ends this helper alone; the caller goes on.
void run_sql(LocalBackend& backend, std::string text, std::vector<Value> params = {}) {
  auto done = backend.db().storage().execute(local::sql::Statement{std::move(text), std::move(params)});
  ASSERT_TRUE(done.has_value()) << done.error().display();
}

void add_directory_row(LocalBackend& backend, const std::string& id, const std::string& parent, const std::string& name) {
  // Names are bound, not joined into the statement, so quotes and backslashes in them reach the
  // table unchanged.
  run_sql(backend, "INSERT INTO Directory (id, parent_id, name) VALUES (?, ?, ?)", {id, parent, name});
}

// A note row; each column bound as given.
struct NoteValues {
  // The columns are kept as database values instead of typed fields, so that a row can hold null
  // or an unusual kind. Callers name the fields in the order declared here, as designated
  // initializers require, and give at least id and directory_id.
  Value id;
  Value name = std::string("note");
  Value directory_id;
  // Nine digits after the second: the times are stored to the nanosecond.
  Value created_at = std::string("2026-12-19T13:50:31.123456789Z");
  Value updated_at = std::string("2026-12-19T13:50:31.123456789Z");
  Value version_number = std::int64_t{1};
  Value last_device_id = nullptr;
  Value is_encrypted = false;
  Value encryption_version = nullptr;
  Value alias = nullptr;
  Value origin = std::string("created");
  Value is_pinned = false;
  Value sort_order = std::int64_t{0};
};

void add_note_row(LocalBackend& backend, NoteValues row) {
  // The thirteen columns, placeholders and values match by position, so a change to one list has
  // to be made in all three.
  run_sql(backend,
      "INSERT INTO Note (id, name, directory_id, created_at, updated_at, version_number, last_device_id, "
      "is_encrypted, encryption_version, alias, origin, is_pinned, sort_order) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {row.id, row.name, row.directory_id, row.created_at, row.updated_at, row.version_number, row.last_device_id,
       row.is_encrypted, row.encryption_version, row.alias, row.origin, row.is_pinned, row.sort_order});
}

std::string controls_and_delete() {
  std::string text;
  // Runs from 0x01 to 0x1f, 31 characters, and 0x7f makes 32. JSON requires an escape for those
  // below 0x20 but not for 0x7f, so one name exercises both rules. The zero byte is left out.
  for (char c = 1; c < 0x20; ++c) text.push_back(c);
  return text + "\x7f";
}

// The envelope as it was made before: the records' document printed with
// two-space indentation, then escaped into the envelope.
std::string document_envelope(const ToolResult& outcome) {
  std::string text;
  // Starts as a failure and is cleared after dump has returned. If dump throws, the flag still
  // stands and the text becomes the serialization error.
  bool failed = true;
  if (!outcome) {
    text = outcome.error().user_message();
  } else {
    try {
      // This dump is strict: it throws on text that is not valid UTF-8, which the last notebook
      // relies on.
      text = outcome->document().dump(2);
      failed = false;
    } catch (const nlohmann::json::exception& e) {
      text = McpError::serialization(e.what()).user_message();
    }
  }
  const nlohmann::json envelope = {{"content", nlohmann::json::array({{{"text", text}, {"type", "text"}}})},
                                   {"isError", failed}};
  // Compact output, with invalid bytes replaced instead of thrown on, so that an envelope can be
  // printed whatever an error message contains.
  return envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Keeps nothing of the notes it is given but their number, which is then held against the number
// of records.
class CountingSink final : public local::ListedNoteSink {
 public:
  void note(const local::ListedNote&) override { ++count; }
  std::size_t count = 0;
};

struct ListedNotebook {
  std::string name;
  std::function<void(LocalBackend&, const std::string& root)> fill;
  // The listing's start: the root when empty.
  std::string start;
  bool recursive = true;
  // This depth and the limit below are the values expect_same_answer looks for before it also runs
  // the tool. A notebook that sets others is compared without that last step.
  unsigned max_depth = 100;
  std::size_t limit = 10'000;
  // Whether every row is one the records take; otherwise the listing
  // falls back to the records, which fail.
  bool plain = true;
  // Where the first note within the bounds that `limit` leaves out lies.
  ListingCut cut = ListingCut::none;
};

class ListedNotesAnswer : public test::ToolTest {
 protected:
  // Checks one notebook in three stages: the bare walk over the rows, the new listing against the
  // one made of records, and the tool as dispatched. The rows must already be in place, since fill
  // is not called here.
  void expect_same_answer(const ListedNotebook& notebook) {
    SCOPED_TRACE(notebook.name);
    with_db([&](LocalBackend& backend) {
      const std::string start = notebook.start.empty() ? backend.root_id() : notebook.start;
      CountingSink counted;
      auto walked =
          local::each_note_below(backend, start, notebook.recursive, notebook.max_depth, notebook.limit, counted);
      ASSERT_TRUE(walked.has_value()) << walked.error().display();
      // A row the walk cannot take is told by the value false, not by an error, so having a result
      // and being plain are checked apart.
      EXPECT_EQ(*walked, notebook.plain);

      auto records = local::list_notes_below(backend, start, notebook.recursive, notebook.max_depth, notebook.limit);
      auto fresh = listed_notes_answer(backend, start, notebook.recursive, notebook.max_depth, notebook.limit);
      // Both routes must succeed or both must fail.
      ASSERT_EQ(fresh.has_value(), records.has_value());
      if (!records) {
        EXPECT_FALSE(notebook.plain);
        EXPECT_EQ(fresh.error().display(), records.error().display());
        // Leaves the lambda, not the method: the tool is still run below, and its error envelope
        // is compared as well.
        return;
      }
      if (notebook.plain) {
        EXPECT_EQ(counted.count, records->notes.size());
      }
      EXPECT_EQ(fresh->cut, notebook.cut);
      const ToolResult old_answer = note_listing_answer(*records);
      // Printed from the document, so it does not depend on the code that writes envelopes
      // directly and can serve as the measure for it.
      const std::string old_document_envelope = document_envelope(old_answer);
      ToolResult new_answer = std::move(fresh->answer);
      // The new answer is used several times, and the call that moves it away has to stay the
      // last.
      const std::string envelope = tool_result_envelope_text(new_answer);
      EXPECT_EQ(envelope, tool_result_envelope_text(old_answer));
      EXPECT_EQ(envelope, old_document_envelope);
      // The answer's own text and document agree with what it wrote.
      EXPECT_EQ(document_envelope(new_answer), old_document_envelope);
      // And the envelope written around the answer in its own buffer.
      EXPECT_EQ(tool_result_envelope_after(line_lead, std::move(new_answer)), std::string(line_lead) + envelope);
    });
    // The arguments built here carry the start and the recursion but no depth or limit, so a
    // notebook with its own bounds has no counterpart in the tool.
    if (notebook.limit == 10'000 && notebook.max_depth == 100) {
      // And the tool itself, as the dispatch runs it.
      nlohmann::json arguments = {{"recursive", notebook.recursive}};
      // Leaving the key out tests the tool's own choice of start, which must be the root.
      if (!notebook.start.empty()) arguments["directory_id"] = notebook.start;
      test::RawJson raw(arguments.dump());
      ToolResult outcome = tool_table().find("list_notes")->run(*state_, raw.value());
      const std::string envelope = tool_result_envelope_text(outcome);
      const std::string expected = with_db([&](LocalBackend& backend) {
        const std::string start = notebook.start.empty() ? backend.root_id() : notebook.start;
        auto records = local::list_notes_below(backend, start, notebook.recursive, notebook.max_depth, notebook.limit);
        // A failure is wrapped as the error the tool should report, so refused rows are compared
        // by their message too.
        const ToolResult old_answer = records ? ToolResult(note_listing_answer(std::move(*records)))
                                              : ToolResult(std::unexpected(McpError::core(std::move(records.error()))));
        return document_envelope(old_answer);
      });
      EXPECT_EQ(envelope, expected);
      EXPECT_EQ(tool_result_envelope_after(line_lead, std::move(outcome)), std::string(line_lead) + expected);
    }
  }

  // The start of the answer line the server writes the envelope after.
  static constexpr std::string_view line_lead = R"({"jsonrpc":"2.0","id":"x","result":)";
};

TEST_F(ListedNotesAnswer, WritesWhatTheRecordsWouldForEveryKindOfNotebook) {
  const std::string odd_folder = listed_id(0xf01);
  const std::vector<ListedNotebook> notebooks = {
      {.name = "empty", .fill = [](LocalBackend&, const std::string&) {}},
      {.name = "unicode names and folders",
       .fill =
           [&](LocalBackend& backend, const std::string& root) {
             // A quote in a name is escaped twice, once in the listing's text and once more when
             // that text goes into the envelope: " becomes \" and then \\\". Backslashes are
             // doubled in the same two steps.
             add_directory_row(backend, odd_folder, root, "Ordner \"ä\" \\ 日本語");
             // The slash is part of the folder's name and does not start another folder.
             add_directory_row(backend, listed_id(0xf02), odd_folder, "😀 / sub");
             add_note_row(backend, {.id = listed_id(1), .name = std::string("中文 • Ελληνικά"), .directory_id = root});
             // The name ends in a plain e followed by the two bytes of a combining accent. They
             // have to come out as they went in, not joined into one character.
             add_note_row(backend, {.id = listed_id(2),
                                .name = std::string("emoji 😀 and e\xcc\x81"),
                                .directory_id = odd_folder,
                                .alias = std::string("∑ alias")});
             add_note_row(backend, {.id = listed_id(3), .name = std::string("say \"hi\" \\ done"),
                                .directory_id = listed_id(0xf02)});
           }},
      {.name = "control characters",
       .fill =
           [&](LocalBackend& backend, const std::string& root) {
             add_directory_row(backend, odd_folder, root, "tab\there " + controls_and_delete());
             add_note_row(backend, {.id = listed_id(1), .name = controls_and_delete(), .directory_id = root,
                                .alias = controls_and_delete()});
             add_note_row(backend, {.id = listed_id(2), .name = std::string("line\nbreak\r\n"), .directory_id = odd_folder});
           }},
      {.name = "many notes in nested folders",
       .fill =
           [&](LocalBackend& backend, const std::string& root) {
             std::string parent = root;
             // Folders 0, 3, 6 and so on hang from the root and the two after each hang one below
             // the other, giving ten chains of three. With 100 notes in each, the listing holds
             // 3,000.
             for (std::uint64_t d = 0; d < 30; ++d) {
               const std::string folder = listed_id(0x1000 + d);
               add_directory_row(backend, folder, d % 3 == 0 ? root : parent, fmt::format("folder {}", d));
               parent = folder;
               for (std::uint64_t n = 0; n < 100; ++n) {
                 // The ids run from 0 to 2,999 without a repeat, as n stays below 100: folder 2,
                 // note 5 gets 205.
                 add_note_row(backend, {.id = listed_id(d * 100 + n),
                                    .name = fmt::format("note {} of {}", n, d),
                                    .directory_id = folder,
                                    .version_number = static_cast<std::int64_t>(n),
                                    .is_pinned = n % 7 == 0});
               }
             }
           }},
      {.name = "every field's edge values",
       .fill =
           [&](LocalBackend& backend, const std::string& root) {
             // The ends of the 64-bit range, for the version and the sort order: the longest
             // numbers a listing has to print, with and without a sign.
             constexpr auto max = std::numeric_limits<std::int64_t>::max();
             constexpr auto min = std::numeric_limits<std::int64_t>::min();
             // The update times in this notebook end in nine, seven, five and no zeros. If a route
             // shortens the fraction, the other has to shorten it alike.
             add_note_row(backend, {.id = listed_id(1), .name = std::string(""), .directory_id = root,
                                .updated_at = std::string("2026-12-19T13:50:31.000000000Z"),
                                .version_number = max, .alias = std::string(""), .is_pinned = true});
             add_note_row(backend, {.id = listed_id(2), .directory_id = root,
                                .updated_at = std::string("2026-12-19T13:50:31.120000000Z"), .version_number = min,
                                .last_device_id = std::string("device"), .is_encrypted = true,
                                .encryption_version = std::int64_t{3}, .origin = std::string("discovered"),
                                .sort_order = max});
             add_note_row(backend, {.id = listed_id(3), .directory_id = root,
                                .updated_at = std::string("2026-12-19T13:50:31.123400000Z"),
                                .version_number = std::int64_t{0}, .origin = std::string("toml_config"),
                                .sort_order = min});
             // An unknown origin, a pin flag of 2 and a negative version are odd but still
             // accepted: the notebook stays plain, so the walk must take this row.
             add_note_row(backend, {.id = listed_id(4), .directory_id = root,
                                .updated_at = std::string("0000-01-01T00:00:00.000000001Z"),
                                .version_number = std::int64_t{-1}, .origin = std::string("no such origin"),
                                .is_pinned = std::int64_t{2}});
             // Ids stored in upper case are answered in lower case.
             add_note_row(backend, {.id = std::string("0190A1B2-C3D4-7E5F-8A9B-0000000000FF"), .directory_id = root});
             // A note in the listed folder whose own name is a long text.
             add_note_row(backend, {.id = listed_id(5), .name = std::string(100'000, 'x') + "\"", .directory_id = root});
           }},
      {.name = "null fields",
       .fill =
           [&](LocalBackend& backend, const std::string& root) {
             // The nullable columns keep their null defaults in the first row; the second sets the
             // alias, so null and text stand side by side.
             add_note_row(backend, {.id = listed_id(1), .directory_id = root});
             add_note_row(backend, {.id = listed_id(2), .directory_id = root, .alias = std::string("set")});
           }},
      {.name = "one folder alone, not recursive",
       .fill =
           [&](LocalBackend& backend, const std::string& root) {
             add_directory_row(backend, odd_folder, root, "start");
             add_directory_row(backend, listed_id(0xf02), odd_folder, "below");
             // Three notes: in the root, in the start and below the start. Without recursion the
             // listing begun at the middle folder is to hold the second alone.
             add_note_row(backend, {.id = listed_id(1), .directory_id = root});
             add_note_row(backend, {.id = listed_id(2), .directory_id = odd_folder});
             add_note_row(backend, {.id = listed_id(3), .directory_id = listed_id(0xf02)});
           },
       .start = odd_folder,
       .recursive = false},
      {.name = "depth and count bounds",
       .fill =
           [&](LocalBackend& backend, const std::string& root) {
             // The folders form one chain with three notes each, and the root has none. Whichever
             // note comes sixth, after the limit of 5, lies in a folder below the start, hence the
             // expected cut.
             std::string parent = root;
             for (std::uint64_t d = 0; d < 5; ++d) {
               const std::string folder = listed_id(0x2000 + d);
               add_directory_row(backend, folder, parent, fmt::format("level {}", d));
               parent = folder;
               for (std::uint64_t n = 0; n < 3; ++n) {
                 add_note_row(backend, {.id = listed_id(d * 10 + n), .directory_id = folder});
               }
             }
           },
       .max_depth = 2,
       .limit = 5,
       .cut = ListingCut::below_start},
      {.name = "a folder id that names no folder",
       .fill =
           [&](LocalBackend& backend, const std::string&) {
             // The note points at a folder id that has no row, and the listing starts from that
             // same id. What counts is that both routes treat it alike.
             add_note_row(backend, {.id = listed_id(1), .directory_id = listed_id(0xdead)});
           },
       .start = listed_id(0xdead)},
      {.name = "text that is not UTF-8",
       .fill =
           [&](LocalBackend& backend, const std::string& root) {
             // The name ends after two bytes of a three-byte character. The row itself is plain
             // and the records are read without trouble; printing them is what fails, so both
             // routes must answer with the same serialization error.
             add_note_row(backend, {.id = listed_id(1), .name = std::string("cut \xe2\x82"), .directory_id = root});
           }},
  };
  for (const ListedNotebook& notebook : notebooks) {
    with_db([&](LocalBackend& backend) {
      run_sql(backend, "DELETE FROM Note");
      // The root is the folder without a parent, so this condition keeps it while the folders of
      // the previous notebook go.
      run_sql(backend, "DELETE FROM Directory WHERE parent_id IS NOT NULL");
      notebook.fill(backend, backend.root_id());
    });
    expect_same_answer(notebook);
  }
}

// Ten kinds of refused value, one at a time, so that a failure names the column concerned.
TEST_F(ListedNotesAnswer, RowsTheRecordsRefuseFailTheListingAsBefore) {
  // Each row holds a value the row decoder refuses: the table's column
  // affinities let these through unconverted.
  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"a creation time that is a number", "UPDATE Note SET created_at = 17 WHERE id = ?"},
      {"an update time not in the stored form", "UPDATE Note SET updated_at = 'yesterday' WHERE id = ?"},
      {"a pin flag that is text", "UPDATE Note SET is_pinned = 'yes' WHERE id = ?"},
      {"an encryption flag that is a real", "UPDATE Note SET is_encrypted = 0.5 WHERE id = ?"},
      {"a version that is text", "UPDATE Note SET version_number = 'seven' WHERE id = ?"},
      {"a name that is bytes", "UPDATE Note SET name = CAST(name AS BLOB) WHERE id = ?"},
      {"an alias that is bytes", "UPDATE Note SET alias = X'00' WHERE id = ?"},
      {"an encryption version that is text", "UPDATE Note SET encryption_version = 'v' WHERE id = ?"},
      {"an id that is a number", "UPDATE Note SET id = 12 WHERE id = ?"},
      {"a device id that is bytes", "UPDATE Note SET last_device_id = X'01' WHERE id = ?"},
  };
  for (const auto& [what, change] : refusals) {
    with_db([&](LocalBackend& backend) {
      run_sql(backend, "DELETE FROM Note");
      // Four good rows are written and the one with id 2 is then changed. The three others could
      // be listed, yet the one bad row has to fail the whole listing.
      for (std::uint64_t n = 0; n < 4; ++n) add_note_row(backend, {.id = listed_id(n), .directory_id = backend.root_id()});
      run_sql(backend, change, {listed_id(2)});
    });
    // The rows are already in the table, so fill stays empty. With plain false, the walk must
    // return false and both routes must give the same error.
    expect_same_answer({.name = what, .fill = {}, .plain = false});
  }
}

// `count` note rows in `directory`, named "<prefix> <n>", in one statement.
void add_many_notes(LocalBackend& backend, const std::string& directory, const std::string& prefix, std::int64_t first,
                    std::int64_t count) {
  // The query below produces its first row before it looks at the bound, so a count of 0 would
  // still insert one note.
  if (count == 0) return;
  // The numbers run from first up to, but not including, first + count: 9999 and 1 give the single
  // note 9999. The printf pattern builds the same ids as listed_id, and the five parameters are
  // bound in the order of the question marks.
  run_sql(backend,
      "WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ? + ?) "
      "INSERT INTO Note (id, name, directory_id, created_at, updated_at, version_number, is_encrypted, origin, "
      "is_pinned, sort_order) "
      "SELECT printf('0190a1b2-c3d4-7e5f-8a9b-%012x', i), ? || ' ' || i, ?, '2026-12-19T13:50:31.123456789Z', "
      "'2026-12-19T13:50:31.123456789Z', 1, 0, 'created', 0, 0 FROM n",
      {first, first, count, prefix, directory});
}

TEST_F(ListedNotesAnswer, SaysBesideTheListingWhenMoreNotesWereThereThanListed) {
  // The two notices differ by where the first note left out lies: in a folder below, which can be
  // listed by itself, or in the listed directory, where that would not help.
  constexpr std::string_view cut_below =
      "Listed the first 10,000 notes; more are below this directory. List a subdirectory (directory_id, from "
      "list_directories) to reach the rest.";
  constexpr std::string_view cut_here = "Listed the first 10,000 notes; this directory holds more.";
  struct Case {
    std::string name;
    std::int64_t in_root;
    std::int64_t in_folder;
    bool recursive;
    std::string last_listed;
    // Empty when the answer must consist of the listing alone.
    std::optional<std::string_view> notice;
  };
  // The start's own notes come before those below it. So 9,999 and 1 fill the bound exactly and
  // end with "below 9999", without a notice. With 10,000 and 1 the note left out is the one below.
  // With 10,001 and 3 the first one left out is still in the root, which decides the notice
  // although the folder holds more. In the last row the five below were not asked for, so nothing
  // counts as cut.
  const std::vector<Case> cases = {
      {"exactly the bound", 9'999, 1, true, "below 9999", std::nullopt},
      {"one past the bound, in a folder below", 10'000, 1, true, "root 9999", cut_below},
      {"one past the bound in the start itself", 10'001, 3, true, "root 9999", cut_here},
      {"one past the bound in the start, not recursive", 10'001, 0, false, "root 9999", cut_here},
      {"the bound here, more below but not listed", 10'000, 5, false, "root 9999", std::nullopt},
  };
  const std::string folder = listed_id(0xf01);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with_db([&](LocalBackend& backend) {
      run_sql(backend, "DELETE FROM Note");
      run_sql(backend, "DELETE FROM Directory WHERE parent_id IS NOT NULL");
      add_directory_row(backend, folder, backend.root_id(), "below");
      add_many_notes(backend, backend.root_id(), "root", 0, c.in_root);
      // The numbering goes on where the root's notes ended, so no id is used twice and "below
      // 9999" can be told from "root 9999".
      add_many_notes(backend, folder, "below", c.in_root, c.in_folder);
    });
    // Kept in a variable because its value is used by all three calls below.
    test::RawJson params(nlohmann::json{{"name", "list_notes"}, {"arguments", {{"recursive", c.recursive}}}}.dump());
    // The envelope as the server writes it after the line's start.
    auto line = call_tool_line(*state_, params.value(), line_lead);
    ASSERT_TRUE(line.has_value()) << line.error().message;
    ASSERT_TRUE(line->starts_with(line_lead));
    // The line's start opens an object that is not closed here. What follows it has to be exactly
    // one envelope, or this parse fails.
    const nlohmann::json envelope = nlohmann::json::parse(line->substr(line_lead.size()));
    EXPECT_EQ(envelope["isError"], false);
    const nlohmann::json& content = envelope["content"];
    // The notice is a second content entry, so the first stays plain JSON that a client can parse.
    ASSERT_EQ(content.size(), c.notice ? 2u : 1u) << content.dump().substr(0, 200);
    EXPECT_EQ(content[0]["type"], "text");
    const nlohmann::json listed = nlohmann::json::parse(content[0]["text"].get<std::string>());
    ASSERT_EQ(listed.size(), 10'000u);
    // The last name shows which notes were kept, which the size of 10,000 alone does not.
    EXPECT_EQ(listed.back()["name"], c.last_listed);
    if (c.notice) {
      EXPECT_EQ(content[1], (nlohmann::json{{"text", *c.notice}, {"type", "text"}}));
    }
    // Every way of writing the envelope writes the same text.
    auto document = call_tool(*state_, params.value());
    ASSERT_TRUE(document.has_value());
    // Compares content here; the texts are compared byte for byte in the two checks that follow.
    EXPECT_EQ(*document, envelope);
    auto compact = call_tool_text(*state_, params.value());
    ASSERT_TRUE(compact.has_value());
    EXPECT_EQ(*compact, document->dump());
    EXPECT_EQ(line->substr(line_lead.size()), *compact);
  }
}

// The tool answers an unchanged notebook from its last listing, and sees
// every change made since, whoever made it: a write through the server's
// own connection, one through another connection to the same database file
// (as another process's), a write undone, a listing of other arguments.
TEST_F(ListedNotesAnswer, AnUnchangedNotebookIsListedFromTheLastListingAndEveryChangeIsSeen) {
  // Read before the first with_db call, as the lambdas below use it both inside and outside such
  // calls.
  const std::string root = root_id();
  with_db([&](LocalBackend& backend) {
    add_directory_row(backend, listed_id(0xf01), root, "Folder");
    for (std::uint64_t i = 1; i <= 30; ++i) {
      // Every third note goes into the folder, 10 of 30, so the recursive and the plain listing
      // differ.
      add_note_row(backend, {.id = listed_id(i),
                             .name = fmt::format("Note {}", i),
                             .directory_id = i % 3 == 0 ? listed_id(0xf01) : root});
    }
  });
  // Goes through the tool, and so through the memo of the last listing.
  const auto listed = [&](bool recursive) {
    test::RawJson raw(nlohmann::json{{"recursive", recursive}}.dump());
    ToolResult outcome = tool_table().find("list_notes")->run(*state_, raw.value());
    return tool_result_envelope_text(outcome);
  };
  // Reads the records anew and prints their document, so a stale memo cannot agree with it by
  // accident. The bounds are the same 100 and 10,000 as the defaults above.
  const auto expected = [&](bool recursive) {
    return with_db([&](LocalBackend& backend) {
      auto records = local::list_notes_below(backend, root, recursive, 100, 10'000);
      EXPECT_TRUE(records.has_value());
      return records ? document_envelope(note_listing_answer(std::move(*records))) : std::string();
    });
  };
  // Another connection to the notebook's file, as another program's.
  const auto elsewhere = [&](const std::string& text) {
    // A connection of its own, opened and closed for one change, so the server's connection has no
    // part in the write. The timeout lets it wait up to five seconds for a lock instead of failing
    // at once.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((data_dir() / local::default_database_file).c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 5000);
    EXPECT_EQ(sqlite3_exec(other, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close(other);
  };

  // The first listing fills the memo, which the block below confirms. Without that check the test
  // would also pass if nothing were ever kept.
  const std::string first = listed(true);
  EXPECT_EQ(first, expected(true));
  {
    // The inner braces release the lock before the tool runs again.
    auto guard = state_->lock();
    EXPECT_TRUE(guard.listing_memo().held);
  }
  EXPECT_EQ(listed(true), first);

  struct Change {
    std::string name;
    std::function<void()> make;
  };
  // The changes are made in this order and add up: each starts from the notebook the one before it
  // left.
  const std::vector<Change> changes = {
      {"a rename through the server's connection",
       [&] {
         with_db([&](LocalBackend& backend) {
           run_sql(backend, "UPDATE Note SET name = 'Renamed' WHERE id = ?", {listed_id(4)});
         });
       }},
      {"a note added through another connection",
       [&] {
         // Notes 1 to 30 exist already, so 31 is free.
         elsewhere("INSERT INTO Note (id, name, directory_id, created_at, updated_at) VALUES ('" + listed_id(31) +
                   "', 'From elsewhere', '" + root +
                   "', '2026-12-20T08:00:00.000000001Z', '2026-12-20T08:00:00.000000001Z')");
       }},
      {"a pin set through another connection",
       [&] { elsewhere("UPDATE Note SET is_pinned = 1 WHERE id = '" + listed_id(2) + "'"); }},
      {"a note moved, then the move undone",
       [&] {
         with_db([&](LocalBackend& backend) {
           // The move is written and taken back on the server's own connection. Whether or not the
           // memo survives this, the listing must show note 5 where it was.
           run_sql(backend, "BEGIN");
           run_sql(backend, "UPDATE Note SET directory_id = ? WHERE id = ?", {listed_id(0xf01), listed_id(5)});
           run_sql(backend, "ROLLBACK");
         });
       }},
      {"a folder renamed through another connection",
       [&] { elsewhere("UPDATE Directory SET name = 'Elsewhere' WHERE id = '" + listed_id(0xf01) + "'"); }},
      {"a note removed through the server's connection",
       [&] {
         with_db([&](LocalBackend& backend) { run_sql(backend, "DELETE FROM Note WHERE id = ?", {listed_id(7)}); });
       }},
  };
  std::string before = first;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    change.make();
    // Asked for right after the change, while the memo can still hold the listing from before it.
    // A change that went unnoticed would show here as the old text.
    const std::string now = listed(true);
    EXPECT_EQ(now, expected(true));
    EXPECT_EQ(listed(true), now);
    // Another listing of the same notebook is no copy of the last one.
    EXPECT_EQ(listed(false), expected(false));
    // The listing with other arguments came in between and must not be handed out for this one.
    EXPECT_EQ(listed(true), now);
    // The check that the listing changed is skipped by a word in the change's name: after the
    // rollback the text is the same as before. Renaming that entry without "undone" would make the
    // test fail.
    if (change.name.find("undone") == std::string::npos) {
      EXPECT_NE(now, before);
    }
    before = now;
  }
}

}  // namespace
}  // namespace mw::mcp::tools
