/*
 * Registers real font files and reads back, through QFontInfo, what Qt draws for a text style or a
 * face name. A registry is built on the installed folders or on a copy from which files are taken
 * away; the log capture starts before the registration whose lines it has to see, and the styles
 * are asked for afterwards. The type scale is shared by the whole process, so the fixture puts it
 * back after each test. The last test needs no registry and checks layout constants.
 */
#include "desktop/views/kit/font_registry.hpp"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalSpy>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "desktop/views/kit/layout.hpp"
#include "desktop/views/kit/typography.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using kit::Face;
using kit::FontFolders;
using kit::FontRegistry;
using kit::TextStyle;

fs::path path_of(const QString& folder) { return fs::path(folder.toStdString()); }

// The faces' files as the machine has them, in folders of the test's own
// that a test can take files out of.
class CopiedFontFolders {
 public:
  CopiedFontFolders() {
    const FontFolders installed = FontFolders::defaults();
    fs::create_directories(dir_ / "inter");
    fs::create_directories(dir_ / "space-mono");
    for (const auto* name : {"Inter-Regular", "Inter-Italic", "Inter-Medium", "Inter-MediumItalic", "Inter-SemiBold",
                             "Inter-SemiBoldItalic", "Inter-Bold", "Inter-BoldItalic"}) {
      copy(path_of(installed.inter) / (std::string(name) + ".otf"), dir_ / "inter");
    }
    for (const auto* file : {"space-mono-latin-400-normal.woff", "space-mono-latin-700-normal.woff"}) {
      copy(path_of(installed.space_mono) / file, dir_ / "space-mono");
    }
  }

  [[nodiscard]] FontFolders folders() const {
    return {.inter = QString::fromStdString((dir_ / "inter").string()),
            .space_mono = QString::fromStdString((dir_ / "space-mono").string())};
  }
  [[nodiscard]] fs::path inter() const { return dir_ / "inter"; }
  [[nodiscard]] fs::path space_mono() const { return dir_ / "space-mono"; }

 private:
  // ASSERT_TRUE returns from the function it stands in, so it needs one that returns void and
  // could not be used in the constructor itself. A missing file therefore fails the test, but the
  // constructor still goes on to the next file.
  static void copy(const fs::path& file, const fs::path& into) {
    ASSERT_TRUE(fs::is_regular_file(file)) << file << " is missing: run scripts/install-deps";
    fs::copy_file(file, into / file.filename());
  }

  TempDir dir_;
};

// QFont::family() gives back the name that was asked for, even when Qt has no such font. QFontInfo
// gives the font Qt matched, which is what shows a fallback.
QString family_drawn(const QFont& font) { return QFontInfo(font).family(); }

// Resolved through QFontInfo as well, because a system font may carry an alias for a name; the
// tests then compare one resolved family with another.
QString system_family() { return family_drawn(QFontDatabase::systemFont(QFontDatabase::GeneralFont)); }

class FontRegistryTest : public ::testing::Test {
 protected:
  // Runs even when a fatal assertion ended the test early, so a scale of 1.5 can't reach the next
  // test's pixel sizes.
  void TearDown() override { kit::set_type_scale(1); }
};

TEST_F(FontRegistryTest, TheInstalledFacesAreRegisteredAndDrawnByTheirFamilies) {
  LoggerCapture log(kit::font_registration_log());
  FontRegistry registry;
  registry.register_fonts();
  EXPECT_TRUE(log.lines().empty());
  // The cast relies on the enumerators of Face running from 0 to face_count - 1 without gaps.
  for (std::size_t i = 0; i < kit::face_count; ++i) EXPECT_TRUE(registry.is_registered(static_cast<Face>(i))) << i;

  struct Case {
    TextStyle style;
    const char* family;
    int weight;
    bool italic;
    int pixel_size;
  };
  for (const Case& want : {
           Case{TextStyle::largeTitle, "Space Mono", QFont::Bold, false, 34},
           Case{TextStyle::title2, "Space Mono", QFont::Normal, false, 22},
           Case{TextStyle::code, "Space Mono", QFont::Normal, false, 14},
           Case{TextStyle::headline, "Inter", QFont::DemiBold, false, 17},
           Case{TextStyle::body, "Inter", QFont::Normal, false, 17},
           Case{TextStyle::captionMedium, "Inter", QFont::Medium, false, 12},
           Case{TextStyle::caption2, "Inter", QFont::Normal, false, 11},
           Case{TextStyle::titleUIFont, "Space Mono", QFont::Bold, false, 28},
           Case{TextStyle::bodyBoldUIFont, "Inter", QFont::Bold, false, 17},
           Case{TextStyle::bodyItalicUIFont, "Inter", QFont::Normal, true, 17},
           Case{TextStyle::bodyBoldItalicUIFont, "Inter", QFont::Bold, true, 17},
           Case{TextStyle::codeUIFont, "Space Mono", QFont::Normal, false, 14},
       }) {
    // At scale 1 the drawn size is the style's own, so the table's pixel sizes can be compared
    // directly.
    const QFontInfo info(kit::font_for(want.style, registry, 1));
    const auto name = kit::text_style_definition(want.style).name;
    EXPECT_EQ(info.family(), QString::fromLatin1(want.family)) << name;
    EXPECT_EQ(info.weight(), want.weight) << name;
    EXPECT_EQ(info.italic(), want.italic) << name;
    EXPECT_EQ(info.pixelSize(), want.pixel_size) << name;
  }
}

TEST_F(FontRegistryTest, ASecondRegistrationRegistersNothingAgain) {
  // A copy, since the test deletes the Inter folder between the two registrations.
  CopiedFontFolders copied;
  FontRegistry registry(copied.folders());
  registry.register_fonts();
  // Application fonts are numbered in order: a probe registered before and
  // after the second call shows whether anything came in between.
  const QString probe = QString::fromStdString((copied.space_mono() / "space-mono-latin-400-normal.woff").string());
  // Qt returns the new font's number, or -1 when it can't load the file.
  const int before = QFontDatabase::addApplicationFont(probe);
  // With the folder gone, a second pass over the files would also show up as a log line about it.
  fs::remove_all(copied.inter());
  LoggerCapture log(kit::font_registration_log());
  registry.register_fonts();
  const int after = QFontDatabase::addApplicationFont(probe);
  // The probes are taken out before the first assertion, so a failing one can't leave them
  // registered for later tests.
  QFontDatabase::removeApplicationFont(before);
  QFontDatabase::removeApplicationFont(after);
  // Without this check a failed first probe, -1, followed by a 0 would satisfy the next line. With
  // a first probe of 5 the second has to be 6; one font registered in between would make it 7.
  ASSERT_GE(before, 0);
  EXPECT_EQ(after, before + 1);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(registry.is_registered(Face::InterRegular));
}

TEST_F(FontRegistryTest, SpaceMonoWithoutItsFileIsDrawnInDejaVuSansMonoWithOneLogLine) {
  struct Case {
    const char* what;
    bool unreadable;
    const char* line;
  };
  for (const Case& c : {
           Case{"missing", false, "error Could not find font space-mono-latin-400-normal.woff face=SpaceMono-Regular"},
           Case{"unreadable", true, "error Failed to register SpaceMono-Regular: not a font file Qt can read file="},
       }) {
    CopiedFontFolders copied;
    const fs::path file = copied.space_mono() / "space-mono-latin-400-normal.woff";
    fs::remove(file);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // registry reads the file. In the other case the file stays removed.
    if (c.unreadable) std::ofstream(file) << "not a font";
    LoggerCapture log(kit::font_registration_log());
    FontRegistry registry(copied.folders());
    registry.register_fonts();

    const auto lines = log.lines();
    // Fatal, because lines[0] is read next and must exist.
    ASSERT_EQ(lines.size(), 1U) << c.what;
    // Compared by its start, as the line for the unreadable file goes on with a path that differs
    // from run to run.
    EXPECT_TRUE(lines[0].starts_with(c.line)) << lines[0];
    EXPECT_FALSE(registry.is_registered(Face::SpaceMonoRegular)) << c.what;
    // These styles all draw with the regular face; largeTitle below uses the bold one, whose file
    // is still there.
    for (const auto style : {TextStyle::code, TextStyle::codeUIFont, TextStyle::title2}) {
      const QFontInfo info(kit::font_for(style, registry, 1));
      EXPECT_EQ(info.family(), QStringLiteral("DejaVu Sans Mono")) << c.what;
      EXPECT_TRUE(info.fixedPitch()) << c.what;
    }
    // The bold face came from its own file.
    EXPECT_EQ(family_drawn(kit::font_for(TextStyle::largeTitle, registry, 1)), QStringLiteral("Space Mono"));
    // Where the text views' members name the system font, they get it.
    EXPECT_EQ(family_drawn(kit::font_for(TextStyle::title2UIFont, registry, 1)), system_family()) << c.what;
  }
}

TEST_F(FontRegistryTest, AMissingBoldFaceGivesTheBoldSystemFontWithOneLogLine) {
  CopiedFontFolders copied;
  fs::remove(copied.inter() / "Inter-Bold.otf");
  LoggerCapture log(kit::font_registration_log());
  FontRegistry registry(copied.folders());
  registry.register_fonts();

  // Comparing the whole list also proves that the faces whose files are present logged nothing.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"error Could not find font Inter-Bold.otf face=Inter-Bold"});
  for (std::size_t i = 0; i < kit::face_count; ++i) {
    const auto face = static_cast<Face>(i);
    // The expected value is computed for each face: false for InterBold, true for the rest, so one
    // missing file must not take its neighbours with it.
    EXPECT_EQ(registry.is_registered(face), face != Face::InterBold) << kit::face_style(face).name;
  }
  // The fallback changes the family but keeps the style's weight and size: still bold, still 17
  // pixels.
  const QFont bold = kit::font_for(TextStyle::bodyBoldUIFont, registry, 1);
  const QFontInfo info(bold);
  EXPECT_EQ(info.family(), system_family());
  EXPECT_EQ(info.weight(), QFont::Bold);
  EXPECT_EQ(info.pixelSize(), 17);
  // Bold italic has a file of its own and isn't affected by the missing upright bold.
  EXPECT_EQ(family_drawn(kit::font_for(TextStyle::bodyBoldItalicUIFont, registry, 1)), QStringLiteral("Inter"));
}

TEST_F(FontRegistryTest, AMissingFolderIsLoggedOnceAndItsFacesFallBack) {
  struct Case {
    const char* what;
    bool empty_path;
  };
  for (const Case& c : {Case{"absent", false}, Case{"not configured", true}}) {
    CopiedFontFolders copied;
    FontFolders folders = copied.folders();
    // The folder is removed in both cases; the second also clears its configured path, so the
    // expected line then ends right after "path=".
    fs::remove_all(copied.space_mono());
    if (c.empty_path) folders.space_mono.clear();
    LoggerCapture log(kit::font_registration_log());
    FontRegistry registry(folders);
    registry.register_fonts();
    // The second call must not report the missing folder again.
    registry.register_fonts();

    const auto lines = log.lines();
    // One line stands for the folder as a whole, not one for each of the two Space Mono files that
    // were in it.
    ASSERT_EQ(lines.size(), 1U) << c.what;
    EXPECT_EQ(lines[0],
              "error Font folder not found; its faces use the fallback fonts path=" + folders.space_mono.toStdString());
    EXPECT_TRUE(registry.is_registered(Face::InterRegular)) << c.what;
    EXPECT_FALSE(registry.is_registered(Face::SpaceMonoBold)) << c.what;
    const QFontInfo title(kit::font_for(TextStyle::title, registry, 1));
    EXPECT_EQ(title.family(), QStringLiteral("DejaVu Sans Mono")) << c.what;
    // The fallback family is still asked for in the style's bold weight.
    EXPECT_EQ(title.weight(), QFont::Bold) << c.what;
    EXPECT_EQ(family_drawn(kit::font_for(TextStyle::body, registry, 1)), QStringLiteral("Inter")) << c.what;
  }
}

TEST_F(FontRegistryTest, FaceNamesStandForTheirFamilyWeightAndSlant) {
  struct Case {
    const char* name;
    const char* family;
    QFont::Weight weight;
    bool italic;
  };
  for (const Case& c : {
           Case{"Inter-SemiBold", "Inter", QFont::DemiBold, false},
           Case{"Inter-MediumItalic", "Inter", QFont::Medium, true},
           Case{"Inter-BoldItalic", "Inter", QFont::Bold, true},
           Case{"SpaceMono-Bold", "Space Mono", QFont::Bold, false},
           Case{"SpaceMono-Regular", "Space Mono", QFont::Normal, false},
       }) {
    const auto face = kit::face_named(c.name);
    // Fatal, because the optional is dereferenced on the next line.
    ASSERT_TRUE(face.has_value()) << c.name;
    const auto& style = kit::face_style(*face);
    EXPECT_EQ(style.family, c.family) << c.name;
    EXPECT_EQ(style.weight, c.weight) << c.name;
    EXPECT_EQ(style.italic, c.italic) << c.name;
  }
  // An unlisted weight gives no face, and neither does a listed name in another case: names have
  // to match exactly.
  EXPECT_FALSE(kit::face_named("Inter-Black").has_value());
  EXPECT_FALSE(kit::face_named("inter-semibold").has_value());
}

TEST_F(FontRegistryTest, TypographyDrawsFacesByNameAndFollowsTheScale) {
  FontRegistry registry;
  registry.register_fonts();
  kit::Typography typography(registry);
  // Starts counting before the scale is touched, so the count of 1 below belongs to that single
  // change.
  QSignalSpy changed(&typography, &kit::Typography::changed);

  const QFontInfo medium(typography.face(QStringLiteral("Inter-MediumItalic"), 12));
  EXPECT_EQ(medium.family(), QStringLiteral("Inter"));
  EXPECT_EQ(medium.weight(), QFont::Medium);
  EXPECT_TRUE(medium.italic());
  // An unknown face name still gives a usable font, the system's.
  EXPECT_EQ(family_drawn(typography.face(QStringLiteral("No-Such-Face"), 12)), system_family());
  // Read by property name, the way QML reaches it, and compared with the C++ call.
  EXPECT_EQ(typography.property("bodyBoldUIFont").value<QFont>(), typography.font_for(TextStyle::bodyBoldUIFont));

  // Setting the property writes through to the process-wide scale, which kit::type_scale() reads
  // back below.
  typography.setProperty("scale", 1.5);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_DOUBLE_EQ(kit::type_scale(), 1.5);
  EXPECT_EQ(typography.body().pixelSize(), 26);  // 17 × 1.5, rounded
  // A size passed by the caller is scaled too: 20 × 1.5 = 30.
  EXPECT_EQ(typography.face(QStringLiteral("SpaceMono-Bold"), 20).pixelSize(), 30);
  // 11 × 1.5 = 16.5, which rounds up to 17.
  EXPECT_EQ(kit::font_for(TextStyle::caption2, registry, kit::type_scale()).pixelSize(), 17);

  // Zero, negative, NaN and infinite scales are refused: the call returns false, the scale stays
  // at 1.5 and no further change signal is sent.
  for (const double refused : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_FALSE(kit::set_type_scale(refused)) << refused;
  }
  EXPECT_DOUBLE_EQ(kit::type_scale(), 1.5);
  EXPECT_EQ(changed.count(), 1);
}

TEST(LayoutConstants, ShadowsAreBlackAtTheirOpacity) {
  // Checked while compiling, so a changed constant stops the build instead of failing a run.
  static_assert(kit::ThemeSpacing::md == 12 && kit::ThemeCornerRadius::xl == 12);
  static_assert(kit::ThemeIconSize::touch_target == 28 && kit::ThemeIconSize::bar_width == 3);
  for (const auto& [shadow, opacity, radius, y] :
       {std::tuple{kit::ThemeShadow::small, 0.3, 1.0, 0.0}, std::tuple{kit::ThemeShadow::subtle, 0.1, 8.0, 4.0}}) {
    // QColor::rgb() fills the top byte with full opacity; the mask leaves red, green and blue,
    // which are all 0 for black.
    EXPECT_EQ(shadow.color.rgb() & 0xffffffU, 0U);
    // The tolerance is finer than eight-bit opacity: 0.3 stored as 76/255 or 77/255 would be off
    // by about 0.002 and fail.
    EXPECT_NEAR(shadow.color.alphaF(), opacity, 1e-4);
    EXPECT_EQ(shadow.radius, radius);
    EXPECT_EQ(shadow.y, y);
  }
}

}  // namespace
}  // namespace mw::test
