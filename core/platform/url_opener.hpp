#pragma once

// Opening a link in the user's browser. Links may come from the network (a
// device-code verification address, a link in a note from a peer), so only
// http and https URLs are opened, each as one argument word of the opener:
// nothing in a URL can become an option or a second word.

#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/platform/subprocess.hpp"

namespace mw::platform {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Opens `url`; a failure is Io, its text for the user. Blocks until the
  // opener has handed the link on.
  [[nodiscard]] virtual Result<void> open_url(std::string_view url) = 0;

 protected:
  UrlOpener() = default;
};

// "xdg-open URL" through `runner` (which must outlive it), standard input,
// output and error on /dev/null, waited for without a time limit (the
// browser it starts must not be killed with it). Failures (Io, with these
// texts):
//   the URL's refusal ("URL must use http:// or https:// protocol", ...),
//     and nothing is run;
//   the runner's text when xdg-open cannot be started ("program not found:
//     xdg-open");
//   "Launcher xdg-open URL failed with exit status N" (or "with signal N").
// Thread-safe when the runner is.
class XdgUrlOpener final : public UrlOpener {
 public:
  explicit XdgUrlOpener(ProcessRunner& runner) : runner_(&runner) {}
  [[nodiscard]] Result<void> open_url(std::string_view url) override;

 private:
  ProcessRunner* runner_;
};

// How a child's end reads in a failure text: "exit status 3", "signal 9",
// "time-out".
[[nodiscard]] std::string describe_end(const Completed& completed);

}  // namespace mw::platform
