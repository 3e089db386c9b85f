#include "tui/views/body/settings/settings.hpp"

#include "core/encryption/key_file.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/user_paths.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/util/path_utils.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/views/body/settings/rows.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::body::settings {
namespace {

using dialog::chrome::fg;
using dialog::chrome::on;
using tui::theme::Slot;

GitHubStatus github_status(const Context& c) {
  switch (c.github_status) {
    case LinkStatus::Idle:
      return GitHubNotConnected{};
    case LinkStatus::InProgress:
      return GitHubConnecting{};
    case LinkStatus::Done:
      return GitHubConnected{};
    case LinkStatus::Failed:
      return GitHubError{c.github_error};
  }
  return GitHubNotConnected{};
}

Block pane(Line title, bool focused) {
  return Block()
      .borders(Borders::All)
      .border_style(fg(focused ? Slot::accent : Slot::text_tertiary))
      .title_top(std::move(title));
}

Style highlight(bool focused) {
  return focused ? on(Slot::fg_on_accent, Slot::accent) : on(Slot::fg_primary, Slot::bg_surface);
}

}  // namespace

Probe machine_probe(const std::optional<std::filesystem::path>& home) {
  return {.now = UtcTime(platform::machine_clock().wall_now().time_since_epoch()), .key_file_exists = [home] {
            const auto path = encryption::KeyFileManager::default_path(platform::UserPaths{.home = home});
            return path && encryption::KeyFileManager::exists(*path);
          }};
}

SettingsValues build_values(const Context& c, bool key_file_exists, UtcTime now) {
  const auto& user = c.auth_state.user;
  return {.note_display_mode = c.note_display_mode,
          .terminal_position = c.terminal.position == TerminalPosition::Right ? "Right" : "Bottom",
          .git_remote = c.git_remote,
          .git_branch = c.git_branch,
          .discovery_default_path = c.discovery_default_path,
          .notes_directory = c.notes_directory,
          .default_notes_directory = path_utils::notes_directory_hint("", c.home, c.notebook.data_dir) + "/",
          .last_sync = c.last_sync,
          .user_email = user ? std::optional(user->email) : std::nullopt,
          .member_since = c.member_since,
          .github_repository = c.github_repository,
          .github_branch = c.github_branch,
          .github_last_sync = c.github_last_sync,
          .github_status = github_status(c),
          .unresolved_conflicts = c.unresolved_conflicts_count,
          .excluded_directory_count = c.excluded_directories_count,
          .excluded_extension_count = c.excluded_extensions_count,
          .excluded_pattern_count = c.excluded_patterns_count,
          .autosave_duration = c.autosave_duration,
          .mirror_count = c.mirrors_count,
          .pending_invitations = c.pending_invitations_count,
          .terminal_size = c.terminal.size,
          .encryption_unlocked = c.encryption_key.has_value(),
          .key_file_exists = key_file_exists,
          .show_line_numbers = c.show_line_numbers,
          .show_editor_toolbar = c.show_editor_toolbar,
          .auto_sync = c.auto_sync,
          .settings_sync_enabled = c.settings_sync_enabled,
          .terminal_enabled = c.terminal.enabled,
          .discovery_show_all_files = c.discovery_show_all_files,
          .show_workspaces_section = c.show_workspaces_section,
          .auto_start_daemon = c.auto_start_daemon,
          .daemon_running = c.daemon_running,
          .autosave_enabled = c.autosave_enabled,
          .signed_in = user.has_value(),
          .mirror_auto_sync = c.mirror_auto_sync,
          .ping_enabled = c.ping_enabled,
          .now = now};
}

void fit(const Probe& probe, FrameFit& fit) { fit.key_file_exists = probe.key_file_exists && probe.key_file_exists(); }

ShownLists draw(Frame& frame, Rect area, const Context& context, const Probe& probe) {
  const SettingsContext& s = context.settings;
  const SettingsValues values = build_values(context, s.key_file_exists, probe.now);

  frame.render_widget(Block().style(tui::bg(dialog::chrome::color(Slot::bg_base))), area);
  const auto rows =
      split(area, Direction::Vertical, {Constraint::length(3), Constraint::min(10), Constraint::length(2)});

  const Block header = Block().borders(Borders::Bottom).border_style(fg(Slot::text_tertiary)).padding({.top = 1});
  frame.render_widget(Paragraph(Text(Line("Settings", fg(Slot::accent).patch(add(Modifier::Bold)))))
                          .alignment(Alignment::Center)
                          .block(header),
                      rows[0]);

  const auto panes = split(rows[1], Direction::Horizontal, {Constraint::percentage(30), Constraint::percentage(70)});
  const auto section = static_cast<SettingsSection>(s.section % SettingsContext::kSections);

  std::vector<ListItem> sections;
  for (std::size_t i = 0; i < kSectionNames.size(); ++i) {
    sections.emplace_back(
        Line(std::string(kSectionNames[i]), fg(i == s.section ? Slot::fg_primary : Slot::fg_secondary)));
  }
  ListState section_window = s.section_list;
  frame.render_stateful_widget(List(std::move(sections))
                                   .block(pane(Line(" Sections "), !s.items_focused))
                                   .highlight_style(highlight(!s.items_focused))
                                   .highlight_symbol(" > "),
                               panes[0], section_window);

  ListState item_window = s.item_list;
  frame.render_stateful_widget(List(get_section_items(section, values))
                                   .block(pane(Line(" " + std::string(display_name(section)) + " "), s.items_focused))
                                   .highlight_style(highlight(s.items_focused))
                                   .highlight_symbol(" > "),
                               panes[1], item_window);
  ShownLists shown;
  shown.keep(s.section_list, section_window);
  shown.keep(s.item_list, item_window);

  const Style label = fg(Slot::fg_secondary);
  const Style key = fg(Slot::accent);
  const Line footer({Span(" j/k ", key), Span("Navigate  ", label), Span(" Enter/l ", key), Span("Select  ", label),
                     Span(" Esc/h ", key), Span("Back  ", label), Span(" q ", key), Span("Close", label)});
  if (rows[2].height > 0) {
    footer.render(frame.buffer(), rows[2].x, rows[2].y, rows[2].width, Alignment::Center,
                  tui::bg(dialog::chrome::color(Slot::bg_base)));
  }
  return shown;
}

}  // namespace mw::tui::views::body::settings
