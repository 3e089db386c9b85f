// The desktop boundary's bulk push of a whole notebook against the cloud
// emulator, through the method body as the C entry calls it: notebooks of
// 1,000 and 10,000 notes with their files, in leaf folders of 100, pushed
// once (every note created in the cloud, its sync base recorded), then
// pushed again unchanged, which is what the application does at every
// start. Prints, per size, the wall time and the requests per note the
// emulator's journal counted for each run. An unchanged note must cost at
// most its existence check and its hash comparison, whatever the size.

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

Run push_all(const std::shared_ptr<mw::ffi::MarblewickCore>& core, mw::test::cloud::CloudEmulator& emulator,
             std::size_t notes) {
  emulator.journal().clear();
  const auto start = Clock::now();
  auto future = mw::ffi::bodies::sync_all_notes_to_cloud(core);
  const mw::ffi::CallOutcome outcome = mw::bench::finish(*future, "sync_all_notes_to_cloud");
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
  std::printf("%-26s %6zu notes  %8.2f s  %8.1f us/note  %5.2f requests/note  synced %llu skipped %llu failed %llu\n",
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

  const Run first = push_all(core, emulator, notes);
  if (first.result.synced != notes) fail("the first push", std::to_string(first.result.synced) + " notes synced");
  print("first push (all new)", notes, first);
  const Run again = push_all(core, emulator, notes);
  print("second push (unchanged)", notes, again);
  core->disconnect_cloud();
}

}  // namespace

int main() {
  spdlog::set_level(spdlog::level::err);
  const mw::bench::TempHome home;
  for (const std::size_t notes : {std::size_t{1000}, std::size_t{10000}}) bench(home.path(), notes);
  return 0;
}
