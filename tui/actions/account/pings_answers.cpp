// Answering agent pings and keeping prepared answers: the answer dialog,
// the notifications dialog with its Pending and Queue tabs, and the writes
// into the local ping files. The agent side writes the same files at any
// time, so every id acted on may be gone already.

#include <algorithm>
#include <string>

#include "core/security/path.hpp"
#include "core/security/secret_string.hpp"
#include "tui/actions/account/pings.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {
namespace {

// Written into the ping's file as its answer, in place of one from the user.
constexpr std::string_view kExpiredAnswer = "[expired]";
constexpr std::string_view kDismissedAnswer = "[dismissed]";

template <class Entry>
void drop_id(std::vector<Entry>& list, const std::string& id) {
  // Does nothing when the id is absent, so callers can drop it from a list without looking first.
  std::erase_if(list, [&](const Entry& entry) { return entry.id == id; });
}

// After a row left the shown list: one up when the selection fell off its
// end, then the selection fixed.
void after_removal(PingNotificationsContext& dialog) {
  // Counts the shown tab after the removal. With the last of four rows removed, n is 3 and the
  // selection goes from 3 to 2; with the only row removed it stays 0.
  const std::size_t n = dialog.tab == 0 ? dialog.pending.size() : dialog.queue.size();
  if (dialog.selected != 0 && dialog.selected >= n) --dialog.selected;
  dialog.update_list_state();
}

std::string cleared_text(std::size_t cleared, bool cleanup_failed) {
  return "Cleared " + std::to_string(cleared) + " expired ping notification" + (cleared == 1 ? "" : "s") +
         (cleanup_failed ? " (some cleanup failed)" : "");
}

// A missing list and an empty one count alike here, unlike in the untyped case of send_response.
bool lacks(const std::optional<std::vector<std::string>>& list) { return !list || list->empty(); }

}  // namespace

// Works from the front of the list: each pass either opens the dialog on a live ping or erases an
// expired one, so the loop ends. With two expired pings before a live one, the third is opened and
// the status says two were cleared. Expired pings behind a live one are not looked at.
void PingActions::open_response_dialog() {
  // Read once, so all pings are judged by the same moment; one whose expires_at equals it counts
  // as expired.
  const auto now = clock_.wall_now();
  std::size_t cleared = 0;
  bool cleanup_failed = false;
  while (!state_.pending_pings.empty()) {
    const PendingPingNotification& first = state_.pending_pings.front();
    if (now < first.expires_at) {
      state_.ping_response_dialog.emplace(first);
      if (cleared > 0) feedback_.set_status(cleared_text(cleared, cleanup_failed));
      return;
    }
    // Copied because `first` refers to the front element, which is erased before the id is last
    // used.
    const std::string id = first.id;
    if (adapter_) {
      if (auto answered = adapter_->respond_to_notification(id, kExpiredAnswer); !answered) {
        feedback_.set_status("Failed to clear expired notification " + id + ": " + answered.error().display());
        // The failure is remembered, not returned on: the ping still leaves the list below, or the
        // loop would meet it again without end.
        cleanup_failed = true;
      }
    }
    state_.pending_pings.erase(state_.pending_pings.begin());
    // The notifications dialog holds its own copies of the lists, so the row has to be dropped
    // there as well.
    if (auto& dialog = state_.ping_notifications_dialog) {
      drop_id(dialog->pending, id);
      dialog->update_list_state();
    }
    ++cleared;
  }
  Feedback::alert(modal_, cleared > 0 ? cleared_text(cleared, cleanup_failed) : "No pending ping notification");
}

// Each refusal returns with the answer dialog still open, so the user can correct the answer, try
// again or dismiss the ping.
void PingActions::send_response() {
  if (!state_.ping_response_dialog) return;
  const auto& dialog = *state_.ping_response_dialog;
  const PendingPingNotification& ping = dialog.notification;
  const auto& type = ping.input_type;
  // Without a type, only a list that is present but empty is refused; no list at all goes on to
  // the answer. The two choice types need at least one option, so for them a missing list is
  // refused too. Checked before the answer, so the alert names the real obstacle and not an empty
  // response.
  if ((!type && ping.options && ping.options->empty()) ||
      ((type == "choice" || type == "multi_select") && lacks(ping.options))) {
    Feedback::alert(modal_, "No options available for this prompt. Dismiss it with Ctrl+d.");
    return;
  }
  if (type == "questions" && (!ping.questions || ping.questions->empty())) {
    Feedback::alert(modal_, "No questions available for this prompt. Dismiss it with Ctrl+d.");
    return;
  }
  // A secure_text answer is a secret: held in wiped memory, written once
  // into the ping's file, never logged or put into a message.
  const SecretString answer(dialog.selected_response());
  if (answer.empty()) {
    Feedback::alert(modal_, "Please enter a response");
    return;
  }
  if (!adapter_) {
    Feedback::alert(modal_, "Ping not available");
    return;
  }
  const std::string id = ping.id;
  // The file is written before any list changes; if that fails, the ping stays listed and its
  // dialog open.
  if (auto written = adapter_->respond_to_notification(id, answer.expose()); !written) {
    Feedback::alert(modal_, "Failed to send response: " + written.error().display());
    return;
  }
  drop_id(state_.pending_pings, id);
  if (auto& list = state_.ping_notifications_dialog) {
    drop_id(list->pending, id);
    after_removal(*list);
  }
  // Comes after the last use of `dialog` and `ping`, which refer into the object destroyed here.
  state_.ping_response_dialog.reset();
  Feedback::alert(modal_, "Response sent");
}

void PingActions::open_notifications_dialog() {
  PingNotificationsContext dialog;
  // Copies, not references: a later change to the lists in state_ does not reach the dialog by
  // itself, which is why the removals in this file touch both.
  dialog.pending = state_.pending_pings;
  dialog.queue = state_.queued_responses;
  // Opens on Queue only when nothing is pending and something is queued; with both empty it stays
  // on Pending, with no row selected.
  dialog.tab = dialog.pending.empty() && !dialog.queue.empty() ? 1 : 0;
  const bool rows = dialog.tab == 0 ? !dialog.pending.empty() : !dialog.queue.empty();
  dialog.list.select(rows ? std::optional<std::size_t>(0) : std::nullopt);
  state_.ping_notifications_dialog = std::move(dialog);
}

void PingActions::next_tab() {
  if (auto& dialog = state_.ping_notifications_dialog) dialog->next_tab();
}

void PingActions::select(bool forward) {
  auto& dialog = state_.ping_notifications_dialog;
  if (!dialog) return;
  const std::size_t n = dialog->tab == 0 ? dialog->pending.size() : dialog->queue.size();
  if (n == 0) return;
  std::size_t& at = dialog->selected;
  // Stops at both ends without wrapping, and pulls a selection beyond the list back in. With three
  // rows, forward from 2 stays at 2, back from 0 stays at 0, and back from 5 gives 2.
  at = forward ? std::min(at + 1, n - 1) : (at > 0 ? std::min(at - 1, n - 1) : 0);
  dialog->list.select(at);
}

void PingActions::start_queue_input() {
  if (auto& dialog = state_.ping_notifications_dialog) {
    dialog->typing = true;
    // Emptied on starting as well as on cancelling, so text from an earlier entry does not
    // reappear.
    dialog->input.clear();
  }
}

void PingActions::cancel_queue_input() {
  if (auto& dialog = state_.ping_notifications_dialog) {
    dialog->typing = false;
    dialog->input.clear();
  }
}

void PingActions::submit_queue(std::string_view text) {
  const std::string_view trimmed = security::trim_white_space(text);
  if (trimmed.empty()) {
    Feedback::alert(modal_, "Response cannot be empty");
    return;
  }
  if (!adapter_) {
    Feedback::alert(modal_, "Ping not available");
    return;
  }
  // The library counts and refuses the same way; its words are the alert's.
  if (auto added = adapter_->add_queued_response(trimmed); !added) {
    Feedback::alert(modal_, "Failed to add to queue: " + added.error().display());
    return;
  }
  if (auto& dialog = state_.ping_notifications_dialog) {
    dialog->input.clear();
    dialog->typing = false;
  }
  Feedback::alert(modal_, "Response added to queue");
}

void PingActions::delete_selected() {
  if (!adapter_) {
    Feedback::alert(modal_, "Ping not available");
    return;
  }
  const auto& dialog = state_.ping_notifications_dialog;
  if (!dialog) return;
  const bool queued = dialog->tab != 0;
  // Also covers an empty tab: selected 0 is not below size 0, so nothing is indexed.
  if (queued ? dialog->selected >= dialog->queue.size() : dialog->selected >= dialog->pending.size()) return;
  delete_row(queued ? dialog->queue[dialog->selected].id : dialog->pending[dialog->selected].id, queued);
}

void PingActions::delete_row(const std::string& id, bool queued) {
  if (!adapter_) {
    Feedback::alert(modal_, "Ping not available");
    return;
  }
  auto& dialog = state_.ping_notifications_dialog;
  if (!dialog) return;
  if (!queued) {
    if (std::ranges::find(dialog->pending, id, &PendingPingNotification::id) == dialog->pending.end()) return;
    // A dismissal is an answer written to the file, while a queued response further down is really
    // removed. In both cases the file comes first and the lists follow only on success, so a
    // failed row stays visible for another try.
    if (auto answered = adapter_->respond_to_notification(id, kDismissedAnswer); !answered) {
      Feedback::alert(modal_, "Failed to dismiss: " + answered.error().display());
      return;
    }
    drop_id(state_.pending_pings, id);
    drop_id(dialog->pending, id);
    after_removal(*dialog);
    Feedback::alert(modal_, "Notification dismissed");
    return;
  }
  if (std::ranges::find(dialog->queue, id, &QueuedResponse::id) == dialog->queue.end()) return;
  if (auto removed = adapter_->remove_queued_response(id); !removed) {
    Feedback::alert(modal_, "Failed to remove: " + removed.error().display());
    return;
  }
  drop_id(state_.queued_responses, id);
  drop_id(dialog->queue, id);
  after_removal(*dialog);
  Feedback::alert(modal_, "Response removed from queue");
}

void PingActions::respond_to_selected(const std::optional<KeyInput>& key) {
  auto& dialog = state_.ping_notifications_dialog;
  if (!dialog || dialog->tab != 0 || dialog->selected >= dialog->pending.size()) return;
  // A copy, since drop_id below erases this very row from the dialog's list while its id is still
  // needed.
  const PendingPingNotification chosen = dialog->pending[dialog->selected];
  const bool still_pending =
      std::ranges::find(state_.pending_pings, chosen.id, &PendingPingNotification::id) != state_.pending_pings.end();
  // The list in state_ decides over the dialog's copy. A ping gone from it is only dropped from
  // view; no answer is written.
  if (!still_pending) {
    drop_id(dialog->pending, chosen.id);
    after_removal(*dialog);
    Feedback::alert(modal_, "Notification is no longer pending");
    return;
  }
  if (clock_.wall_now() < chosen.expires_at) {
    // Over the list, which Esc in the answer goes back to.
    state_.ping_response_dialog.emplace(chosen);
    // Must follow the emplace, so that the answer dialog is there to receive the key. Other kinds
    // of key only open it.
    if (key && key->kind == KeyKind::Char) type_key_(*key);
    return;
  }
  bool cleanup_failed = false;
  if (adapter_) {
    if (auto answered = adapter_->respond_to_notification(chosen.id, kExpiredAnswer); !answered) {
      feedback_.set_status("Failed to clear expired selected notification " + chosen.id + ": " +
                           answered.error().display());
      cleanup_failed = true;
    }
  }
  // Unlike in delete_row, the row goes even when the write failed, as an expired ping can no
  // longer be answered here; the alert then says it was only hidden.
  drop_id(state_.pending_pings, chosen.id);
  drop_id(dialog->pending, chosen.id);
  after_removal(*dialog);
  Feedback::alert(modal_, cleanup_failed ? "Notification expired and was hidden locally (cleanup failed)"
                                         : "Notification expired and was removed");
}

}  // namespace mw::tui
