#pragma once

// The front matter writer's handling of the user's own keys, shared by
// `push_extra_fields` and the rebuild and strip operations.

#include <yaml-cpp/yaml.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw::metadata {

// Appends the lines of every entry, in key order, as `push_extra_fields`
// does, writing an entry only when its lines read back as the same key and
// the same value (scalar texts, tags and whether a scalar was quoted).
// When the writer's form of an entry does not read back so and
// `raw_frontmatter` (the YAML text the map was read from) is given, the
// entry's own lines of that text are kept instead, provided they read back
// alone as the same entry. An entry that neither form preserves is left out.
// False, appending nothing, when the values, their aliases expanded, stand
// for more than a front matter of that size could hold (`ExpansionBudget`,
// measured without expanding them). Every entry's writing and checks draw
// on one node budget for the whole front matter (`NodeBudget`); false, with
// some entries appended, when it runs out before every entry was checked.
// Never throws; safe on any thread.
[[nodiscard]] bool push_extra_fields_verified(std::vector<std::string>& lines, const std::map<std::string, YAML::Node>& extra_fields,
                                std::optional<std::string_view> raw_frontmatter);

}  // namespace mw::metadata
