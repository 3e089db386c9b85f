#pragma once

// The folder details sheet: the folder's own fields as texts, shown at
// once, then how many notes and folders lie directly in it and the folders
// from the root down to it, loaded each time the sheet shows and on each
// "Try Again". A load clears the last failure's message at once and keeps
// the counts and the path of the last load that worked until it ends; a
// failed count shows the kit's sentence for it in place of the list. A
// parent that cannot be found only shortens the path. Loads may overlap:
// the last to end is shown.
//
// The presenter's part: it closes the sheet in `on_dismiss` (Done and
// Escape), as the sheet never closes itself, and keeps the provider alive
// as long as the sheet.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "desktop/models/note.hpp"
#include "desktop/state/providers/directory_info_provider.hpp"
#include "desktop/views/sheets/notes/note_info_dates.hpp"

namespace mw::views::sheets {

class DirectoryInfoController final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString directoryId READ directory_id CONSTANT)
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QString created READ created CONSTANT)
  Q_PROPERTY(QString updated READ updated CONSTANT)
  Q_PROPERTY(bool isRoot READ is_root CONSTANT)
  Q_PROPERTY(QString parentId READ parent_id CONSTANT)
  // A parent id that names a parent: not empty, and not a root's.
  Q_PROPERTY(bool showsParentId READ shows_parent_id CONSTANT)
  Q_PROPERTY(int noteCount READ note_count NOTIFY loaded)
  Q_PROPERTY(int subdirectoryCount READ subdirectory_count NOTIFY loaded)
  // Root first, each {"id", "name", "depth" (0 for the first), "isCurrent"
  // (the described folder)}.
  Q_PROPERTY(QVariantList path READ path_entries NOTIFY loaded)
  // From the end of the first load on, whether it worked or not.
  Q_PROPERTY(bool hasLoaded READ has_loaded NOTIFY hasLoadedChanged)
  Q_PROPERTY(QString error READ error_text NOTIFY errorChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorChanged)

 public:
  // `on_dismiss` may be empty: Done then does nothing.
  DirectoryInfoController(models::Directory directory, state::DirectoryInfoDataProvider& provider,
                          std::function<void()> on_dismiss, NoteInfoDates dates = NoteInfoDates(),
                          QObject* parent = nullptr);

  [[nodiscard]] const models::Directory& directory() const noexcept { return directory_; }
  [[nodiscard]] const std::vector<models::Directory>& parent_path() const noexcept { return parent_path_; }
  [[nodiscard]] const std::optional<QString>& error() const noexcept { return error_; }

  [[nodiscard]] QString directory_id() const { return QString::fromStdString(directory_.id); }
  [[nodiscard]] QString name() const { return QString::fromStdString(directory_.name); }
  [[nodiscard]] QString created() const { return created_; }
  [[nodiscard]] QString updated() const { return updated_; }
  [[nodiscard]] bool is_root() const { return directory_.is_root(); }
  [[nodiscard]] QString parent_id() const { return QString::fromStdString(directory_.parent_id); }
  [[nodiscard]] bool shows_parent_id() const { return !directory_.parent_id.empty() && !directory_.is_root(); }
  [[nodiscard]] int note_count() const noexcept { return note_count_; }
  [[nodiscard]] int subdirectory_count() const noexcept { return subdirectory_count_; }
  [[nodiscard]] QVariantList path_entries() const;
  [[nodiscard]] bool has_loaded() const noexcept { return has_loaded_; }
  [[nodiscard]] QString error_text() const { return error_.value_or(QString()); }
  [[nodiscard]] bool has_error() const noexcept { return error_.has_value(); }

  // When the sheet shows, and from "Try Again".
  Q_INVOKABLE void load();
  // The same, ending once this load has set what it found.
  [[nodiscard]] QCoro::Task<void> load_task();
  // Done and Escape.
  Q_INVOKABLE void dismiss();

 signals:
  void loaded();
  void hasLoadedChanged();
  void errorChanged();

 private:
  static QCoro::Task<void> load_run(QPointer<DirectoryInfoController> self, state::DirectoryInfoDataProvider* provider,
                                    models::Directory directory);
  void finish(std::size_t notes, std::size_t subdirectories, std::vector<models::Directory> path);
  void fail(const models::MarblewickError& error);
  void set_has_loaded();
  void set_error(std::optional<QString> error);

  models::Directory directory_;
  state::DirectoryInfoDataProvider* provider_;
  std::function<void()> on_dismiss_;
  QString created_;
  QString updated_;
  int note_count_ = 0;
  int subdirectory_count_ = 0;
  std::vector<models::Directory> parent_path_;
  bool has_loaded_ = false;
  std::optional<QString> error_;
};

}  // namespace mw::views::sheets
