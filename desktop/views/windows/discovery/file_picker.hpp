#pragma once

// Where the discovery window's files and folders come from: the
// application's open dialogs, or, in tests, paths handed in beforehand.
// An answer arrives on the GUI thread, once, and only when something was
// chosen; a cancelled dialog answers nothing. No answer reaches a
// `context` that is gone.

#include <QObject>
#include <QString>

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace mw::views::discovery {

class FilePicker {
 public:
  using FilesChosen = std::function<void(std::vector<std::filesystem::path>)>;
  using FolderChosen = std::function<void(std::filesystem::path)>;

  FilePicker() = default;
  virtual ~FilePicker() = default;
  FilePicker(const FilePicker&) = delete;
  FilePicker& operator=(const FilePicker&) = delete;

  // Several files, for tracking.
  virtual void pick_files(QObject& context, FilesChosen chosen) = 0;
  // One folder, to scan.
  virtual void pick_folder(QObject& context, FolderChosen chosen) = 0;
};

// What a window's dialogs say; the discovery window's by default.
struct PickerTexts {
  QString files_message = QStringLiteral("Select Markdown files to track");
  QString files_prompt = QStringLiteral("Select");
  // False: one file at a time.
  bool several_files = true;
  QString folder_message = QStringLiteral("Select a folder to scan for Markdown files");
  QString folder_prompt = QStringLiteral("Scan");
};

// Qt's own file dialogs, application-modal, one at a time per picker.
class DialogFilePicker final : public FilePicker {
 public:
  explicit DialogFilePicker(PickerTexts texts = {}) : texts_(std::move(texts)) {}

  void pick_files(QObject& context, FilesChosen chosen) override;
  void pick_folder(QObject& context, FolderChosen chosen) override;

 private:
  PickerTexts texts_;
};

// Answers each request with the next answer queued for its kind, on the
// next turn of the event loop; with none queued, or a queued cancel, it
// answers nothing.
class ScriptedFilePicker final : public FilePicker {
 public:
  void queue_files(std::vector<std::filesystem::path> files) { files_.emplace_back(std::move(files)); }
  void queue_folder(std::filesystem::path folder) { folders_.emplace_back(std::move(folder)); }
  void queue_files_cancelled() { files_.emplace_back(std::nullopt); }
  void queue_folder_cancelled() { folders_.emplace_back(std::nullopt); }

  // Requests made so far, of each kind.
  [[nodiscard]] int files_asked() const noexcept { return files_asked_; }
  [[nodiscard]] int folders_asked() const noexcept { return folders_asked_; }

  void pick_files(QObject& context, FilesChosen chosen) override;
  void pick_folder(QObject& context, FolderChosen chosen) override;

 private:
  std::deque<std::optional<std::vector<std::filesystem::path>>> files_;
  std::deque<std::optional<std::filesystem::path>> folders_;
  int files_asked_ = 0;
  int folders_asked_ = 0;
};

}  // namespace mw::views::discovery
