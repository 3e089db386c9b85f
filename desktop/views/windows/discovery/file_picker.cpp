#include "desktop/views/windows/discovery/file_picker.hpp"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace mw::views::discovery {
namespace {

namespace fs = std::filesystem;

// The name as the file system spells it, whatever its encoding.
fs::path local_path(const QString& name) { return fs::path(QFile::encodeName(name).toStdString()); }

// The dialog deletes itself once closed. The platform's dialogs have no
// line for a message, so the message is the window's title.
QFileDialog* new_dialog(const QString& message, const QString& prompt, QFileDialog::FileMode mode) {
  auto* dialog = new QFileDialog();
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setWindowTitle(message);
  dialog->setLabelText(QFileDialog::Accept, prompt);
  dialog->setFileMode(mode);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // Not the folder the application was started from, which a user rarely
  // means.
  dialog->setDirectory(QDir::homePath());
  return dialog;
}

}  // namespace

void DialogFilePicker::pick_files(QObject& context, FilesChosen chosen) {
  // No filter: what is not Markdown is left out when the files are listed.
  QFileDialog* dialog = new_dialog(texts_.files_message, texts_.files_prompt,
                                   texts_.several_files ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  QObject::connect(dialog, &QFileDialog::filesSelected, &context,
                   [chosen = std::move(chosen)](const QStringList& names) {
                     std::vector<fs::path> paths;
                     paths.reserve(static_cast<std::size_t>(names.size()));
                     for (const QString& name : names) paths.push_back(local_path(name));
                     if (!paths.empty()) chosen(std::move(paths));
                   });
  dialog->open();
}

void DialogFilePicker::pick_folder(QObject& context, FolderChosen chosen) {
  QFileDialog* dialog = new_dialog(texts_.folder_message, texts_.folder_prompt, QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  QObject::connect(dialog, &QFileDialog::filesSelected, &context,
                   [chosen = std::move(chosen)](const QStringList& names) {
                     if (!names.isEmpty()) chosen(local_path(names.front()));
                   });
  dialog->open();
}

void ScriptedFilePicker::pick_files(QObject& context, FilesChosen chosen) {
  ++files_asked_;
  if (files_.empty()) return;
  auto answer = std::move(files_.front());
  files_.pop_front();
  if (!answer) return;
  QMetaObject::invokeMethod(
      &context, [chosen = std::move(chosen), files = std::move(*answer)]() mutable { chosen(std::move(files)); },
      Qt::QueuedConnection);
}

void ScriptedFilePicker::pick_folder(QObject& context, FolderChosen chosen) {
  ++folders_asked_;
  if (folders_.empty()) return;
  auto answer = std::move(folders_.front());
  folders_.pop_front();
  if (!answer) return;
  QMetaObject::invokeMethod(
      &context, [chosen = std::move(chosen), folder = std::move(*answer)]() mutable { chosen(std::move(folder)); },
      Qt::QueuedConnection);
}

}  // namespace mw::views::discovery
