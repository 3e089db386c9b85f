// What the conflicts window writes of a conflict: a row's title and its
// accessible name, the versions, character counts in user-perceived
// characters, and the merge editor's line diff.

#include <gtest/gtest.h>

#include <QString>
#include <QVariantMap>

#include <string>

#include "desktop/views/windows/conflicts/conflict_texts.hpp"
#include "desktop/views/windows/conflicts/conflicts_controller.hpp"
#include "tests/desktop/views/windows/conflicts/fake_conflict_provider.hpp"

namespace mw::views::conflicts {
namespace texts_test {
namespace {

// The texts are UTF-8. `title` and `accessible` are separate because the shortened id ends in
// "..." on screen but not in the accessible name.
struct NameCase {
  const char* note_name;
  const char* note_id;
  const char* title;
  const char* accessible;
};

class RowNameTest : public ::testing::TestWithParam<NameCase> {};

// The id is used only when the name is empty. "0123456789abcdef" is cut to "01234567", while
// "abcde" is shorter than eight characters and is taken whole; the title adds its dots in both
// cases.
TEST_P(RowNameTest, TitleAndAccessibleNameFallBackToTheIdsFirstEightCharacters) {
  const NameCase& row = GetParam();
  const QString name = QString::fromUtf8(row.note_name);
  const QString id = QString::fromUtf8(row.note_id);
  EXPECT_EQ(conflict_title(name, id), QString::fromUtf8(row.title));
  // Versions 3 and 5 are fixed here, so the accessible text of a new row must contain them too.
  EXPECT_EQ(conflict_accessible_name(name, id, 3, 5), QString::fromUtf8(row.accessible));
}

// There is no name generator, so the cases are known by their position, and inserting a row
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Names, RowNameTest,
                         ::testing::Values(NameCase{"", "0123456789abcdef", "Note 01234567...",
                                                    "Conflict: Note 01234567, local version 3, remote version 5"},
                                           NameCase{"", "abcde", "Note abcde...",
                                                    "Conflict: Note abcde, local version 3, remote version 5"},
                                           NameCase{"Groceries", "0123456789abcdef", "Groceries",
                                                    "Conflict: Groceries, local version 3, remote version 5"},
                                           // Another user's name is text, never markup.
                                           NameCase{"<b>Plans</b>", "x", "<b>Plans</b>",
                                                    "Conflict: <b>Plans</b>, local version 3, remote version 5"}));

// The controller is declared after the provider it is given, so it is destroyed first.
TEST(ConflictTextsTest, TheRowsModelCarriesWhatTheRowShows) {
  test::FakeConflictProvider provider;
  ConflictsController controller(provider, nullptr, nullptr);
  models::ConflictInfo listed;
  listed.id = "c1";
  listed.note_id = "0123456789abcdef";
  listed.local_version = 3;
  listed.remote_version = 5;
  // `load()` has to come first, since it makes the list request that the next line answers. The
  // rows are read straight after that answer, with no event loop run in between.
  controller.load();
  provider.last_list().answer(std::vector{listed});
  const ConflictRows& rows = controller.rows();
  const QModelIndex row = rows.index(0);
  EXPECT_EQ(rows.data(row, ConflictRows::ConflictIdRole).toString(), "c1");
  // The conflict was given no name. This role hands that on as an empty string, and only the
  // display role falls back to the id.
  EXPECT_EQ(rows.data(row, ConflictRows::NoteNameRole).toString(), "");
  EXPECT_EQ(rows.data(row, Qt::DisplayRole).toString(), "Note 01234567...");
  EXPECT_EQ(rows.data(row, ConflictRows::LocalVersionRole).toLongLong(), 3);
  EXPECT_EQ(rows.data(row, ConflictRows::RemoteVersionRole).toLongLong(), 5);
  EXPECT_FALSE(rows.data(row, ConflictRows::ResolvingRole).toBool());
  const auto roles = rows.roleNames();
  // QML delegates refer to roles by these names, so a rename has to reach them as well. The loop
  // checks that each name exists, not which role carries it.
  for (const char* name : {"conflictId", "noteId", "noteName", "localVersion", "remoteVersion", "resolving"}) {
    EXPECT_TRUE(roles.values().contains(QByteArray(name))) << name;
  }
}

// Numbers get no grouping separators: 1234567 must not become "1,234,567". The keep message takes
// the local version first and the remote second, both with four digits so that a separator would
// show.
TEST(ConflictTextsTest, VersionsArePlainDecimals) {
  EXPECT_EQ(versions_text(3, 5), "v3 vs v5");
  EXPECT_EQ(versions_text(1234567, 12), "v1234567 vs v12");
  EXPECT_EQ(keep_message(models::ConflictResolution::keepLocal, 1000, 2000),
            "Your text (your changes to v1000) becomes the note's text. The text it holds now (v2000) is replaced "
            "and stays in the note's version history.");
}

// `name` becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct CountCase {
  const char* name;
  const char* text;
  std::int64_t characters;
};

class CharacterCountTest : public ::testing::TestWithParam<CountCase> {};

// The count is taken from UTF-8 bytes and the label from a `QString`, so both forms of a text must
// give the same number. The label has no singular: one character reads "1 chars".
TEST_P(CharacterCountTest, CountsWhatAPersonSeesAsOneCharacter) {
  EXPECT_EQ(character_count(std::string_view(GetParam().text)), GetParam().characters);
  EXPECT_EQ(characters_text(QString::fromUtf8(GetParam().text)), QString::number(GetParam().characters) + " chars");
}

// The family is three emoji held together by two joiners, 18 bytes in five code points, and counts
// as 1. A carriage return with its line feed is also one character, so "a\r\nb" gives 3.
INSTANTIATE_TEST_SUITE_P(
    Texts, CharacterCountTest,
    ::testing::Values(CountCase{"empty", "", 0}, CountCase{"ascii", "abc", 3},
                      CountCase{"thumbs_up_with_skin_tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},
                      CountCase{"family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
                                1},
                      CountCase{"combining_accent", "e\xCC\x81", 1}, CountCase{"crlf", "a\r\nb", 3},
                      CountCase{"long", "0123456789012345678901234567890123456789", 40}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// Builds the expected list in the shape `diff_rows` returns. Whole maps are compared, so a further
// key in its rows would fail these tests.
QVariantList rows_of(std::initializer_list<std::pair<const char*, const char*>> lines) {
  QVariantList rows;
  for (const auto& [kind, text] : lines) {
    rows.append(QVariantMap{{"kind", QString::fromUtf8(kind)}, {"text", QString::fromUtf8(text)}});
  }
  return rows;
}

// The first argument is the local text, so a line found only there is a deletion and one found
// only in the second is an addition. A replaced line gives both, deletion first. The final line
// break adds no empty row: "milk\neggs\ntea\n" is three lines.
TEST(ConflictTextsTest, TheMergeDiffGoesFromLocalToRemoteLineByLine) {
  EXPECT_EQ(diff_rows("milk\neggs\ntea\n", "milk\nbread\ntea\n"),
            rows_of({{"unchanged", "milk"}, {"deletion", "eggs"}, {"addition", "bread"}, {"unchanged", "tea"}}));
  // Lines that start like diff marks are the notes' own text.
  EXPECT_EQ(diff_rows("+ one\n", "- one\n"), rows_of({{"deletion", "+ one"}, {"addition", "- one"}}));
  // The carriage return is not part of a row's text, and a last line without a line break still
  // gets its row.
  EXPECT_EQ(diff_rows("a\r\nb", "a\r\nb"), rows_of({{"unchanged", "a"}, {"unchanged", "b"}}));
  // An empty text has no lines at all, so there is no deletion of an empty line before the
  // addition.
  EXPECT_EQ(diff_rows("", "new"), rows_of({{"addition", "new"}}));
  EXPECT_EQ(diff_rows("", ""), QVariantList());
}

}  // namespace
}  // namespace texts_test
}  // namespace mw::views::conflicts
