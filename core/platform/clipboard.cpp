/*
 * Picks a clipboard route from the two display variables and sends text along it. On the tool
 * routes copy_text only stores the text in waiting_ and wakes the worker, whose loop in work()
 * builds the command, runs it and keeps a failure for take_failure. The threads share waiting_,
 * failure_ and stopping_ under mutex_. The OSC 52 route has no worker.
 */
#include "core/platform/clipboard.hpp"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <span>

#include <spdlog/spdlog.h>

#include "core/platform/url_opener.hpp"
#include "core/security/base64.hpp"

namespace mw::platform {

namespace {

bool is_set(const char* value) noexcept { return value != nullptr && *value != '\0'; }

// A tool that never ends must not hold the next copy back for ever.
constexpr auto tool_time_limit = std::chrono::seconds(10);

}  // namespace

ClipboardRoute choose_clipboard_route(const char* wayland_display, const char* display) noexcept {
  // A Wayland session often sets DISPLAY too, for Xwayland, so the order decides: with both set
  // the answer is WlCopy.
  if (is_set(wayland_display)) return ClipboardRoute::WlCopy;
  if (is_set(display)) return ClipboardRoute::Xclip;
  return ClipboardRoute::Osc52;
}

ClipboardRoute clipboard_route_from_environment() noexcept {
  return choose_clipboard_route(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
}

std::string osc52_sequence(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return "\x1b]52;c;" + security::base64_encode(std::span(bytes, text.size())) + "\x07";
}

std::optional<Command> SystemClipboard::command_for(ClipboardRoute route, std::string text) {
  switch (route) {
    case ClipboardRoute::WlCopy:
      return Command{.program = "wl-copy",
                     .arguments = {"--type", "text/plain;charset=utf-8"},
                     .standard_input = std::move(text),
                     .discard_output = true,
                     .timeout = tool_time_limit};
    case ClipboardRoute::Xclip:
      return Command{.program = "xclip",
                     .arguments = {"-selection", "clipboard", "-in"},
                     .standard_input = std::move(text),
                     .discard_output = true,
                     .timeout = tool_time_limit};
    case ClipboardRoute::Osc52:
      break;
  }
  return std::nullopt;
}

SystemClipboard::SystemClipboard(ProcessRunner& runner, ClipboardRoute route, TerminalWriter write_to_terminal)
    : runner_(&runner), route_(route), write_to_terminal_(std::move(write_to_terminal)) {
  // Without a thread worker_ stays unjoinable, which is why the destructor tests joinable() before
  // it joins.
  if (route_ != ClipboardRoute::Osc52) worker_ = std::thread([this] { work(); });
}

SystemClipboard::~SystemClipboard() {
  {
    // Set under the mutex, or the worker could test its condition, miss the wake-up and sleep on
    // while join() waits.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

Result<void> SystemClipboard::copy_text(std::string_view text) {
  if (route_ == ClipboardRoute::Osc52) {
    if (!write_to_terminal_) {
      return std::unexpected(Error::io("no clipboard: neither WAYLAND_DISPLAY nor DISPLAY is set"));
    }
    write_to_terminal_(osc52_sequence(text));
    return {};
  }
  {
    std::lock_guard lock(mutex_);
    // Overwrites a text not yet taken: if B and then C arrive while A's tool runs, only A and C
    // are run.
    waiting_ = std::string(text);
  }
  wake_.notify_one();
  return {};
}

std::optional<std::string> SystemClipboard::take_failure() {
  std::lock_guard lock(mutex_);
  return std::exchange(failure_, std::nullopt);
}

void SystemClipboard::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || waiting_.has_value(); });
    // A copy asked for just before the end still reaches the clipboard.
    if (!waiting_) return;
    std::string text = std::move(*waiting_);
    // A moved-from optional still holds a value, so without the reset the next round would copy
    // again.
    waiting_.reset();
    // The tool runs unlocked, so copy_text and take_failure need not wait for it.
    lock.unlock();
    auto command = command_for(route_, std::move(text));
    // The worker exists only on the tool routes, for which command_for always gives a command.
    auto completed = runner_->run(*command);
    std::optional<std::string> failure;
    if (!completed) {
      failure = completed.error().text() ? *completed.error().text() : completed.error().display();
    } else if (!completed->success()) {
      failure = command->program + " failed with " + describe_end(*completed);
    }
    if (failure) spdlog::warn("Copying to the clipboard failed error={}", *failure);
    lock.lock();
    // A later success leaves an untaken failure in place; a later failure replaces it.
    if (failure) failure_ = std::move(failure);
  }
}

}  // namespace mw::platform
