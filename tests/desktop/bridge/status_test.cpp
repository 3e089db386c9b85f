// The core's status records as the application's models, and the refusal of
// an unsigned 64-bit count that does not fit the models' signed width.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/bridge/convert/status.hpp"
#include "desktop/bridge/converters.hpp"
#include "tests/desktop/bridge/boundary.hpp"

namespace mw::bridge {
namespace {

using mw::test::through_the_boundary;

// 2^63 - 1, the largest count a signed 64-bit field can hold, kept unsigned so that it compares
// and adds as the core's counts do.
constexpr std::uint64_t largest_signed = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
// The addition is unsigned and so cannot overflow here; the same sum in the signed type would be
// undefined.
constexpr std::uint64_t two_to_the_63 = largest_signed + 1;

TEST(ModelConversionsStatus, EveryStatusRecordFromCoreBytes) {
  // valid_count sits exactly at the limit and must still convert. The mappings run n2, n1 to show
  // that their order is kept.
  const ffi::FfiReconciliationResult reconciliation{
      .cleaned_count = 2,
      .valid_count = largest_signed,
      .orphaned_mappings = {{.note_id = "n2", .local_path = "/b.md", .note_name = "B"},
                            {.note_id = "n1", .local_path = "/a.md", .note_name = "A"}},
      .errors = {"Failed to remove mapping for note n3: locked"}};
  // Converting a record with such counts can be refused, so the result is unwrapped with value();
  // the records without them further down convert to a plain model.
  EXPECT_EQ(to_model(through_the_boundary(reconciliation)).value(),
            (models::ReconciliationResult{2,
                                          std::numeric_limits<std::int64_t>::max(),
                                          {{"n2", "/b.md", "B"}, {"n1", "/a.md", "A"}},
                                          {"Failed to remove mapping for note n3: locked"}}));
  // The four counts are all different, so two of them exchanged in the conversion would be
  // noticed.
  const ffi::FfiRegistrationResult registration{.success_count = 4,
                                                .errors = {{.path = "/c.md", .message = "unreadable"}},
                                                .migrated_count = 1,
                                                .skipped_count = 2,
                                                .regenerated_count = 3};
  EXPECT_EQ(to_model(through_the_boundary(registration)).value(),
            (models::RegistrationResult{4, {{"/c.md", "unreadable"}}, 1, 2, 3}));
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiEncryptionStatus{.is_configured = true, .is_unlocked = false})),
            (models::EncryptionStatus{true, false}));
  // The maximum is 2^32 and the remainder is ten less, 4294967286; a count cut to 32 bits would
  // turn the maximum into 0.
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiKeyUsageStats{.usage_count = 10,
                                                                .max_usage = 4294967296ULL,
                                                                .remaining_operations = 4294967286ULL,
                                                                .needs_rotation = false,
                                                                .usage_percentage = 0.5}))
                .value(),
            (models::KeyUsageStats{10, 4294967296LL, 4294967286LL, false, 0.5}));
  EXPECT_EQ(to_model(through_the_boundary(ffi::FfiCurrentUser{.user_id = "u1", .email = "ann@example.com"})),
            (models::CurrentUser{"u1", "ann@example.com"}));

  auto daemon = Converter<ffi::FfiDaemonServiceStatus>::lift(
      mw::test::golden_bytes("a daemon service status with a path and two errors"));
  ASSERT_TRUE(daemon.has_value());
  EXPECT_EQ(to_model(*daemon), (models::DaemonServiceStatus{true, false, "/bin/mw", {"bad", "no"}}));
}

using Refusal = std::optional<models::MarblewickError>;

// The conversion's refusal of a record whose `field` holds a given count,
// the record written by the core and read back.
template <class Record>
std::function<Refusal(std::uint64_t)> refusal_with(std::uint64_t Record::*field) {
  // The member pointer is captured by value because the function outlives this call.
  return [field](std::uint64_t count) -> Refusal {
    // The other fields are value-initialized, so a refusal can come just from the count set next.
    Record record{};
    record.*field = count;
    auto converted = to_model(through_the_boundary(record));
    if (converted) return std::nullopt;
    return converted.error();
  };
}

TEST(ModelConversionsStatus, ACountOfTwoToThe63IsRefusedNamingItsField) {
  // std::function hides the record type, which lets rows for different records share one vector.
  struct Case {
    std::string field;
    std::function<Refusal(std::uint64_t)> convert;
  };
  const std::vector<Case> cases = {
      {"cleanedCount", refusal_with(&ffi::FfiReconciliationResult::cleaned_count)},
      {"validCount", refusal_with(&ffi::FfiReconciliationResult::valid_count)},
      {"successCount", refusal_with(&ffi::FfiRegistrationResult::success_count)},
      {"migratedCount", refusal_with(&ffi::FfiRegistrationResult::migrated_count)},
      {"regeneratedCount", refusal_with(&ffi::FfiRegistrationResult::regenerated_count)},
      {"usageCount", refusal_with(&ffi::FfiKeyUsageStats::usage_count)},
      {"remainingOperations", refusal_with(&ffi::FfiKeyUsageStats::remaining_operations)},
      {"synced", refusal_with(&ffi::FfiSyncAllResult::synced)},
      {"conflictsCreated", refusal_with(&ffi::FfiSyncAllResult::conflicts_created)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // The limit itself passes; the smallest refused count is one more, 9223372036854775808.
    EXPECT_EQ(c.convert(largest_signed), std::nullopt);
    // Cast to a signed 64-bit type these would become the lowest negative number and -1, which is
    // why they must be refused instead of converted.
    for (const std::uint64_t too_many : {two_to_the_63, std::numeric_limits<std::uint64_t>::max()}) {
      const auto refused = c.convert(too_many);
      ASSERT_TRUE(refused.has_value());
      EXPECT_EQ(refused->kind, models::MarblewickErrorKind::internal);
      // The payload has to name the field in the model's spelling, such as cleanedCount for
      // cleaned_count, and give the count in decimal.
      EXPECT_NE(refused->payload.find(c.field), std::string::npos) << refused->payload;
      EXPECT_NE(refused->payload.find(std::to_string(too_many)), std::string::npos) << refused->payload;
    }
  }
}

}  // namespace
}  // namespace mw::bridge
