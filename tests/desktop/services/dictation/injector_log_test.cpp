// What the user dictated never reaches a log line, whichever way it was
// written.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <functional>
#include <string>
#include <vector>

#include "desktop/services/dictation/log.hpp"
#include "desktop/services/dictation/text_injector.hpp"
#include "tests/desktop/services/dictation/injector_world.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::services {
namespace {

class InjectorLogTest : public test::InjectorTest {};

// Each way runs under its own pair of captures, so lines left by one way cannot satisfy or fail
// the checks of the next.
TEST_F(InjectorLogTest, NoWayLogsTheText) {
  const std::string dictated = "Meet Priya at the harbour";
  struct Way {
    std::string name;
    std::function<void()> run;
  };
  const std::vector<Way> ways = {
      {"accessibility",
       [&] {
         const auto target = start_target();
         X11TextInjector injector(display());
         ASSERT_TRUE(injector.inject_text(dictated));
         EXPECT_TRUE(target->wait_for_text(dictated));
       }},
      {"keyboard",
       [&] {
         test::X11Probe probe(display(), {});
         focus(probe.window());
         X11TextInjector injector(display());
         ASSERT_TRUE(injector.inject_text(dictated));
         EXPECT_TRUE(probe.wait_for_typed_end(dictated));
       }},
      {"clipboard",
       [&] {
         QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
         test::X11Probe probe(display(), {});
         focus(probe.window());
         X11TextInjector injector(display());
         ASSERT_TRUE(injector.inject_via_clipboard(dictated));
         EXPECT_TRUE(test::pump_until([&] { return !probe.pastes().empty(); }));
         // The captures stay open for twice the restore delay, so anything logged while the
         // earlier clipboard content is put back is searched as well.
         test::pump_for(X11TextInjector::clipboard_restore_delay * 2);
       }},
      {"nothing worked",
       [&] {
         // The failing way is included because an error message could quote the text just as a
         // success message could.
         X11TextInjector injector(":9999");
         EXPECT_FALSE(injector.inject_text(dictated));
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    test::LogCapture core_log;
    test::LoggerCapture log(dictation_log());
    way.run();
    // At least one injection or error line must be there. With an empty log the searches below
    // would pass without showing anything.
    EXPECT_FALSE(log.lines_starting("info Inject").empty() && log.lines_starting("error").empty()) << log.text();
    // The words are searched one by one, so a shortened or split text is found too: "Meet Pri"
    // would still be caught by "Meet".
    for (const std::string part : {"Priya", "harbour", "Meet"}) {
      EXPECT_EQ(log.text().find(part), std::string::npos) << log.text();
      EXPECT_EQ(core_log.text().find(part), std::string::npos) << core_log.text();
    }
  }
}

}  // namespace
}  // namespace mw::services
