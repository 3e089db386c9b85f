#pragma once

// Tag and workspace changes on their way to the cloud, in the order they
// were made: one order per label runs at a time, the latest order of a
// label waits behind it, and a note's link to a label waits for that
// label's running order, so that the cloud holds the label before the
// link names it. A link's note is pushed after the link, whatever the
// link's push gave. Owned by AppState, which lends it the core, the
// session, the push queues and the note pushes.

#include <QCoro/QCoroTask>
#include <QObject>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mw::bridge {
class MarblewickCore;
}

namespace mw::state {

class CloudGate;
class NotePushes;
class PushQueues;
class SyncSession;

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

// Not copied: its pushes resume on it.
class LabelOrders final : public QObject {
 public:
  struct Parts {
    bridge::MarblewickCore& core;
    // A sign-out's generation drops an order's outcome and a link's note
    // push begun before it.
    const SyncSession& session;
    // The folders' and labels' retry queue there holds the orders keyed by
    // label_order_key; an order that failed is counted there for retry.
    PushQueues& queues;
    // Whether a push may go to the cloud now.
    const CloudGate& gate;
    // A link's note pushed under the generation the link was made in.
    NotePushes& note_pushes;
  };

  // The parts outlive this one.
  explicit LabelOrders(Parts parts);

  // The order told to the cloud after the label's running one; its outcome
  // settles the label's retry entries.
  void push(LabelOrder order);
  // The link told to the cloud once its label's running order ends, then
  // the note pushed.
  void push_link(LabelLink link, const std::string& note_id, const std::string& label_id);
  // The order told to the cloud once, as the retry pass does; the failure's
  // text, none when it went through.
  QCoro::Task<std::optional<std::string>> send(LabelOrder order);

  // By the label's key (label_key).
  [[nodiscard]] bool is_running(const std::string& label) const { return running_.contains(label); }
  [[nodiscard]] bool none_running() const noexcept { return running_.empty(); }
  [[nodiscard]] bool no_links_waiting() const noexcept { return links_waiting_.empty(); }

  // After a sign-out: nothing waits (an order still running ends on its own).
  void forget_waiting();

 private:
  QCoro::Task<void> run(LabelOrder order);
  void send_link(WaitingLabelLink link);

  Parts parts_;
  std::set<std::string> running_;
  // Sent after the running one; a newer order replaces one that waits.
  std::map<std::string, LabelOrder> waiting_;
  // Sent once the label's running order ends, in the order they were made.
  std::map<std::string, std::vector<WaitingLabelLink>> links_waiting_;
};

}  // namespace mw::state
