#pragma once
// The loopback servers run by hand stop on Ctrl+C or a kill: the signals are
// blocked and waited for, so no handler runs on whatever thread they hit.

#include <csignal>
#include <ctime>

#include <pthread.h>

namespace mw::test {

inline sigset_t block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM}) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// Whether a stop signal came within a fifth of a second.
inline bool stop_signalled(const sigset_t& signals) {
  const timespec wait{.tv_sec = 0, .tv_nsec = 200'000'000};
  return sigtimedwait(&signals, nullptr, &wait) >= 0;
}

}  // namespace mw::test
