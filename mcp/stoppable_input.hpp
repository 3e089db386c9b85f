#pragma once

// Standard input for `marblewick mcp` that ends, as the end of input ends
// it, when the process is asked to stop: SIGINT (Ctrl+C) or SIGTERM (what a
// client, a service manager or `kill` sends). The request under way is
// answered first; the server then closes the notebook as at the end of
// input, which settles the files its writes kept aside. A second such
// signal ends the process at once.

#include <istream>
#include <memory>

namespace mw::mcp {

class StoppableInput {
 public:
  // Reads `fd`, from the calling thread only. Blocks the two signals in
  // the calling thread, and so in every thread it starts from then on:
  // made before any.
  explicit StoppableInput(int fd = 0);
  StoppableInput(const StoppableInput&) = delete;
  StoppableInput& operator=(const StoppableInput&) = delete;
  // Gives the signals their earlier mask back.
  ~StoppableInput();

  [[nodiscard]] std::istream& stream() noexcept;

 private:
  class Buffer;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::istream> stream_;
};

}  // namespace mw::mcp
