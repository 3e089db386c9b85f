#pragma once

// The automatic merge of a hosted conflict: the table both back ends share
// (core/merge), with the hosted way of putting a merged body back behind
// the local metadata.

#include <string>
#include <string_view>

#include "core/data/conflict.hpp"
#include "core/error/error.hpp"
#include "core/metadata/frontmatter.hpp"

namespace mw::supabase {

// The conflict's three texts merged (merge::resolved_content with AutoMerge);
// every text it answers has LF line ends.
[[nodiscard]] Result<std::string> attempt_auto_merge(const ConflictInfo& conflict);

// "---\n" + the local front matter + "\n---\n" + `body` when that front
// matter is not empty; else the metadata comment, a line feed and `body`
// when the document has one; else `body` alone.
[[nodiscard]] std::string reconstruct_with_local_frontmatter(const ParsedDocument& local, std::string_view body);

}  // namespace mw::supabase
