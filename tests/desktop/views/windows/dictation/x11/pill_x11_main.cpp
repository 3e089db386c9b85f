// The pill on a real X server: an Xvfb of the executable's own with a
// private session bus and its accessibility bus, and a Qt window with a
// text field on that bus to dictate into.

#include "tests/desktop/views/windows/dictation/x11/pill_x11_world.hpp"

namespace mw::test {
namespace {
PillX11World world;
}  // namespace

const PillX11World& pill_x11_world() { return world; }

}  // namespace mw::test

int main(int argc, char** argv) { return mw::test::run_tests_in_atspi_world(argc, argv, mw::test::world); }
