#pragma once

// Note editor screens for the Qt Quick tests: each `make` is a controller
// over its own fake provider, whose calls wait until the test answers them
// from QML. The controller's clock is moved by hand (the undo history's
// grouping reads it); its timers are Qt's, so the debounce and the
// "Saved!" steps run as in the application.

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <chrono>
#include <memory>
#include <vector>

#include "desktop/views/editor/note_editor_controller.hpp"
#include "tests/desktop/views/editor/fake_note_editor_provider.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {

class EditorScreens final : public QObject {
  Q_OBJECT

 public:
  EditorScreens() : settings_(dir_.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat) {}

  // A controller for a note named "Groceries" at version 3, not yet shown.
  Q_INVOKABLE QObject* make() {
    auto opened = std::make_unique<Opened>();
    models::Note note;
    note.id = "note-1";
    note.name = "Groceries";
    note.version_number = 3;
    views::editor::NoteEditorEnvironment env{&opened->provider, &kit::QtViewTimers::shared(), &clock_, &settings_,
                                             std::filesystem::path(dir_.path().toStdString())};
    opened->controller =
        std::make_unique<views::editor::NoteEditorController>(env, note, views::editor::NoteEditorCallbacks{});
    QObject* controller = opened->controller.get();
    // Kept here, never collected by QML.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    opened_.push_back(std::move(opened));
    return controller;
  }

  Q_INVOKABLE void answerLoad(const QString& text) {
    last().provider.display_calls.answer(models::DisplayContent{text.toStdString()});
    last().provider.sync_flag_calls.answer(true);
  }
  Q_INVOKABLE void failLoad() {
    last().provider.display_calls.fail(models::MarblewickError{models::MarblewickErrorKind::database, "disk gone"});
    last().provider.sync_flag_calls.answer(true);
  }
  Q_INVOKABLE int saveCount() { return static_cast<int>(last().provider.saves.size()); }
  Q_INVOKABLE QString savedText(int index) {
    return QString::fromStdString(last().provider.saves.at(static_cast<std::size_t>(index)).content);
  }
  Q_INVOKABLE void answerSave(int version) { last().provider.save_calls.answer(std::int64_t{version}); }
  // The waiting save fails: the disk full, or (`file_gone`) the note's
  // file watched by the editor missing and found nowhere.
  Q_INVOKABLE void failSave(bool file_gone) {
    last().provider.save_calls.fail(
        file_gone ? models::MarblewickError{models::MarblewickErrorKind::notFound, "no file"}
                  : models::MarblewickError{models::MarblewickErrorKind::database, "database or disk is full"});
  }
  // The editor watches a note file that is not there.
  Q_INVOKABLE void watchMissingFile() {
    last().controller->watch_file(std::filesystem::path(dir_.path().toStdString()) / "Groceries.md");
  }
  Q_INVOKABLE void advanceClock(int milliseconds) { clock_.advance(std::chrono::milliseconds(milliseconds)); }

  // A clipboard as a web page leaves it: styled HTML beside its plain text.
  Q_INVOKABLE void copyHtml(const QString& html, const QString& plain) {
    auto* data = new QMimeData;
    data->setHtml(html);
    data->setText(plain);
    QGuiApplication::clipboard()->setMimeData(data);
  }
  Q_INVOKABLE void copyText(const QString& plain) { QGuiApplication::clipboard()->setText(plain); }
  [[nodiscard]] Q_INVOKABLE QString clipboardText() const { return QGuiApplication::clipboard()->text(); }
  // Whether the character at `position` carries a bold weight of its own
  // (not one the highlighter laid over it).
  Q_INVOKABLE bool storedBold(QQuickTextDocument* quick, int position) const {
    if (quick == nullptr || quick->textDocument() == nullptr) return false;
    QTextCursor cursor(quick->textDocument());
    cursor.setPosition(position + 1);
    return cursor.charFormat().fontWeight() >= QFont::Bold;
  }

 private:
  struct Opened {
    FakeNoteEditorProvider provider;
    std::unique_ptr<views::editor::NoteEditorController> controller;
  };
  Opened& last() { return *opened_.back(); }

  QTemporaryDir dir_;
  QSettings settings_;
  ManualClock clock_;
  // Kept to the end: a screen destroyed after its test still calls its
  // controller.
  std::vector<std::unique_ptr<Opened>> opened_;
};

}  // namespace mw::test
