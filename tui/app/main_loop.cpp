#include <algorithm>
#include <chrono>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/text/utf8.hpp"
#include "tui/app/app.hpp"
#include "tui/context/key_helpers.hpp"
#include "tui/toolkit/layout.hpp"
#include "tui/toolkit/paragraph.hpp"
#include "tui/toolkit/style.hpp"
#include "tui/views/body/body.hpp"
#include "tui/views/dialog/dispatcher.hpp"
#include "tui/views/statusbar.hpp"

namespace mw::tui {
namespace {

constexpr std::uint16_t kMinWidth = 40;
constexpr std::uint16_t kMinHeight = 10;
constexpr auto kStatusLifetime = std::chrono::seconds(6);
constexpr auto kSavedLifetime = std::chrono::seconds(2);

template <class... F>
struct TerminalEventVisitor : F... {
  using F::operator()...;
};

void draw_too_small(Frame& frame) {
  const Rect area = frame.area();
  const std::string detail = "Terminal too small (" + std::to_string(area.width) + "x" + std::to_string(area.height) +
                             "). Need at least " + std::to_string(kMinWidth) + "x" + std::to_string(kMinHeight) + ".";
  const Text text({
      Line("Terminal Too Small", fg(Color::named(NamedColor::Yellow)).patch(add(Modifier::Bold))),
      Line(""),
      Line(detail, add(Modifier::Dim)),
  });
  const std::size_t wanted = detail.size() + 2;
  const std::uint16_t width = wanted > std::numeric_limits<std::uint16_t>::max()
                                  ? area.width
                                  : static_cast<std::uint16_t>(std::min<std::size_t>(wanted, area.width));
  // Wrapped at words where the window is narrower than the message, so the
  // size it needs is never the part cut off.
  const Paragraph paragraph = Paragraph(text).alignment(Alignment::Center).wrap({.trim = true});
  const auto height = static_cast<std::uint16_t>(std::min<std::size_t>(paragraph.line_count(width), area.height));
  const auto rows =
      split(area, Direction::Vertical, {Constraint::fill(1), Constraint::length(height), Constraint::fill(1)});
  const Rect box = centered(rows[1], width, rows[1].height);
  frame.render_widget(paragraph, box);
}

}  // namespace

std::chrono::milliseconds App::input_wait() const {
  return context.terminal.enabled ? std::chrono::milliseconds(16) : std::chrono::milliseconds(100);
}

void App::begin_pass() {
  expire_indicators();
  schedule_periodic_mirror_sync();
  process_background();
  poll_sources();
  // Once a pass, not again in a pass without input: what one poll applies
  // is bounded, so a pass stays short however much the shell writes.
  poll_terminal();
}

void App::expire_indicators() {
  if (context.status_message) {
    const auto now = clock().wall_now();
    const auto set_at = context.status_message->second;
    if (now < set_at) {
      // The clock went back: the message is kept its full time from now.
      context.status_message->second = now;
    } else if (now - set_at >= kStatusLifetime) {
      context.status_message.reset();
    }
  }
  if (context.last_saved_at) {
    const auto now = clock().wall_now();
    if (now >= *context.last_saved_at && now - *context.last_saved_at >= kSavedLifetime) context.last_saved_at.reset();
  }
}

void App::schedule_periodic_mirror_sync() { schedule_periodic_mirror_pass(*this); }

void App::poll_sources() {
  poll_realtime();
  check_realtime_health();
  poll_indexer();
  // ---- later pollers: local pings, the terminal panel ----
  poll_handler_objects(*this);
}

void App::draw(Frame& frame) {
  const Rect area = frame.area();
  too_small_ = area.width < kMinWidth || area.height < kMinHeight;
  if (too_small_) {
    draw_too_small(frame);
    return;
  }
  const auto rows = split(area, Direction::Vertical, {Constraint::length(1), Constraint::percentage(100)});
  const auto notebook = store.get_inner();
  // The views read the context and change nothing: it is fitted to their
  // sizes first, and keeps the windows of the lists they showed after.
  const views::body::settings::Probe probe = views::body::settings::machine_probe(context.home);
  context.fit(views::body::fit(rows[1], context, probe));
  const Context& shown_context = context;
  views::statusbar::draw(frame, rows[0], notebook ? *notebook : nullptr, shown_context, realtime_status.indicator(),
                         clock().wall_now());
  ShownLists shown = views::body::draw(frame, rows[1], shown_context, probe);
  shown.merge(views::dialog::draw_dialogs(frame, shown_context, store.state(), clock().wall_now(),
                                          clock().monotonic_now()));
  context.keep_shown(shown);
}

App::PassEnd App::handle_key(const KeyInput& key) {
  if (key.is(U'c') && key.control) {
    // A second Ctrl+C at the question about unsaved text is its yes.
    const bool asked = context.confirm && context.confirm->action == Action(TuiActionKind::QuitUnsaved);
    return quit_after_save(asked ? Action(TuiActionKind::QuitUnsaved) : Action(TuiActionKind::Quit));
  }
  // Nothing is shown but the notice: a key would act on what cannot be
  // seen, so it waits until the frame is large enough again.
  if (too_small_) {
    held_input_.emplace_back(key);
    return PassEnd::Continue;
  }
  const Action action = context.consume(key);
  if (handle_action(action, key)) return quit_after_save(action);
  // What the key narrowed or moved is what the status line and the next
  // key act on.
  (void)tell_store_drawn_row();
  if (context.notebook.mode.kind == NotebookModeKind::EditorInsert) {
    context.last_edit_at = clock().monotonic_now();
  }
  // Never due right after the edit above: the delay is a second at least.
  autosave_if_due();
  process_background();
  return PassEnd::Continue;
}

App::PassEnd App::quit_after_save(const Action& asked) {
  if (save_before_quit() || asked == Action(TuiActionKind::QuitUnsaved)) return PassEnd::Quit;
  ask_about_unsaved("Quit anyway? (y/n)", Action(TuiActionKind::QuitUnsaved));
  return PassEnd::Continue;
}

void App::leave_after_save() {
  if (save_before_leaving("Leave anyway? (y/n)", TuiAction(TuiActionKind::ReturnToEntry))) {
    handle_action(Action(TuiActionKind::ReturnToEntry));
  }
}

bool App::save_before_leaving(std::string_view question, const TuiAction& yes) {
  if (save_everything_now()) return true;
  ask_about_unsaved(question, Action::tui(yes));
  return false;
}

void App::ask_about_unsaved(std::string_view question, Action yes) {
  std::vector<const EditorItem*> unsaved;
  for (const auto& [id, editor] : context.notebook.editors) {
    if (editor.dirty) unsaved.push_back(&editor);
  }
  std::string message = unsaved.size() == 1 ? "Your text could not be saved"
                                            : std::to_string(unsaved.size()) + " notes could not be saved";
  if (unsaved.size() == 1 && unsaved.front()->kept_in) {
    message += ": it is kept in " + display_path(*unsaved.front()->kept_in);
  } else if (unsaved.size() > 1 && unsaved.front()->kept_in) {
    message += ": their texts are kept in " + display_path(unsaved.front()->kept_in->parent_path());
  }
  // What the save said now (the failure, where the text went) is the
  // better account.
  if (context.alert_message) message = *std::exchange(context.alert_message, std::nullopt);
  context.confirm = Confirmation{message + ". " + std::string(question), std::move(yes)};
}

void App::idle_pass() {
  process_background();
  poll_sources();
  autosave_if_due();
  save(SaveKind::Pending);
}

void App::autosave_if_due() {
  if (!context.autosave_enabled) return;
  if (context.notebook.mode.kind != NotebookModeKind::EditorInsert) {
    context.last_edit_at.reset();
    return;
  }
  if (!context.last_edit_at) return;
  // A delay of 0 would write the file on every key; a stamp from the future
  // is 0 seconds old, so it waits too.
  if (seconds_since(*context.last_edit_at) < autosave_period()) return;
  // Text typed in insert mode marks nothing until insert mode is left.
  context.notebook.mark_dirty();
  save(SaveKind::Autosave);
  context.last_edit_at.reset();
}

Result<App::PassEnd> App::run_pass(Terminal& terminal, std::optional<KeyInput> key) {
  terminal_ = &terminal;
  begin_pass();
  if (auto drawn = terminal.draw([this](Frame& frame) { draw(frame); }); !drawn) {
    return std::unexpected(std::move(drawn.error()));
  }
  if (!too_small_ && apply_held_input() == PassEnd::Quit) return PassEnd::Quit;
  if (!key) {
    idle_pass();
    return PassEnd::Continue;
  }
  return handle_key(*key);
}

Result<void> App::run(Terminal& terminal, EventReader& events) {
  restore_signed_in_user(*this);
  terminal_ = &terminal;
  while (true) {
    begin_pass();
    if (auto drawn = terminal.draw([this](Frame& frame) { draw(frame); }); !drawn) {
      return std::unexpected(std::move(drawn.error()));
    }
    // Large enough again: what was typed meanwhile, then the next input.
    if (!too_small_ && !held_input_.empty()) {
      if (apply_held_input() == PassEnd::Quit) return {};
      continue;
    }
    auto event = events.poll_event(input_wait());
    if (!event) return std::unexpected(std::move(event.error()));
    if (!*event) {
      idle_pass();
      continue;
    }
    const bool quit = std::visit(TerminalEventVisitor{
                                     [&](const KeyEvent& key) {
                                       if (key.kind != KeyEventKind::Press) return false;
                                       return handle_key(to_key_input(key)) == PassEnd::Quit;
                                     },
                                     // A request to end (SIGTERM, SIGHUP, the terminal gone) is Ctrl+C.
                                     [&](const TerminateEvent&) {
                                       // What was typed while the window was too small counts
                                       // too, applied as if it had been shown.
                                       too_small_ = false;
                                       if (apply_held_input() == PassEnd::Quit) return true;
                                       // Nobody is there to answer: what cannot be saved is in its recovery file.
                                       (void)save_before_quit();
                                       return true;
                                     },
                                     [&](const PasteEvent& paste) {
                                       return handle_paste(paste.text) == PassEnd::Quit;
                                     },
                                     // A resize shows in the next frame.
                                     [](const auto&) { return false; },
                                 },
                                 **event);
    if (quit) return {};
  }
}

// ---- pastes, which the terminal marks as one: the note editor takes a
// paste whole at the cursor, the embedded shell gets its bytes, a field or
// prompt takes it as one edit, and everywhere else (the tree, menus,
// the entry screen) it is dropped, since replaying it as keys would run
// whatever commands its letters happen to be.

App::PassEnd App::apply_held_input() {
  while (!held_input_.empty()) {
    auto input = std::move(held_input_.front());
    held_input_.pop_front();
    const PassEnd end = std::visit(TerminalEventVisitor{
                                       [&](const KeyInput& key) { return handle_key(key); },
                                       [&](const std::string& pasted) { return handle_paste(pasted); },
                                   },
                                   input);
    if (end == PassEnd::Quit) return end;
  }
  return PassEnd::Continue;
}

App::PassEnd App::handle_paste(std::string_view pasted) {
  if (too_small_) {
    held_input_.emplace_back(std::string(pasted));
    return PassEnd::Continue;
  }
  if (context.screen == Screen::Notebook && !context.has_active_modal_overlay()) {
    const NotebookModeKind mode = context.notebook.mode.kind;
    if (mode == NotebookModeKind::EditorInsert || mode == NotebookModeKind::EditorNormal) {
      auto* editor = context.notebook.try_get_editor_mut();
      if (!editor) return PassEnd::Continue;
      const std::string text = keys::pasted_text(pasted);
      // One edit, so one undo takes the whole paste back.
      if (editor->textarea.insert_str(text)) {
        context.notebook.invalidate_highlights();
        context.notebook.mark_dirty();
        if (mode == NotebookModeKind::EditorInsert) context.last_edit_at = clock().monotonic_now();
      }
      return PassEnd::Continue;
    }
    if (mode == NotebookModeKind::Terminal) {
      handle_action(make<TuiActionKind::TerminalPaste>(std::string(pasted)));
      return PassEnd::Continue;
    }
  }
  // Into the field as one edit, without the line breaks of a one-line
  // field, so a pasted line never presses Enter for the user.
  const auto left_out = context.paste_into_field(pasted);
  if (!left_out) return PassEnd::Continue;
  if (*left_out > 0) {
    // Said where every screen shows it: the status line is the editor's.
    context.show_alert("Paste cut to fit the field: " + std::to_string(*left_out) + " characters left out");
  }
  (void)tell_store_drawn_row();
  return PassEnd::Continue;
}

}  // namespace mw::tui
