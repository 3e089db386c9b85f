/*
 * Holds one file's frontmatter error and carries out the choice between repairing the file and
 * leaving it as it is. choose_action sets the choice, and resolve_run calls the matching callback
 * and then closes the sheet. A failed repair instead keeps it open with a message, ready for
 * another try. While a repair runs, and once the sheet is closed, choosing, resolving and
 * cancelling do nothing.
 */
#include "desktop/views/sheets/files/parse_error_controller.hpp"

#include <utility>

#include "desktop/models/error.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"

namespace mw::views::sheets {

using state::bound;

std::string_view raw_value(ParseErrorAction action) noexcept {
  switch (action) {
    case ParseErrorAction::repair:
      return "Repair frontmatter";
    case ParseErrorAction::ignore:
      return "Ignore";
  }
  return "Repair frontmatter";
}

std::optional<ParseErrorAction> parse_error_action_from(std::string_view raw) noexcept {
  for (const ParseErrorAction action : all_parse_error_actions) {
    if (raw_value(action) == raw) return action;
  }
  return std::nullopt;
}

std::string_view option_description(ParseErrorAction action) noexcept {
  switch (action) {
    case ParseErrorAction::repair:
      return "Strips corrupted YAML and injects fresh Marblewick metadata. Warning: Any custom frontmatter (title, "
             "tags) will be lost.";
    case ParseErrorAction::ignore:
      return "Leaves the file as-is. You must manually fix the YAML syntax in an editor before it can be indexed.";
  }
  // A value outside the enum has no description, while raw_value and resolve_label fall back to
  // the repair texts.
  return {};
}

std::string_view resolve_label(ParseErrorAction action) noexcept {
  switch (action) {
    case ParseErrorAction::repair:
      return "Repair File";
    case ParseErrorAction::ignore:
      return "Ignore";
  }
  return "Repair File";
}

ParseErrorController::ParseErrorController(ParseError parse_error, RepairAction on_repair, IgnoreAction on_ignore,
                                           std::function<void()> on_dismiss, QObject* parent)
    : QObject(parent),
      parse_error_(std::move(parse_error)),
      on_repair_(std::move(on_repair)),
      on_ignore_(std::move(on_ignore)),
      on_dismiss_(std::move(on_dismiss)) {}

QStringList ParseErrorController::option_titles() {
  QStringList titles;
  for (const ParseErrorAction action : all_parse_error_actions) titles.append(kit::qt_text(raw_value(action)));
  return titles;
}

QStringList ParseErrorController::option_descriptions() {
  QStringList descriptions;
  for (const ParseErrorAction action : all_parse_error_actions) {
    descriptions.append(kit::qt_text(option_description(action)));
  }
  return descriptions;
}

QString ParseErrorController::resolve_text() const { return kit::qt_text(resolve_label(selected_)); }

QString ParseErrorController::resolve_variant() const {
  return selected_ == ParseErrorAction::repair ? QStringLiteral("primary") : QStringLiteral("secondary");
}

void ParseErrorController::choose_action(ParseErrorAction action) {
  if (is_resolving_ || !is_open_) return;
  // The first pick is announced even when it equals the current selection, because has_chosen_
  // turns true with it; picking the same action again is silent.
  const bool changed = action != selected_ || !has_chosen_;
  selected_ = action;
  has_chosen_ = true;
  if (changed) emit selectedActionChanged();
}

void ParseErrorController::choose(int action) {
  // The index comes from QML; one outside the array is ignored and the selection stays.
  if (action < 0 || action >= static_cast<int>(all_parse_error_actions.size())) return;
  choose_action(all_parse_error_actions[static_cast<std::size_t>(action)]);
}

QCoro::Task<void> ParseErrorController::resolve_task() { return resolve_run(QPointer<ParseErrorController>(this)); }

void ParseErrorController::resolve() { (void)resolve_task(); }

void ParseErrorController::resolveByReturn() {
  // Return does nothing until an option was picked, so it cannot by itself start a repair that
  // loses custom frontmatter.
  if (!has_chosen_) return;
  resolve();
}

QCoro::Task<void> ParseErrorController::resolve_run(QPointer<ParseErrorController> self) {
  // Runs at once up to the wait, so a second press finds the repair running.
  if (!self || self->is_resolving_ || !self->is_open_) co_return;
  if (self->selected_ == ParseErrorAction::ignore) {
    if (self->on_ignore_) {
      // Called through a copy, since the callback may delete the controller and the member with
      // it. That is also why self is checked again before close.
      const IgnoreAction on_ignore = self->on_ignore_;
      on_ignore(self->parse_error_);
      if (!self) co_return;
    }
    self->close();
    co_return;
  }
  if (self->on_repair_) {
    // Clears what an earlier failed try left, so an old message does not stand beside the new
    // attempt.
    self->set_failure_message({});
    // Must come before the callback runs: from here a second resolve, a new choice and cancel are
    // all turned away.
    self->set_resolving(true);
    // The presenter may let go of the sheet while it repairs.
    const RepairAction on_repair = self->on_repair_;
    // A copy in this frame stays valid for the whole repair, even if the controller goes away
    // during it.
    const ParseError error = self->parse_error_;
    auto running = on_repair(error);
    auto repaired = co_await bound(self, std::move(running));
    // Comes before both outcomes, so that after a failure the person can choose, retry or cancel
    // again.
    self->set_resolving(false);
    if (!repaired) {
      self->set_failure_message(kit::qt_text(kit::UserFriendlyError::message(repaired.error())));
      co_return;
    }
  }
  // Reached after a successful repair, or at once when there is no repair callback.
  self->close();
}

void ParseErrorController::cancel() {
  // A running repair cannot be cancelled; the sheet stays open until its result is in.
  if (is_resolving_) return;
  close();
}

void ParseErrorController::close() {
  // Lets on_dismiss_ run at most once. It follows every way of closing, so ignoring calls
  // on_ignore_ first and on_dismiss_ after it.
  if (!is_open_) return;
  is_open_ = false;
  emit isOpenChanged();
  // The presenter may let go of the sheet here.
  if (on_dismiss_) {
    // The copy keeps the callback alive if it deletes the controller; no member may be used after
    // the call.
    const auto on_dismiss = on_dismiss_;
    on_dismiss();
  }
}

void ParseErrorController::set_resolving(bool resolving) {
  if (resolving == is_resolving_) return;
  is_resolving_ = resolving;
  emit isResolvingChanged();
}

void ParseErrorController::set_failure_message(QString message) {
  if (message == failure_message_) return;
  failure_message_ = std::move(message);
  emit failureMessageChanged();
}

}  // namespace mw::views::sheets
