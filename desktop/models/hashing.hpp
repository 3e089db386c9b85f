/*
 * Gives the models std::hash, so they can be keys of unordered containers. Each specialization
 * calls hash_of, which runs one FieldHasher over the value; feed picks a branch by type at compile
 * time and calls itself for nested parts until plain values reach mix. All of them fold into one
 * running state, so the order of feeding is part of the result. Equal values must feed the same
 * sequence, which is the rule any new branch has to keep.
 */
#pragma once

// Hashing of the models, from the same field lists as their JSON forms:
// every field in declaration order, an optional as a presence marker (0 or
// 1) and then its value, a list as its length and then its elements, an
// enumeration with payloads as its case's position and then the payload.
// Hash values are never stored or sent.
//
//   std::unordered_set<mw::models::Note> notes;

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/data/json/codec.hpp"
#include "desktop/models/date.hpp"
#include "desktop/models/agent_notifications.hpp"
#include "desktop/models/dictation.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/mirror.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/obsidian_import.hpp"
#include "desktop/models/releases.hpp"
#include "desktop/models/status.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/models/one_key.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/models/user_settings.hpp"
#include "desktop/models/versions.hpp"

namespace mw::models {

// Holds the state of one value's hash: use a fresh one for each value, since nothing resets it.
class FieldHasher {
 public:
  template <class V>
  void feed(const V& value) {
    // Types are matched exactly and the first matching branch is taken, so a type with a meaning
    // of its own must come before the general record branch.
    if constexpr (std::is_same_v<V, std::string>) {
      mix(std::hash<std::string>{}(value));
    } else if constexpr (std::is_same_v<V, Date>) {
      mix(std::hash<std::int64_t>{}(value.time_since_epoch().count()));
    } else if constexpr (std::is_enum_v<V>) {
      // Enumerations are not integral to the type traits, so they go in by their underlying
      // number.
      mix(std::hash<std::underlying_type_t<V>>{}(static_cast<std::underlying_type_t<V>>(value)));
    } else if constexpr (std::is_integral_v<V>) {
      mix(std::hash<V>{}(value));
    } else if constexpr (std::is_floating_point_v<V>) {
      // Equal values hash alike: both zeros as one.
      mix(value == 0 ? 0 : std::hash<V>{}(value));
    } else if constexpr (json::IsOptional<V>::value) {
      // The marker keeps an absent value apart from a present zero: none feeds 0, while an
      // optional holding 0 feeds 1 and then 0.
      feed(value.has_value());
      if (value) feed(*value);
    } else if constexpr (json::IsVector<V>::value) {
      // The length marks where a list ends. Without it the lists {a, b} and {c} in neighbouring
      // fields would feed the same as {a} and {b, c}.
      feed(value.size());
      for (const auto& element : value) feed(element);
    } else if constexpr (json::OneKeyUnion<V>) {
      // The position tells apart cases whose payloads feed alike, and it is all that a case
      // without payload adds.
      feed(value.value.index());
      std::visit([this](const auto& payload) { feed(payload); }, value.value);
    } else if constexpr (std::is_empty_v<V>) {
      // A case without payload: its position alone.
    } else {
      // A field of an unhandled type stops the build here instead of being left out of the hash
      // unnoticed.
      static_assert(json::Record<V>, "no hashing for this field type");
      // Walks the members named in the type's MW_RECORD, in that order. A member missing from that
      // list adds nothing to the hash, though equality may still compare it; equal values hash
      // alike all the same.
      std::apply([&](const auto&... field) { (feed(value.*(field.member)), ...); },
                 json::RecordInfo<V>::desc.fields);
    }
  }

  [[nodiscard]] std::size_t value() const noexcept { return state_; }

 private:
  // The old state is shifted into the new one, so the same parts in another order generally give
  // another result. The added constant makes even a zero count: from state 0, mixing 0 leaves the
  // constant itself.
  void mix(std::size_t h) noexcept { state_ ^= h + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2); }

  std::size_t state_ = 0;
};

// Nested records go through feed and not through here, so they share the outer value's state.
template <class T>
[[nodiscard]] std::size_t hash_of(const T& value) {
  FieldHasher hasher;
  hasher.feed(value);
  return hasher.value();
}

}  // namespace mw::models

// Used outside any namespace of ours, because std::hash has to be specialized in a namespace that
// encloses std. The macro brings its own semicolon.
#define MW_MODEL_HASH(Type)                                                                           \
  template <>                                                                                         \
  struct std::hash<Type> {                                                                            \
    std::size_t operator()(const Type& value) const { return ::mw::models::hash_of(value); }         \
  };

MW_MODEL_HASH(mw::models::Note)
MW_MODEL_HASH(mw::models::Directory)
MW_MODEL_HASH(mw::models::DisplayContent)
MW_MODEL_HASH(mw::models::TreeItem)
MW_MODEL_HASH(mw::models::Tag)
MW_MODEL_HASH(mw::models::Workspace)
MW_MODEL_HASH(mw::models::NoteVersion)
MW_MODEL_HASH(mw::models::NoteVersionInfo)
MW_MODEL_HASH(mw::models::Device)
MW_MODEL_HASH(mw::models::NoteMapping)
MW_MODEL_HASH(mw::models::FileMirror)
MW_MODEL_HASH(mw::models::ErrorLogEntry)
MW_MODEL_HASH(mw::models::Team)
MW_MODEL_HASH(mw::models::TeamMember)
MW_MODEL_HASH(mw::models::TeamWithMembers)
MW_MODEL_HASH(mw::models::TeamInvitation)
MW_MODEL_HASH(mw::models::InvitationAcceptResult)
MW_MODEL_HASH(mw::models::SharedWorkspace)
MW_MODEL_HASH(mw::models::AppRelease)
MW_MODEL_HASH(mw::models::DeviceVersion)
MW_MODEL_HASH(mw::models::UserSettings)
MW_MODEL_HASH(mw::models::UserSettingsRecord)
MW_MODEL_HASH(mw::models::AppFormattingRule)
MW_MODEL_HASH(mw::models::NotificationQuestion)
MW_MODEL_HASH(mw::models::AgentNotification)
MW_MODEL_HASH(mw::models::QueuedResponse)

// No JSON form to take the fields from: the seven in order.
template <>
struct std::hash<mw::models::WorkspaceDisplayItem> {
  // A member added to the row must be fed here by hand; left out, rows that differ just in it
  // would collide.
  std::size_t operator()(const mw::models::WorkspaceDisplayItem& row) const {
    mw::models::FieldHasher hasher;
    hasher.feed(row.id);
    hasher.feed(row.name);
    hasher.feed(row.description);
    hasher.feed(row.color);
    hasher.feed(row.icon);
    hasher.feed(row.is_shared);
    hasher.feed(row.team_id);
    return hasher.value();
  }
};

#undef MW_MODEL_HASH
