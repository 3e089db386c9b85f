/*
 * Each provider function is a coroutine that logs itself and then suspends on the queue for its
 * own kind of call; what the test answers there travels back through co_return to whoever awaits
 * the task. Calls that put a label on a note or take it off also hold a count for that label while
 * they are out, so a test can tell whether two of them overlapped. Before a test ends,
 * refuse_all_waiting empties the queues. The tag and workspace fakes follow the same pattern and
 * share no state.
 */
#pragma once

// Tag and workspace providers whose calls wait until the test answers them,
// in the order they were made, and which log every call with what it was
// given, all kinds in one list. Answering resumes the waiting view at once,
// inside the answer call.

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/labels.hpp"
#include "desktop/state/providers/label_providers.hpp"
#include "tests/desktop/views/editor/fake_note_editor_provider.hpp"

namespace mw::test {

// One call: the provider's function and its arguments in order, none for
// an argument sent as "none".
struct LabelCall {
  // Holds the function's name as spelled in the fakes' push_back lines; calls_named compares it
  // exactly, so renaming a function means changing that literal and the tests that ask for it.
  std::string name;
  // An argument that was not given and one given as an empty string are different entries, and
  // they compare as unequal.
  std::vector<std::optional<std::string>> arguments;

  friend bool operator==(const LabelCall&, const LabelCall&) = default;
  // GoogleTest finds this by argument-dependent lookup and uses it in failure messages. A
  // create_tag call with a name and no color prints as create_tag("plans", none).
  friend void PrintTo(const LabelCall& call, std::ostream* out) {
    *out << call.name << "(";
    for (std::size_t at = 0; at < call.arguments.size(); ++at) {
      if (at > 0) *out << ", ";
      *out << (call.arguments[at] ? "\"" + *call.arguments[at] + "\"" : std::string("none"));
    }
    *out << ")";
  }
};

// How many giving or taking calls are out for each label, and the most
// that ever were for any one label.
class LinksOut {
 public:
  // Counts one call for a label from construction to destruction, so the count falls however the
  // call ends.
  class Held {
   public:
    // The map is indexed with id_, not id, which has been moved from by then. A label seen for the
    // first time starts at 0 and becomes 1.
    Held(LinksOut& links, std::string id) : links_(links), id_(std::move(id)) {
      const int now = ++links_.out_[id_];
      // Keeps the peak. Two overlapping holds on one label bring it to 2, and it stays 2 after
      // both are released; two holds on different labels leave it at 1.
      links_.most_for_one_ = std::max(links_.most_for_one_, now);
    }
    // Reaches back into the LinksOut, which must therefore outlive its holds. The entry stays in
    // the map at 0.
    ~Held() { --links_.out_[id_]; }
    // A copy would lower the count twice for one raise. hold can still return a Held by value,
    // because it is constructed directly in the caller's variable.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

   private:
    LinksOut& links_;
    std::string id_;
  };

  [[nodiscard]] Held hold(std::string id) { return Held(*this, std::move(id)); }
  [[nodiscard]] int most_at_once_for_one() const { return most_for_one_; }

 private:
  std::map<std::string, int> out_;
  int most_for_one_ = 0;
};

// Refuses every call still waiting, and those the answers bring, so that
// nothing is left suspended when a test ends.
template <class... T>
void refuse_waiting(PendingCalls<T>&... calls) {
  const models::MarblewickError over{models::MarblewickErrorKind::internal, "the test is over"};
  // Refusing a call resumes its view, which may at once make a new call on a queue this pass has
  // already gone by. The loop therefore repeats until a check finds every queue empty. It ends
  // only if the views stop asking after being refused.
  while (((calls.waiting() > 0) || ...)) {
    ((calls.waiting() > 0 ? calls.fail(over) : void()), ...);
  }
}

class FakeTagProvider final : public state::TagDataProvider {
 public:
  PendingCalls<std::vector<models::Tag>> all_tags_calls;
  PendingCalls<std::vector<models::Tag>> note_tags_calls;
  PendingCalls<models::Tag> create_calls;
  PendingCalls<void> update_calls;
  PendingCalls<void> delete_calls;
  PendingCalls<void> add_calls;
  PendingCalls<void> remove_calls;

  std::vector<LabelCall> calls;
  // Adding and removing share this count, so an add and a remove of the same tag that overlap give
  // 2.
  LinksOut links;

  // Returns copies in the order the calls were made; calls logged later do not appear in a result
  // already taken.
  [[nodiscard]] std::vector<LabelCall> calls_named(const std::string& name) const {
    std::vector<LabelCall> named;
    std::ranges::copy_if(calls, std::back_inserter(named), [&](const LabelCall& call) { return call.name == name; });
    return named;
  }
  // A queue added to this class must be listed here too, or its calls stay suspended when the test
  // ends.
  void refuse_all_waiting() {
    refuse_waiting(all_tags_calls, note_tags_calls, create_calls, update_calls, delete_calls, add_calls, remove_calls);
  }

  state::ProviderTask<std::vector<models::Tag>> fetch_all_tags() override {
    calls.push_back({"fetch_all_tags", {}});
    co_return co_await all_tags_calls.push();
  }
  // The arguments are taken by value, so they live in the coroutine's frame and not in the
  // caller's.
  state::ProviderTask<std::vector<models::Tag>> fetch_tags_for_note(std::string note_id) override {
    calls.push_back({"fetch_tags_for_note", {note_id}});
    co_return co_await note_tags_calls.push();
  }
  state::ProviderTask<models::Tag> create_tag(std::string name, std::optional<std::string> color) override {
    calls.push_back({"create_tag", {name, color}});
    co_return co_await create_calls.push();
  }
  state::ProviderTask<void> update_tag(std::string id, std::string name, std::optional<std::string> color,
                                       std::optional<std::string> icon) override {
    calls.push_back({"update_tag", {id, name, color, icon}});
    co_return co_await update_calls.push();
  }
  state::ProviderTask<void> delete_tag(std::string id) override {
    calls.push_back({"delete_tag", {id}});
    co_return co_await delete_calls.push();
  }
  state::ProviderTask<void> add_tag(std::string note_id, std::string tag_id) override {
    calls.push_back({"add_tag", {note_id, tag_id}});
    // The hold needs a name: an unnamed one would be released at the end of this statement, before
    // the wait. As a local of the coroutine it lasts until the call is answered. It is counted by
    // tag alone, so calls for the same tag on different notes add up.
    const auto held = links.hold(tag_id);
    co_return co_await add_calls.push();
  }
  state::ProviderTask<void> remove_tag(std::string note_id, std::string tag_id) override {
    calls.push_back({"remove_tag", {note_id, tag_id}});
    const auto held = links.hold(tag_id);
    co_return co_await remove_calls.push();
  }
};

class FakeWorkspaceProvider final : public state::WorkspaceDataProvider {
 public:
  PendingCalls<std::vector<models::Workspace>> all_workspaces_calls;
  PendingCalls<std::vector<models::WorkspaceDisplayItem>> items_calls;
  PendingCalls<std::vector<models::Workspace>> note_workspaces_calls;
  PendingCalls<std::vector<models::WorkspaceDisplayItem>> note_items_calls;
  PendingCalls<models::Workspace> create_calls;
  PendingCalls<void> update_calls;
  PendingCalls<void> delete_calls;
  PendingCalls<void> add_calls;
  PendingCalls<void> remove_calls;
  PendingCalls<std::vector<std::string>> note_ids_calls;

  std::vector<LabelCall> calls;
  // Separate from the tag fake's count, so a tag and a workspace with the same id do not mix.
  LinksOut links;

  [[nodiscard]] std::vector<LabelCall> calls_named(const std::string& name) const {
    std::vector<LabelCall> named;
    std::ranges::copy_if(calls, std::back_inserter(named), [&](const LabelCall& call) { return call.name == name; });
    return named;
  }
  void refuse_all_waiting() {
    refuse_waiting(all_workspaces_calls, items_calls, note_workspaces_calls, note_items_calls, create_calls,
                   update_calls, delete_calls, add_calls, remove_calls, note_ids_calls);
  }

  state::ProviderTask<std::vector<models::Workspace>> fetch_all_workspaces() override {
    calls.push_back({"fetch_all_workspaces", {}});
    co_return co_await all_workspaces_calls.push();
  }
  state::ProviderTask<std::vector<models::WorkspaceDisplayItem>> fetch_workspace_items() override {
    calls.push_back({"fetch_workspace_items", {}});
    co_return co_await items_calls.push();
  }
  state::ProviderTask<std::vector<models::Workspace>> fetch_workspaces_for_note(std::string note_id) override {
    calls.push_back({"fetch_workspaces_for_note", {note_id}});
    co_return co_await note_workspaces_calls.push();
  }
  state::ProviderTask<std::vector<models::WorkspaceDisplayItem>> fetch_workspace_items_for_note(
      std::string note_id) override {
    calls.push_back({"fetch_workspace_items_for_note", {note_id}});
    co_return co_await note_items_calls.push();
  }
  state::ProviderTask<models::Workspace> create_workspace(std::string name, std::optional<std::string> description,
                                                          std::optional<std::string> color,
                                                          std::optional<std::string> icon) override {
    calls.push_back({"create_workspace", {name, description, color, icon}});
    co_return co_await create_calls.push();
  }
  state::ProviderTask<void> update_workspace(std::string id, std::string name, std::optional<std::string> description,
                                             std::optional<std::string> color,
                                             std::optional<std::string> icon) override {
    // The id comes first here, so the name and the optional fields stand one place later than in a
    // create_workspace entry.
    calls.push_back({"update_workspace", {id, name, description, color, icon}});
    co_return co_await update_calls.push();
  }
  state::ProviderTask<void> delete_workspace(std::string id) override {
    calls.push_back({"delete_workspace", {id}});
    co_return co_await delete_calls.push();
  }
  state::ProviderTask<void> add_workspace(std::string note_id, std::string workspace_id) override {
    calls.push_back({"add_workspace", {note_id, workspace_id}});
    const auto held = links.hold(workspace_id);
    co_return co_await add_calls.push();
  }
  state::ProviderTask<void> remove_workspace(std::string note_id, std::string workspace_id) override {
    calls.push_back({"remove_workspace", {note_id, workspace_id}});
    // Held under the workspace's id, as in add_workspace, so the two count together.
    const auto held = links.hold(workspace_id);
    co_return co_await remove_calls.push();
  }
  state::ProviderTask<std::vector<std::string>> fetch_note_ids_in_workspace(std::string workspace_id) override {
    calls.push_back({"fetch_note_ids_in_workspace", {workspace_id}});
    co_return co_await note_ids_calls.push();
  }
};

}  // namespace mw::test
