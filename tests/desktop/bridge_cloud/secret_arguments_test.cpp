// The secrets of these families cross the application's object as
// SecretString only: a plain text does not even compile where one belongs,
// so no caller can hand a password or token over as an ordinary string.

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/security/secret_string.hpp"
#include "desktop/bridge/core.hpp"

namespace mw::bridge {
namespace {

using Core = MarblewickCoreProtocol;
using Text = std::string;
using Secret = SecretString;

// Callable with `Secret` where the secret goes, and not with a plain text there.
template <auto Method, class... Args>
concept TakesSecretAs = std::is_invocable_v<decltype(Method), Core&, Args...>;

static_assert(TakesSecretAs<&Core::connect_supabase, Text, Text, Secret, Secret, Text, Text, std::uint64_t>);
static_assert(!TakesSecretAs<&Core::connect_supabase, Text, Text, Text, Secret, Text, Text, std::uint64_t>);
static_assert(!TakesSecretAs<&Core::connect_supabase, Text, Text, Secret, Text, Text, Text, std::uint64_t>);
static_assert(TakesSecretAs<&Core::setup_encryption, Secret> && !TakesSecretAs<&Core::setup_encryption, Text>);
static_assert(TakesSecretAs<&Core::unlock_vault, Secret> && !TakesSecretAs<&Core::unlock_vault, Text>);
static_assert(TakesSecretAs<&Core::rotate_encryption_key, Secret> && !TakesSecretAs<&Core::rotate_encryption_key, Text>);
static_assert(TakesSecretAs<&Core::export_recovery_key, Secret> && !TakesSecretAs<&Core::export_recovery_key, Text>);
static_assert(TakesSecretAs<&Core::export_recovery_key_in_worker, Secret> &&
              !TakesSecretAs<&Core::export_recovery_key_in_worker, Text>);
static_assert(TakesSecretAs<&Core::import_recovery_key, Secret, Secret>);
static_assert(!TakesSecretAs<&Core::import_recovery_key, Text, Secret> &&
              !TakesSecretAs<&Core::import_recovery_key, Secret, Text>);
static_assert(TakesSecretAs<&Core::github_store_token, Secret> && !TakesSecretAs<&Core::github_store_token, Text>);
static_assert(TakesSecretAs<&Core::github_store_token_in_worker, Secret> &&
              !TakesSecretAs<&Core::github_store_token_in_worker, Text>);
// And the token GitHub answers with comes back as one.
static_assert(std::same_as<decltype(ffi::FfiPollStatus::Success::token), SecretString>);

}  // namespace
}  // namespace mw::bridge
