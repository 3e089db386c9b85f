#pragma once

// `RenameSheets` makes rename sheets for the Quick Tests and stands in for
// their owner: each save is recorded and waits until the test answers it,
// with success or with a refusal of the rename.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <string>
#include <utility>

#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/views/sheets/rename_sheet_controller.hpp"
#include "tests/desktop/views/editor/fake_note_editor_provider.hpp"

namespace mw::test {

class RenameSheets final : public QObject {
  Q_OBJECT
  // The names the saves handed the owner, in order.
  Q_PROPERTY(QStringList saves READ saves NOTIFY recorded)
  Q_PROPERTY(int dismissals READ dismissals NOTIFY recorded)
  Q_PROPERTY(int waitingSaves READ waiting_saves NOTIFY recorded)

 public:
  [[nodiscard]] QStringList saves() const { return saves_; }
  [[nodiscard]] int dismissals() const noexcept { return dismissals_; }
  [[nodiscard]] int waiting_saves() const { return static_cast<int>(rename_calls_.waiting()); }

  // Forgets what earlier tests recorded.
  Q_INVOKABLE void reset() {
    while (rename_calls_.waiting() > 0) rename_calls_.fail({models::MarblewickErrorKind::internal, "test over"});
    saves_.clear();
    dismissals_ = 0;
    emit recorded();
  }

  // A note's sheet for `fields`: name, alias (absent: none).
  Q_INVOKABLE QObject* noteSheet(const QVariantMap& fields) {
    models::Note note;
    note.id = "note-1";
    note.name = fields.value(QStringLiteral("name"), QStringLiteral("Plan.md")).toString().toStdString();
    if (fields.contains(QStringLiteral("alias")))
      note.alias = fields.value(QStringLiteral("alias")).toString().toStdString();
    return new views::sheets::RenameSheetController(note, save_action(), dismiss_action(), this);
  }
  // A folder's sheet for `fields`: name.
  Q_INVOKABLE QObject* folderSheet(const QVariantMap& fields) {
    models::Directory directory;
    directory.id = "folder-1";
    directory.name = fields.value(QStringLiteral("name"), QStringLiteral("Projects")).toString().toStdString();
    return new views::sheets::RenameSheetController(directory, save_action(), dismiss_action(), this);
  }

  // The waiting rename answers: done, or refused with `message`.
  Q_INVOKABLE void answerSave() {
    rename_calls_.answer({});
    emit recorded();
  }
  Q_INVOKABLE void failSave(const QString& message) {
    rename_calls_.fail({models::MarblewickErrorKind::validation, message.toStdString()});
    emit recorded();
  }

 signals:
  void recorded();

 private:
  views::sheets::RenameSheetController::SaveAction save_action() {
    const QPointer<RenameSheets> self(this);
    return [self](std::string name) { return owner_save(self, std::move(name)); };
  }
  std::function<void()> dismiss_action() {
    return [this] {
      ++dismissals_;
      emit recorded();
    };
  }

  static QCoro::Task<state::ProviderResult<void>> owner_save(QPointer<RenameSheets> self, std::string name) {
    if (!self) co_return state::ProviderResult<void>{};
    self->saves_.append(QString::fromStdString(name));
    emit self->recorded();
    co_return co_await self->rename_calls_.push();
  }

  PendingCalls<void> rename_calls_;
  QStringList saves_;
  int dismissals_ = 0;
};

}  // namespace mw::test
