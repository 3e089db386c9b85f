#include "core/local/store/transaction.hpp"

#include <spdlog/spdlog.h>

namespace mw::local {

namespace {

// Through the connection's kept statements, so that they are prepared once
// per connection rather than for every transaction.
Result<sql::StatementResult> run(Storage& storage, std::string_view text) {
  return storage.execute(sql::Statement{std::string(text), {}});
}

}  // namespace

Result<Transaction> Transaction::begin(Storage& storage) {
  if (auto begun = run(storage, "BEGIN IMMEDIATE"); !begun) return std::unexpected(std::move(begun.error()));
  return Transaction(storage);
}

Transaction::~Transaction() { rollback(); }

void Transaction::rollback() noexcept {
  Storage* storage = std::exchange(storage_, nullptr);
  if (storage == nullptr) return;
  if (auto rolled_back = run(*storage, "ROLLBACK"); !rolled_back) {
    spdlog::error("Failed to roll back a transaction error={}", rolled_back.error().display());
  }
}

Result<void> Transaction::commit() {
  if (auto committed = run(*storage_, "COMMIT"); !committed) return std::unexpected(std::move(committed.error()));
  storage_ = nullptr;
  return {};
}

}  // namespace mw::local
