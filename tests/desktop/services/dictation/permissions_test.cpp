// The permission checks over real parts: a record stream of a private
// PulseAudio server, a backend that cannot open, and a session bus with and
// without an accessibility bus on it.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QString>

#include "core/dictation/pulse_audio.hpp"
#include "desktop/services/dictation/permissions.hpp"
#include "tests/support/fake_audio_backend.hpp"
#include "tests/support/private_dbus.hpp"
#include "tests/support/private_pulse_server.hpp"

namespace mw::test {
namespace {

TEST(DictationPermissions, TheMicrophoneIsAllowedExactlyWhenARecordStreamOpens) {
  FakeAudioBackend refusing;
  refusing.fail_open_with("No input device available");
  EXPECT_FALSE(services::record_stream_opens(refusing));

  const auto pulseaudio = program_on_path("pulseaudio");
  if (!pulseaudio) GTEST_SKIP() << "pulseaudio is not installed";
  PrivatePulseServer server(*pulseaudio);
  ASSERT_TRUE(server.ready()) << server.output();
  dictation::PulseAudioBackend audio;
  EXPECT_TRUE(services::record_stream_opens(audio));
  // Checking lets go of the stream: the same backend opens again.
  EXPECT_TRUE(services::record_stream_opens(audio));
}

TEST(DictationPermissions, NoAccessibilityBusOnTheSessionBusIsNoAccessibility) {
  const auto programs = dbus_mock_programs();
  if (!programs) GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
  PrivateDbus bus(*programs);
  ASSERT_FALSE(bus.address().empty());
  const QString name = QStringLiteral("permissions-test");
  {
    const QDBusConnection session = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), name);
    ASSERT_TRUE(session.isConnected());
    EXPECT_FALSE(services::accessibility_bus_answers(session));
  }
  QDBusConnection::disconnectFromBus(name);
}

}  // namespace
}  // namespace mw::test
