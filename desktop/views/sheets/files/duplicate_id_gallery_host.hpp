#pragma once

// The kit gallery's duplicate id page: a sample conflict in the sheet,
// presented by this object, which records each call it gets and answers it
// with success, or with a failure when `failsNextCall` is on (it then goes
// off again). With `holdsAnswers` on, each resolution waits for `answer()`,
// so the sheet can be seen while it runs.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <memory>

#include "desktop/state/providers/provider_result.hpp"
#include "desktop/views/sheets/files/duplicate_id_sheet_controller.hpp"

namespace mw::views::sheets {

// Not final: QML makes it too.
class DuplicateIdGalleryHost : public QObject {
  Q_OBJECT
  // The open sheet (a DuplicateIdSheetState); null once it closed.
  Q_PROPERTY(QObject* sheet READ sheet NOTIFY sheetChanged)
  Q_PROPERTY(bool failsNextCall READ fails_next_call WRITE set_fails_next_call NOTIFY failsNextCallChanged)
  Q_PROPERTY(bool holdsAnswers READ holds_answers WRITE set_holds_answers NOTIFY holdsAnswersChanged)
  // Each call in order: "resolve:<conflict id>:<raw value>", or "dismiss".
  Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)
  Q_PROPERTY(int waitingAnswers READ waiting_answers NOTIFY waitingAnswersChanged)

 public:
  explicit DuplicateIdGalleryHost(QObject* parent = nullptr);
  ~DuplicateIdGalleryHost() override;
  DuplicateIdGalleryHost(const DuplicateIdGalleryHost&) = delete;
  DuplicateIdGalleryHost& operator=(const DuplicateIdGalleryHost&) = delete;

  [[nodiscard]] static DuplicateIdConflict sample_conflict();

  [[nodiscard]] QObject* sheet() const { return sheet_.data(); }
  [[nodiscard]] DuplicateIdSheetController* duplicate_id_sheet() const { return sheet_.data(); }
  [[nodiscard]] bool fails_next_call() const noexcept { return fails_next_call_; }
  void set_fails_next_call(bool fails);
  [[nodiscard]] bool holds_answers() const noexcept { return holds_answers_; }
  void set_holds_answers(bool holds);
  [[nodiscard]] QStringList calls() const { return calls_; }
  [[nodiscard]] int waiting_answers() const noexcept { return static_cast<int>(held_.size()); }

  // A new sheet over the sample conflict, in place of an open one.
  Q_INVOKABLE void open();
  // Lets the oldest held resolution answer.
  Q_INVOKABLE void answer();
  // Forgets the calls heard so far.
  Q_INVOKABLE void clearCalls();

 signals:
  void sheetChanged();
  void failsNextCallChanged();
  void holdsAnswersChanged();
  void callsChanged();
  void waitingAnswersChanged();

 private:
  static state::ProviderTask<void> run_resolve(QPointer<DuplicateIdGalleryHost> self, DuplicateIdConflict conflict,
                                               DuplicateIdResolution resolution);
  void record(QString call);
  void close_sheet();

  QPointer<DuplicateIdSheetController> sheet_;
  bool fails_next_call_ = false;
  bool holds_answers_ = false;
  QStringList calls_;
  // The held resolutions, oldest first; each resumes when let go.
  struct Gate {
    bool open = false;
    std::coroutine_handle<> waiter;
  };
  struct GateAwaiter {
    std::shared_ptr<Gate> gate;
    [[nodiscard]] bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { gate->waiter = waiter; }
    void await_resume() const noexcept {}
  };
  static void let_go(const std::shared_ptr<Gate>& gate);
  std::deque<std::shared_ptr<Gate>> held_;
  // Held resolutions end, refused, as the host goes.
  bool closing_ = false;
};

}  // namespace mw::views::sheets
