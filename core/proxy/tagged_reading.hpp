#pragma once

// The tags of the proxy protocol's tagged objects ({"method":…,"data":…},
// {"status":…,"data":…}, {"type":…,"value":…}), read by the request and the
// answer readers alike.

#include <cstddef>
#include <span>
#include <string_view>

#include "core/data/json/reader.hpp"

namespace mw::proxy::detail {

// The tag as an object's entry: the variant's name, or an object whose one
// key is the name with null (a buffered value also takes {} there). Gives
// the name's position in `names`.
[[nodiscard]] json::ReadResult<std::size_t> read_tag(json::Reader& r, std::span<const std::string_view> names);

// The tag as an array's first element: the variant's name; a buffered value
// also takes the variant's index. Anything else is "invalid type: …,
// expected variant identifier".
[[nodiscard]] json::ReadResult<std::size_t> read_identifier(json::Reader& r,
                                                            std::span<const std::string_view> names);

// "invalid type: <found>, expected <expected>" for content read as any JSON
// value: an array or object is entered before it is judged, and an empty one
// is closed too. Positions matter only on the text path.
[[nodiscard]] json::ReadError invalid_any(const json::Reader& r, const json::Token& found,
                                          std::string_view expected);

}  // namespace mw::proxy::detail
