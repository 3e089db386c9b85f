// Two devices of one user on the cloud emulator: one pushes N notes (each
// created with its id, then given a 2 KB text by a versioned write), the
// other pulls them (one delta, then each note's content). Prints, per size,
// the requests per note the emulator's journal counted and the wall time
// per note of each side.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/net/curl_http_client.hpp"
#include "core/security/uuid.hpp"
#include "core/supabase/client.hpp"
#include "tests/support/cloud/emulator.hpp"

namespace {

using mw::supabase::SupabaseClient;
using Clock = std::chrono::steady_clock;

constexpr const char* email = "bench@example.com";
constexpr const char* password = "passphrase123";

// Every caller dereferences its result right after the error check, which holds only because this
// ends the process and does not return. `std::exit` does not unwind the stack, so the emulator and
// clients local to `run` are not destroyed on this path.
[[noreturn]] void fail(const std::string& what, const mw::Error& error) {
  std::fprintf(stderr, "%s: %s\n", what.c_str(), error.display().c_str());
  std::exit(1);
}

// Signs in and then registers, on an HTTP client of its own, so the two devices have separate
// client objects. The user must exist in the emulator first. A failure of either step ends the
// process, so callers use the pointer without checking the steps again.
std::unique_ptr<SupabaseClient> device(mw::test::cloud::CloudEmulator& emulator, const char* name) {
  auto client = SupabaseClient::connect(emulator.base_url(), emulator.anon_key(), email, mw::SecretString(password),
                                        mw::supabase::ClientSeams{.http = std::make_shared<mw::net::CurlHttpClient>()});
  if (!client) fail("sign in", client.error());
  if (auto registered = (*client)->register_device({.name = name, .platform = "linux"}); !registered) {
    fail("register", registered.error());
  }
  return std::move(*client);
}

// `n` must not be zero. 50 ms over 1,000 notes gives 50.0.
double micros_per(Clock::duration elapsed, std::size_t n) {
  return std::chrono::duration<double, std::micro>(elapsed).count() / static_cast<double>(n);
}

// Each size gets a new emulator, so notes of the 1,000 run cannot turn up in the delta of the
// 10,000 run and break the count check.
void run(std::size_t n) {
  mw::test::cloud::CloudEmulator emulator;
  (void)emulator.auth().add_user(email, password);
  auto pusher = device(emulator, "pusher");
  auto puller = device(emulator, "puller");
  const std::string text(2048, 'x');
  // Drops the requests of both sign-ins and registrations, so the push count holds those of the
  // loop alone.
  emulator.journal().clear();

  const auto push_start = Clock::now();
  for (std::size_t i = 0; i < n; ++i) {
    auto note = pusher->add_note_with_id({.note_id = mw::security::generate_uuid_v7(),
                                          .directory_id = pusher->root_id(),
                                          .name = "note " + std::to_string(i)});
    if (!note) fail("add note", note.error());
    // The version the create returned goes back as the expected one, so this write has to follow
    // its own create.
    auto saved = pusher->update_note_content_versioned(
        {.note_id = note->id, .content = text, .expected_version = note->version_number, .content_hash = {}});
    if (!saved) fail("versioned write", saved.error());
  }
  const auto push_time = Clock::now() - push_start;
  // Counted after the clock has stopped, then cleared so that the pull starts from zero.
  const std::size_t push_requests = emulator.journal().requests().size();
  emulator.journal().clear();

  const auto pull_start = Clock::now();
  // The Unix epoch as the starting point makes the delta reach back over every note just pushed.
  auto delta = puller->sync_since({.since = "1970-01-01T00:00:00+00:00"});
  if (!delta) fail("sync since", delta.error());
  std::size_t bytes = 0;
  for (const mw::Note& note : delta->changed_notes) {
    auto content = puller->fetch_note_content({.note_id = note.id});
    if (!content) fail("fetch content", content.error());
    bytes += content->size();
  }
  const auto pull_time = Clock::now() - pull_start;
  const std::size_t pull_requests = emulator.journal().requests().size();
  // Guards the figures: a pull that missed notes or text would look fast. For 1,000 notes the
  // contents must add up to 1,000 * 2,048 = 2,048,000 bytes.
  if (delta->changed_notes.size() != n || bytes != n * text.size()) {
    std::fprintf(stderr, "pulled %zu notes of %zu bytes, expected %zu\n", delta->changed_notes.size(), bytes, n);
    std::exit(1);
  }

  // The bracket splits the pull's requests by counting one per content fetch and giving the rest
  // to the delta: 1,001 requests for 1,000 notes print as "1 + 1000".
  std::printf("%6zu notes  push: %.2f requests/note %8.1f us/note   pull: %.2f requests/note (%zu + %zu) %8.1f us/note\n",
              n, static_cast<double>(push_requests) / static_cast<double>(n), micros_per(push_time, n),
              static_cast<double>(pull_requests) / static_cast<double>(n), pull_requests - n, n,
              micros_per(pull_time, n));
  std::fflush(stdout);
}

}  // namespace

int main() {
  std::printf("cloud sync: one device pushes, another pulls, on the emulator\n");
  for (const std::size_t n : {1'000, 10'000}) run(n);
  return 0;
}
