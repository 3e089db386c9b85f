// The daemon's full upload scan against the cloud emulator. N note files
// under a watch root, their notes already in the cloud and mapped to them,
// and this device in step with each (a first scan records the bases); then
// the measured scan over N unchanged files, and one over N files of which
// 1% were edited. Prints, per run, the wall time per file and the requests
// per file the emulator's journal counted.

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/fail.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/security/integrity.hpp"
#include "core/security/uuid.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/sync_base.hpp"
#include "core/sync/sync_context.hpp"
#include "core/sync/upload_scan.hpp"
#include "core/watcher/debouncer.hpp"
#include "tests/support/cloud/emulator.hpp"

namespace {

namespace fs = std::filesystem;
using mw::supabase::SupabaseClient;
using Clock = std::chrono::steady_clock;

constexpr const char* email = "bench@example.com";
constexpr const char* password = "passphrase123";

using mw::bench::fail;

// The id in the front matter ties the file to its cloud note. The seeded row holds `body` alone,
// without this block.
std::string note_text(const std::string& id, const std::string& body) {
  return "---\nmarblewick:\n  id: " + id + "\n  tags: [bench]\n---\n" + body;
}

// Opening truncates, so an edit replaces the whole file and does not append to it.
void write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) fail("write", path.string());
}

// The plain count is kept beside the ratio because a few requests over many files nearly vanish in
// it: 3 over 10,000 files print as 0.0003.
struct Result {
  double micros_per_file;
  double requests_per_file;
  std::size_t requests;
};

// Holds one temporary home, one emulator and one signed-in device. Once the constructor has run
// its first scan, `measured_scan` and `edit_every` can follow in whatever order a run needs, each
// working on the state the last one left.
class Bench {
 public:
  explicit Bench(std::size_t n) : n_(n) {
    // `mkdtemp` writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/marblewick-scan-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) fail("mkdtemp", "failed");
    dir_ = pattern;
    // Derived from the temporary directory, not from the home of the user running the benchmark.
    user_paths_ = mw::platform::UserPaths::at_home(dir_);
    fs::create_directories(dir_ / "notes");
    fs::create_directories(dir_ / "config");
    roots_ = {dir_ / "notes"};

    (void)emulator_.auth().add_user(email, password);
    auto client = SupabaseClient::connect(emulator_.base_url(), emulator_.anon_key(), email,
                                          mw::SecretString(password),
                                          mw::supabase::ClientSeams{.http = std::make_shared<mw::net::CurlHttpClient>()});
    if (!client) fail("sign in", client.error().display());
    client_ = std::move(*client);
    auto device = client_->register_device({.name = "bench", .platform = "linux"});
    if (!device) fail("register", device.error().display());
    auto bases = mw::sync::SyncBaseStore::open(dir_ / "config");
    if (!bases) fail("sync bases", bases.error().display());
    bases_ = std::move(*bases);

    // The notes as an earlier run left them: in the cloud, mapped here.
    nlohmann::json notes = nlohmann::json::array();
    nlohmann::json mappings = nlohmann::json::array();
    const std::string user = client_->user_id().value_or("");
    for (std::size_t i = 0; i < n; ++i) {
      const std::string id = mw::security::generate_uuid_v7();
      // For note 7 this is 6 + 2 + 1,024 + 1 = 1,033 bytes.
      const std::string body = "Note " + std::to_string(i) + "\n\n" + std::string(1024, 'x') + "\n";
      const fs::path path = dir_ / "notes" / ("note-" + std::to_string(i) + ".md");
      write(path, note_text(id, body));
      // Both vectors grow together, so one index names the same note in each; `edit_every` depends
      // on that.
      paths_.push_back(path);
      ids_.push_back(id);
      // Content and hash come from the same `body`, so the row agrees with itself and with the
      // text below the file's front matter.
      notes.push_back({{"id", id},
                       {"directory_id", client_->root_id()},
                       {"user_id", user},
                       {"name", "note-" + std::to_string(i)},
                       {"content", body},
                       {"content_hash", mw::security::compute_content_hash(body)},
                       {"version_number", 2}});
      // Joins the three parts made above: the id this device got on registering, the note's id,
      // and the path exactly as the scan is given it.
      mappings.push_back({{"device_id", device->id}, {"note_id", id}, {"user_id", user}, {"local_path", path.string()}});
    }
    emulator_.seed("notes", notes);
    emulator_.seed("device_note_mappings", mappings);
    // The first scan links the tag and records each note's base.
    scan();
  }

  ~Bench() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Edits every `stride`-th file.
  void edit_every(std::size_t stride) {
    // Starts at file 0: a stride of 100 over 10,000 files edits 0, 100, ... 9,900, which is 100
    // files or 1%. The stride must be at least 1, or the loop would not advance.
    for (std::size_t i = 0; i < n_; i += stride) {
      // The id stays, so the file is still the same note with a new body. The text depends on the
      // index alone, so a second call with the same stride writes the same bytes again.
      write(paths_[i], note_text(ids_[i], "Edited " + std::to_string(i) + "\n"));
    }
  }

  // Clearing the journal first leaves out the requests of earlier scans, and it is read only after
  // the clock has stopped.
  Result measured_scan() {
    emulator_.journal().clear();
    const auto start = Clock::now();
    scan();
    const auto elapsed = Clock::now() - start;
    const std::size_t requests = emulator_.journal().requests().size();
    return {std::chrono::duration<double, std::micro>(elapsed).count() / static_cast<double>(n_),
            static_cast<double>(requests) / static_cast<double>(n_), requests};
  }

 private:
  // The context is built anew for each scan, but the debouncer, bases and removals are members.
  // What one scan records there is what the next one starts from.
  void scan() {
    const mw::sync::SyncContext context{.client = *client_,
                                          .allowed_roots = roots_,
                                          .debouncer = debouncer_,
                                          .bases = *bases_,
                                          .config_dir = dir_ / "config",
                                          .removals = removals_,
                                          .paths = user_paths_};
    mw::sync::sync_all_tracked_files(context, paths_);
  }

  std::size_t n_;
  fs::path dir_;
  mw::platform::UserPaths user_paths_;
  std::vector<fs::path> roots_;
  // Declared before the client, so it is destroyed after it and the client never outlives its
  // server.
  mw::test::cloud::CloudEmulator emulator_;
  std::unique_ptr<SupabaseClient> client_;
  std::unique_ptr<mw::sync::SyncBaseStore> bases_;
  mw::watcher::SharedDebouncer debouncer_{mw::watcher::default_debounce_window};
  mw::sync::PendingRemovals removals_;
  std::vector<fs::path> paths_;
  std::vector<std::string> ids_;
};

void print(const char* what, std::size_t n, const Result& result) {
  std::printf("%6zu files %-12s %8.1f us/file   %.4f requests/file (%zu requests)\n", n, what, result.micros_per_file,
              result.requests_per_file, result.requests);
  std::fflush(stdout);
}

}  // namespace

int main() {
  // Keeps info messages out of the printed table and their cost out of the timing.
  spdlog::set_level(spdlog::level::warn);
  std::printf("full upload scan of tracked note files, on the emulator\n");
  double per_file_1k = 0;
  // The order matters: the 1,000 pass sets `per_file_1k`, which the 10,000 pass divides by. A rise
  // from 20 to 30 us per file prints as 1.50x.
  for (const std::size_t n : {1'000, 10'000}) {
    Bench bench(n);
    const Result unchanged = bench.measured_scan();
    print("unchanged", n, unchanged);
    if (n == 1'000) {
      per_file_1k = unchanged.micros_per_file;
    } else {
      std::printf("time per file from 1,000 to 10,000: %.2fx\n", unchanged.micros_per_file / per_file_1k);
      bench.edit_every(100);
      // Still divided by all 10,000 files, not by the 100 edited: 100 requests would print as
      // 0.0100 per file.
      print("1% changed", n, bench.measured_scan());
    }
  }
  return 0;
}
