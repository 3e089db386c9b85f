#pragma once

// What the note details sheet shows beside the loading of its extras: the
// note's own fields as texts, shown at once, and the "Show in File Manager"
// action. The reveal runs on a worker thread (it may wait seconds for a
// file manager to start); a path that no longer names a plain file shows
// "The file no longer exists", any other failure the kit's sentence for it.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <string>

#include "core/platform/file_manager.hpp"
#include "desktop/models/note.hpp"
#include "desktop/state/providers/label_providers.hpp"
#include "desktop/views/sheets/notes/note_info_controller.hpp"
#include "desktop/views/sheets/notes/note_info_dates.hpp"

namespace mw::views::sheets {

// "Created in app", "Discovered (frontmatter)", "TOML config".
[[nodiscard]] QString note_origin_text(models::NoteOrigin origin);

class NoteInfoSheetModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(mw::views::sheets::NoteInfoController* extras READ extras CONSTANT)
  Q_PROPERTY(QString noteId READ note_id CONSTANT)
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QString alias READ alias CONSTANT)
  // A set, non-empty alias.
  Q_PROPERTY(bool hasAlias READ has_alias CONSTANT)
  Q_PROPERTY(QString created READ created CONSTANT)
  Q_PROPERTY(QString updated READ updated CONSTANT)
  Q_PROPERTY(QString version READ version CONSTANT)
  Q_PROPERTY(QString origin READ origin CONSTANT)
  Q_PROPERTY(bool isRevealing READ is_revealing NOTIFY revealChanged)
  // "" when the last reveal worked, or before the first.
  Q_PROPERTY(QString revealError READ reveal_error NOTIFY revealChanged)

 public:
  // `provider` and `reveal` must outlive this object and every reveal it
  // started; `on_dismiss` may be empty (Done then does nothing).
  NoteInfoSheetModel(models::Note note, state::NoteInfoDataProvider& provider, platform::FileManagerReveal& reveal,
                     std::function<void()> on_dismiss, NoteInfoDates dates = NoteInfoDates(),
                     QObject* parent = nullptr);

  [[nodiscard]] NoteInfoController* extras() noexcept { return &extras_; }
  [[nodiscard]] QString note_id() const { return QString::fromStdString(note_.id); }
  [[nodiscard]] QString name() const { return QString::fromStdString(note_.name); }
  [[nodiscard]] QString alias() const { return QString::fromStdString(note_.alias.value_or(std::string())); }
  [[nodiscard]] bool has_alias() const { return note_.alias && !note_.alias->empty(); }
  [[nodiscard]] QString created() const { return created_; }
  [[nodiscard]] QString updated() const { return updated_; }
  [[nodiscard]] QString version() const { return QString::number(note_.version_number); }
  [[nodiscard]] QString origin() const { return note_origin_text(note_.origin); }
  [[nodiscard]] bool is_revealing() const noexcept { return is_revealing_; }
  [[nodiscard]] QString reveal_error() const { return reveal_error_; }

  // Shows the file of the last successful load selected in the file
  // manager; ignored without one, or while a reveal runs.
  Q_INVOKABLE void showInFileManager();
  // Done and Escape.
  Q_INVOKABLE void dismiss();

 signals:
  void revealChanged();

 private:
  static QCoro::Task<void> reveal_run(QPointer<NoteInfoSheetModel> self, platform::FileManagerReveal* reveal,
                                      std::string path, std::string note_id);
  void finish_reveal(QString error);

  models::Note note_;
  NoteInfoController extras_;
  platform::FileManagerReveal* reveal_;
  std::function<void()> on_dismiss_;
  QString created_;
  QString updated_;
  bool is_revealing_ = false;
  QString reveal_error_;
};

}  // namespace mw::views::sheets
