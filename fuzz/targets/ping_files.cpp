// The files the ping library shares with the agent-side tool and the other
// programs of this user: the first byte chooses which one the rest of the
// input becomes ('n' "notifications.json", 'q' "queue.json", 't'
// "ping-token.json", 'a' "auth-secrets.json"; any other byte by its value).
// What a file reads as is written back and reads the same; answering one
// notification, adding, removing or clearing queued answers, and storing or
// deleting the token's keys of the shared store change exactly that item or
// those keys and leave the rest as they read; a change that is refused
// leaves the file byte for byte.

#include "fuzz/targets/fuzz_target.hpp"
#include "fuzz/targets/scratch_files.hpp"

#include "core/auth/token_entries.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/data/json/json.hpp"
#include "ping/local_storage.hpp"
#include "ping/token_files.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace mw;
namespace fs = std::filesystem;
using ping::LocalNotification;
using ping::NotificationStatus;
using ping::QueueItem;

// An answer with what a writer must escape, and a letter beyond ASCII.
const std::string answer = "yes, \"ship\" it\n\xc3\xa9";

ping::LocalBackend ping_store(const platform::UserPaths& paths, const platform::Clock& clock) {
  auto store = ping::LocalBackend::create(paths, clock);
  MW_FUZZ_CHECK(store.has_value());
  return std::move(*store);
}

bool is_pending(const LocalNotification& notification) { return notification.status == NotificationStatus::Pending; }

std::vector<LocalNotification> pending_of(std::vector<LocalNotification> all) {
  std::erase_if(all, [](const LocalNotification& n) { return !is_pending(n); });
  return all;
}

void check_notifications(const fuzz::ScratchHome& home, std::string_view text, std::size_t choice) {
  const ping::LocalBackend store = ping_store(home.paths, home.clock);
  const fs::path& file = store.notifications_path();
  fuzz::write_bytes(file, text);
  auto listed = store.list_pending_notifications();
  if (!listed) return;
  auto read = json::read<std::vector<LocalNotification>>(text);
  std::vector<LocalNotification> all = read ? std::move(*read) : std::vector<LocalNotification>{};
  MW_FUZZ_CHECK(*listed == pending_of(all));

  const std::string id = all.empty() ? std::string("none") : all[choice % all.size()].id;
  const auto first = std::ranges::find(all, id, &LocalNotification::id);
  const bool answerable = first != all.end() && first->status != NotificationStatus::Responded;
  auto answered = store.respond_to_notification(id, answer);
  MW_FUZZ_CHECK(answered.has_value() == answerable);
  if (!answerable) {
    MW_FUZZ_CHECK(fuzz::read_bytes(file) == text);
    return;
  }
  first->status = NotificationStatus::Responded;
  first->response = answer;
  auto again = json::read<std::vector<LocalNotification>>(fuzz::read_bytes(file));
  MW_FUZZ_CHECK(again && *again == all);
  auto left = store.list_pending_notifications();
  MW_FUZZ_CHECK(left && *left == pending_of(all));
}

void check_queue(const fuzz::ScratchHome& home, std::string_view text, std::size_t choice) {
  const ping::LocalBackend store = ping_store(home.paths, home.clock);
  const fs::path& file = store.queue_path();
  fuzz::write_bytes(file, text);
  auto listed = store.list_queued_responses();
  if (!listed) {
    // An unreadable file is no queue to change.
    MW_FUZZ_CHECK(!store.add_queued_response("x"));
    MW_FUZZ_CHECK(fuzz::read_bytes(file) == text);
    return;
  }
  std::vector<QueueItem> items = std::move(*listed);
  switch (choice % 3) {
    case 0: {
      auto added = store.add_queued_response(" \t" + answer + "\n ");
      if (items.size() >= ping::max_queue_items) {
        MW_FUZZ_CHECK(!added && added.error().kind() == ping::PingErrorKind::InvalidRequest);
        MW_FUZZ_CHECK(fuzz::read_bytes(file) == text);
        return;
      }
      MW_FUZZ_CHECK(added.has_value());
      const auto now = std::chrono::duration_cast<std::chrono::seconds>(home.clock.wall_now().time_since_epoch());
      items.push_back({.id = *added, .message = answer, .created_at = now.count()});
      break;
    }
    case 1: {
      const std::string id = items.empty() ? std::string("none") : items[choice % items.size()].id;
      MW_FUZZ_CHECK(store.remove_queued_response(id).has_value());
      std::erase_if(items, [&](const QueueItem& item) { return item.id == id; });
      break;
    }
    default:
      MW_FUZZ_CHECK(store.clear_queue().has_value());
      items.clear();
      break;
  }
  auto again = store.list_queued_responses();
  MW_FUZZ_CHECK(again && *again == items);
}

// A token read from the legacy file is saved in its pretty form and reads
// back the same, and so it does through the shared store's keys.
void check_token_file(const fuzz::ScratchHome& home, std::string_view text, std::size_t) {
  const ping::TokenFiles files(home.paths, home.clock);
  const fs::path file = home.config_dir() / std::string(legacy_ping_file);
  fuzz::write_bytes(file, text);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  auto loaded = files.load_from_file();
  if (!loaded || !*loaded) return;
  const ping::AuthToken& token = **loaded;
  MW_FUZZ_CHECK(ping::read_auth_token(ping::to_compact_json(token).expose()) == token);
  MW_FUZZ_CHECK(files.save_to_file(token).has_value());
  MW_FUZZ_CHECK(fuzz::read_bytes(file) == ping::to_pretty_json(token).expose());
  auto again = files.load_from_file();
  MW_FUZZ_CHECK(again && *again == token);

  MW_FUZZ_CHECK(files.store_shared_fallback_token(token).has_value());
  auto entries = files.load_shared_fallback_store();
  MW_FUZZ_CHECK(entries.has_value());
  auto session = tokens_from_entries(*entries);
  MW_FUZZ_CHECK(session && session->access_token == token.access_token &&
                session->refresh_token == token.refresh_token && session->user_id == token.user_id &&
                session->email == token.email && session->expires_at == token.expires_at && !session->user_created_at);
}

void check_shared_store(const fuzz::ScratchHome& home, std::string_view text, std::size_t choice) {
  const ping::TokenFiles files(home.paths, home.clock);
  const fs::path file = home.config_dir() / std::string(fallback_token_file);
  fuzz::write_bytes(file, text);
  auto loaded = files.load_shared_fallback_store();
  if (!loaded) {
    MW_FUZZ_CHECK(fuzz::read_bytes(file) == text);
    return;
  }
  TokenEntries expected = std::move(*loaded);
  const std::string before = fuzz::read_bytes(file);
  bool rewritten = true;
  switch (choice % 3) {
    case 0: {
      const ping::AuthToken token{.access_token = SecretString("acc\"ess"),
                                  .refresh_token = SecretString("new-refresh"),
                                  .user_id = "u-1",
                                  .email = "ann@example.com",
                                  .expires_at = 1700000000};
      MW_FUZZ_CHECK(files.store_shared_fallback_token(token).has_value());
      expected.insert_or_assign(std::string(access_token_account), token.access_token);
      expected.insert_or_assign(std::string(refresh_token_account), token.refresh_token);
      expected.insert_or_assign(std::string(user_id_account), SecretString(token.user_id));
      expected.insert_or_assign(std::string(user_email_account), SecretString(token.email));
      expected.insert_or_assign(std::string(expires_at_account), SecretString("1700000000"));
      expected.erase(std::string(user_created_at_account));
      break;
    }
    case 1: {
      MW_FUZZ_CHECK(files.delete_shared_fallback_auth_entries().has_value());
      rewritten = false;
      for (std::string_view key : token_accounts) rewritten |= expected.erase(std::string(key)) > 0;
      rewritten |= expected.erase(std::string(ping::shared_fallback_prefer_key)) > 0;
      break;
    }
    default:
      files.set_shared_fallback_prefer_flag_best_effort("u-1");
      expected.insert_or_assign(std::string(ping::shared_fallback_prefer_key), SecretString("u-1"));
      break;
  }
  if (!rewritten) {
    MW_FUZZ_CHECK(fuzz::read_bytes(file) == before);
  } else if (expected.empty()) {
    MW_FUZZ_CHECK(!fs::exists(file));
  } else {
    MW_FUZZ_CHECK(fuzz::read_bytes(file) == serialize_token_entries(expected).expose());
  }
  auto again = files.load_shared_fallback_store();
  MW_FUZZ_CHECK(again && *again == expected);
}

}  // namespace

MW_FUZZ_TARGET(ping_files) {
  spdlog::set_level(spdlog::level::off);  // a warning per malformed file would be most of the work
  fuzz::check_chosen_file<4>(data, size, "nqta",
                             {check_notifications, check_queue, check_token_file, check_shared_store});
  return 0;
}
