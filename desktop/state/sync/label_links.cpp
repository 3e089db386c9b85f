// A note's label links told to the cloud: a link made while its label's
// own push runs waits for that push, so that the cloud holds the label
// before the link names it; the note is pushed after its link whatever the
// link's push gave.

#include <QPointer>

#include <optional>
#include <string>
#include <utility>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {
namespace {

const char* labels_link_name(AppState::LabelLink link) {
  switch (link) {
    case AppState::LabelLink::add_tag:
      return "Tag link";
    case AppState::LabelLink::remove_tag:
      return "Tag unlink";
    case AppState::LabelLink::add_workspace:
      return "Workspace link";
    case AppState::LabelLink::remove_workspace:
      return "Workspace unlink";
  }
  return "Label link";
}

}  // namespace

void AppState::start_label_link_push(LabelLink link, const std::string& note_id, const std::string& label_id) {
  if (!can_push()) return;
  const bool tag = link == LabelLink::add_tag || link == LabelLink::remove_tag;
  const std::string label =
      label_key(LabelOrder{tag ? LabelOrder::Kind::push_tag : LabelOrder::Kind::push_workspace, label_id});
  // The generation of the moment the link was made, whenever it is sent.
  WaitingLabelLink waiting{
      .link = link, .note_id = note_id, .label_id = label_id, .generation = sync_session_.generation()};
  if (label_orders_.is_running(label)) {
    label_orders_.wait_link(label, std::move(waiting));
    return;
  }
  send_label_link(std::move(waiting));
}

void AppState::send_label_links_waiting_for(const std::string& label) {
  for (auto& link : label_orders_.take_waiting_links(label)) send_label_link(std::move(link));
}

void AppState::send_label_link(WaitingLabelLink link) {
  // The note follows its link whatever the link's push gave.
  [](QPointer<AppState> self, WaitingLabelLink sent_link) -> QCoro::Task<void> {
    std::optional<bridge::CallError> failure;
    const std::string& note = sent_link.note_id;
    const std::string& label = sent_link.label_id;
    switch (sent_link.link) {
      case LabelLink::add_tag: {
        auto sent = co_await bound(self, self->core_.sync_note_tag_to_cloud(note, label));
        if (!sent) failure = std::move(sent.error());
        break;
      }
      case LabelLink::remove_tag: {
        auto sent = co_await bound(self, self->core_.sync_note_tag_removal_to_cloud(note, label));
        if (!sent) failure = std::move(sent.error());
        break;
      }
      case LabelLink::add_workspace: {
        auto sent = co_await bound(self, self->core_.sync_note_workspace_to_cloud(note, label));
        if (!sent) failure = std::move(sent.error());
        break;
      }
      case LabelLink::remove_workspace: {
        auto sent = co_await bound(self, self->core_.sync_note_workspace_removal_to_cloud(note, label));
        if (!sent) failure = std::move(sent.error());
        break;
      }
    }
    if (failure) {
      app_state_log().debug("{} push failed for note {} and label {}: {}", labels_link_name(sent_link.link), note,
                            label, bridge::to_model(*failure).description());
    }
    co_await self->sync_note_to_cloud(note, sent_link.generation);
  }(QPointer<AppState>(this), std::move(link));
}

}  // namespace mw::state
