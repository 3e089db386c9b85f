#pragma once

// A keychain in memory with faults on demand, for the token stores' tests.
// It keeps every write and removal in order, so a test can check how a
// store walked its entries (rollbacks, clean-ups).

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/keychain.hpp"

namespace mw::test {

class MemoryKeychain final : public platform::Keychain {
 public:
  using Key = std::pair<std::string, std::string>;  // service, account

  std::map<Key, SecretString> entries;
  // The 1-based number of the write that fails (0: none), and whether every
  // write from that one on fails too.
  int fail_write_number = 0;
  bool writes_stay_failing = false;
  bool fail_reads = false;
  std::set<std::string> fail_read_of;  // accounts
  std::set<std::string> fail_removal_of;  // accounts
  // "set account" and "remove account", in order.
  std::vector<std::string> journal;

  Result<std::optional<SecretString>> get(std::string_view service, std::string_view account) override {
    if (fail_reads || fail_read_of.contains(std::string(account))) {
      return std::unexpected(Error::keychain("read refused"));
    }
    auto it = entries.find({std::string(service), std::string(account)});
    if (it == entries.end()) return std::optional<SecretString>();
    return std::optional<SecretString>(it->second);
  }

  Result<void> set(std::string_view service, std::string_view account, const SecretString& secret) override {
    ++writes_;
    if (fail_write_number != 0 &&
        (writes_ == fail_write_number || (writes_stay_failing && writes_ > fail_write_number))) {
      return std::unexpected(Error::keychain("write refused"));
    }
    journal.push_back("set " + std::string(account));
    entries.insert_or_assign({std::string(service), std::string(account)}, secret);
    return {};
  }

  Result<void> remove(std::string_view service, std::string_view account) override {
    if (fail_removal_of.contains(std::string(account))) return std::unexpected(Error::keychain("removal refused"));
    journal.push_back("remove " + std::string(account));
    entries.erase({std::string(service), std::string(account)});
    return {};
  }

  std::optional<std::string> value(std::string_view service, std::string_view account) const {
    auto it = entries.find({std::string(service), std::string(account)});
    if (it == entries.end()) return std::nullopt;
    return std::string(it->second.expose());
  }

 private:
  int writes_ = 0;
};

}  // namespace mw::test
