/*
 * Sends tag and workspace changes to the cloud one at a time per label, and holds note links back
 * until the label's running order has ended. push and push_link look in running_ under the key
 * from label_key: a free label is served at once, a busy one parks the work in waiting_ or
 * links_waiting_. When run ends, it settles the retry queue, then releases the parked links and
 * last the parked order.
 */
#include "desktop/state/sync/label_orders.hpp"

#include <QPointer>

#include <utility>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/retry_queue.hpp"
#include "desktop/state/sync/cloud_gate.hpp"
#include "desktop/state/sync/note_pushes.hpp"
#include "desktop/state/sync/push_queues.hpp"
#include "desktop/state/sync/sync_session.hpp"

namespace mw::state {
namespace {

const char* labels_link_name(LabelLink link) {
  switch (link) {
    case LabelLink::add_tag:
      return "Tag link";
    case LabelLink::remove_tag:
      return "Tag unlink";
    case LabelLink::add_workspace:
      return "Workspace link";
    case LabelLink::remove_workspace:
      return "Workspace unlink";
  }
  return "Label link";
}

}  // namespace

LabelOrders::LabelOrders(Parts parts) : parts_(std::move(parts)) {}

// A busy label keeps a single waiting order: with push_tag of id 7 running, a second push_tag and
// then a delete_tag of 7 leave just the delete to be sent, as all three share the key "tag:7".
void LabelOrders::push(LabelOrder order) {
  if (!parts_.gate.can_push()) return;
  const std::string label = label_key(order);
  if (is_running(label)) {
    waiting_.insert_or_assign(label, std::move(order));
    return;
  }
  run(std::move(order));
}

// push does not await this. QCoro starts a task at once, so the label is marked in running_ before
// push returns, and an order made straight after finds it busy.
QCoro::Task<void> LabelOrders::run(LabelOrder order) {
  QPointer<LabelOrders> self(this);
  const std::string label = label_key(order);
  const int generation = parts_.session.generation();
  running_.insert(label);
  auto failure = co_await bound(self, send(order));
  // Must come before the parked order is handed to push below, which would otherwise find the
  // label busy and park it again with no run left to release it.
  running_.erase(label);
  if (parts_.session.is_current(generation)) {
    // One entry per label: this order stands for the ones before it.
    for (const auto kind : {LabelOrder::Kind::push_tag, LabelOrder::Kind::delete_tag, LabelOrder::Kind::push_workspace,
                            LabelOrder::Kind::delete_workspace}) {
      // For delete_tag of id 7 this erases the entry "tag:7"; the two workspace kinds give the
      // label "workspace:7" and are passed over, and the order's own entry is settled below.
      const LabelOrder other{kind, order.id};
      if (label_key(other) == label && other.kind != order.kind)
        parts_.queues.folders_and_labels().erase(label_order_key(other));
    }
    if (failure) {
      parts_.queues.folder_failed(label_order_key(order), *failure);
    } else {
      parts_.queues.folders_and_labels().erase(label_order_key(order));
    }
  }
  // Links go out before the next order starts, whether this order succeeded or failed.
  if (auto links = links_waiting_.extract(label); !links.empty()) {
    for (auto& link : links.mapped()) send_link(std::move(link));
  }
  if (auto next = waiting_.extract(label); !next.empty()) push(std::move(next.mapped()));
}

// Makes the one core call for the order's kind and turns an error into text. It touches neither
// running_ nor the retry queue, so the caller must settle the outcome.
QCoro::Task<std::optional<std::string>> LabelOrders::send(LabelOrder order) {
  std::optional<bridge::CallError> failure;
  switch (order.kind) {
    case LabelOrder::Kind::push_tag: {
      auto sent = co_await parts_.core.sync_tag_to_cloud(order.id);
      if (!sent) failure = std::move(sent.error());
      break;
    }
    case LabelOrder::Kind::delete_tag: {
      auto sent = co_await parts_.core.sync_tag_deletion_to_cloud(order.id);
      if (!sent) failure = std::move(sent.error());
      break;
    }
    case LabelOrder::Kind::push_workspace: {
      auto sent = co_await parts_.core.sync_workspace_to_cloud(order.id);
      if (!sent) failure = std::move(sent.error());
      break;
    }
    case LabelOrder::Kind::delete_workspace: {
      auto sent = co_await parts_.core.sync_workspace_deletion_to_cloud(order.id);
      if (!sent) failure = std::move(sent.error());
      break;
    }
  }
  if (!failure) co_return std::nullopt;
  co_return bridge::to_model(*failure).description();
}

void LabelOrders::push_link(LabelLink link, const std::string& note_id, const std::string& label_id) {
  if (!parts_.gate.can_push()) return;
  const bool tag = link == LabelLink::add_tag || link == LabelLink::remove_tag;
  // label_key looks only at tag or workspace, so the push kind stands in for links and unlinks
  // alike: remove_workspace with label id 3 gives "workspace:3".
  const std::string label =
      label_key(LabelOrder{tag ? LabelOrder::Kind::push_tag : LabelOrder::Kind::push_workspace, label_id});
  // The generation of the moment the link was made, whenever it is sent.
  WaitingLabelLink waiting{
      .link = link, .note_id = note_id, .label_id = label_id, .generation = parts_.session.generation()};
  if (is_running(label)) {
    links_waiting_[label].push_back(std::move(waiting));
    return;
  }
  send_link(std::move(waiting));
}

// The lambda captures nothing and takes its state as parameters: a coroutine keeps its parameters
// across suspension, while captures would die with the temporary lambda.
void LabelOrders::send_link(WaitingLabelLink link) {
  // The note follows its link whatever the link's push gave.
  [](QPointer<LabelOrders> self, WaitingLabelLink sent_link) -> QCoro::Task<void> {
    std::optional<bridge::CallError> failure;
    const std::string& note = sent_link.note_id;
    const std::string& label = sent_link.label_id;
    bridge::MarblewickCore& core = self->parts_.core;
    switch (sent_link.link) {
      case LabelLink::add_tag: {
        auto sent = co_await bound(self, core.sync_note_tag_to_cloud(note, label));
        if (!sent) failure = std::move(sent.error());
        break;
      }
      case LabelLink::remove_tag: {
        auto sent = co_await bound(self, core.sync_note_tag_removal_to_cloud(note, label));
        if (!sent) failure = std::move(sent.error());
        break;
      }
      case LabelLink::add_workspace: {
        auto sent = co_await bound(self, core.sync_note_workspace_to_cloud(note, label));
        if (!sent) failure = std::move(sent.error());
        break;
      }
      case LabelLink::remove_workspace: {
        auto sent = co_await bound(self, core.sync_note_workspace_removal_to_cloud(note, label));
        if (!sent) failure = std::move(sent.error());
        break;
      }
    }
    if (failure) {
      app_state_log().debug("{} push failed for note {} and label {}: {}", labels_link_name(sent_link.link), note,
                            label, bridge::to_model(*failure).description());
    }
    // A link made before a session change carries the old generation, and NotePushes::push returns
    // at once for it.
    co_await self->parts_.note_pushes.push(note, sent_link.generation);
  }(QPointer<LabelOrders>(this), std::move(link));
}

// running_ is left alone, because run still has to erase its label there; when it ends it finds
// nothing parked.
void LabelOrders::forget_waiting() {
  waiting_.clear();
  links_waiting_.clear();
}

std::string label_key(const LabelOrder& order) {
  const bool tag = order.kind == LabelOrder::Kind::push_tag || order.kind == LabelOrder::Kind::delete_tag;
  return (tag ? "tag:" : "workspace:") + order.id;
}

// Differs from label_key for deletions: delete_tag of id 7 gives "delete-tag:7" here but "tag:7"
// there. For pushes the two agree.
std::string label_order_key(const LabelOrder& order) {
  switch (order.kind) {
    case LabelOrder::Kind::push_tag:
      return "tag:" + order.id;
    case LabelOrder::Kind::delete_tag:
      return "delete-tag:" + order.id;
    case LabelOrder::Kind::push_workspace:
      return "workspace:" + order.id;
    case LabelOrder::Kind::delete_workspace:
      return "delete-workspace:" + order.id;
  }
  return order.id;
}

std::optional<LabelOrder> label_order_from_key(std::string_view key) {
  struct Prefix {
    std::string_view text;
    LabelOrder::Kind kind;
  };
  for (const Prefix prefix :
       {Prefix{"tag:", LabelOrder::Kind::push_tag}, Prefix{"delete-tag:", LabelOrder::Kind::delete_tag},
        Prefix{"workspace:", LabelOrder::Kind::push_workspace},
        Prefix{"delete-workspace:", LabelOrder::Kind::delete_workspace}}) {
    // Matching from the start keeps "delete-tag:7" from being taken for a "tag:" key, and the size
    // test refuses a bare prefix with no id. A folder deletion such as "delete:7" fits no prefix
    // and gives nullopt.
    if (key.starts_with(prefix.text) && key.size() > prefix.text.size()) {
      return LabelOrder{prefix.kind, std::string(key.substr(prefix.text.size()))};
    }
  }
  return std::nullopt;
}

}  // namespace mw::state
