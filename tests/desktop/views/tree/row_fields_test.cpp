// Records as the rows read them in QML: absent aliases and colours are left
// out, so that the rows take them as none.

#include <gtest/gtest.h>

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/views/tree/rows/row_fields.hpp"

namespace mw::test {
namespace {

TEST(RowFields, ANoteWithAndWithoutAlias) {
  models::Note note;
  note.id = "n1";
  note.name = "plan.md";
  note.is_pinned = true;
  auto fields = views::tree::note_row_fields(note);
  EXPECT_EQ(fields.value(QStringLiteral("id")).toString(), QStringLiteral("n1"));
  EXPECT_EQ(fields.value(QStringLiteral("name")).toString(), QStringLiteral("plan.md"));
  EXPECT_TRUE(fields.value(QStringLiteral("isPinned")).toBool());
  EXPECT_FALSE(fields.value(QStringLiteral("isEncrypted")).toBool());
  // Asks for the key itself, since value() on a missing key would also read as empty text.
  EXPECT_FALSE(fields.contains(QStringLiteral("alias")));
  // An alias set to empty text differs from one never set: the key must now appear, holding an
  // empty string.
  note.alias = "";
  note.is_encrypted = true;
  fields = views::tree::note_row_fields(note);
  // Must hold before the comparison below means anything, because a missing key would give an
  // empty string there too.
  ASSERT_TRUE(fields.contains(QStringLiteral("alias")));
  // Qt compares null and empty strings as equal, so either form passes.
  EXPECT_EQ(fields.value(QStringLiteral("alias")).toString(), QString());
  EXPECT_TRUE(fields.value(QStringLiteral("isEncrypted")).toBool());
}

TEST(RowFields, TagsInTheirOrderAndAFolder) {
  std::vector<models::Tag> tags(2);
  tags[0].id = "t1";
  tags[0].name = "work";
  tags[0].color = "#FF0000";
  // This tag gets no colour, so one list covers both cases: "#FF0000" at index 0, no key at index
  // 1.
  tags[1].id = "t2";
  tags[1].name = "home";
  const QVariantList list = views::tree::tag_row_fields(tags);
  // Stops the test on a wrong size, as list[0] and list[1] would index past a shorter list.
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].toMap().value(QStringLiteral("color")).toString(), QStringLiteral("#FF0000"));
  EXPECT_EQ(list[1].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("home"));
  EXPECT_FALSE(list[1].toMap().contains(QStringLiteral("color")));

  models::Directory directory;
  directory.id = "d1";
  directory.name = "Projects";
  const auto fields = views::tree::directory_row_fields(directory);
  // Name and id hold different texts, so swapping them would fail here.
  EXPECT_EQ(fields.value(QStringLiteral("name")).toString(), QStringLiteral("Projects"));
  EXPECT_EQ(fields.value(QStringLiteral("id")).toString(), QStringLiteral("d1"));
}

}  // namespace
}  // namespace mw::test
