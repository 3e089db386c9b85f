#include "core/local/store/transaction.hpp"

#include <spdlog/spdlog.h>

namespace mw::local {

Result<Transaction> Transaction::begin(Storage& storage) {
  if (auto begun = storage.execute_sql("BEGIN IMMEDIATE"); !begun) return std::unexpected(std::move(begun.error()));
  return Transaction(storage);
}

Transaction::~Transaction() { rollback(); }

void Transaction::rollback() noexcept {
  Storage* storage = std::exchange(storage_, nullptr);
  if (storage == nullptr) return;
  if (auto rolled_back = storage->execute_sql("ROLLBACK"); !rolled_back) {
    spdlog::error("Failed to roll back a transaction error={}", rolled_back.error().display());
  }
}

Result<void> Transaction::commit() {
  if (auto committed = storage_->execute_sql("COMMIT"); !committed) return std::unexpected(std::move(committed.error()));
  storage_ = nullptr;
  return {};
}

}  // namespace mw::local
