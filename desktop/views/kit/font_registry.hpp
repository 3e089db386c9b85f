#pragma once

// The kit's ten faces: Inter from the system's fonts (Debian's fonts-inter),
// Space Mono from the npm package the build pins. They are registered with
// Qt once, before any window is built; a face whose file is missing or
// unreadable is left out with one log line, and the type scale then draws
// it with its fallback. Nothing here stops the application.

#include <QFont>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace spdlog {
class logger;
}

namespace mw::kit {

// In the order they are registered.
enum class Face : std::uint8_t {
  InterRegular,
  InterItalic,
  InterMedium,
  InterMediumItalic,
  InterSemiBold,
  InterSemiBoldItalic,
  InterBold,
  InterBoldItalic,
  SpaceMonoRegular,
  SpaceMonoBold,
};
inline constexpr std::size_t face_count = 10;

// What a face's name stands for: "Inter-SemiBold" is the family Inter at
// DemiBold weight, upright.
struct FaceStyle {
  std::string_view name;
  std::string_view family;
  QFont::Weight weight;
  bool italic;
  bool monospaced;
};

[[nodiscard]] const FaceStyle& face_style(Face face);
[[nodiscard]] std::optional<Face> face_named(std::string_view name);

// The folders the faces' files are read from.
struct FontFolders {
  QString inter;       // Inter-<style>.otf
  QString space_mono;  // the package's "files" folder

  // Inter from the first data directory that has "fonts/opentype/inter",
  // Space Mono from the package the build tree installed.
  [[nodiscard]] static FontFolders defaults();
};

class FontRegistry {
 public:
  explicit FontRegistry(FontFolders folders = FontFolders::defaults());

  // The registry the application's windows draw with (the default folders).
  [[nodiscard]] static FontRegistry& application();

  // Registers the faces with Qt's font database; a second call does
  // nothing. Needs the QGuiApplication; GUI thread.
  void register_fonts();

  // Whether the face was registered, so that its family can draw it.
  [[nodiscard]] bool is_registered(Face face) const;

  // The face at `pixel_size`, without regard to whether it is registered.
  [[nodiscard]] static QFont face_font(Face face, double pixel_size);

 private:
  void register_face(Face face, const QString& folder);

  FontFolders folders_;
  bool registered_ = false;
  std::array<bool, face_count> available_{};
};

// The log of the faces' registration ("FontRegistration").
[[nodiscard]] spdlog::logger& font_registration_log();

}  // namespace mw::kit
