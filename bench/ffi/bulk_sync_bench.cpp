// The desktop boundary's bulk push and bulk pull of a whole notebook against
// the cloud emulator, through the method bodies as the C entries call them:
// notebooks of 1,000 and 10,000 notes with their files, in leaf folders of
// 100, pushed once (every note created in the cloud, its sync base
// recorded), then pushed again unchanged, which is what the application
// does at every start; then a second device with an empty notebook pulls
// them all, and pulls again once it is up to date. Prints, per size and
// run, the wall time and the requests per note the emulator's journal
// counted, split by method and table. An unchanged note must cost at most
// its existence check and its hash comparison on a push, and no content
// request on an up-to-date pull, whatever the size.

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/support/fail.hpp"
#include "bench/support/boundary_calls.hpp"
#include "bench/support/notebook_fixture.hpp"
#include "bench/support/temp_home.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/core.hpp"
#include "core/ffi/wire.hpp"
#include "core/local/local_backend.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/platform/user_paths.hpp"
#include "core/supabase/client.hpp"
#include "tests/support/cloud/emulator.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* email = "bench@example.com";
constexpr const char* password = "passphrase123";

using mw::bench::fail;

struct Run {
  double seconds;
  double requests_per_note;
  mw::ffi::FfiSyncAllResult result;
  std::map<std::string, std::size_t> requests;  // by method and path
};

using BulkCall = std::shared_ptr<mw::ffi::CoreFuture> (*)(const std::shared_ptr<mw::ffi::MarblewickCore>&);

Run run_bulk(BulkCall call, const char* what, const std::shared_ptr<mw::ffi::MarblewickCore>& core,
             mw::test::cloud::CloudEmulator& emulator, std::size_t notes) {
  emulator.journal().clear();
  const auto start = Clock::now();
  auto future = call(core);
  const mw::ffi::CallOutcome outcome = mw::bench::finish(*future, what);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  auto result = mw::ffi::read_whole<mw::ffi::FfiSyncAllResult>(outcome.bytes);
  if (!result) fail("reading the result", result.error());
  const auto requests = emulator.journal().requests();
  std::map<std::string, std::size_t> by_kind;
  for (const auto& request : requests) ++by_kind[request.method + " " + request.path];
  return {seconds, static_cast<double>(requests.size()) / static_cast<double>(notes), std::move(*result),
          std::move(by_kind)};
}

void print(const char* what, std::size_t notes, const Run& run) {
  std::printf("%-28s %6zu notes  %8.2f s  %8.1f us/note  %5.2f requests/note  synced %llu skipped %llu failed %llu\n",
              what, notes, run.seconds, run.seconds * 1e6 / static_cast<double>(notes), run.requests_per_note,
              static_cast<unsigned long long>(run.result.synced), static_cast<unsigned long long>(run.result.skipped),
              static_cast<unsigned long long>(run.result.failed));
  for (const auto& [kind, count] : run.requests) {
    std::printf("    %-40s %6.2f per note\n", kind.c_str(), static_cast<double>(count) / static_cast<double>(notes));
  }
  std::fflush(stdout);
}

void bench(const fs::path& home, std::size_t notes) {
  const fs::path dir = mw::bench::make_unique_dir(home, ("bulk-push-" + std::to_string(notes)).c_str());
  auto db = mw::local::Db::single_file((dir / "data.redb").string());
  if (!db) fail("opening the notebook", db.error().display());
  auto filled = mw::bench::fill_notebook(*db, dir / "notes", notes, notes, 100);
  if (!filled) fail("filling the notebook", filled.error().display());

  const mw::platform::UserPaths paths{.home = home, .config_dir = dir / "config", .xdg_config_home = std::nullopt};
  auto core = mw::ffi::MarblewickCore::make(paths);
  auto adopted = core->adopt_notebook(std::make_unique<mw::local::LocalBackend>(std::move(*db)), dir);
  mw::bench::finish(*adopted, "adopting the notebook");

  mw::test::cloud::CloudEmulator emulator;
  (void)emulator.auth().add_user(email, password);
  auto client = mw::supabase::SupabaseClient::connect(
      emulator.base_url(), emulator.anon_key(), email, mw::SecretString(password),
      mw::supabase::ClientSeams{.http = std::make_shared<mw::net::CurlHttpClient>(), .user_paths = paths});
  if (!client) fail("signing in", client.error().display());
  core->connect_cloud(std::move(*client), email);

  const auto push = mw::ffi::bodies::sync_all_notes_to_cloud;
  const Run first = run_bulk(push, "sync_all_notes_to_cloud", core, emulator, notes);
  if (first.result.synced != notes) fail("the first push", std::to_string(first.result.synced) + " notes synced");
  print("first push (all new)", notes, first);
  print("second push (unchanged)", notes, run_bulk(push, "sync_all_notes_to_cloud", core, emulator, notes));
  core->disconnect_cloud();

  // A second device of the same user, its notebook empty.
  const fs::path other_dir = mw::bench::make_unique_dir(home, ("bulk-pull-" + std::to_string(notes)).c_str());
  const mw::platform::UserPaths other_paths{
      .home = other_dir, .config_dir = other_dir / "config", .xdg_config_home = std::nullopt};
  auto empty = mw::local::Db::single_file((other_dir / "data.redb").string());
  if (!empty) fail("opening the second notebook", empty.error().display());
  auto other = mw::ffi::MarblewickCore::make(other_paths);
  auto opened = other->adopt_notebook(std::make_unique<mw::local::LocalBackend>(std::move(*empty)), other_dir);
  mw::bench::finish(*opened, "adopting the second notebook");
  auto registered = mw::ffi::bodies::register_device(other, "bench B", "linux");
  mw::bench::finish(*registered, "register_device");
  auto other_client = mw::supabase::SupabaseClient::connect(
      emulator.base_url(), emulator.anon_key(), email, mw::SecretString(password),
      mw::supabase::ClientSeams{.http = std::make_shared<mw::net::CurlHttpClient>(), .user_paths = other_paths});
  if (!other_client) fail("signing in the second device", other_client.error().display());
  other->connect_cloud(std::move(*other_client), email);

  const auto pull = mw::ffi::bodies::pull_all_notes_from_cloud;
  const Run fresh = run_bulk(pull, "pull_all_notes_from_cloud", other, emulator, notes);
  if (fresh.result.synced != notes) fail("the first pull", std::to_string(fresh.result.synced) + " notes synced");
  print("first pull (empty notebook)", notes, fresh);
  print("second pull (up to date)", notes, run_bulk(pull, "pull_all_notes_from_cloud", other, emulator, notes));
  other->disconnect_cloud();
}

}  // namespace

int main() {
  spdlog::set_level(spdlog::level::err);
  const mw::bench::TempHome home;
  for (const std::size_t notes : {std::size_t{1000}, std::size_t{10000}}) bench(home.path(), notes);
  return 0;
}
