#pragma once

// The X session the pill's X11 tests share, made by their main for the
// whole process.

#include <gtest/gtest.h>

#include "tests/support/atspi_world.hpp"

namespace mw::test {

using PillX11World = AtspiWorld;

const PillX11World& pill_x11_world();

}  // namespace mw::test
