// What a Quick Test of the Discover Files window stands on: the real
// window model over a folder the test fills, with the picker answering
// what the test queued and a tracking target that notes each call and
// answers as the test says (by default: every file registered). Sizes and
// dates are written for American English in UTC.

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <QCoro/QCoroTask>

#include <unicode/locid.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ffi/ffi_error.hpp"
#include "desktop/views/windows/discovery/discovery_window_model.hpp"
#include "desktop/views/windows/discovery/file_picker.hpp"

namespace mw::test::discovery_qml {

namespace fs = std::filesystem;
using views::discovery::TrackingTarget;
using Registration = bridge::CoreResult<ffi::FfiRegistrationResult>;

inline QString joined(const std::vector<std::string>& paths) {
  QStringList texts;
  for (const auto& path : paths) texts.append(QString::fromStdString(path));
  return texts.join(QLatin1Char('|'));
}

class FakeTrackingTarget final : public TrackingTarget {
 public:
  std::optional<std::string> root = "root-folder";
  std::deque<Registration> answers;
  std::function<void(QString)> record;

  [[nodiscard]] std::optional<std::string> root_directory_id() const override { return root; }

  QCoro::Task<Registration> track_discovered_files(std::vector<std::string> file_paths, ffi::FfiInjectionMethod method,
                                                   std::string /*root_directory_id*/) override {
    const bool comment = method == ffi::FfiInjectionMethod::HtmlComment;
    note(QStringLiteral("%1 %2").arg(comment ? "html_comment" : "frontmatter", joined(file_paths)));
    co_return answer(file_paths.size());
  }

  QCoro::Task<Registration> track_discovered_files_via_toml(std::vector<std::string> file_paths,
                                                            ffi::FfiTomlConfigType config_type,
                                                            std::string /*root_directory_id*/,
                                                            std::optional<std::string> project_root) override {
    if (config_type == ffi::FfiTomlConfigType::User) {
      note(QStringLiteral("user_toml %1%2").arg(joined(file_paths), project_root ? " with a project" : ""));
    } else {
      note(QStringLiteral("project_toml %1 @%2")
               .arg(joined(file_paths), QString::fromStdString(project_root.value_or("none"))));
    }
    co_return answer(file_paths.size());
  }

 private:
  void note(const QString& call) {
    if (record) record(call);
  }
  Registration answer(std::size_t files) {
    if (answers.empty()) return ffi::FfiRegistrationResult{.success_count = files};
    Registration next = std::move(answers.front());
    answers.pop_front();
    return next;
  }
};

class DiscoveryHost : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString folder READ folder CONSTANT)
  Q_PROPERTY(QObject* discovery READ discovery CONSTANT)
  // The window asked to close.
  Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)
  // Each call into the tracking target: the method's raw value and the
  // paths joined by "|", a project's root after "@".
  Q_PROPERTY(QStringList calls READ calls NOTIFY callsChanged)

 public:
  explicit DiscoveryHost(QObject* parent = nullptr) : QObject(parent) {
    target_->record = [self = QPointer<DiscoveryHost>(this)](const QString& call) {
      if (!self) return;
      self->calls_.append(call);
      emit self->callsChanged();
    };
    views::discovery::DiscoveryWindowOptions options;
    options.target = target_;
    options.picker = picker_;
    options.on_close = [this] {
      closed_ = true;
      emit closedChanged();
    };
    options.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    options.dates = views::discovery::FileDates(icu::Locale("en_US"), "UTC");
    model_ = new views::discovery::DiscoveryWindowModel(std::move(options), this);
    QJSEngine::setObjectOwnership(model_, QJSEngine::CppOwnership);
  }

  [[nodiscard]] QString folder() const { return dir_.path(); }
  [[nodiscard]] QObject* discovery() const { return model_; }
  [[nodiscard]] bool closed() const { return closed_; }
  [[nodiscard]] QStringList calls() const { return calls_; }

  // The absolute path of `relative` in the folder.
  Q_INVOKABLE QString path(const QString& relative) const { return dir_.filePath(relative); }

  // Writes `text` (as UTF-8) to `relative`, its folders made; answers its
  // path.
  Q_INVOKABLE QString writeFile(const QString& relative, const QString& text) {
    const fs::path file = local(relative);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    const QByteArray bytes = text.toUtf8();
    out.write(bytes.constData(), bytes.size());
    return path(relative);
  }
  // A file of `size` bytes last changed at `modified` (ISO 8601, UTC).
  Q_INVOKABLE QString writeSized(const QString& relative, int size, const QString& modified) {
    writeFile(relative, QString(size, QLatin1Char('x')));
    QFile file(path(relative));
    if (file.open(QIODevice::ReadWrite)) {
      file.setFileTime(QDateTime::fromString(modified, Qt::ISODate), QFileDevice::FileModificationTime);
    }
    return path(relative);
  }
  // A symbolic link at `relative` to `target` (in the folder).
  Q_INVOKABLE QString makeLink(const QString& relative, const QString& target) {
    const fs::path link = local(relative);
    fs::create_directories(link.parent_path());
    fs::create_symlink(local(target), link);
    return path(relative);
  }
  Q_INVOKABLE bool exists(const QString& relative) const { return fs::exists(local(relative)); }

  // The picker's next answers; a picker with none queued answers nothing,
  // as a cancelled dialog.
  Q_INVOKABLE void answerFolder(const QString& folder) { picker_->queue_folder(fs::path(folder.toStdString())); }
  Q_INVOKABLE void answerFiles(const QStringList& files) {
    std::vector<fs::path> paths;
    for (const QString& file : files) paths.emplace_back(file.toStdString());
    picker_->queue_files(std::move(paths));
  }

  // The next tracking call registers `registered` files and reports one
  // error for each [path, message] pair.
  Q_INVOKABLE void answerTracking(int registered, const QVariantList& errors) {
    ffi::FfiRegistrationResult result{.success_count = static_cast<std::uint64_t>(registered)};
    for (const QVariant& error : errors) {
      const QVariantList pair = error.toList();
      result.errors.push_back({pair.value(0).toString().toStdString(), pair.value(1).toString().toStdString()});
    }
    target_->answers.emplace_back(std::move(result));
  }
  // The next tracking call fails as the core does.
  Q_INVOKABLE void failTracking(const QString& message) {
    target_->answers.emplace_back(
        std::unexpected(ffi::FfiError{.kind = ffi::FfiErrorKind::IoError, .message = message.toStdString()}));
  }
  // As before the notebook's root folder is loaded.
  Q_INVOKABLE void forgetRootFolder() { target_->root.reset(); }

 signals:
  void closedChanged();
  void callsChanged();

 private:
  [[nodiscard]] fs::path local(const QString& relative) const {
    return fs::path(dir_.path().toStdString()) / relative.toStdString();
  }

  QTemporaryDir dir_;
  std::shared_ptr<FakeTrackingTarget> target_ = std::make_shared<FakeTrackingTarget>();
  std::shared_ptr<views::discovery::ScriptedFilePicker> picker_ =
      std::make_shared<views::discovery::ScriptedFilePicker>();
  views::discovery::DiscoveryWindowModel* model_ = nullptr;
  bool closed_ = false;
  QStringList calls_;
};

void register_discovery_host() { qmlRegisterType<DiscoveryHost>("Marblewick.DiscoveryTest", 1, 0, "DiscoveryHost"); }

Q_COREAPP_STARTUP_FUNCTION(register_discovery_host)

}  // namespace mw::test::discovery_qml

#include "discovery_host.moc"
