/*
 * Checks the dictation hotkey at three depths: the handler alone, the X11 listener under a
 * headless server, and both joined to a real daemon. In the first group events go straight into a
 * bounded channel, and FakeDictationDaemon records the starts and stops they cause. The X11 group
 * sends keys with xdotool, reads the listener's reports through StartedHotkey, and uses
 * ProbeWindow to see which keys still reach a focused window. Most of it runs across threads, so
 * the tests poll for results, and a listener has to be stopped before the thread draining its
 * queue can be joined.
 */
#include "core/dictation/hotkey.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/dictation/daemon.hpp"
#include "tests/core/dictation/daemon_rig.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/log_capture.hpp"

// Xlib's macros (None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

#include "tests/support/xvfb.hpp"

namespace mw::dictation {
namespace {

using mw::test::eventually;
using Events = std::vector<HotkeyEvent>;
constexpr HotkeyEvent pressed = HotkeyEvent::Pressed;
constexpr HotkeyEvent released = HotkeyEvent::Released;

// ---- the handler, against a daemon that records what it is asked ----

class FakeDictationDaemon final : public HotkeyTarget {
 public:
  // The methods lock because the handler may run on a thread of its own while the test polls
  // calls(). The mutex is not recursive, so none of them may call another while holding it.
  DictationState get_state() override {
    std::lock_guard lock(mutex_);
    return state_;
  }
  Result<DictationSettings> get_settings() override {
    std::lock_guard lock(mutex_);
    // Fails whatever mode_ holds, so a test can set toggle and still see which mode the handler
    // falls back to.
    if (!settings_readable_) return std::unexpected(Error::invalid_state("Failed to acquire settings lock"));
    DictationSettings settings;
    settings.activation_mode = mode_;
    return settings;
  }
  Result<void> start_dictation() override {
    std::lock_guard lock(mutex_);
    // Recorded before the failure check, so a refused start still shows in calls(). The state then
    // stays as it was, and a later release finds no recording to stop.
    calls_.emplace_back("start");
    if (start_fails_) return std::unexpected(Error::model_not_found("base"));
    state_.value = DictationState::Recording{};
    return {};
  }
  Result<std::string> stop_dictation() override {
    std::lock_guard lock(mutex_);
    calls_.emplace_back("stop");
    if (stop_fails_) return std::unexpected(Error::invalid_state("Not recording"));
    // Goes straight back to Idle with no Processing phase in between, so the next queued press can
    // start a new recording at once.
    state_.value = DictationState::Idle{};
    return std::string("typed text");
  }

  void set_state(DictationState state) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
  }
  void set_mode(ActivationMode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
  }
  void make_settings_unreadable() {
    std::lock_guard lock(mutex_);
    settings_readable_ = false;
  }
  void make_start_fail() {
    std::lock_guard lock(mutex_);
    start_fails_ = true;
  }
  void make_stop_fail() {
    std::lock_guard lock(mutex_);
    stop_fails_ = true;
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

  // The returned function holds a plain pointer to this fake, which must therefore outlive the
  // handler using it. It runs the callback before returning and without taking mutex_, since the
  // callback calls methods that lock it themselves.
  HotkeyTargetAccess access() {
    return [this](const std::function<void(HotkeyTarget&)>& use) -> Result<void> {
      use(*this);
      return {};
    };
  }

 private:
  std::mutex mutex_;
  DictationState state_{DictationState::Idle{}};
  ActivationMode mode_ = ActivationMode::pushToTalk;
  bool settings_readable_ = true;
  bool start_fails_ = false;
  bool stop_fails_ = false;
  std::vector<std::string> calls_;
};

// Any name not listed becomes the Error state. The tables below rely on that for "Error", and a
// misspelt name would quietly be tested as Error too.
DictationState state_named(std::string_view name) {
  if (name == "Idle") return {DictationState::Idle{}};
  if (name == "Recording") return {DictationState::Recording{}};
  if (name == "Processing") return {DictationState::Processing{}};
  if (name == "Disabled") return {DictationState::Disabled{}};
  return {DictationState::Error{"Model not found"}};
}

// The state is passed in as an argument, while the fake itself is Idle at the start of each row.
// Toggle with a press in "Recording" thus expects "stop" although get_state() would say Idle: the
// decision has to come from the argument.
TEST(DictationHotkeyHandlerTest, EachModeEventAndStateGivesItsCall) {
  struct Case {
    bool toggle;
    HotkeyEvent event;
    std::string_view state;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> none;
  const std::vector<std::string> start{"start"};
  const std::vector<std::string> stop{"stop"};
  const Case cases[] = {
      {true, pressed, "Idle", start},      {true, pressed, "Recording", stop},   {true, pressed, "Processing", none},
      {true, pressed, "Disabled", none},   {true, pressed, "Error", none},       {true, released, "Idle", none},
      {true, released, "Recording", none}, {true, released, "Processing", none}, {false, pressed, "Idle", start},
      {false, pressed, "Recording", none}, {false, pressed, "Processing", none}, {false, pressed, "Error", none},
      {false, released, "Idle", none},     {false, released, "Recording", stop}, {false, released, "Processing", none},
      {false, released, "Disabled", none},
  };
  for (const Case& c : cases) {
    // A new fake for each row keeps the calls of one case out of the next.
    FakeDictationDaemon daemon;
    handle_hotkey_event(daemon, c.event, state_named(c.state), c.toggle);
    EXPECT_EQ(daemon.calls(), c.calls) << (c.toggle ? "toggle " : "push-to-talk ")
                                       << (c.event == pressed ? "press in " : "release in ") << c.state;
  }
}

// The release is given Recording explicitly, because the failed start leaves the fake Idle and a
// release in Idle would ask for no stop. Both calls are recorded even though both fail, and each
// error must appear in the log in its display form.
TEST(DictationHotkeyHandlerTest, FailedStartsAndStopsAreLoggedWithTheirError) {
  mw::test::LogCapture log;
  FakeDictationDaemon daemon;
  daemon.make_start_fail();
  daemon.make_stop_fail();
  handle_hotkey_event(daemon, pressed, state_named("Idle"), false);
  handle_hotkey_event(daemon, released, state_named("Recording"), false);
  EXPECT_EQ(daemon.calls(), (std::vector<std::string>{"start", "stop"}));
  EXPECT_TRUE(log.has("error Failed to start dictation: " + Error::model_not_found("base").display()));
  EXPECT_TRUE(log.has("error Failed to stop dictation: " + Error::invalid_state("Not recording").display()));
}

// Runs the handler over events queued up front; returns once the queue ends.
std::vector<std::string> handle_queued(FakeDictationDaemon& daemon, const Events& events) {
  auto [sender, receiver] = platform::Channel<HotkeyEvent>::bounded(hotkey_queue_capacity);
  // The result of each send is dropped, so a list longer than the queue would lose its tail
  // without notice. The longest list used here is eight pairs, 16 events, which just fits.
  for (const HotkeyEvent event : events) (void)sender.try_send(event);
  { auto closing = std::move(sender); }
  // The sender has been moved into a block and destroyed by now. The handler can therefore drain
  // what is queued and then see the end of the channel, although active stays true; with a live
  // sender it would wait for more.
  std::atomic<bool> active{true};
  run_hotkey_handler(receiver, active, daemon.access());
  return daemon.calls();
}

TEST(DictationHotkeyHandlerTest, PushToTalkRecordsWhileHeld) {
  FakeDictationDaemon daemon;
  // A release while idle (say, after a failed start) and a second press
  // while recording do nothing.
  EXPECT_EQ(handle_queued(daemon, {released, pressed, pressed, released, pressed, released}),
            (std::vector<std::string>{"start", "stop", "start", "stop"}));
}

// The releases change nothing in this mode. Presses one, two and three give start, stop and start,
// so the run ends with a recording still going.
TEST(DictationHotkeyHandlerTest, ToggleStartsAndStopsOnPresses) {
  FakeDictationDaemon daemon;
  daemon.set_mode(ActivationMode::toggle);
  EXPECT_EQ(handle_queued(daemon, {pressed, released, pressed, released, pressed}),
            (std::vector<std::string>{"start", "stop", "start"}));
}

// Toggle is set first so that the two modes give different answers: under toggle this press and
// release would yield only "start", and the extra "stop" shows that push-to-talk was used.
TEST(DictationHotkeyHandlerTest, UnreadableSettingsMeanPushToTalk) {
  FakeDictationDaemon daemon;
  daemon.set_mode(ActivationMode::toggle);
  daemon.make_settings_unreadable();
  EXPECT_EQ(handle_queued(daemon, {pressed, released}), (std::vector<std::string>{"start", "stop"}));
}

TEST(DictationHotkeyHandlerTest, QueueKeepsTheFirstSixteenEventsInOrder) {
  auto [sender, receiver] = platform::Channel<HotkeyEvent>::bounded(hotkey_queue_capacity);
  std::size_t accepted = 0;
  // A truthy result from try_send is an error, so the ternary adds one for each accepted event.
  // Sends 0 to 15 fill the queue and 16 to 19 are refused without blocking.
  for (int i = 0; i < 20; ++i) accepted += sender.try_send(i % 2 == 0 ? pressed : released) ? 0 : 1;
  EXPECT_EQ(accepted, hotkey_queue_capacity);
  { auto closing = std::move(sender); }
  Events received;
  while (auto event = receiver.receive()) received.push_back(*event);
  ASSERT_EQ(received.size(), hotkey_queue_capacity);
  // Presses were sent at even positions, so a single event lost on the way, or two neighbours
  // swapped, would break the alternation.
  for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i], i % 2 == 0 ? pressed : released) << i;
}

TEST(DictationHotkeyHandlerTest, QueuedEventsMeetTheStateOfTheirTurn) {
  // Eight press-release pairs waiting behind a running stop: each press
  // finds the daemon idle again and starts a new recording.
  FakeDictationDaemon daemon;
  Events events;
  for (int i = 0; i < 8; ++i) events.insert(events.end(), {pressed, released});
  std::vector<std::string> expected;
  for (int i = 0; i < 8; ++i) expected.insert(expected.end(), {"start", "stop"});
  // This list comes out only if the state is read again for each event. Had Idle been read once
  // for the whole queue, no release would have found a recording to stop.
  EXPECT_EQ(handle_queued(daemon, events), expected);
}

// With the receiver destroyed, a send reports Closed at once even though the queue has room.
TEST(DictationHotkeyHandlerTest, SendsAfterTheReceiverIsGoneAreDropped) {
  auto [sender, receiver] = platform::Channel<HotkeyEvent>::bounded(hotkey_queue_capacity);
  { HotkeyReceiver gone = std::move(receiver); }
  EXPECT_EQ(sender.try_send(pressed), platform::SendError::Closed);
}

TEST(DictationHotkeyHandlerTest, MissingDaemonDropsTheEvent) {
  mw::test::LogCapture log;
  auto [sender, receiver] = platform::Channel<HotkeyEvent>::bounded(hotkey_queue_capacity);
  (void)sender.try_send(pressed);
  (void)sender.try_send(released);
  { auto closing = std::move(sender); }
  std::atomic<bool> active{true};
  int asked = 0;
  // This access function fails without calling the callback it is given. The handler must go on to
  // the next event after such a failure, so two events mean two attempts and two logged errors.
  run_hotkey_handler(receiver, active, [&](const std::function<void(HotkeyTarget&)>&) -> Result<void> {
    ++asked;
    return std::unexpected(Error::invalid_state("Failed to acquire daemon lock"));
  });
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(log.count("error Daemon not available in hotkey handler"), 2u);
}

TEST(DictationHotkeyHandlerTest, InactiveHandlerFinishesWithoutReceiving) {
  auto [sender, receiver] = platform::Channel<HotkeyEvent>::bounded(hotkey_queue_capacity);
  (void)sender.try_send(pressed);
  // The flag has to be looked at before the queue: the press already waiting there must cause no
  // call.
  std::atomic<bool> active{false};
  FakeDictationDaemon daemon;
  run_hotkey_handler(receiver, active, daemon.access());  // the sender is still open: a receive would wait
  EXPECT_TRUE(daemon.calls().empty());
}

TEST(DictationHotkeyManagerTest, StartFailsWhenTheDisplayCannotBeOpened) {
  mw::test::LogCapture log;
  HotkeyManager manager("Space", {"Control", "Option"}, ":9999");
  // Opening the display is part of start(), so a bad name comes back as an error from it. The
  // message has to name the display, and the manager must not count itself as listening.
  auto started = manager.start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind(), ErrorKind::Daemon);
  EXPECT_NE(started.error().display().find(":9999"), std::string::npos) << started.error().display();
  EXPECT_FALSE(manager.listening());
}

// A reserved shortcut is answered with the name of its holder, a free one with nullopt. The check
// is static and needs neither a display nor a started manager.
TEST(DictationHotkeyManagerTest, ConflictCheckIsTheReservedShortcutCheck) {
  EXPECT_EQ(HotkeyManager::check_conflict("space", {"command"}), std::optional<std::string>("Spotlight"));
  EXPECT_EQ(HotkeyManager::check_conflict("Space", {"Control", "Option"}), std::nullopt);
}

// ---- the listener, under a headless X server ----

// A client of its own: a focused window that records the keys it gets, and
// that can hold a grab of its own.
class ProbeWindow {
 public:
  explicit ProbeWindow(const std::string& display_name) : display_(XOpenDisplay(display_name.c_str())) {
    // Leaves ok() false. The other methods use the connection unchecked, so a caller has to test
    // ok() first.
    if (display_ == nullptr) return;
    const Window root = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root, 0, 0, 200, 200, 0, 0, 0);
    // Selected before the window is mapped; otherwise the MapNotify awaited below could be sent
    // before anyone asked for it, and the loop would not end.
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(display_, window_);
    XEvent event;
    // X refuses to focus a window that is not yet viewable, and Xlib's default handler ends the
    // process on such an error, so the focus request has to wait for the mapping.
    do {
      XMaskEvent(display_, StructureNotifyMask, &event);
    } while (event.type != MapNotify);
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    // Makes the server handle the focus request before the constructor returns, so keys sent next
    // by another client already go to this window.
    XSync(display_, False);
  }
  ~ProbeWindow() {
    // Closing the connection also destroys the window and drops any grab this client still holds.
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  ProbeWindow(const ProbeWindow&) = delete;
  ProbeWindow& operator=(const ProbeWindow&) = delete;

  [[nodiscard]] bool ok() const { return display_ != nullptr; }

  // Whether a press of `keysym` has reached the window so far.
  bool saw_press(KeySym keysym) {
    // Reads only what has already arrived and does not block, so callers wrap it in eventually().
    // Every press is kept, whichever key was asked about: a Space taken off the queue while
    // waiting for x is still found by a later question about Space. Index 0 looks up the unshifted
    // symbol, so a press with Shift held matches as well.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == KeyPress) presses_.push_back(XLookupKeysym(&event.xkey, 0));
    }
    return std::ranges::find(presses_, keysym) != presses_.end();
  }

  // Grabs the key on the root window with exactly `modifiers`, as another
  // application holding the combination would.
  void grab(KeySym keysym, unsigned int modifiers) {
    // The grab covers this exact modifier set, with no Caps Lock or Num Lock variants. XSync then
    // makes sure the server has it before the manager under test asks for the same combination on
    // its own connection.
    XGrabKey(display_, XKeysymToKeycode(display_, keysym), modifiers, DefaultRootWindow(display_), False, GrabModeAsync,
             GrabModeAsync);
    XSync(display_, False);
  }
  void ungrab(KeySym keysym, unsigned int modifiers) {
    // Key and modifiers must be the ones given to grab(), or the server keeps the grab in place.
    XUngrabKey(display_, XKeysymToKeycode(display_, keysym), modifiers, DefaultRootWindow(display_));
    XSync(display_, False);
  }

 private:
  Display* display_;
  Window window_ = 0;
  std::vector<KeySym> presses_;
};

// Counts the presses of one key as the server processes them, auto-repeats
// included, whoever grabs the key.
class ServerKeyPresses {
 public:
  // Two connections are needed because XRecordEnableContext keeps its own busy until recording is
  // disabled. The other stays free to create, query and disable the context.
  ServerKeyPresses(const std::string& display_name, KeySym keysym)
      : control_(XOpenDisplay(display_name.c_str())), data_(XOpenDisplay(display_name.c_str())) {
    if (control_ == nullptr || data_ == nullptr) return;
    keycode_ = XKeysymToKeycode(control_, keysym);
    XRecordClientSpec clients = XRecordAllClients;
    XRecordRange* range = XRecordAllocRange();
    range->device_events.first = KeyPress;
    range->device_events.last = KeyPress;
    context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
    XFree(range);
    // The context is created on one connection and enabled on the other, and the server does not
    // order requests between them. Without this round trip the enable could arrive before the
    // context exists.
    XSync(control_, False);
    if (context_ == 0) return;
    // XRecordEnableContext returns only after the context is disabled, so it needs a thread. The
    // key code and context are set before that thread starts, and it only reads them.
    thread_ = std::thread([this] {
      XRecordEnableContext(data_, context_, &ServerKeyPresses::intercept, reinterpret_cast<XPointer>(this));
    });
    // Recording is on once the server confirms the context is enabled.
    eventually([&] {
      XRecordState* state = nullptr;
      if (XRecordGetContext(control_, context_, &state) == 0 || state == nullptr) return false;
      const bool enabled = state->enabled != 0;
      XRecordFreeState(state);
      return enabled;
    });
  }
  ~ServerKeyPresses() {
    // The disable request goes through the free connection and makes the blocked call return;
    // joining first would wait for ever. The context and both connections may go only after the
    // thread is done with them.
    if (thread_.joinable()) {
      XRecordDisableContext(control_, context_);
      XSync(control_, False);
      thread_.join();
    }
    if (context_ != 0) XRecordFreeContext(control_, context_);
    if (data_ != nullptr) XCloseDisplay(data_);
    if (control_ != nullptr) XCloseDisplay(control_);
  }
  ServerKeyPresses(const ServerKeyPresses&) = delete;
  ServerKeyPresses& operator=(const ServerKeyPresses&) = delete;

  // The thread is started only after both connections and the context succeeded, so a joinable
  // thread stands for all three.
  [[nodiscard]] bool ok() const { return thread_.joinable(); }
  [[nodiscard]] int count() const { return presses_.load(); }

 private:
  // Runs on the recording thread. The library also calls back with records that hold no event,
  // such as the start of data, hence the checks on category and length. The top bit of an event's
  // first byte marks a synthetic event and is masked off; the second byte is the key code. Each
  // record has to be freed, counted or not.
  static void intercept(XPointer self_pointer, XRecordInterceptData* data) {
    auto* self = reinterpret_cast<ServerKeyPresses*>(self_pointer);
    if (data->category == XRecordFromServer && data->data_len > 0 && (data->data[0] & 0x7f) == KeyPress &&
        data->data[1] == self->keycode_) {
      self->presses_.fetch_add(1);
    }
    XRecordFreeData(data);
  }

  Display* control_;
  Display* data_;
  KeyCode keycode_ = 0;
  XRecordContext context_ = 0;
  // Written by the recording thread and polled by the test, hence atomic.
  std::atomic<int> presses_{0};
  std::thread thread_;
};

// A manager started on construction, whose reports a thread of its own
// collects; stopped when it goes, which ends the queue.
class StartedHotkey {
 public:
  StartedHotkey(std::string key, std::vector<std::string> modifiers, const std::string& display_name)
      : manager_(std::move(key), std::move(modifiers), display_name) {
    auto receiver = manager_.start();
    // On failure no thread is started and the error is kept as text, which lets a test compare
    // start_error() with the empty string.
    if (!receiver) {
      start_error_ = receiver.error().display();
      return;
    }
    // The receiver moves into the thread, which becomes its only user. The loop ends when the
    // queue is closed and empty, not when some number of events has come.
    thread_ = std::thread([this, receiver = std::move(*receiver)]() mutable {
      while (auto event = receiver.receive()) {
        std::lock_guard lock(mutex_);
        events_.push_back(*event);
      }
    });
  }
  ~StartedHotkey() {
    // Stopping must come before the join: it closes the queue, and until then the collecting
    // thread sits in receive().
    manager_.stop();
    if (thread_.joinable()) thread_.join();
  }
  StartedHotkey(const StartedHotkey&) = delete;
  StartedHotkey& operator=(const StartedHotkey&) = delete;

  // Empty once started; the start's error otherwise.
  [[nodiscard]] const std::string& start_error() const { return start_error_; }
  HotkeyManager& manager() { return manager_; }

  Events events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Waits (generously) for `count` events and returns all that came.
  Events await(std::size_t count) {
    // On a timeout the shorter list is returned instead of failing here, so the caller's
    // comparison prints what did arrive. Surplus events already collected are returned too and
    // fail the same comparison.
    eventually([&] { return events().size() >= count; }, std::chrono::seconds(20));
    return events();
  }

 private:
  HotkeyManager manager_;
  std::string start_error_;
  std::mutex mutex_;
  Events events_;
  std::thread thread_;
};

class DictationHotkeyX11Test : public ::testing::Test {
 protected:
  // One server serves the whole suite, so state such as Caps Lock carries over from test to test
  // and has to be put back by whoever changes it.
  static void SetUpTestSuite() {
    if (mw::test::Xvfb::installed()) server_ = new mw::test::Xvfb();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // Comes before the assertion on server_, which is null when Xvfb is missing: the test is then
    // skipped instead of failed.
    if (!mw::test::Xvfb::installed()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ASSERT_TRUE(server_ != nullptr && server_->ok()) << "Xvfb did not start";
    // A new window for each test takes the focus again and starts with no recorded presses.
    probe_ = std::make_unique<ProbeWindow>(display());
    ASSERT_TRUE(probe_->ok());
  }

  static const std::string& display() { return server_->display(); }
  // A failed ASSERT returns from this helper only; the calling test is marked failed but carries
  // on.
  static void keys(std::vector<std::string> arguments) { ASSERT_EQ(server_->xdotool(std::move(arguments)), 0); }
  // Presses and releases Ctrl+Alt+Space, the key let go first.
  static void press_and_release_hotkey() {
    // With Space released first, its release still carries Ctrl and Alt and so matches the
    // combination. ModifierReleasedFirstLeavesTheCombinationDown covers the other order.
    keys({"keydown", "ctrl+alt+space", "keyup", "space", "keyup", "alt", "keyup", "ctrl"});
  }
  // Types `x` and waits until the probe has it: everything sent before has
  // been delivered by then.
  void await_probe_sentinel() {
    keys({"key", "x"});
    ASSERT_TRUE(eventually([&] { return probe_->saw_press(XK_x); }));
  }

  static inline mw::test::Xvfb* server_ = nullptr;
  std::unique_ptr<ProbeWindow> probe_;
};

// Tests using this still press Ctrl+Alt+Space, so a change of the default hotkey in
// DictationSettings has to be followed by the keys they send.
HotkeyManager default_hotkey(const std::string& display_name) {
  const DictationSettings defaults;
  return HotkeyManager(defaults.hotkey_key, defaults.hotkey_modifiers, display_name);
}

TEST_F(DictationHotkeyX11Test, HeldCombinationReportsOnePressAndOneRelease) {
  StartedHotkey received("Space", {"Control", "Option"}, display());
  ASSERT_EQ(received.start_error(), "");
  EXPECT_TRUE(received.manager().listening());

  ServerKeyPresses server_presses(display(), XK_space);
  ASSERT_TRUE(server_presses.ok());
  // Held until the server has auto-repeated Space a few times.
  keys({"keydown", "ctrl+alt+space"});
  // Counted at the server, because the grab hides the repeats from the probe. Four presses for one
  // keydown mean at least three repeats, and none of them may add a second Pressed.
  EXPECT_TRUE(eventually([&] { return server_presses.count() >= 4; }, std::chrono::seconds(20)));
  keys({"keyup", "space", "keyup", "alt", "keyup", "ctrl"});
  // A second stroke shows that the release ended the held state and that the next press counts as
  // new.
  press_and_release_hotkey();
  EXPECT_EQ(received.await(4), (Events{pressed, released, pressed, released}));
}

TEST_F(DictationHotkeyX11Test, GrabbedCombinationNeverReachesTheFocusedWindow) {
  StartedHotkey received("Space", {"Control", "Option"}, display());
  ASSERT_EQ(received.start_error(), "");

  press_and_release_hotkey();
  // With Caps Lock and Num Lock on, too.
  keys({"key", "Caps_Lock", "key", "Num_Lock"});
  press_and_release_hotkey();
  // Pressing both again turns the locks off for the tests that follow on the same server.
  keys({"key", "Caps_Lock", "key", "Num_Lock"});
  // The x is sent last, so once the probe has it, any Space meant for the window would have
  // arrived as well. Only then does the absence of Space below mean something.
  await_probe_sentinel();
  EXPECT_EQ(received.await(4), (Events{pressed, released, pressed, released}));
  EXPECT_FALSE(probe_->saw_press(XK_space));
}

TEST_F(DictationHotkeyX11Test, ExtraModifierIsNotTakenAndReachesTheWindow) {
  StartedHotkey received("Space", {"Control", "Option"}, display());
  ASSERT_EQ(received.start_error(), "");

  keys({"keydown", "ctrl+alt+shift+space", "keyup", "space", "keyup", "shift", "keyup", "alt", "keyup", "ctrl"});
  ASSERT_TRUE(eventually([&] { return probe_->saw_press(XK_space); }));
  press_and_release_hotkey();
  // The plain stroke comes last and accounts for exactly one pair. Had the Shift variant been
  // reported, its events would stand before it and the list would be longer.
  EXPECT_EQ(received.await(2), (Events{pressed, released}));
}

TEST_F(DictationHotkeyX11Test, ModifierReleasedFirstLeavesTheCombinationDown) {
  StartedHotkey received("Space", {"Control", "Option"}, display());
  ASSERT_EQ(received.start_error(), "");

  // Alt comes up before Space: that release has other modifiers and reports
  // nothing; the next press counts as a repeat, its release ends it.
  keys({"keydown", "ctrl+alt+space", "keyup", "alt", "keyup", "space", "keyup", "ctrl"});
  EXPECT_EQ(received.await(1), (Events{pressed}));
  press_and_release_hotkey();
  press_and_release_hotkey();
  // Three strokes give these four events: the first only its press, the second only its release,
  // and the third both.
  EXPECT_EQ(received.await(4), (Events{pressed, released, pressed, released}));
}

TEST_F(DictationHotkeyX11Test, CombinationHeldByAnotherClientFailsTheStart) {
  // Option is expected to mean Alt, which is Mod1 here, so this is the very combination the
  // manager will ask for.
  probe_->grab(XK_space, ControlMask | Mod1Mask);
  mw::test::LogCapture log;
  HotkeyManager manager("Space", {"Control", "Option"}, display());
  auto refused = manager.start();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Daemon);
  EXPECT_EQ(refused.error().display(), "daemon error: Hotkey Ctrl+Alt+Space is taken by another application");
  EXPECT_TRUE(log.has("warning Hotkey taken by another application hotkey=Ctrl+Alt+Space"));
  EXPECT_FALSE(manager.listening());

  // Once the other client lets go, the same manager must be able to start: the refused attempt may
  // leave nothing behind that blocks a second one.
  probe_->ungrab(XK_space, ControlMask | Mod1Mask);
  auto receiver = manager.start();
  ASSERT_TRUE(receiver) << receiver.error().display();
  EXPECT_TRUE(manager.listening());
}

TEST_F(DictationHotkeyX11Test, StopEndsTheQueueAndReleasesTheGrab) {
  HotkeyManager first = default_hotkey(display());
  auto first_receiver = first.start();
  ASSERT_TRUE(first_receiver) << first_receiver.error().display();
  // A second start on a running manager is refused with an error of its own and must leave the
  // first listener working.
  auto again = first.start();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "invalid state: Already listening for hotkey");

  HotkeyManager refused = default_hotkey(display());
  // Another manager in the same process is refused like any other application while the first one
  // holds the grab.
  ASSERT_FALSE(refused.start());

  first.stop();
  EXPECT_FALSE(first.listening());
  // stop() closes the queue, so receive() returns at once instead of waiting.
  EXPECT_EQ(first_receiver->receive(), std::nullopt);
  const DictationSettings defaults;
  // Starting on the same combination succeeds only if stop() really gave up the grab, and the
  // stroke below shows that the new listener gets the keys.
  StartedHotkey received(defaults.hotkey_key, defaults.hotkey_modifiers, display());
  ASSERT_EQ(received.start_error(), "");
  press_and_release_hotkey();
  EXPECT_EQ(received.await(2), (Events{pressed, released}));
}

TEST_F(DictationHotkeyX11Test, RestartWithNewKeysFollowsOnlyTheNewCombination) {
  HotkeyManager old_keys("Space", {"Control", "Option"}, display());
  auto old_receiver = old_keys.start();
  ASSERT_TRUE(old_receiver) << old_receiver.error().display();
  old_keys.stop();

  StartedHotkey received("K", {"cmd", "Shift"}, display());
  ASSERT_EQ(received.start_error(), "");

  press_and_release_hotkey();
  // The old combination now reaches the window, so the stopped manager no longer holds it and the
  // new one has not taken it.
  ASSERT_TRUE(eventually([&] { return probe_->saw_press(XK_space); }));
  keys({"keydown", "super+shift+k", "keyup", "k", "keyup", "shift", "keyup", "super"});
  EXPECT_EQ(received.await(2), (Events{pressed, released}));
  EXPECT_EQ(old_receiver->receive(), std::nullopt);
}

TEST_F(DictationHotkeyX11Test, UnknownKeyNameRunsAndTakesNothing) {
  HotkeyManager manager("Hyper", {"Control", "Option"}, display());
  auto receiver = manager.start();
  // A key name that matches nothing is no error: the manager starts and counts as listening, yet
  // grabs no key, so Ctrl+Alt+Space goes through to the window.
  ASSERT_TRUE(receiver) << receiver.error().display();
  EXPECT_TRUE(manager.listening());
  press_and_release_hotkey();
  ASSERT_TRUE(eventually([&] { return probe_->saw_press(XK_space); }));
  manager.stop();
  EXPECT_EQ(receiver->receive(), std::nullopt);
}

// Push-to-talk needs one stroke, start on the press and stop on the release. Toggle needs two,
// because the first release does nothing and the second press stops; the loop from 1 adds that
// second stroke.
TEST_F(DictationHotkeyX11Test, HandlerDrivesTheDaemonFromTheKeys) {
  struct Case {
    ActivationMode mode;
    int presses;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {ActivationMode::pushToTalk, 1, {"start", "stop"}},
      {ActivationMode::toggle, 2, {"start", "stop"}},
  };
  for (const Case& c : cases) {
    FakeDictationDaemon daemon;
    daemon.set_mode(c.mode);
    HotkeyManager manager = default_hotkey(display());
    auto receiver = manager.start();
    ASSERT_TRUE(receiver) << receiver.error().display();
    std::atomic<bool> active{true};
    std::thread handler([&] { run_hotkey_handler(*receiver, active, daemon.access()); });

    keys({"keydown", "ctrl+alt+space"});
    // Checked while the keys are still down, so the start is tied to the press and not to the
    // release.
    EXPECT_TRUE(eventually([&] { return daemon.calls() == std::vector<std::string>{"start"}; }));
    keys({"keyup", "space", "keyup", "alt", "keyup", "ctrl"});
    for (int i = 1; i < c.presses; ++i) press_and_release_hotkey();
    EXPECT_TRUE(eventually([&] { return daemon.calls() == c.calls; })) << static_cast<int>(c.mode);

    // Clearing the flag does not wake a handler already waiting in receive(); closing the queue
    // does. The join has to come before the receiver, flag and daemon leave scope, as the thread
    // uses all three by reference.
    active.store(false);
    manager.stop();  // ends the queue, and so the handler
    handler.join();
    EXPECT_TRUE(daemon.get_state().is<DictationState::Idle>());
  }
}

}  // namespace
// The hotkey drives the process's daemon: held, it records; let go, the
// recording is transcribed and typed, as a user dictates with it.
TEST_F(DictationHotkeyX11Test, TheHotkeyDrivesTheDaemonFromPressToTypedText) {
  // x11_hotkey_listener() is given no display name, so the environment has to point to the test
  // server. Declared first, this is undone last, after the daemon is gone.
  mw::test::ScopedEnv on_display("DISPLAY", display());
  mw::test::DaemonRig rig;
  rig.place_model();
  mw::dictation::DaemonParts parts = rig.parts();
  parts.hotkey_listener = mw::dictation::x11_hotkey_listener();
  ASSERT_TRUE(mw::dictation::init_daemon(std::move(parts)));
  // Discards the daemon on every way out, including an ASSERT that returns early. It is declared
  // after the rig and so runs before the rig's parts are destroyed.
  struct DiscardedAtTheEnd {
    ~DiscardedAtTheEnd() { mw::dictation::discard_daemon(); }
  } discarded;
  // The argument only carries the wanted state's type. With no daemon available the answer is
  // false, so eventually() simply tries again.
  auto state_is = [](auto wanted) {
    auto daemon = mw::dictation::get_daemon();
    return daemon && (*daemon)->get_state().is<decltype(wanted)>();
  };
  {
    auto daemon = mw::dictation::get_daemon();
    ASSERT_TRUE(daemon);
    mw::dictation::DictationSettings settings;
    // The other settings keep their defaults, including the hotkey, so the keys pressed below must
    // match the default combination.
    settings.enabled = true;
    ASSERT_TRUE((*daemon)->save_settings(settings));
  }
  {
    std::lock_guard lock(rig.script_->mutex);
    rig.script_->text = "hello world new line testing";
  }

  keys({"keydown", "ctrl+alt+space"});
  ASSERT_TRUE(eventually([&] { return state_is(mw::dictation::DictationState::Recording{}); }));
  {
    auto daemon = mw::dictation::get_daemon();
    ASSERT_TRUE(daemon);
    // The buffer is filled only once audio is streaming. assign() replaces whatever it holds with
    // 16000 equal samples, under the buffer's own lock.
    ASSERT_TRUE(rig.audio_->wait_until_streaming());
    (*daemon)->recording_shared().recording_buffer->lock()->assign(16000, 0.25F);
  }
  keys({"keyup", "space", "keyup", "alt", "keyup", "ctrl"});
  // Recording was confirmed above, so Idle now means that the recording has ended and been dealt
  // with, and the typed parts can be compared.
  ASSERT_TRUE(eventually([&] { return state_is(mw::dictation::DictationState::Idle{}); }));
  // The words "new line" are taken as a command: the text is split there into three typed parts,
  // and each sentence gets a capital and a full stop.
  EXPECT_EQ(rig.typing_->snapshot(), (std::vector<std::string>{"type:Hello world.", "type:\n", "type:Testing."}));
}

}  // namespace mw::dictation
