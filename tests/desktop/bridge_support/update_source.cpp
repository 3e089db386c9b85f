/*
 * Hands an update source to the core beneath the bridge object, moving it along.
 */
#include "tests/desktop/bridge_support/update_source.hpp"

#include <utility>

#include "core/ffi/abi.hpp"

namespace mw::test {

void set_update_source(const bridge::MarblewickCore& core, update::UpdateSource source) {
  core.pointer()->core->set_update_source(std::move(source));
}

}  // namespace mw::test
