/*
 * Registers the application's font files with Qt and builds the QFont for each face. A Face value
 * serves as the index into face_files, which gives style, folder and file name, and into
 * available_, which records what Qt accepted. register_fonts works folder by folder, then face by
 * face, logging a failure and going on, so one bad file costs only its own face. face_font does
 * not look at registration: it names the families and leaves any substitution to Qt.
 */
#include "desktop/views/kit/font_registry.hpp"
#include "desktop/views/kit/qt_text.hpp"

#include <spdlog/spdlog.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace mw::kit {
namespace {

enum class FontFolder : std::uint8_t { inter, space_mono };

struct FaceFile {
  FaceStyle style;
  FontFolder folder;
  std::string_view file;
};

// The package cuts each face into Unicode subsets, and Qt keeps one file
// per family and style, so only the Latin one is registered; other letters
// come from the monospaced fallback in the face's family list.
constexpr std::array<FaceFile, face_count> face_files{{
    {{"Inter-Regular", "Inter", QFont::Normal, false, false}, FontFolder::inter, "Inter-Regular.otf"},
    {{"Inter-Italic", "Inter", QFont::Normal, true, false}, FontFolder::inter, "Inter-Italic.otf"},
    {{"Inter-Medium", "Inter", QFont::Medium, false, false}, FontFolder::inter, "Inter-Medium.otf"},
    {{"Inter-MediumItalic", "Inter", QFont::Medium, true, false}, FontFolder::inter, "Inter-MediumItalic.otf"},
    {{"Inter-SemiBold", "Inter", QFont::DemiBold, false, false}, FontFolder::inter, "Inter-SemiBold.otf"},
    {{"Inter-SemiBoldItalic", "Inter", QFont::DemiBold, true, false}, FontFolder::inter, "Inter-SemiBoldItalic.otf"},
    {{"Inter-Bold", "Inter", QFont::Bold, false, false}, FontFolder::inter, "Inter-Bold.otf"},
    {{"Inter-BoldItalic", "Inter", QFont::Bold, true, false}, FontFolder::inter, "Inter-BoldItalic.otf"},
    {{"SpaceMono-Regular", "Space Mono", QFont::Normal, false, true},
     FontFolder::space_mono,
     "space-mono-latin-400-normal.woff"},
    {{"SpaceMono-Bold", "Space Mono", QFont::Bold, false, true},
     FontFolder::space_mono,
     "space-mono-latin-700-normal.woff"},
}};

constexpr std::string_view monospaced_fallback_family = "DejaVu Sans Mono";

// The enumerator's value picks the row, so the rows of face_files must stand in the order of Face;
// at() throws for a value past the end.
const FaceFile& face_file(Face face) { return face_files.at(static_cast<std::size_t>(face)); }


#ifdef MW_SPACE_MONO_DIR
constexpr std::string_view built_space_mono_dir = MW_SPACE_MONO_DIR;
#else
// Empty when the build names no directory; register_fonts then logs the folder as not found and
// skips its faces.
constexpr std::string_view built_space_mono_dir;
#endif

QString system_inter_dir() {
  const QString relative = QStringLiteral("fonts/opentype/inter");
  const QStringList data_dirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
  for (const QString& data : data_dirs) {
    const QString dir = QDir(data).filePath(relative);
    // The first match wins, and Qt lists these locations by falling priority, so a folder in the
    // user's own data directory comes before a system-wide one.
    if (QFileInfo(dir).isDir()) return dir;
  }
  // Named in the log line of a missing folder.
  return QDir(QStringLiteral("/usr/share")).filePath(relative);
}

}  // namespace

const FaceStyle& face_style(Face face) { return face_file(face).style; }

std::optional<Face> face_named(std::string_view name) {
  for (std::size_t i = 0; i < face_files.size(); ++i) {
    // The name must match exactly, letter case included, and is the face's own ("Inter-Bold"), not
    // the family's.
    if (face_files[i].style.name == name) return static_cast<Face>(i);
  }
  return std::nullopt;
}

FontFolders FontFolders::defaults() {
  return {.inter = system_inter_dir(), .space_mono = qt_text(built_space_mono_dir)};
}

FontRegistry::FontRegistry(FontFolders folders) : folders_(std::move(folders)) {}

FontRegistry& FontRegistry::application() {
  // Built on the first call and kept until the program ends; building it registers nothing, so
  // register_fonts still has to be called.
  static FontRegistry registry;
  return registry;
}

void FontRegistry::register_fonts() {
  if (registered_) return;
  // Set before the work, so a later call neither retries a font that failed nor logs its error
  // again.
  registered_ = true;
  const std::array<std::pair<FontFolder, const QString*>, 2> folders{
      {{FontFolder::inter, &folders_.inter}, {FontFolder::space_mono, &folders_.space_mono}}};
  for (const auto& [folder, path] : folders) {
    // Once for the folder, not once for each of its faces.
    if (path->isEmpty() || !QFileInfo(*path).isDir()) {
      font_registration_log().error("Font folder not found; its faces use the fallback fonts path={}",
                                    path->toStdString());
      continue;
    }
    for (std::size_t i = 0; i < face_files.size(); ++i) {
      if (face_files[i].folder == folder) register_face(static_cast<Face>(i), *path);
    }
  }
}

void FontRegistry::register_face(Face face, const QString& folder) {
  const FaceFile& entry = face_file(face);
  const QString file = QDir(folder).filePath(qt_text(entry.file));
  if (!QFileInfo(file).isFile()) {
    font_registration_log().error("Could not find font {} face={}", entry.file, entry.style.name);
    return;
  }
  // Read whole, so that the face stays drawable whatever becomes of the file.
  QFile source(file);
  if (!source.open(QIODevice::ReadOnly)) {
    font_registration_log().error("Failed to register {}: {} file={}", entry.style.name,
                                  source.errorString().toStdString(), file.toStdString());
    return;
  }
  // Qt returns -1 for data it cannot load. The id of a font it accepts is not kept, so nothing
  // here unregisters a face later.
  if (QFontDatabase::addApplicationFontFromData(source.readAll()) < 0) {
    font_registration_log().error("Failed to register {}: not a font file Qt can read file={}", entry.style.name,
                                  file.toStdString());
    return;
  }
  // Reached only once Qt has taken the data; a missing folder, a missing file or a failed read
  // leaves the entry untouched.
  available_.at(static_cast<std::size_t>(face)) = true;
}

bool FontRegistry::is_registered(Face face) const { return available_.at(static_cast<std::size_t>(face)); }

QFont FontRegistry::face_font(Face face, double pixel_size) {
  const FaceFile& entry = face_file(face);
  QFont font;
  QStringList families{qt_text(entry.style.family)};
  // Qt tries the families in order, so a letter the Latin subset lacks is taken from the fallback,
  // which is monospaced as well.
  if (entry.style.monospaced) families << qt_text(monospaced_fallback_family);
  font.setFamilies(families);
  font.setWeight(entry.style.weight);
  font.setItalic(entry.style.italic);
  // QFont takes whole pixels above zero: 12.5 rounds to 13, while 0.3 rounds to 0 and is raised to
  // 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixel_size))));
  return font;
}

spdlog::logger& font_registration_log() {
  // The clone is made once, on first use, with the default logger's sinks and level at that
  // moment; a default logger set later does not reach it. The static pointer keeps the returned
  // reference valid.
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("FontRegistration");
  return *logger;
}

}  // namespace mw::kit
