#include "tui/views/body/settings/rows.hpp"

#include <fmt/format.h>

#include "tui/util/text.hpp"
#include "tui/views/dialog/chrome.hpp"

namespace mw::tui::views::body::settings {
namespace {

using dialog::chrome::fg;
using tui::theme::Slot;

constexpr std::size_t kLabelWidth = 24;
constexpr std::size_t kValueWidth = 46;
constexpr std::size_t kSubValueWidth = 42;

std::string label_text(std::string_view label) { return text::truncate_with_ellipsis(label, kLabelWidth) + ": "; }

std::string toggle(bool on) { return on ? "On [toggle]" : "Off [toggle]"; }

std::string configured(std::uint64_t count) { return fmt::format("{} configured [Enter]", count); }

std::string or_text(const std::optional<std::string>& value, std::string_view fallback) {
  return value ? *value : std::string(fallback);
}

std::string website_host() {
  std::string_view host = kWebsiteUrl;
  if (const auto scheme = host.find("://"); scheme != std::string_view::npos) host.remove_prefix(scheme + 3);
  return std::string(host.substr(0, host.find('/')));
}

std::string github_status_text(const GitHubStatus& status) {
  struct Text {
    std::string operator()(const GitHubNotConnected&) const { return "Not connected"; }
    std::string operator()(const GitHubConnecting&) const { return "Connecting..."; }
    std::string operator()(const GitHubConnected&) const { return "Connected"; }
    std::string operator()(const GitHubError& e) const { return "Error: " + e.message; }
  };
  return std::visit(Text{}, status);
}

std::string sync_conflicts(std::uint64_t count) {
  return count > 0 ? fmt::format("{} unresolved [Enter]", count) : "None [Enter]";
}

constexpr std::string_view kSignInRequired = "Sign in required";
constexpr std::string_view kConnectAccount = "Connect your account [Enter]";

std::vector<ListItem> account(const SettingsValues& v) {
  if (!v.signed_in) return {make_item("Log in or Create Account", "[Enter]")};
  return {make_item("Email", or_text(v.user_email, "Unknown")),
          make_item("Member since", v.member_since ? format_member_since(*v.member_since) : "Unknown"),
          make_item("Manage Devices", "View and remove [Enter]"), make_item("Sign Out", "[Enter]")};
}

std::vector<ListItem> general(const SettingsValues& v) {
  const auto visible = [](bool on) { return on ? "Visible [toggle]" : "Hidden [toggle]"; };
  const Line save_after({Span("  "), Span(label_text("Save after"), fg(Slot::fg_secondary)),
                         Span(truncate_settings_value(fmt::format("{}s [+/-]", v.autosave_duration), kSubValueWidth),
                              fg(Slot::text_tertiary))});
  std::vector<ListItem> rows;
  rows.reserve(23);
  rows.push_back(make_item("Autosave", toggle(v.autosave_enabled)));
  rows.emplace_back(save_after);
  rows.push_back(make_item(
      "Notes Directory", (v.notes_directory.empty() ? v.default_notes_directory : v.notes_directory) + " [Enter]"));
  rows.push_back(make_item("Default Path", v.discovery_default_path.empty() ? "Home directory [Enter]"
                                                                            : v.discovery_default_path + " [Enter]"));
  rows.push_back(
      make_item("Show All Files", v.discovery_show_all_files ? "All files [toggle]" : "Markdown only [toggle]"));
  rows.push_back(make_item("Open File Discovery", "Search and add files [Enter]"));
  rows.push_back(make_item("Excluded Directories", configured(v.excluded_directory_count)));
  rows.push_back(make_item("Excluded Extensions", configured(v.excluded_extension_count)));
  rows.push_back(make_item("Excluded Patterns", configured(v.excluded_pattern_count)));
  rows.push_back(make_item("Show Workspaces in Tree", visible(v.show_workspaces_section)));
  rows.push_back(make_item("Add Workspace", "Create new workspace [Enter]"));
  rows.push_back(make_item("Show Terminal", visible(v.terminal_enabled)));
  rows.push_back(make_item("Terminal Position", v.terminal_position + " [toggle]"));
  rows.push_back(make_item("Terminal Size", fmt::format("{} rows/cols [+/-]", v.terminal_size)));
  if (v.signed_in) {
    rows.push_back(make_item("Ping: Enable", toggle(v.ping_enabled)));
    rows.push_back(make_item("Ping: Send Test", "Send push test to your devices [Enter]"));
  } else {
    rows.push_back(make_item("Ping: Status", kSignInRequired));
    rows.push_back(make_item("Ping: Sign In", kConnectAccount));
  }
  rows.push_back(make_item("Import from Obsidian", "Import Obsidian vault [Enter]"));
  rows.push_back(make_item("Instant Mode", "Ephemeral in-memory storage [Enter]"));
  rows.push_back(make_item("Proxy Connect", "Connect to remote Marblewick server [Enter]"));
  rows.push_back(make_item("Git Remote", (v.git_remote.empty() ? "origin" : v.git_remote) + " [Enter]"));
  rows.push_back(make_item("Git Branch", (v.git_branch.empty() ? "main" : v.git_branch) + " [Enter]"));
  rows.push_back(make_item("Auto-start Daemon", toggle(v.auto_start_daemon)));
  rows.push_back(make_item("Daemon Status", v.daemon_running ? "Running" : "Not running"));
  return rows;
}

std::vector<ListItem> appearance(const SettingsValues& v) {
  return {
      make_item("Theme", "Select color scheme [Enter]"), make_item("Show Line Numbers", toggle(v.show_line_numbers)),
      make_item("Show Editor Toolbar", toggle(v.show_editor_toolbar)),
      make_item("Display Filename", v.note_display_mode == "filename" ? "Filename [toggle]" : "Display Name [toggle]")};
}

std::vector<ListItem> security(const SettingsValues& v) {
  std::vector<ListItem> rows{make_item("Status", v.encryption_unlocked ? "Unlocked"
                                                 : v.key_file_exists   ? "Locked"
                                                                       : "Not configured"),
                             make_item("Setup Key", "Create encryption key file [Enter]")};
  if (v.key_file_exists) {
    rows.push_back(v.encryption_unlocked ? make_item("Lock", "Lock encryption [Enter]")
                                         : make_item("Unlock", "Unlock encrypted notes [Enter]"));
  }
  return rows;
}

std::vector<ListItem> mirrors(const SettingsValues& v) {
  return {make_item("Auto-Sync", toggle(v.mirror_auto_sync)), make_item("Manage Mirrors", configured(v.mirror_count)),
          make_item("Create Mirror", "[Enter]")};
}

std::vector<ListItem> sync(const SettingsValues& v, UtcTime now) {
  if (!v.signed_in) {
    return {make_item("Cloud Sync", "Sign in required [Enter]"),
            make_item("Sync Conflicts", sync_conflicts(v.unresolved_conflicts)),
            make_item("GitHub Status", kSignInRequired), make_item("Sign In", kConnectAccount)};
  }
  const auto last = [now](const std::optional<std::string>& stamp) {
    return stamp ? format_last_sync(*stamp, now) : "Never";
  };
  return {
      make_item("Cloud Sync", toggle(v.auto_sync)),
      make_item("Sync Settings", toggle(v.settings_sync_enabled)),
      make_item("Last Sync", last(v.last_sync)),
      make_item("Sync Now", "Trigger sync [Enter]"),
      make_item("Sync Conflicts", sync_conflicts(v.unresolved_conflicts)),
      make_item("GitHub Status", github_status_text(v.github_status)),
      make_item("GitHub Repository", or_text(v.github_repository, "Not configured")),
      make_item("GitHub Branch", or_text(v.github_branch, "main")),
      make_item("GitHub Last Sync", last(v.github_last_sync)),
      make_item("GitHub Action", std::holds_alternative<GitHubConnected>(v.github_status) ? "Disconnect [Enter]"
                                                                                          : "Connect GitHub [Enter]")};
}

std::vector<ListItem> teams(const SettingsValues& v) {
  if (!v.signed_in) return {make_item("Status", kSignInRequired), make_item("Sign In", kConnectAccount)};
  return {make_item("My Teams", "View and manage teams [Enter]"),
          make_item("Invitations", v.pending_invitations > 0 ? fmt::format("{} pending [Enter]", v.pending_invitations)
                                                             : "None [Enter]")};
}

std::vector<ListItem> about() {
  return {make_item("Version", MW_VERSION),
          make_item("Check for Updates", "Check now [Enter]"),
          make_item("Website", website_host() + " [Enter]"),
          make_item("Documentation", "View in browser [Enter]"),
          make_item("Report a Bug", "Send bug report to support [Enter]"),
          make_item("Privacy Policy", "View in browser [Enter]"),
          make_item("Terms of Service", "View in browser [Enter]")};
}

}  // namespace

std::string_view display_name(SettingsSection section) noexcept {
  return kSectionNames[static_cast<std::size_t>(section) % kSectionNames.size()];
}

ListItem make_item(std::string_view label, std::string_view value) {
  return Line({Span(label_text(label), fg(Slot::fg_primary)),
               Span(truncate_settings_value(value, kValueWidth), fg(Slot::fg_secondary))});
}

std::vector<ListItem> get_section_items(SettingsSection section, const SettingsValues& values) {
  switch (section) {
    case SettingsSection::Account:
      return account(values);
    case SettingsSection::General:
      return general(values);
    case SettingsSection::Appearance:
      return appearance(values);
    case SettingsSection::Security:
      return security(values);
    case SettingsSection::Mirrors:
      return mirrors(values);
    case SettingsSection::Sync:
      return sync(values, values.now);
    case SettingsSection::Teams:
      return teams(values);
    case SettingsSection::About:
      return about();
  }
  return {};
}

}  // namespace mw::tui::views::body::settings
