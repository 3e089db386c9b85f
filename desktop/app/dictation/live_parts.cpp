/*
 * Binds the coordinator's interfaces to the X11, AT-SPI, audio and Qt services and keeps both
 * halves alive together. Creation refuses any platform but xcb, builds the parts, then a
 * coordinator holding references into them, and last points the pill's handlers back at that
 * coordinator. Commands run from coordinator to part to service, while taps come back from the
 * pill's controller through the pill part.
 */
#include "desktop/app/dictation/live_parts.hpp"

#include <QClipboard>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <utility>

#include "core/platform/clock.hpp"
#include "desktop/services/dictation/atspi_bus.hpp"
#include "desktop/services/dictation/engine.hpp"
#include "desktop/services/dictation/focused_window.hpp"
#include "desktop/services/dictation/hotkey_monitor.hpp"
#include "desktop/services/dictation/log.hpp"
#include "desktop/services/dictation/permissions.hpp"
#include "desktop/services/dictation/settings_store.hpp"
#include "desktop/services/dictation/sleep_watch.hpp"
#include "desktop/services/dictation/text_injector.hpp"
#include "desktop/views/windows/dictation/pill_controller.hpp"

namespace mw::shell {

models::DictationSettings StoreSettingsSource::load() { return store_.load(); }

models::DictationState StoreSettingsSource::current_state() const { return store_.current_state(); }

void StoreSettingsSource::set_current_state(models::DictationState state) {
  store_.set_current_state(std::move(state));
}

DesktopDictationPermissions::DesktopDictationPermissions(services::DictationSettingsStore& store,
                                                         std::function<std::string()> hotkey_failure, QObject* parent)
    : QObject(parent), store_(store), hotkey_failure_(std::move(hotkey_failure)) {
  // Checked on a worker now, so that the first press rarely waits for it.
  request_microphone_access();
}

bool DesktopDictationPermissions::microphone_authorized() {
  // Read from the last check; only a press before the first check ended
  // waits for one of its own.
  if (!microphone_) microphone_ = services::system_permission_checks().microphone();
  // Holds a value by here, and keeps it for later presses until a check started by
  // request_microphone_access ends and overwrites it.
  return *microphone_;
}

void DesktopDictationPermissions::request_microphone_access() {
  // The lambda captures nothing: the coroutine outlives the lambda object, so captures would
  // dangle, while parameters are kept in the coroutine's frame. The store is held there as a
  // reference and must live until the check ends.
  [](QPointer<DesktopDictationPermissions> self, services::DictationSettingsStore& store) -> QCoro::Task<void> {
    const bool allowed = co_await store.microphone_allowed();
    // The object may be gone after the wait; the QPointer is then null and the result is only
    // logged.
    if (self) self->microphone_ = allowed;
    services::dictation_log().info("Microphone check: {}", allowed ? "a record stream opens" : "no record stream");
  }(QPointer<DesktopDictationPermissions>(this), store_);
}

bool DesktopDictationPermissions::accessibility_trusted() {
  return services::accessibility_bus_answers(QDBusConnection::sessionBus());
}

void DesktopDictationPermissions::show_input_monitoring_alert() {
  // No parent owns the box, so it deletes itself on closing; open() returns at once, where exec()
  // would hold up the caller. An unset hotkey_failure_ gives an empty text, since calling an empty
  // std::function throws.
  auto* box =
      new QMessageBox(QMessageBox::Warning, QStringLiteral("The dictation hotkey is not available"),
                      QString::fromStdString(hotkey_failure_ ? hotkey_failure_() : std::string()), QMessageBox::Ok);
  box->setInformativeText(QStringLiteral("Choose another hotkey in the Dictation settings."));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

Result<void> ApplicationClipboard::copy_text(std::string_view text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return std::unexpected(Error::io("No clipboard"));
  auto* data = new QMimeData;
  // A string_view need not end in a null byte, so the length goes along.
  data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  // Clipboard managers that know this hint leave the entry out of their history; for others it is
  // just one more format.
  data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
  // Takes ownership of data; the X11 primary selection is left as it was.
  clipboard->setMimeData(data, QClipboard::Clipboard);
  return {};
}

// The pill window under the coordinator's name for it; its taps reach the
// coordinator through the handlers the coordinator's set-up installs here.
class DictationPillPart final : public DictationPill {
 public:
  explicit DictationPillPart(QQmlEngine& engine)
      : controller_(engine, views::dictation::desktop_pill_seams(caret_rect)) {
    reconnect();
  }

  void update_state(const models::DictationState& state) override {
    // A hidden pill was let go with its handlers; the new one gets them.
    reconnect();
    controller_.update_state(state);
  }
  void set_current_transcription(std::optional<std::string> text) override {
    controller_.set_current_transcription(std::move(text));
  }
  void resize_to_fit() override { controller_.resize_to_fit(); }
  void hide() override { controller_.hide(); }

 private:
  // The caret of the focused field of the focused window's application.
  static std::optional<QRect> caret_rect() {
    const auto rect = services::atspi_caret_screen_rect(services::focused_window_pid());
    if (!rect) return std::nullopt;
    return QRect(rect->x, rect->y, rect->width, rect->height);
  }

  // The forwarders look up on_tap and on_cancel when they fire, so handlers set after construction
  // are reached and unset ones do nothing. They capture this, so the part has to stay at its
  // address.
  void reconnect() {
    controller_.on_tap = [this] {
      if (on_tap) on_tap();
    };
    controller_.on_cancel = [this] {
      if (on_cancel) on_cancel();
    };
  }

  views::dictation::DictationPillController controller_;
};

// Members are built in declaration order and destroyed in reverse: the engine exists before
// sleep_watch can call it and outlasts it, and monitor stands in the same way to permissions.
// Reordering them could leave a callback with a destroyed target.
struct LiveDictation::Parts {
  Parts(services::DictationSettingsStore& store, QQmlEngine& qml)
      : pill(qml),
        settings(store),
        monitor(platform::machine_clock()),
        engine(services::system_microphone(), std::make_shared<services::StoreSpeechRecognizer>(store.models()),
               platform::machine_clock()),
        sleep_watch([this] { engine.system_will_sleep(); }),
        permissions(store, [this] { return monitor.failure(); }) {}

  DictationPillPart pill;
  StoreSettingsSource settings;
  services::X11HotkeyMonitor monitor;
  services::WhisperDictationEngine engine;
  services::LogindSleepWatch sleep_watch;
  services::X11TextInjector injector;
  services::X11FocusedWindow focused_window;
  DesktopDictationPermissions permissions;
  ApplicationClipboard clipboard;
};

std::unique_ptr<LiveDictation> LiveDictation::create(services::DictationSettingsStore& store,
                                                     state::AppState& app_state, AppSignals& announcements,
                                                     QQmlEngine& engine) {
  // On "wayland", for example, the result is null and nothing has been built, so no microphone
  // check has begun. Callers have to allow for null.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    services::dictation_log().info("Dictation needs an X11 session; this one is {}",
                                   QGuiApplication::platformName().toStdString());
    return nullptr;
  }
  // On the heap, so that the references the coordinator takes next stay valid when the pointer
  // moves into LiveDictation.
  auto parts = std::make_unique<Parts>(store, engine);
  auto coordinator = std::make_unique<DictationCoordinator>(DictationParts{.settings = parts->settings,
                                                                           .monitor = parts->monitor,
                                                                           .engine = parts->engine,
                                                                           .injector = parts->injector,
                                                                           .pill = parts->pill,
                                                                           .permissions = parts->permissions,
                                                                           .focused_window = parts->focused_window,
                                                                           .clipboard = parts->clipboard,
                                                                           .sleeper = app_state.sleeper()},
                                                            app_state, announcements);
  // Possible only once the coordinator exists. Moving the unique_ptr below leaves the object, and
  // so this raw pointer, in place.
  parts->pill.on_tap = [target = coordinator.get()] { target->handle_pill_tap(); };
  parts->pill.on_cancel = [target = coordinator.get()] { target->handle_pill_cancel(); };
  return std::unique_ptr<LiveDictation>(new LiveDictation(std::move(parts), std::move(coordinator)));
}

LiveDictation::LiveDictation(std::unique_ptr<Parts> parts, std::unique_ptr<DictationCoordinator> coordinator)
    : parts_(std::move(parts)), coordinator_(std::move(coordinator)) {}

// Defined here because deleting Parts needs its full definition, which the header only declares.
LiveDictation::~LiveDictation() {
  // The coordinator lets go of the parts' handlers before they go.
  coordinator_.reset();
}

}  // namespace mw::shell
