// Dictation as a person uses it: the desktop application started on an X
// server of the test's own with a window manager, a private PulseAudio
// server whose null sink is the microphone, and a session bus with its
// accessibility bus. The hotkey is held with xdotool while espeak-ng speech
// plays; on release the words (a generated model's) appear in the focused
// field of another application, which keeps the focus throughout.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/atspi_session.hpp"
#include "tests/support/child_spawn.hpp"
#include "tests/support/files.hpp"
#include "tests/support/ggml_model.hpp"
#include "tests/support/private_pulse_server.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/x11_probe/xvfb_session.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;

bool logged(ReportingChild& app, const std::string& part, int deadlines = 1) {
  for (int i = 0; i < deadlines; ++i) {
    if (app.wait_until([&](const std::vector<std::string>& lines) {
          return std::ranges::any_of(lines,
                                     [&](const std::string& line) { return line.find(part) != std::string::npos; });
        })) {
      return true;
    }
  }
  return false;
}

std::string output_of(ReportingChild& app) {
  std::string text;
  for (const std::string& line : app.lines()) text += line + "\n";
  return text;
}

class DesktopDictationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "xdotool", "openbox", "pulseaudio", "paplay", "espeak-ng"}) {
      if (!program_on_path(program)) GTEST_SKIP() << program << " is not installed";
    }
    if (!AtspiSession::installed()) GTEST_SKIP() << "dbus-daemon or at-spi-bus-launcher is not installed";
    xvfb_ = std::make_unique<XvfbSession>("1280x800x24");
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
    session_ = std::make_unique<AtspiSession>();
    ASSERT_TRUE(session_->ok()) << "the accessibility bus did not come up";
    pulse_ = std::make_unique<PrivatePulseServer>(*program_on_path("pulseaudio"));
    ASSERT_TRUE(pulse_->ready()) << pulse_->output();
    fs::create_directories(home_.path() / "run");
    ::chmod((home_.path() / "run").c_str(), 0700);
    window_manager_ =
        std::make_unique<ReportingChild>(std::vector<std::string>{program_on_path("openbox")->string()}, environment());

    // Dictation on, with the default hotkey (Ctrl+Alt+Space) and model
    // size, whose model stands in the store's layout.
    fs::create_directories(home_.path() / "xdg" / "marblewick");
    write_file(home_.path() / "xdg" / "marblewick" / "desktop.ini",
               "[General]\nmarblewick.dictation.settings=\"{\\\"enabled\\\":true}\"\n");
    write_ggml_model(home_.path() / ".marblewick" / "models" / "whisper.cpp" / "openai_whisper-base" /
                     "ggml-base.en.bin");
  }

  // The home's own environment on the test's display, its session bus and
  // its sound server.
  [[nodiscard]] std::map<std::string, std::string> environment() const {
    std::map<std::string, std::string> env;
    if (const char* path = std::getenv("PATH")) env["PATH"] = path;
    env["HOME"] = home_.path().string();
    env["MARBLEWICK_CONFIG_DIR"] = (home_.path() / "config").string();
    env["XDG_CONFIG_HOME"] = (home_.path() / "xdg").string();
    env["XDG_DATA_HOME"] = (home_.path() / "share").string();
    env["XDG_RUNTIME_DIR"] = (home_.path() / "run").string();
    env["DISPLAY"] = xvfb_->display();
    env["QT_QPA_PLATFORM"] = "xcb";
    env["DBUS_SESSION_BUS_ADDRESS"] = session_->session_bus_address();
    if (const char* server = std::getenv("PULSE_SERVER")) env["PULSE_SERVER"] = server;
    return env;
  }

  [[nodiscard]] ChildOutcome xdotool(std::vector<std::string> arguments) const {
    return run_child(program_on_path("xdotool")->string(), arguments, {.env = environment()});
  }

  TempDir home_;
  std::unique_ptr<XvfbSession> xvfb_;
  std::unique_ptr<AtspiSession> session_;
  std::unique_ptr<PrivatePulseServer> pulse_;
  std::unique_ptr<ReportingChild> window_manager_;
};

TEST_F(DesktopDictationTest, AHeldHotkeyTypesTheSpokenWordsIntoTheFocusedField) {
  const fs::path wav = pulse_->dir() / "spoken.wav";
  ASSERT_TRUE(pulse_->tool({"espeak-ng", "-w", wav.string(), "hello world, this is a dictation test"}));
  AtspiTarget target(MW_ATSPI_TARGET, session_->qt_environment(xvfb_->display()),
                     {"--text", AtspiTarget::hex("Dictated: ")});
  ASSERT_NE(target.window(), 0U);
  ASSERT_TRUE(session_->wait_for_window_on_bus(xvfb_->display(), target.window()));

  ReportingChild app({MW_DESKTOP}, environment());
  ASSERT_TRUE(logged(app, "Monitor started successfully")) << "exited: " << app.has_exited() << " code " << app.exit_code().value_or(-1) << "\n" << output_of(app);
  ASSERT_TRUE(logged(app, "Model openai_whisper-base (en) loaded"));

  const std::string window = std::to_string(target.window());
  ASSERT_EQ(xdotool({"windowactivate", "--sync", window}).status, 0);
  ASSERT_EQ(xdotool({"getwindowfocus"}).out, window + "\n");
  ASSERT_EQ(xdotool({"keydown", "ctrl+alt+space"}).status, 0);
  ASSERT_TRUE(logged(app, "Recording started"));
  EXPECT_TRUE(logged(app, "📍 Showing pill"));
  ASSERT_TRUE(pulse_->wait_for_recording()) << pulse_->output();
  ASSERT_TRUE(pulse_->tool({"paplay", "--device=mw_test", wav.string()}));
  ASSERT_EQ(xdotool({"keyup", "space", "keyup", "alt", "keyup", "ctrl"}).status, 0);

  ASSERT_TRUE(logged(app, "Injected via accessibility API"));
  EXPECT_TRUE(logged(app, "📍 Hiding pill"));
  EXPECT_TRUE(target.wait_for_text_where([](const std::string& text) { return text != "Dictated: "; }));
  const auto field = target.field();
  ASSERT_TRUE(field);
  // The generated model's words, capitalised and closed with a period.
  EXPECT_TRUE(field->text.starts_with("Dictated: W")) << field->text;
  EXPECT_TRUE(field->text.ends_with(".")) << field->text;
  // The pill took the focus at no point.
  EXPECT_EQ(xdotool({"getwindowfocus"}).out, window + "\n");
}

}  // namespace
}  // namespace mw::test
