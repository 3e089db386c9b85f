#pragma once

// Showing a file in the user's file manager, selected in its folder. Only a
// path that is an existing regular file itself is acted on: a folder, a
// symbolic link or a missing path is refused with nothing asked or run, so
// no launcher (a ".desktop" file behind a link) can ever be started here.

#include <filesystem>
#include <string>

#include "core/error/error.hpp"
#include "core/platform/subprocess.hpp"

namespace mw::platform {

class FileManagerReveal {
 public:
  virtual ~FileManagerReveal() = default;
  // Shows `file` selected in a file-manager window; a failure is Io, its
  // text for the log. Blocks until a file manager, or the opener, has
  // answered.
  [[nodiscard]] virtual Result<void> reveal(const std::filesystem::path& file) = 0;

 protected:
  FileManagerReveal() = default;
};

// True when `file` lstat()s as a regular file (not a link to one).
[[nodiscard]] bool is_plain_regular_file(const std::filesystem::path& file);

// Asks the desktop's file manager over D-Bus
// (org.freedesktop.FileManager1.ShowItems with the file's file:// URI) to
// show the file. When no file manager answers, "xdg-open FOLDER" opens the
// file's folder through `runner` (which must outlive it), the folder as one
// absolute argument word, standard output and error on /dev/null. Failures
// (Io, with these texts):
//   "Not a regular file: PATH" (a folder, a link, a missing path), and
//     nothing is asked or run;
//   the runner's text when xdg-open cannot be started;
//   "Launcher xdg-open FOLDER failed with exit status N" (or "with signal N").
// Thread-safe when the runner is.
class FreedesktopFileManagerReveal final : public FileManagerReveal {
 public:
  // `bus_address`: the bus to ask; empty for this session's bus. Without a
  // session bus the folder is opened at once.
  explicit FreedesktopFileManagerReveal(ProcessRunner& runner, std::string bus_address = {})
      : runner_(&runner), bus_address_(std::move(bus_address)) {}
  [[nodiscard]] Result<void> reveal(const std::filesystem::path& file) override;

 private:
  ProcessRunner* runner_;
  std::string bus_address_;
};

}  // namespace mw::platform
