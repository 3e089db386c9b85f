#pragma once

// Which cloud note a local path belongs to on this device, and the
// suppression marks of a mirror source's targets. Paths are compared in
// Unicode form C (`security::normalize_path_unicode` on both sides) and
// component by component: a composed and a decomposed spelling of one name
// match, and so do paths that differ by a doubled or trailing separator;
// letter case counts.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"

namespace mw::supabase {
class SupabaseClient;
}
namespace mw::local {
class LocalBackend;
}
namespace mw::watcher {
class SharedDebouncer;
}

namespace mw::sync {

// The note of the first of this device's cloud mappings (in the cloud's
// order) whose path is `path`; none when no mapping matches. Without a
// current device: DEBUG "No device ID available, skipping deletion lookup
// by path", none, and no request. Fails with the mapping fetch's error.
[[nodiscard]] Result<std::optional<std::string>> find_note_id_by_path(supabase::SupabaseClient& client,
                                                                      const std::filesystem::path& path);

// Marks every enabled target of the mirrors whose source is `source_path`
// as written by sync, so the watcher drops the events of the copies about
// to be made. A failing mirror query marks nothing and says nothing.
void mark_mirror_targets(local::LocalBackend& db, watcher::SharedDebouncer& debouncer, std::string_view source_path);

// Whether two paths are the same once both are in form C, component by
// component.
[[nodiscard]] bool same_normalized_path(const std::filesystem::path& a, const std::filesystem::path& b);

// `stored` moved from under `old_directory` to under `new_directory` (both
// already in form C), built from the form-C spelling and given as text; none
// when it does not lie under the old directory (component by component, so
// "n/ab/x.md" does not lie under "n/a") or would not change.
[[nodiscard]] std::optional<std::string> rewritten_under(std::string_view stored, std::string_view old_directory,
                                                         std::string_view new_directory);

}  // namespace mw::sync
