// Change lists of realtime channels, subscription handles and channel
// states.

#include "core/supabase/realtime/subscription.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace mw::supabase::realtime {
namespace {

constexpr const char* user = "3f2c1d9e-8b7a-4c6d-9e5f-0a1b2c3d4e5f";
// This is the exact form expected in the change lists: column, operator and the id in lower case.
const std::string filter = std::string("user_id=eq.") + user;

PostgresChangeConfig entry(std::string table, std::optional<std::string> with = std::nullopt) {
  return {.event = "*", .schema = "public", .table = std::move(table), .filter = std::move(with)};
}

TEST(RealtimeSubscriptionBuilder, FiltersTheUsersTables) {
  auto synced = SubscriptionBuilder().table("devices").sync_tables(user);
  ASSERT_TRUE(synced);
  auto built = std::move(*synced).metadata_tables(user);
  ASSERT_TRUE(built);
  EXPECT_FALSE(built->filter());
  // The comparison covers order as well as content. The devices entry is added with no filter set,
  // and the user's filter does not leak from one call into the next. The two link tables stay
  // unfiltered even with a user given.
  const std::vector<PostgresChangeConfig> expected = {
      entry("devices"),         entry("notes", filter),      entry("note_versions", filter),
      entry("conflicts", filter), entry("directories", filter), entry("tags", filter),
      entry("workspaces", filter), entry("note_tags"),         entry("note_workspaces")};
  EXPECT_EQ(built->configs(), expected);

  // An id in upper case filters with its lower-case form.
  std::string upper = user;
  // The parameter is unsigned char because toupper is undefined for negative values. Digits and
  // hyphens pass through unchanged.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  auto metadata = SubscriptionBuilder().metadata_tables(upper);
  ASSERT_TRUE(metadata);
  // The first metadata entry is checked because the list ends with link tables, which carry no
  // filter.
  EXPECT_EQ(metadata->configs().front().filter, filter);
  auto sync = SubscriptionBuilder().sync_tables(upper);
  ASSERT_TRUE(sync);
  EXPECT_EQ(sync->configs().back().filter, filter);
}

TEST(RealtimeSubscriptionBuilder, WithoutAUserKeepsTheCurrentFilterThenClearsIt) {
  auto plain = SubscriptionBuilder().sync_tables(std::nullopt);
  ASSERT_TRUE(plain);
  for (const auto& config : plain->configs()) EXPECT_FALSE(config.filter) << config.table;

  auto seeded = SubscriptionBuilder().with_filter("user_id=eq.x").sync_tables(std::nullopt);
  ASSERT_TRUE(seeded);
  for (const auto& config : seeded->configs()) EXPECT_EQ(config.filter, "user_id=eq.x") << config.table;
  // The preset filter goes to every table of the call and is then dropped, so the devices entry
  // added next has none.
  EXPECT_FALSE(seeded->filter());
  auto next = std::move(*seeded).table("devices");
  EXPECT_FALSE(next.configs().back().filter);
}

TEST(RealtimeSubscriptionBuilder, RefusesAUserIdThatIsNoUuid) {
  auto refused = SubscriptionBuilder().table("devices").sync_tables("not-a-uuid");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "validation error: invalid UUID format: expected format like '550e8400-e29b-41d4-a716-446655440000', "
            "got 'not-a-uuid'");
  // An empty id is refused like any other malformed one. Only std::nullopt means "no user".
  EXPECT_FALSE(SubscriptionBuilder().metadata_tables("").has_value());
}

TEST(RealtimeSubscriptionBuilder, WritesEntriesAsAJoinCarriesThem) {
  // An entry without a filter omits the key and does not write null. The keys come out in
  // alphabetical order.
  EXPECT_EQ(change_list_json({entry("notes", "user_id=eq.u"), entry("note_tags")}).dump(),
            R"([{"event":"*","filter":"user_id=eq.u","schema":"public","table":"notes"},)"
            R"({"event":"*","schema":"public","table":"note_tags"}])");
}

TEST(RealtimeChannelState, DrawsHandlesFromOneCounter) {
  const ChannelState first = ChannelState::create("realtime:public:1", {entry("notes")}, "1");
  const SubscriptionHandle between = SubscriptionHandle::next();
  const ChannelState second = ChannelState::create("realtime:public:2", {}, "2");
  // Channels and plain handles share the counter: if first gets 7, between gets 8 and second 9.
  // This holds only while nothing else draws handles at the same time.
  EXPECT_EQ(between.id, first.handle_id + 1);
  EXPECT_EQ(second.handle_id, between.id + 1);
  EXPECT_FALSE(first.joined);
  EXPECT_FALSE(second.joined);
  EXPECT_EQ(first.join_ref, "1");
  EXPECT_EQ(first.configs, std::vector{entry("notes")});
  // The two times may be equal, as the clock need not advance between two quick calls.
  EXPECT_LE(first.join_sent_at, second.join_sent_at);
}

TEST(RealtimeSubscriptionHandle, NeverRepeatsAcrossThreads) {
  constexpr std::size_t per_thread = 2000;
  std::vector<std::uint64_t> a, b;
  auto draw = [](std::vector<std::uint64_t>& out) {
    for (std::size_t i = 0; i < per_thread; ++i) out.push_back(SubscriptionHandle::next().id);
  };
  // std::ref is needed because std::thread copies its arguments. Each thread fills its own vector,
  // so only the counter is shared.
  std::thread one(draw, std::ref(a));
  std::thread two(draw, std::ref(b));
  one.join();
  two.join();
  std::set<std::uint64_t> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  // A set keeps one copy of each id, so a single repeat among the 4000 draws would leave 3999.
  EXPECT_EQ(all.size(), 2 * per_thread);
  // Zero is never handed out.
  EXPECT_GE(*all.begin(), 1u);
}

}  // namespace
}  // namespace mw::supabase::realtime
