#pragma once

// The sheet of tracked paths that are missing on disk. For each path the
// person picks Remove from config (the default) or Ignore and applies the
// choice for that row alone. Ignore only hides the row. Remove first looks
// at the path once more, without following a link: a path that exists
// again is left tracked and its row says so; otherwise the presenter's
// remove runs, and the row goes only once the presenter reports success.
// A failure keeps the row, with one sentence saying what went wrong, and
// the row's controls stay off while its remove runs.
//
// The presenter's contract: `on_remove` takes the entry's path out of its
// configuration file and reports failure when the file stays unchanged;
// it never deletes anything on disk. A relative path is read from the
// folder of its configuration file.
//
// Applied rows stay hidden for the rest of the presentation, also when the
// presenter hands in a new list that still holds them.

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/state/providers/provider_result.hpp"

namespace mw::views::sheets {

struct OrphanedPath {
  std::string id;
  std::string path;
  std::string config_file;

  friend bool operator==(const OrphanedPath&, const OrphanedPath&) = default;
};

// In the order of the picker's segments.
enum class OrphanedPathAction : std::uint8_t { remove, ignore };

inline constexpr std::array<OrphanedPathAction, 2> all_orphaned_path_actions{OrphanedPathAction::remove,
                                                                             OrphanedPathAction::ignore};

// The segment's text: "Remove from config", "Ignore".
[[nodiscard]] std::string_view raw_value(OrphanedPathAction action) noexcept;
// Exactly one of the two texts, letter case included; none otherwise.
[[nodiscard]] std::optional<OrphanedPathAction> orphaned_path_action_from(std::string_view raw) noexcept;

// What a second look at an entry's path found.
enum class PathPresence : std::uint8_t { missing, present, unknown };
[[nodiscard]] PathPresence path_presence(const OrphanedPath& entry);

class OrphanedPathsController : public QAbstractListModel {
  Q_OBJECT
  // No row left: the sheet shows that everything is cleaned up.
  Q_PROPERTY(bool isEmpty READ is_empty NOTIFY remainingChanged)
  Q_PROPERTY(int remainingCount READ remaining_count NOTIFY remainingChanged)
  // False once Done closed the sheet.
  Q_PROPERTY(bool isOpen READ is_open NOTIFY isOpenChanged)
  Q_PROPERTY(QStringList actionTitles READ action_titles CONSTANT)

 public:
  enum Role : int {
    OrphanIdRole = Qt::UserRole + 1,
    PathRole,
    ConfigFileRole,
    // The chosen action's index in the picker.
    SelectedActionRole,
    IsApplyingRole,
    // Why the row is still here after Apply; empty otherwise.
    MessageRole,
  };
  Q_ENUM(Role)

  using RemoveAction = std::function<state::ProviderTask<void>(const OrphanedPath& entry)>;

  static constexpr const char* exists_again_message = "This path exists again; it stays tracked.";
  static constexpr const char* unchecked_message = "This path could not be checked; it stays tracked.";

  // Either callback may be empty: without `on_remove` Remove only hides.
  OrphanedPathsController(std::vector<OrphanedPath> orphaned_paths, RemoveAction on_remove,
                          std::function<void()> on_dismiss, QObject* parent = nullptr);

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  // The entries still listed, in input order.
  [[nodiscard]] std::vector<OrphanedPath> remaining() const;
  [[nodiscard]] bool is_empty() const noexcept { return rows_.empty(); }
  [[nodiscard]] int remaining_count() const noexcept { return static_cast<int>(rows_.size()); }
  [[nodiscard]] bool is_open() const noexcept { return is_open_; }
  [[nodiscard]] static QStringList action_titles();
  [[nodiscard]] OrphanedPathAction selected_action(const QString& id) const;
  [[nodiscard]] bool is_applying(const QString& id) const;
  // Empty when the id is not listed or its row has nothing to say.
  [[nodiscard]] QString message(const QString& id) const;

  // A new list from the presenter; applied entries stay hidden.
  void set_orphaned_paths(std::vector<OrphanedPath> orphaned_paths);

  // Ignored while the row's remove runs.
  void choose_action(const QString& id, OrphanedPathAction action);
  Q_INVOKABLE void chooseAction(int row, int action);

  // Apply for one row; nothing while that row's remove runs.
  [[nodiscard]] QCoro::Task<void> apply_task(const QString& id);
  Q_INVOKABLE void apply(int row);

  // Done and Escape: the sheet closes, then `on_dismiss` hears of it.
  Q_INVOKABLE void dismiss();

 signals:
  void remainingChanged();
  void isOpenChanged();

 private:
  struct Row {
    OrphanedPath entry;
    bool applying = false;
    QString message;
  };

  static QCoro::Task<void> apply_run(QPointer<OrphanedPathsController> self, QString id);
  [[nodiscard]] int row_of(const QString& id) const;
  void row_changed(int row, const QList<int>& roles);
  void hide(const QString& id);

  RemoveAction on_remove_;
  std::function<void()> on_dismiss_;
  std::vector<Row> rows_;
  QHash<QString, OrphanedPathAction> selected_actions_;
  QSet<QString> processed_;
  bool is_open_ = true;
};

}  // namespace mw::views::sheets
