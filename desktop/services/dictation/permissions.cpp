/*
 * Answers two yes-or-no questions by trying the thing itself: opening a record stream, and pinging
 * the accessibility registry. system_permission_checks packs both as callables, and
 * check_off_thread runs such a callable on a worker while the awaiting coroutine is suspended. The
 * checks keep no state between calls, so a repeated call gives a fresh answer.
 */
#include "desktop/services/dictation/permissions.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QUuid>

#include <QCoro/QCoroFuture>

#include <utility>

#include "core/dictation/pulse_audio.hpp"
#include "desktop/services/dictation/log.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::services {

bool record_stream_opens(dictation::AudioBackend& audio) {
  auto opened = audio.open();
  // Stopped before the result is looked at, so the failing path and the good one both leave the
  // backend stopped.
  audio.stop();
  if (!opened) {
    dictation_log().info("Microphone check: no record stream ({})", opened.error());
    return false;
  }
  return true;
}

// Two blocking calls, each with the 1000 ms limit, so the waits for replies alone can add up to
// about two seconds. That is too long for a GUI thread.
bool accessibility_bus_answers(const QDBusConnection& session) {
  QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                    QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
  const QDBusReply<QString> address =
      session.call(ask, QDBus::Block, static_cast<int>(accessibility_bus_timeout.count()));
  if (!address.isValid() || address.value().isEmpty()) {
    dictation_log().info("Accessibility check: no accessibility bus on the session bus");
    return false;
  }
  // A connection of this check's own, so that nothing of it outlives it.
  const QString name = QStringLiteral("marblewick-a11y-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  bool answered = false;
  {
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), name);
    if (bus.isConnected()) {
      QDBusMessage ping = QDBusMessage::createMethodCall(
          QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
          QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
      // An error reply or a timeout comes back as a message of another type, so only a real reply
      // counts as an answer.
      answered = bus.call(ping, QDBus::Block, static_cast<int>(accessibility_bus_timeout.count())).type() ==
                 QDBusMessage::ReplyMessage;
    }
  }
  // The scope above has ended the local handle by now; Qt closes a named connection only once no
  // QDBusConnection object refers to it.
  QDBusConnection::disconnectFromBus(name);
  if (!answered) dictation_log().info("Accessibility check: the accessibility bus did not answer");
  return answered;
}

DictationPermissionChecks system_permission_checks() {
  return {.microphone =
              [] {
                dictation::PulseAudioBackend audio;
                return record_stream_opens(audio);
              },
          .accessibility = [] { return accessibility_bus_answers(QDBusConnection::sessionBus()); }};
}

QCoro::Task<bool> check_off_thread(std::function<bool()> check) {
  // Calling an empty std::function would throw, so a check that was not set reads as not allowed.
  if (!check) co_return false;
  co_return co_await work::run_blocking(std::move(check));
}

}  // namespace mw::services
