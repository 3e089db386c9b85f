#pragma once

// What a fake answers a call the test left unanswered, when the fake goes:
// its caller then runs to its end, as with an answer that came after it.

#include "desktop/models/error.hpp"

namespace mw::test {

inline models::MarblewickError test_ended() { return {models::MarblewickErrorKind::internal, "the test ended"}; }

}  // namespace mw::test
