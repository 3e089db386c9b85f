#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include <optional>
#include <string>

#include "desktop/app/note_url.hpp"

namespace mw::shell {
namespace {

struct LinkCase {
  const char* link;
  // `nullopt` means the link names no note, which is not the same as an empty id.
  std::optional<std::string> note_id;
};

class NoteLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(NoteLinkTest, NamesTheNoteOfOurLinksOnly) {
  const LinkCase& link = GetParam();
  EXPECT_EQ(note_id_from_url(QString::fromUtf8(link.link)), link.note_id) << link.link;
}

// Splitting has to come before decoding: `a%20b%2Fc/d` is cut at its literal slash, then decoded
// to `a b/c`. Decoded first, it would give `a b`.
INSTANTIATE_TEST_SUITE_P(
    Links, NoteLinkTest,
    ::testing::Values(LinkCase{"marblewick://note/ABC", "ABC"}, LinkCase{"marblewick://note/ABC/extra", "ABC"},
                      LinkCase{"marblewick://note/ABC/", "ABC"},
                      LinkCase{"marblewick://note/0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b?x=1#top",
                               "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"},
                      // Decoded as one component: an encoded slash stays in the id.
                      LinkCase{"marblewick://note/a%20b%2Fc/d", "a b/c"}, LinkCase{"marblewick://note", std::nullopt},
                      LinkCase{"marblewick://note/", std::nullopt}, LinkCase{"marblewick://notes/ABC", std::nullopt},
                      LinkCase{"marblewick://NOTE/ABC", std::nullopt}, LinkCase{"Marblewick://note/ABC", std::nullopt},
                      LinkCase{"https://note/ABC", std::nullopt}, LinkCase{"marblewickx://note/ABC", std::nullopt},
                      LinkCase{"marblewick:/ABC", std::nullopt}, LinkCase{"marblewick:///ABC", std::nullopt},
                      LinkCase{"marblewick:note/ABC", std::nullopt}, LinkCase{"", std::nullopt},
                      LinkCase{"not a link", std::nullopt}));

// `QUrl` lowercases scheme and host as it parses, so the table's `NOTE` and `Marblewick` refusals
// cannot be repeated here.
TEST(NoteLink, AParsedUrlNamesItsNoteAsItsTextDoes) {
  EXPECT_EQ(note_id_from_url(QUrl(QStringLiteral("marblewick://note/ABC/extra"))), "ABC");
  EXPECT_EQ(note_id_from_url(QUrl(QStringLiteral("marblewick://note/"))), std::nullopt);
  EXPECT_EQ(note_id_from_url(QUrl(QStringLiteral("marblewick://notes/ABC"))), std::nullopt);
  // Here `note` is part of the path and the host is empty.
  EXPECT_EQ(note_id_from_url(QUrl(QStringLiteral("file:///note/ABC"))), std::nullopt);
  EXPECT_EQ(note_id_from_url(QUrl()), std::nullopt);
}

}  // namespace
}  // namespace mw::shell
