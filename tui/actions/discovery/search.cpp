// The discovery screen's flow: opening and closing it, the search on a
// task of its own and its outcome, and the mirror status of the
// highlighted result.

#include <fmt/format.h>

#include <exception>

#include "core/discovery/discovery_task.hpp"
#include "core/error/os_error.hpp"
#include "core/security/path.hpp"
#include "core/text/utf8.hpp"
#include "tui/actions/discovery/discovery.hpp"
#include "tui/actions/discovery/discovery_actions.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"
#include "tui/util/path_utils.hpp"

namespace mw::tui {
namespace actions::discovery {
namespace {



template <class Each>
void for_each_piece(const std::optional<std::string>& setting, Each each) {
  if (!setting) return;
  std::string_view rest = *setting;
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view piece = security::trim_white_space(rest.substr(0, comma));
    if (!piece.empty()) each(piece);
    // Tested after the piece has been handed over, so the last one, which has no comma behind it,
    // is not lost.
    if (comma == std::string_view::npos) return;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace

std::vector<std::string> build_exclusion_patterns(const ExclusionSettings& settings) {
  std::vector<std::string> globs;
  for_each_piece(settings.directories, [&](std::string_view d) { globs.push_back(fmt::format("**/{}/**", d)); });
  for_each_piece(settings.extensions, [&](std::string_view e) {
    if (e.starts_with('.')) e.remove_prefix(1);
    globs.push_back(fmt::format("**/*.{}", e));
  });
  for_each_piece(settings.patterns, [&](std::string_view p) { globs.emplace_back(p); });
  return globs;
}

}  // namespace actions::discovery

DiscoveryActions& DiscoveryActions::of(App& app) { return app.discovery(); }

namespace {

// When discovery is opened from the discovery screen itself the earlier source is kept; otherwise
// closing would have no other screen to return to.
DiscoverySource source_for(Screen screen, DiscoverySource current) {
  switch (screen) {
    case Screen::Entry:
      return DiscoverySource::Entry;
    case Screen::Notebook:
      return DiscoverySource::Notebook;
    case Screen::Settings:
      return DiscoverySource::Settings;
    case Screen::Discovery:
      return current;
  }
  return current;
}

// The reverse of source_for, used on closing.
Screen screen_of(DiscoverySource source) {
  switch (source) {
    case DiscoverySource::Entry:
      return Screen::Entry;
    case DiscoverySource::Settings:
      return Screen::Settings;
    case DiscoverySource::Notebook:
      return Screen::Notebook;
  }
  return Screen::Entry;
}

}  // namespace

void DiscoveryActions::open_discovery(bool from_notebook) {
  DiscoveryContext& d = p_.context.discovery;
  // The source is derived from the current screen, so this has to come before the screen is
  // switched to Discovery below.
  d.reset_with_source(from_notebook ? DiscoverySource::Notebook : source_for(p_.context.screen, d.source));
  // Set after the reset, so that the reset cannot undo it, and before the search, which reads it.
  if (!p_.context.discovery_default_path.empty()) d.set_search_path(p_.context.discovery_default_path);
  p_.context.screen = Screen::Discovery;
  execute_discovery_search();
}

void DiscoveryActions::close_discovery() { p_.context.screen = screen_of(p_.context.discovery.source); }

// Copies what the search needs into a task, runs it in the background and returns at once. The
// outcome comes back through the action queue to apply_discovery_search_results or
// discovery_search_failed.
void DiscoveryActions::execute_discovery_search() {
  DiscoveryContext& d = p_.context.discovery;
  namespace ad = actions::discovery;
  ad::ExclusionSettings exclusions;
  if (const auto* settings_store = p_.settings_store) {
    // An unreadable setting counts as absent.
    const auto read = [settings_store](std::string_view key) -> std::optional<std::string> {
      auto value = settings_store->get(key);
      return value ? *value : std::nullopt;
    };
    exclusions = {read("excluded_directories"), read("excluded_extensions"), read("excluded_patterns")};
  }
  discovery::DiscoveryTask task{.path = path_utils::expand_user_home_path(d.search_path, p_.paths.home),
                                .extra_excludes = ad::build_exclusion_patterns(exclusions),
                                .query = d.filter_text,
                                .show_all_files = p_.context.discovery_show_all_files,
                                .paths = p_.paths};
  // Starting a search makes earlier ones stale. If search 1 is still running when search 2 starts,
  // the context holds 2 and the outcome tagged 1 is dropped on arrival.
  const std::uint64_t generation = ++d.search_generation;
  d.searching = true;
  // The closure owns the task and captures neither `this` nor the context, so the screen's state
  // is not touched from the background; the queue is its way back.
  p_.tasks.spawn([task = std::move(task), generation, queues = p_.queues](std::stop_token) mutable {
    const auto failed = [&](std::string message) {
      queue_bg_action(*queues, make<TuiActionKind::DiscoverySearchFailed>(std::move(message), generation));
    };
    // An exception becomes an ordinary failure action. Without that the searching flag would stay
    // set, and open_add_method_dialog would keep refusing.
    try {
      auto found = discovery::run_discovery_task(std::move(task));
      if (!found) return failed(*found.error().text());
      queue_bg_action(*queues, make<TuiActionKind::ApplyDiscoverySearchResults>(std::move(found->files),
                                                                                std::move(found->stats), generation));
    } catch (const std::exception& error) {
      failed(std::string("Search task panicked: ") + error.what());
    }
  });
}

void DiscoveryActions::apply_discovery_search_results(const payload::DiscoveryResults& results) {
  DiscoveryContext& d = p_.context.discovery;
  // A newer search owns the in-progress flag.
  if (results.generation != d.search_generation) return;
  // The screen was left meanwhile: the results are dropped, but the flag must still be cleared
  // because this is the latest search.
  if (p_.context.screen != Screen::Discovery) {
    d.searching = false;
    return;
  }
  d.apply_search_results(results.files, results.stats);
  if (d.needs_mirror_status_fetch()) fetch_discovery_mirror_status();
}

void DiscoveryActions::discovery_search_failed(const std::string& message, std::uint64_t generation) {
  DiscoveryContext& d = p_.context.discovery;
  // A stale failure must neither clear the flag of the newer search nor raise an alert over it.
  if (generation != d.search_generation) return;
  d.searching = false;
  if (p_.context.screen == Screen::Discovery) Feedback::alert(p_.context, message);
}

// Does nothing without a highlighted result or a back end, and a failed query is dropped silently.
// The status is offered together with the path it was asked for, so it can be matched to its file.
void DiscoveryActions::fetch_discovery_mirror_status() {
  const auto* file = p_.context.discovery.selected_result();
  CoreBackend* backend = p_.store.backend();
  if (!file || !backend) return;
  const std::filesystem::path path = file->path;
  auto status = backend->get_mirror_status_for_path({.path = display_path(path)});
  if (status) (void)p_.context.discovery.offer_mirror_status(path, std::move(*status));
}

void DiscoveryActions::set_discovery_mirror_status(std::string_view path, const MirrorPathStatus& status) {
  (void)p_.context.discovery.offer_mirror_status(std::filesystem::path(path), status);
}

}  // namespace mw::tui
