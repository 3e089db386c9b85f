/*
 * Initialises libgit2 through a function-local static, so once even across threads, and answers
 * the fallback for an absent or empty error message.
 */
#include "core/git/libgit2.hpp"

namespace mw::git {

void ensure_libgit2() { [[maybe_unused]] static const int initialised = git_libgit2_init(); }

std::string last_error_message(std::string_view fallback) {
  const git_error* error = git_error_last();
  if (error != nullptr && error->message != nullptr && *error->message != '\0') return error->message;
  return std::string(fallback);
}

}  // namespace mw::git
