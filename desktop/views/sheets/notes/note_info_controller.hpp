#pragma once

// The loading of the note details sheet's extras: the note's tags, its
// workspaces, its folder and the path of its file on this machine. The four
// are asked for at once and shown together: when any one fails, none of
// this load's answers is used, and the sheet keeps what it showed before,
// with the failure's message. Every load (the first when the sheet shows,
// each retry) clears the message and shows the loading state again; when
// loads overlap, only the latest one's outcome is applied.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/state/providers/label_providers.hpp"

namespace mw::views::sheets {

class NoteInfoController final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isLoadingExtras READ is_loading_extras NOTIFY isLoadingExtrasChanged)
  Q_PROPERTY(QString error READ error_text NOTIFY errorChanged)
  Q_PROPERTY(bool hasError READ has_error NOTIFY errorChanged)
  // Each entry: "id", "name" and "color" (the stored hex text, empty
  // without one).
  Q_PROPERTY(QVariantList tags READ tag_entries NOTIFY extrasChanged)
  Q_PROPERTY(QVariantList workspaces READ workspace_entries NOTIFY extrasChanged)
  Q_PROPERTY(bool hasDirectory READ has_directory NOTIFY extrasChanged)
  Q_PROPERTY(QString directoryName READ directory_name NOTIFY extrasChanged)
  Q_PROPERTY(bool hasLocalPath READ has_local_path NOTIFY extrasChanged)
  Q_PROPERTY(QString localPath READ local_path_text NOTIFY extrasChanged)

 public:
  // `provider` must outlive every load started here.
  NoteInfoController(models::Note note, state::NoteInfoDataProvider& provider, QObject* parent = nullptr);

  [[nodiscard]] const models::Note& note() const noexcept { return note_; }
  [[nodiscard]] const std::vector<models::Tag>& tags() const noexcept { return tags_; }
  [[nodiscard]] const std::vector<models::Workspace>& workspaces() const noexcept { return workspaces_; }
  [[nodiscard]] const std::optional<models::Directory>& directory() const noexcept { return directory_; }
  [[nodiscard]] const std::optional<std::string>& local_path() const noexcept { return local_path_; }
  [[nodiscard]] const std::optional<QString>& error() const noexcept { return error_; }

  [[nodiscard]] bool is_loading_extras() const noexcept { return is_loading_extras_; }
  [[nodiscard]] QString error_text() const { return error_.value_or(QString()); }
  [[nodiscard]] bool has_error() const noexcept { return error_.has_value(); }
  [[nodiscard]] QVariantList tag_entries() const;
  [[nodiscard]] QVariantList workspace_entries() const;
  [[nodiscard]] bool has_directory() const noexcept { return directory_.has_value(); }
  [[nodiscard]] QString directory_name() const;
  [[nodiscard]] bool has_local_path() const noexcept { return local_path_.has_value(); }
  [[nodiscard]] QString local_path_text() const;

  // When the sheet shows, and from its Retry button.
  Q_INVOKABLE void load_extras();
  // The same, ending once this load's four answers are in and applied (or
  // dropped for a later load's).
  [[nodiscard]] QCoro::Task<void> load_extras_task();

 signals:
  void isLoadingExtrasChanged();
  void errorChanged();
  void extrasChanged();

 private:
  static QCoro::Task<void> load_run(QPointer<NoteInfoController> self, state::NoteInfoDataProvider* provider,
                                    std::string note_id, std::string directory_id, std::uint64_t generation);
  void set_loading_extras(bool loading);
  void set_error(std::optional<QString> error);

  models::Note note_;
  state::NoteInfoDataProvider* provider_;
  std::vector<models::Tag> tags_;
  std::vector<models::Workspace> workspaces_;
  std::optional<models::Directory> directory_;
  std::optional<std::string> local_path_;
  bool is_loading_extras_ = true;
  std::optional<QString> error_;
  std::uint64_t load_generation_ = 0;
};

}  // namespace mw::views::sheets
