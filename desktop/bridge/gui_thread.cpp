/*
 * Compares the calling thread with the one the application object lives in and stops through
 * `fatal` on a match; with NDEBUG defined it does nothing.
 */
#include "desktop/bridge/gui_thread.hpp"

#include <QCoreApplication>
#include <QThread>

#include <string>

#include "desktop/bridge/fatal.hpp"

namespace mw::bridge {

void check_off_gui_thread([[maybe_unused]] std::string_view operation) {
#ifndef NDEBUG
  const QCoreApplication* application = QCoreApplication::instance();
  // Before an application object exists, any thread passes.
  if (application != nullptr && QThread::currentThread() == application->thread()) {
    fatal("The blocking core call " + std::string(operation) + " was made on the GUI thread; call " +
          std::string(operation) + "_in_worker there");
  }
#endif
}

}  // namespace mw::bridge
