/*
 * Takes at most one event per pass from the cloud's realtime connection, has realtime_processor
 * turn it into an outcome, and applies that outcome as a status line text plus queued actions. The
 * outcome may set realtime_status, but each pass that reaches the cloud client ends by overwriting
 * it from the connection's own state. Apart from that, a health check is queued at most once a
 * minute.
 */
#include <string>
#include <variant>

#include "core/supabase/client.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {
namespace {

// Joins the lambdas into one overload set, so std::visit picks the handler by the type the outcome
// holds. An outcome type that no lambda accepts fails to compile instead of being dropped
// silently.
template <class... F>
struct RealtimeOutcomeVisitor : F... {
  using F::operator()...;
};

RealtimeStatus status_of(const supabase::realtime::RealtimeClient* connection) {
  using Kind = supabase::realtime::ConnectionState::Kind;
  if (connection == nullptr) return {RealtimeStatus::State::Disconnected};
  const auto state = connection->state();
  switch (state.kind) {
    case Kind::Disconnected:
      return {RealtimeStatus::State::Disconnected};
    case Kind::Connecting:
      // A first connection attempt is shown as a reconnection with attempt 0; a real retry carries
      // the connection's own count.
      return {RealtimeStatus::State::Reconnecting, 0};
    case Kind::Connected:
      return {RealtimeStatus::State::Connected};
    case Kind::Reconnecting:
      return {RealtimeStatus::State::Reconnecting, state.attempt};
  }
  // Reached for a kind that no case names; without it the function would run off its end, which is
  // undefined behaviour.
  return {RealtimeStatus::State::Disconnected};
}

TuiAction with_text(TuiActionKind kind, std::string text) { return TuiAction(kind, payload::Text{std::move(text)}); }

}  // namespace

// The outcome is taken by value because the handlers move strings out of it. Within a handler, the
// status text therefore has to be built before the action that moves the name.
void App::apply_realtime(ProcessedEvent outcome) {
  std::visit(
      RealtimeOutcomeVisitor{
          [&](processed::NoteUpdated& e) {
            set_status("Note updated remotely: " + e.name);
            queue_bg_action(make<TuiActionKind::UpdateNoteFromRemote>(std::move(e.note_id), std::move(e.name),
                                                                      std::move(e.content)));
          },
          [&](processed::NoteCreated& e) {
            set_status("New note created remotely: " + e.name);
            // Copies on purpose: the next action moves the same id and name, so moving them here
            // would hand it emptied strings.
            queue_bg_action(make<TuiActionKind::AddNoteToTree>(e.note_id, e.directory_id, e.name));
            // The note has no file on this device yet.
            queue_bg_action(make<TuiActionKind::MaterializeSyncedNote>(std::move(e.note_id), std::move(e.name),
                                                                       std::move(e.content)));
          },
          [&](processed::NoteDeleted& e) {
            set_status("Note deleted remotely");
            queue_bg_action(with_text(TuiActionKind::RemoveNoteFromRemote, std::move(e.note_id)));
          },
          [](processed::Skipped&) {},
          [&](processed::DirectoryCreated& e) {
            set_status("Directory created remotely: " + e.name);
            queue_bg_action(
                make<TuiActionKind::AddDirectoryToTree>(std::move(e.directory_id), std::move(e.parent_id),
                                                        std::move(e.name)));
          },
          [&](processed::DirectoryUpdated& e) {
            set_status("Directory updated remotely: " + e.name);
            queue_bg_action(TuiActionKind::RefreshTree);
          },
          [&](processed::DirectoryDeleted& e) {
            set_status("Directory deleted remotely");
            queue_bg_action(with_text(TuiActionKind::RemoveDirectoryFromRemote, std::move(e.directory_id)));
          },
          [&](processed::ConflictDetected& e) {
            set_status("Conflict detected - please review");
            queue_bg_action(TuiActionKind::RefreshUnresolvedConflictsCount);
            queue_bg_action(with_text(TuiActionKind::ShowRemoteConflictDialog, std::move(e.conflict_id)));
          },
          [&](processed::ConflictResolved& e) {
            set_status("Conflict resolved remotely");
            // The dialog closes only when it shows this very conflict; one open on another
            // conflict stays. The count is refreshed in both cases.
            if (context.conflict_dialog && context.conflict_dialog->conflict_id == e.conflict_id) {
              context.conflict_dialog.reset();
              Feedback::alert(context, "Conflict resolved remotely");
            }
            queue_bg_action(TuiActionKind::RefreshUnresolvedConflictsCount);
          },
          [&](processed::Connected&) {
            set_status("Realtime connected");
            realtime_status = {RealtimeStatus::State::Connected};
          },
          [&](processed::Disconnected& e) {
            set_status("Realtime disconnected: " + e.reason);
            realtime_status = {RealtimeStatus::State::Disconnected};
          },
          [&](processed::Reconnecting& e) {
            set_status("Reconnecting to realtime (attempt " + std::to_string(e.attempt) + ")...");
            realtime_status = {RealtimeStatus::State::Reconnecting, e.attempt};
          },
          [&](processed::Error& e) { set_status("Realtime error: " + e.message); },
      },
      outcome);
}

// With realtime off, no back end, or a back end that is not the Supabase client, it returns early
// and realtime_status keeps its last value.
void App::poll_realtime() {
  if (!realtime_enabled || store.backend() == nullptr) return;
  auto* cloud = store.backend()->as<supabase::SupabaseClient>();
  if (cloud == nullptr) return;
  // One event a pass keeps each pass short; a burst drains over the next ones.
  if (auto event = cloud->poll_realtime_event()) {
    if (auto outcome = realtime_processor.process(*event)) apply_realtime(std::move(*outcome));
  }
  // Runs even when no event was waiting, so a change of connection state shows without one. A null
  // connection reads as disconnected.
  realtime_status = status_of(cloud->realtime_connection().get());
}

void App::check_realtime_health() {
  if (!realtime_enabled) return;
  const auto now = clock().monotonic_now();
  // The first call has no earlier check and queues one at once. After a check at 100 s, a call at
  // 159 s returns and one at 160 s queues the next; a reading earlier than the last check also
  // counts as too soon.
  if (last_realtime_health_check &&
      (now < *last_realtime_health_check || now - *last_realtime_health_check < std::chrono::seconds(60))) {
    return;
  }
  // Stamped when the action is queued, so the minute does not depend on how long the check takes
  // or whether it succeeds.
  last_realtime_health_check = now;
  queue_bg_action(TuiActionKind::CheckRealtimeHealth);
}

}  // namespace mw::tui
