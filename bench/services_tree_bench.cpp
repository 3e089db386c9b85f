// The desktop's full-tree listing (`NoteService::fetch_full_tree`) against
// the cloud emulator, on 1,000 and 10,000 notes in folders of 100: pages of
// 1,000 rows in flight together after one count per kind with a full first
// page. Prints, per size, the median wall time of a listing over several
// runs (after one untimed run), that time per note, the requests of one
// listing, and the growth of the time per note from the smaller size.

#include <QCoreApplication>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/support/temp_home.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/ffi/abi.hpp"
#include "core/ffi/core.hpp"
#include "core/platform/user_paths.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/current_device.hpp"
#include "desktop/services/encryption_service.hpp"
#include "desktop/services/notes/note_service.hpp"
#include "tests/support/cloud/emulator.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* email = "bench@example.com";
constexpr const char* password = "passphrase123";
constexpr std::size_t notes_per_folder = 100;

// Reports no device id, so the note service is built without an identity for this machine and the
// benchmark needs no device registration.
class NoDevice final : public mw::services::CurrentDevice {
 public:
  [[nodiscard]] std::optional<std::string> current_device_id() const override { return std::nullopt; }
};

// Ends the process with status 1, so a failed setup or a wrong listing can never be printed as a
// timing.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// `notes` notes of the user in folders of 100, one insert per table.
void seed(mw::test::cloud::CloudEmulator& emulator, const std::string& user_id, std::size_t notes) {
  // The count must be a multiple of `notes_per_folder`. The division sets how many folders exist,
  // and the same division below picks each note's folder, so with 250 notes there would be 2
  // folders while note 200 asks for index 2.
  auto folders = nlohmann::json::array();
  std::vector<std::string> folder_ids;
  for (std::size_t i = 0; i < notes / notes_per_folder; ++i) {
    folders.push_back({{"name", "Folder " + std::to_string(i)}, {"parent_id", "root"}, {"user_id", user_id}});
  }
  emulator.seed("directories", folders);
  // The ids are read back from the emulator because the rows above are inserted without one. Their
  // order does not matter: whichever folder comes first, each id receives one block of 100 notes.
  for (const auto& row : emulator.rows("directories")) folder_ids.push_back(row["id"].get<std::string>());
  auto rows = nlohmann::json::array();
  for (std::size_t i = 0; i < notes; ++i) {
    // Notes fill folders in consecutive blocks: note 250 goes to `folder_ids[2]`. Each carries
    // 1,024 bytes of content.
    rows.push_back({{"name", "Note " + std::to_string(i)},
                    {"directory_id", folder_ids[i / notes_per_folder]},
                    {"content", std::string(1024, 'x')},
                    {"user_id", user_id}});
  }
  emulator.seed("notes", rows);
}

struct Figures {
  double median_ms = 0;
  std::size_t requests = 0;
};

// Builds a new emulator, user and session for one size, so neither rows nor journal entries carry
// over from the previous size. The home and the encryption service are shared between sizes.
Figures run(std::size_t notes, const mw::bench::TempHome& home, mw::services::EncryptionService& encryption) {
  mw::test::cloud::CloudEmulator emulator;
  (void)emulator.auth().add_user(email, password);
  auto issued = emulator.auth().sign_in(email, password);
  if (!issued) fail("sign in");
  const auto config_dir = mw::bench::make_unique_dir(home.path(), "session");
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // The emulator gives a lifetime in seconds, while the stored session holds an absolute time,
  // hence the addition to the current Unix time.
  mw::AuthTokens tokens{.access_token = mw::SecretString(issued->access_token),
                        .refresh_token = mw::SecretString(issued->refresh_token),
                        .user_id = issued->user_id,
                        .email = issued->email,
                        .expires_at = static_cast<std::uint64_t>(now.count() + issued->expires_in)};
  // The session reaches the manager through `config_dir`: it is written here by one storage
  // object, and the manager below gets a second one over the same directory. It must be stored
  // before the manager is configured.
  if (!mw::DaemonTokenStorage(nullptr, config_dir).store_tokens(tokens)) fail("store the session");
  seed(emulator, issued->user_id, notes);

  // Declared before the manager, which keeps a pointer to it in its seams; locals are destroyed in
  // reverse order, so the worker outlives the manager.
  mw::services::NetworkWorker worker;
  mw::services::SupabaseClientManager manager(std::make_unique<mw::DaemonTokenStorage>(nullptr, config_dir),
                                              mw::services::ManagerSeams{.worker = &worker});
  auto configured = QCoro::waitFor(manager.configure(
      mw::services::CloudEndpoint{.url = emulator.base_url(), .anon_key = mw::SecretString(emulator.anon_key())}));
  if (!configured) fail("configure: " + configured.error().full_description);
  const NoDevice device;
  mw::services::NoteService service(manager, encryption, device);

  // Folders are listed as items too: 1,000 notes give 1,010 items, and 10,000 give 10,100.
  const std::size_t expected = notes + notes / notes_per_folder;
  const auto list = [&] {
    auto tree = QCoro::waitFor(service.fetch_full_tree());
    if (!tree) fail("full tree: " + tree.error().full_description);
    // A listing that lost or repeated a page would make the time meaningless, so the size is
    // checked on every run, including the timed ones.
    if (tree->size() != expected) fail("full tree: " + std::to_string(tree->size()) + " items");
  };
  list();
  // Drops the requests of sign-in, seeding and the untimed listing, so that the journal holds just
  // those of the timed runs when it is divided by `runs`.
  emulator.journal().clear();
  // Both counts are odd, so the median is a measured sample: index 7 of 15, or index 2 of 5.
  const int runs = notes <= 1000 ? 15 : 5;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    list();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return Figures{.median_ms = times[times.size() / 2],
                 .requests = emulator.journal().requests().size() / static_cast<std::size_t>(runs)};
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first because the paths below are taken from the environment, which must already point
  // at the temporary home.
  mw::bench::TempHome home;
  // `QCoro::waitFor` spins a Qt event loop, so the application object has to exist before `run` is
  // called.
  QCoreApplication application(argc, argv);
  const auto paths = mw::platform::UserPaths::from_environment();
  auto core =
      mw::bridge::MarblewickCore::from_raw_pointer(mw::ffi::abi::new_handle(mw::ffi::MarblewickCore::make(paths)));
  mw::services::EncryptionService encryption(core, paths);

  std::printf("full tree: folders of 100 notes on the emulator, median of several listings\n");
  double first_per_note = 0;
  for (const std::size_t notes : {1'000, 10'000}) {
    const auto figures = run(notes, home, encryption);
    // Milliseconds to microseconds, then per note: a median of 50 ms over 1,000 notes is 50 us per
    // note.
    const double per_note_us = figures.median_ms * 1000.0 / static_cast<double>(notes);
    // The first size becomes the baseline and so prints a growth of 1.00x. A later ratio near 1
    // means that the listing time grows in proportion to the notes.
    if (first_per_note == 0) first_per_note = per_note_us;
    std::printf("%6zu notes  %8.1f ms/listing  %6.1f us/note  %zu requests/listing  growth per note %.2fx\n", notes,
                figures.median_ms, per_note_us, figures.requests, per_note_us / first_per_note);
    // Shows a finished size at once even when the output is piped, since the next one takes
    // longer.
    std::fflush(stdout);
  }
  return 0;
}
