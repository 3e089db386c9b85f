#pragma once

// The machine's word that it is about to sleep: logind's
// PrepareForSleep(true) on the system bus. A recording must not go on
// through a sleep, so the application hands it to the speech engine
// (WhisperDictationEngine::system_will_sleep). It arrives on the thread
// that made the watch, which must run an event loop.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace mw::services {

class LogindSleepWatch final : public QObject {
  Q_OBJECT

 public:
  // `system_bus_address`: a bus of its own instead of the system bus (a
  // test's); none is the system bus itself. Without a bus, or without
  // logind's signal, nothing is heard, which is logged.
  explicit LogindSleepWatch(std::function<void()> on_will_sleep,
                            std::optional<QString> system_bus_address = std::nullopt, QObject* parent = nullptr);
  ~LogindSleepWatch() override;

  LogindSleepWatch(const LogindSleepWatch&) = delete;
  LogindSleepWatch& operator=(const LogindSleepWatch&) = delete;

  // Whether the signal is subscribed (a bus was reached).
  [[nodiscard]] bool is_watching() const noexcept { return watching_; }

 private slots:
  void on_prepare_for_sleep(bool going_to_sleep);

 private:
  std::function<void()> on_will_sleep_;
  std::optional<QString> system_bus_address_;
  QString bus_connection_name_;
  bool watching_ = false;
};

}  // namespace mw::services
