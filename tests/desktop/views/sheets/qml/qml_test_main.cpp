// The note sheets under Qt Quick Test, with the kit and the sheets
// registered in each test's engine as the application registers them.
//
// `AliasSheets` makes alias sheets for the tests over a settings file of
// its own, and stands in for their owner: each save is recorded and waits
// on a fake provider's alias call until the test answers it; a success then
// stores the switch's value, as owners do. `RenameSheets` does the same
// for the rename sheets (rename_sheets.hpp).

#include <QDir>
#include <QObject>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>
#include <QtQuickTest>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>

#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/views/kit/kit.hpp"
#include "desktop/views/sheets/notes/note_alias_sheet.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "tests/desktop/views/editor/fake_note_editor_provider.hpp"
#include "tests/desktop/views/sheets/qml/rename_sheets.hpp"

namespace {

using mw::views::sheets::NoteAliasSheet;
using mw::views::sheets::NoteDisplayPreferences;

class AliasSheets final : public QObject {
  Q_OBJECT
  // What each save handed the owner: {alias: text or null, showFilename}.
  Q_PROPERTY(QVariantList saves READ saves NOTIFY recorded)
  Q_PROPERTY(int dismissals READ dismissals NOTIFY recorded)
  Q_PROPERTY(int waitingSaves READ waiting_saves NOTIFY recorded)

 public:
  AliasSheets()
      : settings_(dir_.filePath(QStringLiteral("desktop.ini")), QSettings::IniFormat), preferences_(&settings_, {}) {}

  [[nodiscard]] QVariantList saves() const { return saves_; }
  [[nodiscard]] int dismissals() const noexcept { return dismissals_; }
  [[nodiscard]] int waiting_saves() const { return static_cast<int>(alias_calls_.waiting()); }

  // Forgets what earlier tests recorded and stored.
  Q_INVOKABLE void reset() {
    while (alias_calls_.waiting() > 0) alias_calls_.fail({mw::models::MarblewickErrorKind::internal, "test over"});
    saves_.clear();
    dismissals_ = 0;
    settings_.clear();
    settings_.sync();
    emit recorded();
  }

  // A sheet for the note of `fields`: id, name, alias (absent: none), and
  // stored, written under the note's key before the sheet opens.
  Q_INVOKABLE QObject* sheetFor(const QVariantMap& fields) {
    mw::models::Note note;
    note.id = fields.value(QStringLiteral("id"), QStringLiteral("note-1")).toString().toStdString();
    note.name = fields.value(QStringLiteral("name"), QStringLiteral("Plan.md")).toString().toStdString();
    if (fields.contains(QStringLiteral("alias")))
      note.alias = fields.value(QStringLiteral("alias")).toString().toStdString();
    if (fields.contains(QStringLiteral("stored"))) {
      settings_.setValue(NoteDisplayPreferences::key_for(QString::fromStdString(note.id)),
                         fields.value(QStringLiteral("stored")));
      settings_.sync();
    }
    const QPointer<AliasSheets> self(this);
    const QString id = QString::fromStdString(note.id);
    return new NoteAliasSheet(
        std::move(note), preferences_,
        [self, id](std::optional<std::string> alias, bool show_filename) {
          return owner_save(self, id, std::move(alias), show_filename);
        },
        [this] {
          ++dismissals_;
          emit recorded();
        },
        this);
  }

  // The waiting alias call answers: stored, or refused.
  Q_INVOKABLE void answerSave() {
    alias_calls_.answer({});
    emit recorded();
  }
  Q_INVOKABLE void failSave() {
    alias_calls_.fail({mw::models::MarblewickErrorKind::validation, "alias refused"});
    emit recorded();
  }

  Q_INVOKABLE bool storedShowFilename(const QString& id) const { return preferences_.show_filename(id); }

 signals:
  void recorded();

 private:
  static QCoro::Task<mw::state::ProviderResult<void>> owner_save(QPointer<AliasSheets> self, QString id,
                                                                 std::optional<std::string> alias, bool show_filename) {
    if (!self) co_return mw::state::ProviderResult<void>{};
    QVariantMap save;
    save.insert(QStringLiteral("alias"),
                alias ? QVariant(QString::fromStdString(*alias)) : QVariant::fromValue(nullptr));
    save.insert(QStringLiteral("showFilename"), show_filename);
    self->saves_.append(save);
    emit self->recorded();
    auto stored = co_await self->alias_calls_.push();
    if (!stored) co_return stored;
    if (self) self->preferences_.set_show_filename(show_filename, id);
    co_return stored;
  }

  QTemporaryDir dir_;
  QSettings settings_;
  NoteDisplayPreferences preferences_;
  mw::test::PendingCalls<void> alias_calls_;
  QVariantList saves_;
  int dismissals_ = 0;
};

// The build tree's screenshots/ folder, made on first use.
class SheetsShots final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString folder READ folder CONSTANT)

 public:
  [[nodiscard]] QString folder() const {
    const QString path = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots");
    QDir().mkpath(path);
    return path;
  }
};

class SheetsSetup : public QObject {
  Q_OBJECT

 public:
  // The controls as the application draws them.
  SheetsSetup() { qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion"); }

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    mw::kit::register_kit(*engine);
    mw::views::sheets::register_note_sheets(*engine);
    engine->rootContext()->setContextProperty(QStringLiteral("AliasSheets"), &sheets_);
    engine->rootContext()->setContextProperty(QStringLiteral("RenameSheets"), &rename_sheets_);
    engine->rootContext()->setContextProperty(QStringLiteral("SheetsShots"), &shots_);
  }

 private:
  SheetsShots shots_;
  AliasSheets sheets_;
  mw::test::RenameSheets rename_sheets_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(note_sheets, SheetsSetup)

#include "qml_test_main.moc"
