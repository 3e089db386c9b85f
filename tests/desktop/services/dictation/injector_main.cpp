// The injector's tests run with a QGuiApplication on an X server of their
// own, as the application runs in an X11 session: the clipboard is Qt's.
// With MW_INJECTOR_WITHOUT_ACCESSIBILITY set the session bus has no
// accessibility bus.

#include <cstdlib>

#include "tests/desktop/services/dictation/injector_world.hpp"

namespace mw::test {
namespace {
InjectorWorld world;
}  // namespace

const InjectorWorld& injector_world() { return world; }

}  // namespace mw::test

int main(int argc, char** argv) {
  using namespace mw::test;
  world.without_accessibility = std::getenv(injector_without_accessibility_variable) != nullptr;
  return run_tests_in_atspi_world(argc, argv, world);
}
