// Keys and their codes, the text and debug forms of events, and that no
// form of an event ever shows a token or a password.

#include "core/event/event.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/event/keymap.hpp"

namespace mw {
namespace {

using Nb = NotebookEvent;
using En = EntryEvent;

// ---- keys ------------------------------------------------------------------

TEST(KeyTest, CodesFollowTheTerminalKeyTable) {
  struct Case {
    Key key;
    int code;
  };
  // clang-format off
  const Case cases[] = {
      {Key::num(0), 0}, {Key::num(8), 8}, {Key::num(9), 9}, {Key::A, 10}, {Key::B, 11},
      {Key::C, 12}, {Key::D, 13}, {Key::E, 14}, {Key::G, 15}, {Key::H, 16}, {Key::I, 17},
      {Key::J, 18}, {Key::K, 19}, {Key::L, 20}, {Key::M, 21}, {Key::N, 22}, {Key::O, 23},
      {Key::P, 24}, {Key::R, 25}, {Key::S, 26}, {Key::T, 27}, {Key::U, 28}, {Key::V, 29},
      {Key::W, 30}, {Key::X, 31}, {Key::Y, 32}, {Key::Z, 33}, {Key::CapA, 34}, {Key::CapG, 35},
      {Key::CapH, 36}, {Key::CapI, 37}, {Key::CapJ, 38}, {Key::CapK, 39}, {Key::CapL, 40},
      {Key::CapO, 41}, {Key::CapS, 42}, {Key::CapU, 43}, {Key::CapX, 44}, {Key::CtrlH, 45},
      {Key::CtrlR, 46}, {Key::DollarSign, 47}, {Key::Caret, 48}, {Key::QuestionMark, 49},
      {Key::AngleBracketOpen, 50}, {Key::AngleBracketClose, 51}, {Key::Left, 53}, {Key::Right, 54},
      {Key::Up, 55}, {Key::Down, 56}, {Key::Space, 57}, {Key::Enter, 58}, {Key::Tab, 59},
      {Key::Tilde, 60}, {Key::Dot, 61}, {Key::Dash, 62}, {Key::Esc, 63},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Labels a failure with the debug form, since the text form reads "Num" for any digit.
    SCOPED_TRACE(c.key.debug());
    EXPECT_EQ(key_code(c.key), c.code);
  }
}

TEST(KeyTest, EveryKeyHasItsOwnCode) {
  // The delimiter keys have no terminal key; their codes must still not
  // collide with one that has.
  std::set<int> codes;
  // Counts the insertions; the set drops duplicates, so two keys with one code would leave it
  // smaller than this count.
  std::size_t keys = 0;
  for (int n = 0; n <= 9; ++n) {
    codes.insert(key_code(Key::num(static_cast<std::uint8_t>(n))));
    ++keys;
  }
  // Walks the enumerators by value and takes BraceClose as the last one, so a kind declared after
  // it needs this bound moved.
  for (int i = 0; i <= static_cast<int>(Key::BraceClose); ++i) {
    const Key key(static_cast<Key::Kind>(i));
    // The digit kind has ten codes, one per position, and the loop above has entered them already.
    if (key.kind() == Key::Num) continue;
    codes.insert(key_code(key));
    ++keys;
  }
  EXPECT_EQ(codes.size(), keys);
  // The table in the test above jumps from 51 to 53, and no key may fill the gap.
  EXPECT_EQ(codes.count(52), 0u);
  // Esc has the highest code in that table, 63, so codes from 64 up keep the delimiters clear of
  // it.
  EXPECT_GE(key_code(Key::DoubleQuote), 64);
  EXPECT_GE(key_code(Key::BraceClose), 64);
}

TEST(KeyTest, TextFormIsTheVariantName) {
  EXPECT_EQ(Key(Key::CapA).text(), "CapA");
  EXPECT_EQ(Key(Key::AngleBracketClose).text(), "AngleBracketClose");
  EXPECT_EQ(Key(Key::BraceOpen).text(), "BraceOpen");
  // The digit's position shows in the debug form only.
  EXPECT_EQ(Key::num(3).text(), "Num");
  EXPECT_EQ(Key::num(3).debug(), "Num(3)");
  EXPECT_EQ(Key::num(3), Key::num(3));
  EXPECT_NE(Key::num(3), Key::num(4));
  // Equality has to look at the kind as well as the digit position.
  EXPECT_NE(Key::num(0), Key(Key::A));
}

// ---- events ----------------------------------------------------------------

Note sample_note() {
  // Fields not set here keep their defaults. Two calls give equal notes, which lets a test compare
  // a carried note with a fresh one.
  Note note;
  note.id = "n-1";
  note.directory_id = "d-1";
  note.name = "Plan";
  note.alias = "plan";
  return note;
}

TEST(EventTest, TextAndDebugForms) {
  struct Case {
    Event event;
    std::string text;
    std::string debug;
  };
  // The text form names the group and the command and leaves out the fields, so Key::num(9) reads
  // "Key::Num"; the file system event is the exception and shows its path there too. The debug
  // form nests the command in parentheses after its group, prints absent optionals as None and
  // escapes quotes inside texts. Cancel belongs to no group and reads the same in both.
  const Case cases[] = {
      {Key::J, "Key::J", "Key(J)"},
      {Key::num(9), "Key::Num", "Key(Num(9))"},
      {En::OpenMemory{}, "Entry::OpenMemory", "Entry(OpenMemory)"},
      {En::OpenGit{"/r", "origin", "main"}, "Entry::OpenGit",
       R"(Entry(OpenGit { path: "/r", remote: "origin", branch: "main" }))"},
      {En::OpenProxy{"http://h", std::nullopt}, "Entry::OpenProxy",
       R"(Entry(OpenProxy { url: "http://h", token: None }))"},
      {Nb::RenameNote{"Plan \"B\""}, "Notebook::RenameNote", R"(Notebook(RenameNote { name: "Plan \"B\"" }))"},
      {Nb::SetNoteAlias{std::nullopt}, "Notebook::SetNoteAlias", "Notebook(SetNoteAlias { alias: None })"},
      {Nb::AddFileNote{"Plan", "/n/plan.md"}, "Notebook::AddFileNote",
       R"(Notebook(AddFileNote { name: "Plan", path: "/n/plan.md" }))"},
      {Nb::RemoveNote{}, "Notebook::RemoveNote", "Notebook(RemoveNote)"},
      {Nb::CloseEntryDialog{}, "Notebook::CloseEntryDialog", "Notebook(CloseEntryDialog)"},
      {FileSystemEvent::Created{"/a.md"}, R"(FileSystem::Created { path: "/a.md" })",
       R"(FileSystem(Created { path: "/a.md" }))"},
      {Event::Cancel{}, "Cancel", "Cancel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.event.text(), c.text);
    EXPECT_EQ(fmt::format("{}", c.event), c.text);
    EXPECT_EQ(c.event.debug(), c.debug);
  }
}

TEST(EventTest, CopiesCarryTheWholeRecord) {
  const Event original(Nb::SelectNote{sample_note()});
  Event copy = original;
  EXPECT_EQ(copy, original);
  // An event is a variant within a variant: the outer value picks the group, the inner one the
  // command. std::get throws on the wrong group, while get_if gives null for the wrong command,
  // which the next line turns into a test failure.
  const auto* selected = std::get_if<Nb::SelectNote>(&std::get<NotebookEvent>(copy.value).value);
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->note, sample_note());
  EXPECT_EQ(copy.text(), "Notebook::SelectNote");
  // The debug form shows the note itself, the text form only the command.
  EXPECT_NE(copy.debug().find(R"(name: "Plan")"), std::string::npos) << copy.debug();
}

// ---- secrets ---------------------------------------------------------------

constexpr std::string_view token = "tok-7f3a9c1d2e";
constexpr std::string_view password = "hunter2-correct-horse";

// Every way an event can become text: its faces, the stream form that test
// failures print, and a log line.
std::vector<std::string> every_form(const Event& event) {
  std::ostringstream logged;
  // Built directly and so not entered in spdlog's global registry, where a second logger of the
  // same name would clash on the next call. A new logger lets info messages through, so the line
  // does reach the sink; an empty log would make the search for secrets pass without proving
  // anything.
  auto logger = std::make_shared<spdlog::logger>("events", std::make_shared<spdlog::sinks::ostream_sink_mt>(logged));
  logger->info("dispatching {}", event);
  logger->flush();
  std::ostringstream streamed;
  streamed << event;
  return {event.text(),   event.debug(), fmt::format("{}", event),
          streamed.str(), logged.str(),  ::testing::PrintToString(event)};
}

TEST(EventTest, NoFormShowsATokenOrPassword) {
  const Event events[] = {
      En::OpenProxy{"https://proxy.example", SecretString(std::string(token))},
      En::OpenSupabase{"https://db.example", "public-anon-key", "ada@example.com", SecretString(std::string(password))},
  };
  for (const auto& event : events) {
    // Both secrets are looked for in each form, although an event here carries just one of them,
    // so one loop serves both events.
    for (const auto& form : every_form(event)) {
      SCOPED_TRACE(form);
      EXPECT_EQ(form.find(token), std::string::npos);
      EXPECT_EQ(form.find(password), std::string::npos);
    }
  }
  // A search that finds nothing would also succeed on an empty string, so the full debug text is
  // checked as well. Some(<redacted>) still tells that a token is present, in contrast to None for
  // an absent one, and the url, key and email stay readable.
  EXPECT_EQ(events[0].debug(), R"(Entry(OpenProxy { url: "https://proxy.example", token: Some(<redacted>) }))");
  EXPECT_EQ(events[1].debug(), R"(Entry(OpenSupabase { url: "https://db.example", key: "public-anon-key", )"
                               R"(email: Some("ada@example.com"), password: Some(<redacted>) }))");

  // Hidden from view, the secret still travels with the event and its copies.
  const Event copy = events[1];
  const auto& supabase = std::get<En::OpenSupabase>(std::get<EntryEvent>(copy.value).value);
  // A fatal check, because reading through an empty optional on the next line would be undefined.
  ASSERT_TRUE(supabase.password);
  EXPECT_EQ(supabase.password->expose(), password);
}

// ---- key help --------------------------------------------------------------

TEST(KeymapTest, ItemOwnsCopiesOfItsTexts) {
  std::string key = "j";
  std::string description = "Select next";
  const KeymapItem item(key, description);
  // Changed only after the item was built: had it kept a view of or reference to this string,
  // item.key would now read "k".
  key = "k";
  description = "Select previous";
  EXPECT_EQ(item.key, "j");
  EXPECT_EQ(item.description, "Select next");
}

}  // namespace
}  // namespace mw
