#pragma once

// The three colour themes (all dark), the 26 colours of each, and the one
// manager of the chosen theme: every window reads its colours through it,
// so a change of theme reaches every open window at once.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <array>
#include <memory>
#include <optional>
#include <string_view>

class QSettings;

namespace mw::kit {

enum class ThemeId : std::uint8_t { dark, midnight, forest };

inline constexpr std::array<ThemeId, 3> all_theme_ids{ThemeId::dark, ThemeId::midnight, ThemeId::forest};

[[nodiscard]] std::string_view raw_value(ThemeId id) noexcept;
[[nodiscard]] std::string_view label(ThemeId id) noexcept;
// The symbol shown beside the label.
[[nodiscard]] std::string_view icon(ThemeId id) noexcept;
// Exactly one of the three raw values, in lower case; none for any other text.
[[nodiscard]] std::optional<ThemeId> theme_id_from_raw(std::string_view text) noexcept;

// One theme's colours, as QML reads them: Theme.colors.primary, …
class ThemeColorSet {
  Q_GADGET
  Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
  Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
  Q_PROPERTY(QColor background MEMBER background CONSTANT)
  Q_PROPERTY(QColor backgroundSecondary MEMBER background_secondary CONSTANT)
  Q_PROPERTY(QColor backgroundTertiary MEMBER background_tertiary CONSTANT)
  Q_PROPERTY(QColor text MEMBER text CONSTANT)
  Q_PROPERTY(QColor textSecondary MEMBER text_secondary CONSTANT)
  Q_PROPERTY(QColor textTertiary MEMBER text_tertiary CONSTANT)
  Q_PROPERTY(QColor success MEMBER success CONSTANT)
  Q_PROPERTY(QColor warning MEMBER warning CONSTANT)
  Q_PROPERTY(QColor error MEMBER error CONSTANT)
  Q_PROPERTY(QColor border MEMBER border CONSTANT)
  Q_PROPERTY(QColor separator MEMBER separator CONSTANT)
  Q_PROPERTY(QColor highlight MEMBER highlight CONSTANT)
  Q_PROPERTY(QColor buttonText MEMBER button_text CONSTANT)
  Q_PROPERTY(QColor textOnPrimary MEMBER text_on_primary CONSTANT)
  Q_PROPERTY(QColor mdHeading MEMBER md_heading CONSTANT)
  Q_PROPERTY(QColor mdBold MEMBER md_bold CONSTANT)
  Q_PROPERTY(QColor mdItalic MEMBER md_italic CONSTANT)
  Q_PROPERTY(QColor mdCode MEMBER md_code CONSTANT)
  Q_PROPERTY(QColor mdCodeBackground MEMBER md_code_background CONSTANT)
  Q_PROPERTY(QColor mdLink MEMBER md_link CONSTANT)
  Q_PROPERTY(QColor mdBlockquote MEMBER md_blockquote CONSTANT)
  Q_PROPERTY(QColor mdListMarker MEMBER md_list_marker CONSTANT)
  Q_PROPERTY(QColor mdCheckboxDone MEMBER md_checkbox_done CONSTANT)
  Q_PROPERTY(QColor mdCheckboxTodo MEMBER md_checkbox_todo CONSTANT)

 public:
  QColor primary;
  QColor secondary;
  QColor background;
  QColor background_secondary;
  QColor background_tertiary;
  QColor text;
  QColor text_secondary;
  QColor text_tertiary;
  QColor success;
  QColor warning;
  QColor error;
  QColor border;
  QColor separator;
  QColor highlight;
  QColor button_text;
  QColor text_on_primary;
  QColor md_heading;
  QColor md_bold;
  QColor md_italic;
  QColor md_code;
  QColor md_code_background;
  QColor md_link;
  QColor md_blockquote;
  QColor md_list_marker;
  QColor md_checkbox_done;
  QColor md_checkbox_todo;

  // The built-in set of `id`, made once.
  [[nodiscard]] static const ThemeColorSet& for_theme(ThemeId id);

  friend bool operator==(const ThemeColorSet&, const ThemeColorSet&) = default;
};

// The chosen theme, kept under "marblewick.theme" in the settings store. QML
// knows the process's one manager as the singleton `Theme`.
class ThemeManager final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString currentThemeId READ current_theme_raw WRITE set_current_theme_raw NOTIFY currentThemeIdChanged)
  Q_PROPERTY(mw::kit::ThemeColorSet colors READ colors NOTIFY currentThemeIdChanged)
  // Each theme as {id, label, icon}, in the order the lists show them.
  Q_PROPERTY(QVariantList themes READ themes CONSTANT)

 public:
  static constexpr std::string_view storage_key = "marblewick.theme";

  // `store`: the settings file the choice is kept in; none keeps it for
  // this run only. The stored choice is read once, here.
  explicit ThemeManager(std::optional<QString> store = std::nullopt, QObject* parent = nullptr);
  ~ThemeManager() override;

  // The process's manager, made on first use over the store given to
  // use_store_for_shared (none: this run only).
  [[nodiscard]] static ThemeManager& shared();
  // Before the first shared(): where the shared manager keeps the choice.
  static void use_store_for_shared(QString store);

  [[nodiscard]] ThemeId current_theme_id() const noexcept { return current_; }
  // Notifies only a real change, and stores nothing.
  void set_current_theme_id(ThemeId id);
  // The change, then the choice stored, even when it did not change.
  void set_theme(ThemeId id);
  [[nodiscard]] const ThemeColorSet& colors() const { return ThemeColorSet::for_theme(current_); }

  [[nodiscard]] QString current_theme_raw() const;
  // An unknown id is passed over.
  void set_current_theme_raw(const QString& raw);
  [[nodiscard]] static QVariantList themes();

  // The QML forms: a theme picked by its raw id, and a theme's own colours.
  Q_INVOKABLE void setTheme(const QString& raw);
  Q_INVOKABLE mw::kit::ThemeColorSet colorsFor(const QString& raw) const;

 signals:
  void currentThemeIdChanged();

 private:
  std::unique_ptr<QSettings> store_;
  ThemeId current_ = ThemeId::dark;
};

}  // namespace mw::kit

Q_DECLARE_METATYPE(mw::kit::ThemeColorSet)
