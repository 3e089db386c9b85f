#pragma once

// Tag and workspace changes on their way to the cloud, in the order they
// were made: one order per label runs at a time, the latest order of a
// label waits behind it, and a note's link to a label waits for that
// label's running order, so that the cloud holds the label before the
// link names it. Owned by AppState, which sends them.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mw::state {

// A tag or workspace change that the cloud must hear of. A newer order of
// the same label replaces one that waits.
struct LabelOrder {
  enum class Kind : std::uint8_t { push_tag, delete_tag, push_workspace, delete_workspace };
  Kind kind = Kind::push_tag;
  std::string id;
  friend bool operator==(const LabelOrder&, const LabelOrder&) = default;
};
// The retry key of an order: "tag:", "delete-tag:", "workspace:" or
// "delete-workspace:" and the label's id; the label's own key ("tag:" or
// "workspace:" and the id) is what orders of one label share.
[[nodiscard]] std::string label_order_key(const LabelOrder& order);
[[nodiscard]] std::string label_key(const LabelOrder& order);
// The key of a folder's deletion in the folders' retry queue: this, then
// the folder's id.
inline constexpr std::string_view directory_deletion_prefix = "delete:";
[[nodiscard]] std::optional<LabelOrder> label_order_from_key(std::string_view key);

// A note's label link or unlink told to the cloud.
enum class LabelLink : std::uint8_t { add_tag, remove_tag, add_workspace, remove_workspace };
struct WaitingLabelLink {
  LabelLink link = LabelLink::add_tag;
  std::string note_id;
  std::string label_id;
  // The sync generation of the moment the link was made.
  int generation = 0;
};

class LabelOrders {
 public:
  // By the label's key (label_key).
  [[nodiscard]] bool is_running(const std::string& label) const { return running_.contains(label); }
  [[nodiscard]] bool none_running() const noexcept { return running_.empty(); }
  void start(const std::string& label) { running_.insert(label); }
  void finish(const std::string& label) { running_.erase(label); }

  // Sent after the running one; a newer order replaces one that waits.
  void wait(const std::string& label, LabelOrder order);
  [[nodiscard]] std::optional<LabelOrder> take_waiting(const std::string& label);

  // Sent once the label's running order ends, in the order they were made.
  void wait_link(const std::string& label, WaitingLabelLink link);
  [[nodiscard]] std::vector<WaitingLabelLink> take_waiting_links(const std::string& label);
  [[nodiscard]] bool no_links_waiting() const noexcept { return links_waiting_.empty(); }

  // After a sign-out: nothing waits (an order still running ends on its own).
  void forget_waiting();

 private:
  std::set<std::string> running_;
  std::map<std::string, LabelOrder> waiting_;
  std::map<std::string, std::vector<WaitingLabelLink>> links_waiting_;
};

}  // namespace mw::state
