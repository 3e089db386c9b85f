#pragma once

// The Mirrors pane: how many file mirrors there are and how many of them
// are on, with the way to the mirrors window, where they are made and
// changed. The counts open on the state's cached ones and are then read
// afresh from the core; a read that fails leaves them as they were.

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <vector>

#include "desktop/models/mirror.hpp"

namespace mw::state {
class AppState;
}

namespace mw::views::settings {

struct MirrorsPaneParts {
  // The cached counts and the mirror list.
  state::AppState& state;
  // Opens an auxiliary window by its id ("mirrors").
  std::function<void(const QString& id)> open_window;
};

class MirrorsPaneController : public QObject {
  Q_OBJECT
  // clang-format off
  Q_PROPERTY(int mirrorCount READ mirror_count NOTIFY countsChanged)
  Q_PROPERTY(int enabledCount READ enabled_count NOTIFY countsChanged)
  // "2 enabled", say.
  Q_PROPERTY(QString enabledText READ enabled_text NOTIFY countsChanged)
  // clang-format on

 public:
  static constexpr const char* mirrors_window = "mirrors";

  explicit MirrorsPaneController(MirrorsPaneParts parts, QObject* parent = nullptr);
  ~MirrorsPaneController() override;
  MirrorsPaneController(const MirrorsPaneController&) = delete;
  MirrorsPaneController& operator=(const MirrorsPaneController&) = delete;

  [[nodiscard]] int mirror_count() const noexcept { return mirror_count_; }
  [[nodiscard]] int enabled_count() const noexcept { return enabled_count_; }
  [[nodiscard]] QString enabled_text() const;

  // The cached counts, then a fresh read.
  Q_INVOKABLE void appear() { (void)appeared(); }
  Q_INVOKABLE void loadMirrorCounts();
  // "Manage Mirrors".
  Q_INVOKABLE void manageMirrors();

  // The running tasks, for tests that wait on them.
  [[nodiscard]] QCoro::Task<void> appeared();
  [[nodiscard]] QCoro::Task<void> load_mirror_counts();

  // The list's counts taken.
  void take_mirrors(const std::vector<models::FileMirror>& mirrors);

 signals:
  void countsChanged();

 private:
  void set_counts(int mirrors, int enabled);

  MirrorsPaneParts parts_;
  int mirror_count_ = 0;
  int enabled_count_ = 0;
};

}  // namespace mw::views::settings
