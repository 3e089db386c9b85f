// The avatar against a real HTTPS server on the loopback: which address it
// asks for, that nothing leaves the machine once the user turned avatars
// off, which answers become a picture, the cache, and that a new address
// never shows the previous one's face.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/net/curl_http_client.hpp"
#include "desktop/views/kit/avatar_address.hpp"
#include "desktop/views/kit/avatar_loader.hpp"
#include "desktop/views/kit/avatar_model.hpp"
#include "desktop/views/kit/avatar_picture.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::kit {
namespace {

using test::LoopbackServer;
using test::ServerAnswer;

// Written out rather than computed, so a change in how an address is hashed makes the tests fail.
constexpr const char* me_digest = "cd11923284fc0f904c4732bb8f7d7e3c";   // MD5 of "me@example.org"
constexpr const char* ada_digest = "a0897f0967cd4affeb515028a3447d04";  // MD5 of "ada.lovelace@example.org"

// Encodes a 4 by 4 picture of one colour in memory. A padded_to above the encoded size gives
// exactly that many bytes; a smaller one, such as the default 0, changes nothing.
std::string png_of(QColor colour, std::size_t padded_to = 0) {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  // Bytes after the image's end, which decoders pass over.
  if (text.size() < padded_to) text.resize(padded_to, '\0');
  return text;
}

ServerAnswer picture_answer(const std::string& body) {
  return {.status = 200, .body = body, .content_type = "image/png"};
}

// One pixel is enough, as the pictures served here have a single colour.
QColor colour_of(const QImage& picture) { return picture.pixelColor(0, 0); }

// Each test has its own server, settings file and loader; the picture cache is what they share.
class AvatarImageTest : public ::testing::Test {
 protected:
  // The cache outlives a test, and a picture left in it would be shown without any request.
  void SetUp() override { AvatarCache::shared().clear(); }

  // Takes a QVariant so that words and numbers can be stored as well as a bool.
  void allow_avatars(const QVariant& value = true) { settings_.setValue(QStringLiteral("showAvatar"), value); }

  // The loader gets a pointer to the settings, not a copy of the choice, so allow_avatars still
  // counts when called after the loader was made.
  std::unique_ptr<AvatarLoader> make_loader() {
    return std::make_unique<AvatarLoader>(QString::fromStdString(server_.url()), &settings_,
                                          std::make_shared<net::CurlHttpClient>(server_.transport()));
  }

  static std::string avatar_path(const char* digest) { return std::string("/avatar/") + digest; }

  // Until the model's load ends.
  static void settle(AvatarModel& model) {
    // Waiting on the spy runs the event loop, which lets the answer arrive. On a timeout the
    // ASSERT leaves only this helper and the calling test goes on. A model that is not loading
    // returns at once.
    QSignalSpy changes(&model, &AvatarModel::isLoadingChanged);
    while (model.is_loading()) ASSERT_TRUE(changes.wait(30000)) << "the avatar never finished loading";
  }

  // Every download finished and its answer delivered.
  static void finish(std::unique_ptr<AvatarLoader>& loader) {
    // The loader goes first, then the events its downloads queued are handled. The caller's
    // pointer is null afterwards, so no model can be given this loader any more.
    loader.reset();
    QCoreApplication::processEvents();
  }

  // The order of these members matters: the settings path needs home_, and make_loader reads
  // server_ and settings_, so loader_ comes last. It is also destroyed first, while what it points
  // to still exists.
  LoopbackServer server_{LoopbackServer::Scheme::Https, "avatars.example.test"};
  test::TempDir home_;
  QSettings settings_{QString::fromStdString((home_ / "desktop.ini").string()), QSettings::IniFormat};
  std::unique_ptr<AvatarLoader> loader_ = make_loader();
};

TEST(AvatarAddress, TheAddressIsTrimmedAndLowerCasedAndItsDigestNamesThePicture) {
  const QString base = QStringLiteral("https://avatars.example.test/");
  // The base ends in a slash here and has none in the next test; either way one slash stands
  // before "avatar". Size 28 is asked for as 56 pixels.
  const auto plain = avatar_url(base, QStringLiteral("me@example.org"), 28);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->toString(),
            QStringLiteral("https://avatars.example.test/avatar/%1?s=56&d=identicon").arg(QLatin1String(me_digest)));

  const struct {
    const char16_t* email;
    bool same;
  } cases[] = {
      {u"  Me@Example.ORG ", true},
      {u"\tME@EXAMPLE.ORG\u00a0", true},  // a tab and a no-break space
      {u"me@example.org\n", false},       // a line break is part of the address
      {u"me@example.org.", false},
  };
  for (const auto& c : cases) {
    // Whole optionals are compared, so an address that gave no URL would count as different too.
    EXPECT_EQ(avatar_url(base, QString::fromUtf16(c.email), 28) == plain, c.same)
        << QString::fromUtf16(c.email).toStdString();
  }
}

TEST(AvatarAddress, PixelsAreTwiceTheSizeWithoutTheFraction) {
  const QString base = QStringLiteral("https://avatars.example.test");
  // 40.5 doubled is 81; 20.3 doubled is 40.6, which is cut to 40 and not rounded to 41.
  EXPECT_EQ(avatar_url(base, QStringLiteral("me@example.org"), 40.5)->query(), QStringLiteral("s=81&d=identicon"));
  EXPECT_EQ(avatar_url(base, QStringLiteral("me@example.org"), 20.3)->query(), QStringLiteral("s=40&d=identicon"));
  // Neither size doubled fits an integer, and converting such a double is undefined in C++, so
  // there must be no URL.
  EXPECT_FALSE(avatar_url(base, QStringLiteral("me@example.org"), std::numeric_limits<double>::infinity()));
  EXPECT_FALSE(avatar_url(base, QStringLiteral("me@example.org"), 1e300));
}

TEST(AvatarAddress, NoAddressGivesNoUrlAndNoInitials) {
  // A null string, an empty one and one of blanks only are treated alike; QString compares null
  // and empty as equal.
  for (const QString& email : {QString(), QStringLiteral(""), QStringLiteral("  \t ")}) {
    EXPECT_FALSE(avatar_url(QStringLiteral("https://avatars.example.test"), email, 28));
    EXPECT_EQ(avatar_initials(email), QString());
  }
}

// The part before the @ is split at dots, underscores and hyphens, and the first two pieces give
// one capital each: "grace_b_hopper" gives G and B, and the third piece is left out. Without an @
// the whole text is the name.
TEST(AvatarAddress, InitialsComeFromTheNamePart) {
  const struct {
    const char16_t* email;
    const char16_t* initials;
  } cases[] = {
      {u"  Me@Example.ORG ", u"M"},
      {u"ada.lovelace@example.org", u"AL"},
      {u"grace_b_hopper@example.org", u"GB"},
      {u"\u00e9mile-zola@example.org", u"\u00c9Z"},
      {u"\U0001D49Cx@example.org", u"\U0001D49C"},  // a letter outside the basic plane stays whole
      {u"plain", u"P"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(avatar_initials(QString::fromUtf16(c.email)), QString::fromUtf16(c.initials))
        << QString::fromUtf16(c.email).toStdString();
  }
}

TEST_F(AvatarImageTest, TheRequestGoesToTheNormalizedAddressAndItsPictureShows) {
  allow_avatars();
  server_.answer(avatar_path(me_digest), {picture_answer(png_of(Qt::red))});
  AvatarModel model;
  model.set_loader(loader_.get());
  model.set_email(QStringLiteral("  Me@Example.ORG "));
  // Loading is already true when set_email returns; otherwise settle would pass before the request
  // had begun.
  EXPECT_TRUE(model.is_loading());
  settle(model);

  ASSERT_EQ(server_.received().size(), 1U);
  // No size was set on the model, so the 56 comes from its default, matching a size of 28.
  EXPECT_EQ(server_.received()[0].target, avatar_path(me_digest) + "?s=56&d=identicon");
  ASSERT_TRUE(model.has_picture());
  EXPECT_EQ(colour_of(model.picture()), QColor(Qt::red));
  EXPECT_EQ(model.initials(), QStringLiteral("M"));
}

TEST_F(AvatarImageTest, NothingIsFetchedOnceTheUserTurnedAvatarsOff) {
  server_.answer("", {picture_answer(png_of(Qt::red))});
  // Both the bool and the word count as off, since a settings file keeps its values as text.
  for (const QVariant& off : {QVariant(false), QVariant(QStringLiteral("false"))}) {
    allow_avatars(off);
    AvatarModel model;
    model.set_loader(loader_.get());
    model.set_email(QStringLiteral("me@example.org"));
    // The initials need no network, so they are there even with avatars off.
    EXPECT_FALSE(model.is_loading());
    EXPECT_FALSE(model.has_picture());
    EXPECT_EQ(model.initials(), QStringLiteral("M"));
  }
  // Checked only after the loader has ended: a request started by mistake would have reached the
  // server by then.
  finish(loader_);
  EXPECT_TRUE(server_.received().empty());

  // Stored by an earlier run, the INI file's word counts.
  settings_.sync();
  QSettings reread(settings_.fileName(), QSettings::IniFormat);
  reread.setValue(QStringLiteral("showAvatar"), false);
  reread.sync();
  QSettings from_file(settings_.fileName(), QSettings::IniFormat);
  // A loader of its own, because finish destroyed the fixture's. It is only asked for the choice
  // and fetches nothing.
  AvatarLoader loader(QString::fromStdString(server_.url()), &from_file,
                      std::make_shared<net::CurlHttpClient>(server_.transport()));
  EXPECT_FALSE(loader.shows_avatars());
}

TEST_F(AvatarImageTest, WithoutAChoiceMadeThePictureIsFetched) {
  server_.answer(avatar_path(me_digest), {picture_answer(png_of(Qt::red))});
  // No key, a word other than "false" and the number 1 all leave avatars on; a choice has to be a
  // clear no to count.
  const std::optional<QVariant> stored[] = {std::nullopt, QVariant(QStringLiteral("yes")), QVariant(1)};
  for (const auto& value : stored) {
    if (value) {
      allow_avatars(*value);
    } else {
      settings_.remove(QStringLiteral("showAvatar"));
    }
    // Without this the later rounds could show the first round's picture and prove nothing about
    // fetching.
    AvatarCache::shared().clear();
    AvatarModel model;
    model.set_loader(loader_.get());
    model.set_email(QStringLiteral("me@example.org"));
    settle(model);
    EXPECT_TRUE(model.has_picture()) << value.value_or(QVariant(QStringLiteral("<absent>"))).toString().toStdString();
  }
  EXPECT_TRUE(AvatarLoader(QString::fromStdString(server_.url()), nullptr).shows_avatars())
      << "without a settings file there is no choice either";
}

TEST_F(AvatarImageTest, OnlyASmallImageAnsweredWith200BecomesThePicture) {
  allow_avatars();
  // The limit is exclusive: a body of max_avatar_bytes is refused, one byte less is shown. The
  // first size is 2 * 1,048,576 = 2,097,152 bytes.
  const std::string two_mib = png_of(Qt::red, std::size_t{2} << 20);
  const std::string just_under = png_of(Qt::red, max_avatar_bytes - 1);
  const std::string exactly = png_of(Qt::red, max_avatar_bytes);
  // Each would decode: only the rule keeps it out.
  for (const auto* body : {&two_mib, &just_under, &exactly}) {
    ASSERT_FALSE(QImage::fromData(QByteArray::fromStdString(*body)).isNull());
  }
  // Each refused case but the last carries a picture that decodes, so its status, type or size
  // alone is what keeps it out. The type is matched without regard to case, and what follows the
  // semicolon is ignored.
  const struct {
    const char* what;
    ServerAnswer answer;
    bool shown;
  } cases[] = {
      {"a picture", picture_answer(png_of(Qt::red)), true},
      {"a picture just under 1 MiB", picture_answer(just_under), true},
      {"a picture with a parameter in its type",
       {.status = 200, .body = png_of(Qt::red), .content_type = "Image/PNG; q=1"},
       true},
      {"404", {.status = 404, .body = png_of(Qt::red), .content_type = "image/png"}, false},
      {"201", {.status = 201, .body = png_of(Qt::red), .content_type = "image/png"}, false},
      {"text/html", {.status = 200, .body = png_of(Qt::red), .content_type = "text/html"}, false},
      {"no type", {.status = 200, .body = png_of(Qt::red), .content_type = ""}, false},
      {"2 MiB", picture_answer(two_mib), false},
      {"exactly 1 MiB", picture_answer(exactly), false},
      {"not a picture", picture_answer("<html>hello</html>"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The address is the same in each round, so a cached picture would hide the answer under test.
    AvatarCache::shared().clear();
    server_.answer(avatar_path(me_digest), {c.answer});
    // The server's list runs on through the rounds, so requests are counted from here.
    const auto before = server_.received().size();
    AvatarModel model;
    model.set_loader(loader_.get());
    model.set_email(QStringLiteral("me@example.org"));
    settle(model);
    EXPECT_EQ(server_.received().size(), before + 1);
    EXPECT_EQ(model.has_picture(), c.shown);
    EXPECT_EQ(model.initials(), QStringLiteral("M"));
    // A refused answer must stay out of the cache too, or the next view of the address would show
    // it.
    EXPECT_EQ(AvatarCache::shared().find(model.url()).has_value(), c.shown);
  }
}

TEST_F(AvatarImageTest, ASecondViewOfTheSameAddressTakesTheCachedPicture) {
  allow_avatars();
  server_.answer(avatar_path(me_digest), {picture_answer(png_of(Qt::red))});
  AvatarModel first;
  first.set_loader(loader_.get());
  first.set_email(QStringLiteral("me@example.org"));
  settle(first);
  ASSERT_TRUE(first.has_picture());

  AvatarModel second;
  second.set_loader(loader_.get());
  second.set_email(QStringLiteral(" ME@example.org"));
  // The blank and the capitals vanish in the normalized address, so the URL is the cached one and
  // the picture is there without waiting.
  EXPECT_FALSE(second.is_loading());
  ASSERT_TRUE(second.has_picture());
  EXPECT_EQ(colour_of(second.picture()), QColor(Qt::red));

  // Another size is another picture.
  AvatarModel larger;
  larger.set_loader(loader_.get());
  // Set before the address, so that the one request this model makes is for size 40, that is 80
  // pixels.
  larger.set_size(40);
  larger.set_email(QStringLiteral("me@example.org"));
  settle(larger);
  finish(loader_);
  ASSERT_EQ(server_.received().size(), 2U);
  EXPECT_EQ(server_.received()[1].target, avatar_path(me_digest) + "?s=80&d=identicon");
}

TEST_F(AvatarImageTest, ANewAddressClearsThePictureBeforeItsOwnArrives) {
  allow_avatars();
  server_.answer(avatar_path(me_digest), {picture_answer(png_of(Qt::red))});
  server_.answer(avatar_path(ada_digest), {picture_answer(png_of(Qt::blue))});
  AvatarModel model;
  model.set_loader(loader_.get());
  model.set_email(QStringLiteral("me@example.org"));
  settle(model);
  ASSERT_EQ(colour_of(model.picture()), QColor(Qt::red));

  // Each picture shown from here on, none for a cleared one.
  std::vector<std::optional<QColor>> shown;
  // Connected once the red picture is up, so that one is not recorded. The handler reads the model
  // during the signal, which requires the model to change its picture before it signals.
  QObject::connect(&model, &AvatarModel::pictureChanged, [&] {
    shown.push_back(model.has_picture() ? std::optional(colour_of(model.picture())) : std::nullopt);
  });
  model.set_email(QStringLiteral("ada.lovelace@example.org"));
  // At once the old address's picture goes; the new one's may already be
  // there when its download ended before it was awaited.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), std::nullopt);
  EXPECT_EQ(model.initials(), QStringLiteral("AL"));
  settle(model);
  // Exactly two changes: one clearing, then blue. Red shown again or a second clearing would fail
  // here.
  EXPECT_EQ(shown, (std::vector<std::optional<QColor>>{std::nullopt, QColor(Qt::blue)}));
  ASSERT_TRUE(model.has_picture());
  EXPECT_EQ(colour_of(model.picture()), QColor(Qt::blue));

  // No address: no picture either.
  model.set_email(QString());
  // Nothing is awaited: an empty address clears the picture within the call.
  EXPECT_FALSE(model.has_picture());
  EXPECT_EQ(model.initials(), QString());
}

// The late answer is forced: neither request can end before the model has moved to the second
// address. Both have to reach the server, since it holds the answers until it has two.
TEST_F(AvatarImageTest, AnAnswerForThePreviousAddressIsDropped) {
  allow_avatars();
  server_.answer(avatar_path(me_digest), {picture_answer(png_of(Qt::red))});
  server_.answer(avatar_path(ada_digest), {picture_answer(png_of(Qt::blue))});
  // Both requests are answered only once both are in.
  server_.answer_together(2);
  AvatarModel model;
  std::vector<QColor> shown;
  QObject::connect(&model, &AvatarModel::pictureChanged, [&] {
    if (model.has_picture()) shown.push_back(colour_of(model.picture()));
  });
  model.set_loader(loader_.get());
  model.set_email(QStringLiteral("me@example.org"));
  model.set_email(QStringLiteral("ada.lovelace@example.org"));
  settle(model);
  // settle waits only for the address the model now has. This gives the dropped answer its chance
  // to arrive before the checks.
  finish(loader_);

  EXPECT_EQ(server_.received().size(), 2U);
  EXPECT_EQ(shown, std::vector<QColor>{QColor(Qt::blue)});
  EXPECT_EQ(colour_of(model.picture()), QColor(Qt::blue));
}

TEST(AvatarPicture, ThePictureFillsTheCircleAndNothingOutsideIt) {
  // A tall picture whose middle square alone is red: filling a square shows only that.
  QImage tall(4, 8, QImage::Format_ARGB32);
  tall.fill(Qt::green);
  // Rows 2 to 5 are the middle square. Filling 40 by 40 scales by 10 to 40 by 80 and cuts 20
  // pixels, the two green rows, at top and bottom. Squeezed to fit instead, the picture would be
  // green at (20, 3).
  for (int y = 2; y < 6; ++y) {
    for (int x = 0; x < 4; ++x) tall.setPixelColor(x, y, Qt::red);
  }
  AvatarPicture picture;
  picture.setSize(QSizeF(40, 40));
  picture.set_image(tall);
  QImage drawn(40, 40, QImage::Format_ARGB32);
  // A new QImage has undefined pixels; cleared first, an alpha of 0 in the corners means nothing
  // was drawn there.
  drawn.fill(Qt::transparent);
  {
    // The painter ends with this block, so the drawing is complete before pixels are read.
    QPainter painter(&drawn);
    picture.paint(&painter);
  }
  // These points lie at least 3 pixels inside the circle of radius 20, away from its smoothed
  // edge; the corners below are about 28 from the centre.
  for (const QPoint inside : {QPoint(20, 20), QPoint(20, 3), QPoint(20, 36), QPoint(3, 20)}) {
    EXPECT_EQ(drawn.pixelColor(inside), QColor(Qt::red)) << inside.x() << "," << inside.y();
  }
  for (const QPoint outside : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 39), QPoint(39, 39)}) {
    EXPECT_EQ(drawn.pixelColor(outside).alpha(), 0) << outside.x() << "," << outside.y();
  }
}

}  // namespace
}  // namespace mw::kit
