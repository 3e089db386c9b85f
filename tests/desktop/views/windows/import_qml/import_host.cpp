// What the Quick Tests of the import wizard stand on: the real wizard over
// a scripted core that answers at once, and the shell's window registry
// with its import views over an application state in a temporary home
// (its notebook not opened), set on the test's engine as the shell sets
// them.

#include <QCoreApplication>
#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>

#include <memory>
#include <optional>

#include "desktop/app/import_views.hpp"
#include "desktop/views/windows/import/obsidian_import_model.hpp"
#include "tests/desktop/views/windows/import/scripted_import_core.hpp"
#include "tests/desktop/views/windows/registry_window_fixture.hpp"

namespace mw::test::import_qml {

using views::import::test::ScriptedImportCore;

class ImportHost : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* wizard READ wizard CONSTANT)
  Q_PROPERTY(int closed READ closed NOTIFY closedChanged)
  Q_PROPERTY(int imports READ imports NOTIFY importsChanged)

 public:
  explicit ImportHost(QObject* parent = nullptr) : QObject(parent) {
    core_->vault_answer = ffi::FfiVaultInfo{.path = "", .is_valid = true, .file_count = 12, .folder_count = 3};
    core_->scan_answer = std::vector<ffi::FfiObsidianFile>{file("Welcome.md", 2, 1, false), file("Old.md", 0, 0, true),
                                                           file("b/Plan.md", 0, 1, false)};
    core_->import_answer = ffi::FfiImportResult{
        .success_count = 2,
        .warning_count = 1,
        .warnings = {{.file_path = "/vault/Welcome.md", .message = "Broken link: [[Gone]]"}},
        .links_converted = 2};
    connect(&wizard_, &views::import::ObsidianImportModel::stepChanged, this, &ImportHost::importsChanged);
  }

  [[nodiscard]] QObject* wizard() { return &wizard_; }
  [[nodiscard]] int closed() const noexcept { return closed_; }
  [[nodiscard]] int imports() const noexcept { return static_cast<int>(core_->imports.size()); }

  Q_INVOKABLE void chooseVault(const QString& path) { (void)wizard_.choose_vault(path.toStdString()); }
  // The folder the next Browse... is answered with, as the folder window
  // answers once the user picked it.
  Q_INVOKABLE void pickNext(const QString& path) { picker_->queue_folder(path.toStdString()); }
  Q_INVOKABLE int foldersAsked() const { return picker_->folders_asked(); }
  Q_INVOKABLE void failReload(const QString& message) {
    core_->reload_answer =
        std::unexpected(bridge::CallError(ffi::FfiError{ffi::FfiErrorKind::IoError, message.toStdString()}));
  }
  Q_INVOKABLE bool lastImportInPlace() const {
    return !core_->imports.empty() && core_->imports.back().options.in_place;
  }

 signals:
  void closedChanged();
  void importsChanged();

 private:
  static ffi::FfiObsidianFile file(std::string relative, std::uint32_t links, std::uint32_t embeds, bool tracked) {
    return {.path = "/vault/" + relative,
            .relative_path = std::move(relative),
            .size_bytes = 1536,
            .preview = "",
            .wiki_link_count = links,
            .embed_count = embeds,
            .has_comments = false,
            .has_callouts = false,
            .has_marblewick_meta = tracked};
  }

  std::shared_ptr<ScriptedImportCore> core_ = std::make_shared<ScriptedImportCore>();
  std::shared_ptr<views::discovery::ScriptedFilePicker> picker_ =
      std::make_shared<views::discovery::ScriptedFilePicker>();
  int closed_ = 0;
  views::import::ObsidianImportModel wizard_{{.core = core_, .picker = picker_, .on_close = [this] {
                                                ++closed_;
                                                emit closedChanged();
                                              }}};
};

class ImportWindowHost : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* window READ window NOTIFY windowChanged)

 public:
  using QObject::QObject;

  [[nodiscard]] QObject* window() const { return fixture_.window(); }
  // Opens the window as the menu does; false when it could not be built.
  Q_INVOKABLE bool open() {
    return fixture_.open(*this, [this] { emit windowChanged(); });
  }

 signals:
  void windowChanged();

 private:
  RegistryWindowFixture fixture_{QStringLiteral("obsidian-import"), QStringLiteral("importViews"),
                                 [](state::AppState& state, shell::WindowRegistry& windows) {
                                   return std::make_unique<shell::ImportViews>(state, windows);
                                 }};
};

void register_import_hosts() {
  qmlRegisterType<ImportHost>("Marblewick.ImportTest", 1, 0, "ImportHost");
  qmlRegisterType<ImportWindowHost>("Marblewick.ImportTest", 1, 0, "ImportWindowHost");
}

Q_COREAPP_STARTUP_FUNCTION(register_import_hosts)

}  // namespace mw::test::import_qml

#include "import_host.moc"
