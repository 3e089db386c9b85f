#pragma once

// The sheet that reports two tracked files carrying one note id: the file
// that holds the id's mapping now (the new owner) and the one that lost it
// (the displaced file). The user picks one of three resolutions; the sheet
// changes no file itself and hands the choice to its presenter.
//
// The presenter's contract: a resolution re-checks, when it is applied,
// that both files still carry the id, and rewrites the chosen file's front
// matter through the core (an atomic write, refusing symbolic links). Its
// failure keeps the sheet open with the failure's sentence; only success
// closes it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/state/providers/provider_result.hpp"

namespace mw::views::sheets {

// In the order the sheet lists them.
enum class DuplicateIdResolution : std::uint8_t { fixDisplaced, fixNewOwner, ignore };

inline constexpr std::array all_duplicate_id_resolutions{
    DuplicateIdResolution::fixDisplaced, DuplicateIdResolution::fixNewOwner, DuplicateIdResolution::ignore};

// What a resolution is called where it is stored, and what the sheet says
// about it.
struct DuplicateIdResolutionTexts {
  std::string_view raw_value;
  std::string_view title;
  std::string_view description;
  std::string_view resolve_label;
  bool recommended;
};

[[nodiscard]] const DuplicateIdResolutionTexts& texts_of(DuplicateIdResolution resolution);
[[nodiscard]] std::string_view raw_value(DuplicateIdResolution resolution);
// The resolution whose raw value is exactly `raw`, letter case included.
[[nodiscard]] std::optional<DuplicateIdResolution> duplicate_id_resolution(std::string_view raw);

struct DuplicateIdConflict {
  std::string id;
  // The note id both files carry.
  std::string duplicate_id;
  std::string new_owner_path;
  std::string displaced_path;
  friend bool operator==(const DuplicateIdConflict&, const DuplicateIdConflict&) = default;
};

// Not final: QML makes it too, for a sheet without a presenter.
class DuplicateIdSheetController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString conflictId READ conflict_id WRITE set_conflict_id NOTIFY conflictChanged)
  Q_PROPERTY(QString duplicateId READ duplicate_id WRITE set_duplicate_id NOTIFY conflictChanged)
  Q_PROPERTY(QString newOwnerPath READ new_owner_path WRITE set_new_owner_path NOTIFY conflictChanged)
  Q_PROPERTY(QString displacedPath READ displaced_path WRITE set_displaced_path NOTIFY conflictChanged)
  // The chosen resolution's place in `options`.
  Q_PROPERTY(int selectedResolution READ selected_index NOTIFY selectedResolutionChanged)
  // One map per resolution, in order: title, description, recommended.
  Q_PROPERTY(QVariantList options READ options CONSTANT)
  Q_PROPERTY(QString resolveButtonText READ resolve_button_text NOTIFY selectedResolutionChanged)
  // "primary", or "secondary" for leaving both files alone.
  Q_PROPERTY(QString resolveButtonVariant READ resolve_button_variant NOTIFY selectedResolutionChanged)
  Q_PROPERTY(bool isResolving READ is_resolving NOTIFY isResolvingChanged)
  Q_PROPERTY(QString errorMessage READ error_message NOTIFY errorMessageChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorMessageChanged)
  // Once closed by one of its buttons the sheet stays closed.
  Q_PROPERTY(bool isDismissed READ is_dismissed NOTIFY isDismissedChanged)

 public:
  using ResolveAction =
      std::function<state::ProviderTask<void>(DuplicateIdConflict conflict, DuplicateIdResolution resolution)>;

  explicit DuplicateIdSheetController(QObject* parent = nullptr);
  // Either action may be empty.
  DuplicateIdSheetController(DuplicateIdConflict conflict, ResolveAction on_resolve, std::function<void()> on_dismiss,
                             QObject* parent = nullptr);

  [[nodiscard]] const DuplicateIdConflict& conflict() const noexcept { return conflict_; }
  [[nodiscard]] QString conflict_id() const { return QString::fromStdString(conflict_.id); }
  [[nodiscard]] QString duplicate_id() const { return QString::fromStdString(conflict_.duplicate_id); }
  [[nodiscard]] QString new_owner_path() const { return QString::fromStdString(conflict_.new_owner_path); }
  [[nodiscard]] QString displaced_path() const { return QString::fromStdString(conflict_.displaced_path); }
  void set_conflict_id(const QString& id);
  void set_duplicate_id(const QString& id);
  void set_new_owner_path(const QString& path);
  void set_displaced_path(const QString& path);

  [[nodiscard]] DuplicateIdResolution selected_resolution() const noexcept { return selected_; }
  [[nodiscard]] int selected_index() const noexcept { return static_cast<int>(selected_); }
  [[nodiscard]] static QVariantList options();
  [[nodiscard]] QString resolve_button_text() const;
  [[nodiscard]] QString resolve_button_variant() const;
  [[nodiscard]] bool is_resolving() const noexcept { return is_resolving_; }
  [[nodiscard]] QString error_message() const { return error_message_.value_or(QString()); }
  [[nodiscard]] bool has_error() const noexcept { return error_message_.has_value(); }
  [[nodiscard]] bool is_dismissed() const noexcept { return is_dismissed_; }

  // Ignored while a resolution runs, and once the sheet has closed.
  void select(DuplicateIdResolution resolution);
  // By place in `options`; a place outside it is ignored.
  Q_INVOKABLE void select(int index);
  // The resolve button and Return: hands the choice to the presenter and
  // closes once it succeeded. A second one while it runs is ignored.
  Q_INVOKABLE void resolve();
  [[nodiscard]] QCoro::Task<void> resolve_task();
  // Cancel and Escape: closes without resolving; nothing while a
  // resolution runs.
  Q_INVOKABLE void cancel();

 signals:
  void conflictChanged();
  void selectedResolutionChanged();
  void isResolvingChanged();
  void errorMessageChanged();
  void isDismissedChanged();
  // The presentation closes here, before the presenter hears of it.
  void dismissRequested();

 private:
  static QCoro::Task<void> resolve_run(QPointer<DuplicateIdSheetController> self);
  void dismiss();
  void set_is_resolving(bool resolving);
  void set_error_message(std::optional<QString> message);
  void set_conflict_field(std::string& field, const QString& value);

  DuplicateIdConflict conflict_;
  ResolveAction on_resolve_;
  std::function<void()> on_dismiss_;
  DuplicateIdResolution selected_ = DuplicateIdResolution::fixDisplaced;
  bool is_resolving_ = false;
  bool is_dismissed_ = false;
  std::optional<QString> error_message_;
};

}  // namespace mw::views::sheets
