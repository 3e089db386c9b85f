#pragma once

// The kit's type scale: each member a face of the registry at a fixed size
// (in the same units as the layout constants, which QML calls pixels), all
// sizes times one application-wide factor. A member whose face is not
// registered is drawn with its fallback: the system font for Inter, DejaVu
// Sans Mono for Space Mono, except where the text views' members name
// another.

#include <QFont>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "desktop/views/kit/font_registry.hpp"

namespace mw::kit {

// The declarative views' members first, then the text views' ("…UIFont").
enum class TextStyle : std::uint8_t {
  largeTitle,
  title,
  title2,
  title3,
  headline,
  body,
  bodyMedium,
  callout,
  subheadline,
  subheadlineMedium,
  footnote,
  caption,
  captionMedium,
  caption2,
  code,
  titleUIFont,
  title2UIFont,
  title3UIFont,
  headlineUIFont,
  bodyUIFont,
  bodyBoldUIFont,
  bodyItalicUIFont,
  bodyBoldItalicUIFont,
  subheadlineUIFont,
  captionUIFont,
  codeUIFont,
};
inline constexpr std::size_t text_style_count = 26;

enum class FallbackFamily : std::uint8_t { system, monospaced };

// What draws a member whose face is missing.
struct Fallback {
  FallbackFamily family;
  QFont::Weight weight;
  bool italic;
};

struct TextStyleDefinition {
  std::string_view name;
  Face face;
  double size;
  // None: the face's own fallback (its weight and slant in the system font,
  // or in DejaVu Sans Mono for Space Mono).
  std::optional<Fallback> fallback;
};

[[nodiscard]] const TextStyleDefinition& text_style_definition(TextStyle style);

// The factor every size of the scale is multiplied by; 1 at start. GUI
// thread. A factor that is not a positive finite number is refused (false).
[[nodiscard]] double type_scale();
bool set_type_scale(double factor);

// `style` as the application's registry has it, at the application's scale.
[[nodiscard]] QFont font_for(TextStyle style);
[[nodiscard]] QFont font_for(TextStyle style, const FontRegistry& registry, double scale);
// A face by its name at `size` (before the scale); an unknown name gives the
// system font.
[[nodiscard]] QFont font_for_face(std::string_view name, double size, const FontRegistry& registry, double scale);

// The type scale as QML reads it: one font property per member, all
// changing together with the scale.
class Typography final : public QObject {
  Q_OBJECT
  Q_PROPERTY(double scale READ scale WRITE set_scale NOTIFY changed)
  Q_PROPERTY(QFont largeTitle READ large_title NOTIFY changed)
  Q_PROPERTY(QFont title READ title NOTIFY changed)
  Q_PROPERTY(QFont title2 READ title2 NOTIFY changed)
  Q_PROPERTY(QFont title3 READ title3 NOTIFY changed)
  Q_PROPERTY(QFont headline READ headline NOTIFY changed)
  Q_PROPERTY(QFont body READ body NOTIFY changed)
  Q_PROPERTY(QFont bodyMedium READ body_medium NOTIFY changed)
  Q_PROPERTY(QFont callout READ callout NOTIFY changed)
  Q_PROPERTY(QFont subheadline READ subheadline NOTIFY changed)
  Q_PROPERTY(QFont subheadlineMedium READ subheadline_medium NOTIFY changed)
  Q_PROPERTY(QFont footnote READ footnote NOTIFY changed)
  Q_PROPERTY(QFont caption READ caption NOTIFY changed)
  Q_PROPERTY(QFont captionMedium READ caption_medium NOTIFY changed)
  Q_PROPERTY(QFont caption2 READ caption2 NOTIFY changed)
  Q_PROPERTY(QFont code READ code NOTIFY changed)
  Q_PROPERTY(QFont titleUIFont READ title_ui_font NOTIFY changed)
  Q_PROPERTY(QFont title2UIFont READ title2_ui_font NOTIFY changed)
  Q_PROPERTY(QFont title3UIFont READ title3_ui_font NOTIFY changed)
  Q_PROPERTY(QFont headlineUIFont READ headline_ui_font NOTIFY changed)
  Q_PROPERTY(QFont bodyUIFont READ body_ui_font NOTIFY changed)
  Q_PROPERTY(QFont bodyBoldUIFont READ body_bold_ui_font NOTIFY changed)
  Q_PROPERTY(QFont bodyItalicUIFont READ body_italic_ui_font NOTIFY changed)
  Q_PROPERTY(QFont bodyBoldItalicUIFont READ body_bold_italic_ui_font NOTIFY changed)
  Q_PROPERTY(QFont subheadlineUIFont READ subheadline_ui_font NOTIFY changed)
  Q_PROPERTY(QFont captionUIFont READ caption_ui_font NOTIFY changed)
  Q_PROPERTY(QFont codeUIFont READ code_ui_font NOTIFY changed)

 public:
  explicit Typography(const FontRegistry& registry = FontRegistry::application(), QObject* parent = nullptr);
  ~Typography() override;
  Typography(const Typography&) = delete;
  Typography& operator=(const Typography&) = delete;

  [[nodiscard]] QFont font_for(TextStyle style) const;
  // A face the views name directly, e.g. face("SpaceMono-Bold", 17).
  Q_INVOKABLE QFont face(const QString& name, double size) const;

  [[nodiscard]] double scale() const;
  void set_scale(double factor);

  [[nodiscard]] QFont large_title() const { return font_for(TextStyle::largeTitle); }
  [[nodiscard]] QFont title() const { return font_for(TextStyle::title); }
  [[nodiscard]] QFont title2() const { return font_for(TextStyle::title2); }
  [[nodiscard]] QFont title3() const { return font_for(TextStyle::title3); }
  [[nodiscard]] QFont headline() const { return font_for(TextStyle::headline); }
  [[nodiscard]] QFont body() const { return font_for(TextStyle::body); }
  [[nodiscard]] QFont body_medium() const { return font_for(TextStyle::bodyMedium); }
  [[nodiscard]] QFont callout() const { return font_for(TextStyle::callout); }
  [[nodiscard]] QFont subheadline() const { return font_for(TextStyle::subheadline); }
  [[nodiscard]] QFont subheadline_medium() const { return font_for(TextStyle::subheadlineMedium); }
  [[nodiscard]] QFont footnote() const { return font_for(TextStyle::footnote); }
  [[nodiscard]] QFont caption() const { return font_for(TextStyle::caption); }
  [[nodiscard]] QFont caption_medium() const { return font_for(TextStyle::captionMedium); }
  [[nodiscard]] QFont caption2() const { return font_for(TextStyle::caption2); }
  [[nodiscard]] QFont code() const { return font_for(TextStyle::code); }
  [[nodiscard]] QFont title_ui_font() const { return font_for(TextStyle::titleUIFont); }
  [[nodiscard]] QFont title2_ui_font() const { return font_for(TextStyle::title2UIFont); }
  [[nodiscard]] QFont title3_ui_font() const { return font_for(TextStyle::title3UIFont); }
  [[nodiscard]] QFont headline_ui_font() const { return font_for(TextStyle::headlineUIFont); }
  [[nodiscard]] QFont body_ui_font() const { return font_for(TextStyle::bodyUIFont); }
  [[nodiscard]] QFont body_bold_ui_font() const { return font_for(TextStyle::bodyBoldUIFont); }
  [[nodiscard]] QFont body_italic_ui_font() const { return font_for(TextStyle::bodyItalicUIFont); }
  [[nodiscard]] QFont body_bold_italic_ui_font() const { return font_for(TextStyle::bodyBoldItalicUIFont); }
  [[nodiscard]] QFont subheadline_ui_font() const { return font_for(TextStyle::subheadlineUIFont); }
  [[nodiscard]] QFont caption_ui_font() const { return font_for(TextStyle::captionUIFont); }
  [[nodiscard]] QFont code_ui_font() const { return font_for(TextStyle::codeUIFont); }

 signals:
  void changed();

 private:
  const FontRegistry& registry_;
};

}  // namespace mw::kit
