#include "desktop/state/sync/label_orders.hpp"

#include <utility>

namespace mw::state {

void LabelOrders::wait(const std::string& label, LabelOrder order) {
  waiting_.insert_or_assign(label, std::move(order));
}

std::optional<LabelOrder> LabelOrders::take_waiting(const std::string& label) {
  auto waiting = waiting_.find(label);
  if (waiting == waiting_.end()) return std::nullopt;
  LabelOrder next = std::move(waiting->second);
  waiting_.erase(waiting);
  return next;
}

void LabelOrders::wait_link(const std::string& label, WaitingLabelLink link) {
  links_waiting_[label].push_back(std::move(link));
}

std::vector<WaitingLabelLink> LabelOrders::take_waiting_links(const std::string& label) {
  auto waiting = links_waiting_.extract(label);
  if (waiting.empty()) return {};
  return std::move(waiting.mapped());
}

void LabelOrders::forget_waiting() {
  waiting_.clear();
  links_waiting_.clear();
}

std::string label_key(const LabelOrder& order) {
  const bool tag = order.kind == LabelOrder::Kind::push_tag || order.kind == LabelOrder::Kind::delete_tag;
  return (tag ? "tag:" : "workspace:") + order.id;
}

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
    if (key.starts_with(prefix.text) && key.size() > prefix.text.size()) {
      return LabelOrder{prefix.kind, std::string(key.substr(prefix.text.size()))};
    }
  }
  return std::nullopt;
}

}  // namespace mw::state
