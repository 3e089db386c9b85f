/*
 * Turns a text style or a face name into a QFont: the style's table row gives the face and base
 * size, the size is multiplied by the application scale, and the registry decides whether the face
 * or its fallback is drawn. The scale is one atomic number for the whole process. A Typography
 * stays in a shared list for as long as it lives, and a change of scale walks that list to emit
 * changed(), so that QML reads the fonts again.
 */
#include "desktop/views/kit/typography.hpp"

#include <QFontDatabase>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

namespace mw::kit {
namespace {

// Also used for a face name that is not known.
constexpr Fallback system_regular{FallbackFamily::system, QFont::Normal, false};
constexpr Fallback system_bold{FallbackFamily::system, QFont::Bold, false};

// The text views' members fall back as the platform's own fonts would: the
// titles to the system font, the italic bodies to an upright one.
constexpr std::array<TextStyleDefinition, text_style_count> text_styles{{
    {"largeTitle", Face::SpaceMonoBold, 34, std::nullopt},
    {"title", Face::SpaceMonoBold, 28, std::nullopt},
    {"title2", Face::SpaceMonoRegular, 22, std::nullopt},
    {"title3", Face::SpaceMonoRegular, 20, std::nullopt},
    {"headline", Face::InterSemiBold, 17, std::nullopt},
    {"body", Face::InterRegular, 17, std::nullopt},
    {"bodyMedium", Face::InterMedium, 17, std::nullopt},
    {"callout", Face::InterRegular, 16, std::nullopt},
    {"subheadline", Face::InterRegular, 15, std::nullopt},
    {"subheadlineMedium", Face::InterMedium, 15, std::nullopt},
    {"footnote", Face::InterRegular, 13, std::nullopt},
    {"caption", Face::InterRegular, 12, std::nullopt},
    {"captionMedium", Face::InterMedium, 12, std::nullopt},
    {"caption2", Face::InterRegular, 11, std::nullopt},
    {"code", Face::SpaceMonoRegular, 14, std::nullopt},
    {"titleUIFont", Face::SpaceMonoBold, 28, system_bold},
    {"title2UIFont", Face::SpaceMonoRegular, 22, system_regular},
    {"title3UIFont", Face::SpaceMonoRegular, 20, system_regular},
    {"headlineUIFont", Face::InterSemiBold, 17, std::nullopt},
    {"bodyUIFont", Face::InterRegular, 17, std::nullopt},
    {"bodyBoldUIFont", Face::InterBold, 17, std::nullopt},
    {"bodyItalicUIFont", Face::InterItalic, 17, system_regular},
    {"bodyBoldItalicUIFont", Face::InterBoldItalic, 17, system_bold},
    {"subheadlineUIFont", Face::InterRegular, 15, std::nullopt},
    {"captionUIFont", Face::InterRegular, 12, std::nullopt},
    {"codeUIFont", Face::SpaceMonoRegular, 14, std::nullopt},
}};

std::atomic<double> application_scale{1.0};

// The live objects a change of the scale is announced to; GUI thread.
std::vector<Typography*>& live_typographies() {
  // Made by the time the first Typography's constructor ends, so it outlives even a Typography
  // with static storage.
  static std::vector<Typography*> live;
  return live;
}

// An italic face stays italic here, so bodyItalicUIFont needs its own table entry to fall back
// upright.
Fallback own_fallback(Face face) {
  const FaceStyle& style = face_style(face);
  return {style.monospaced ? FallbackFamily::monospaced : FallbackFamily::system, style.weight, style.italic};
}

QFont fallback_font(const Fallback& fallback, double pixel_size) {
  QFont font = fallback.family == FallbackFamily::system ? QFontDatabase::systemFont(QFontDatabase::GeneralFont)
                                                         : QFont(QStringLiteral("DejaVu Sans Mono"));
  // The hint leads Qt to another fixed-width font where the named family is not installed.
  if (fallback.family == FallbackFamily::monospaced) font.setStyleHint(QFont::Monospace);
  font.setWeight(fallback.weight);
  font.setItalic(fallback.italic);
  // setPixelSize takes whole pixels: 17 at scale 1.1 is 18.7 and gives 19. The floor of 1 is for
  // tiny scales: 17 at 0.02 is 0.34, which rounds to 0, a size Qt refuses.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixel_size))));
  return font;
}

QFont face_or_fallback(Face face, const Fallback& fallback, double pixel_size, const FontRegistry& registry) {
  if (registry.is_registered(face)) return FontRegistry::face_font(face, pixel_size);
  return fallback_font(fallback, pixel_size);
}

}  // namespace

const TextStyleDefinition& text_style_definition(TextStyle style) {
  // The enumerator's number is the row, so the table must keep the order of TextStyle; at() throws
  // on a number past the end.
  return text_styles.at(static_cast<std::size_t>(style));
}

double type_scale() { return application_scale.load(); }

bool set_type_scale(double factor) {
  if (!std::isfinite(factor) || factor <= 0) return false;
  // The factor is stored before anyone is told, so slots already read the new sizes. Setting the
  // same factor again announces nothing, which also ends the loop when a slot writes it back.
  if (application_scale.exchange(factor) == factor) return true;
  // A copy: a slot may destroy a typography while it hears of the change.
  const std::vector<Typography*> live = live_typographies();
  for (Typography* typography : live) {
    // An earlier slot may have destroyed this object, so its address is looked up in the live list
    // before it is used.
    if (std::ranges::find(live_typographies(), typography) != live_typographies().end()) emit typography->changed();
  }
  return true;
}

QFont font_for(TextStyle style) { return font_for(style, FontRegistry::application(), type_scale()); }

QFont font_for(TextStyle style, const FontRegistry& registry, double scale) {
  const TextStyleDefinition& definition = text_style_definition(style);
  return face_or_fallback(definition.face, definition.fallback.value_or(own_fallback(definition.face)),
                          definition.size * scale, registry);
}

QFont font_for_face(std::string_view name, double size, const FontRegistry& registry, double scale) {
  const auto face = face_named(name);
  if (!face) return fallback_font(system_regular, size * scale);
  return face_or_fallback(*face, own_fallback(*face), size * scale, registry);
}

// The registry is held by reference and must outlive this object.
Typography::Typography(const FontRegistry& registry, QObject* parent) : QObject(parent), registry_(registry) {
  live_typographies().push_back(this);
}

Typography::~Typography() { std::erase(live_typographies(), this); }

QFont Typography::font_for(TextStyle style) const { return kit::font_for(style, registry_, type_scale()); }

QFont Typography::face(const QString& name, double size) const {
  return font_for_face(name.toStdString(), size, registry_, type_scale());
}

double Typography::scale() const { return type_scale(); }

// A refused factor leaves the scale as it was and emits nothing.
void Typography::set_scale(double factor) { set_type_scale(factor); }

}  // namespace mw::kit
