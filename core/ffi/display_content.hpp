#pragma once

// A note's text as the editor shows it, read on the store thread: shared by
// `get_display_content` and the answer of a cloud row applied here.

#include <expected>
#include <string>

#include "core/ffi/core.hpp"
#include "core/ffi/ffi_error.hpp"
#include "core/ffi/records.hpp"

namespace mw::local {
class LocalBackend;
}  // namespace mw::local

namespace mw::ffi::bodies {

// The note's text without the metadata block the user need not see; a
// sealed note opened with the key (VaultLocked without it); InvalidInput
// "Failed to parse frontmatter: " when its text does not parse.
[[nodiscard]] std::expected<FfiDisplayContent, FfiError> display_content_of(const MarblewickCore& core,
                                                                            local::LocalBackend& notebook,
                                                                            const std::string& note_id);

}  // namespace mw::ffi::bodies
