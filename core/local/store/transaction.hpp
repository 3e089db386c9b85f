#pragma once

// One SQLite transaction over the statements run while it lives: begun
// immediately (the write lock is taken at once, not at the first write) and
// rolled back when it is dropped without a successful `commit`.

#include <utility>

#include "core/error/error.hpp"
#include "core/local/store/storage.hpp"

namespace mw::local {

class Transaction {
 public:
  // Fails with the engine's error, also when a transaction is already open
  // on the storage (transactions do not nest).
  [[nodiscard]] static Result<Transaction> begin(Storage& storage);

  Transaction(Transaction&& other) noexcept : storage_(std::exchange(other.storage_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  // Makes every statement of the transaction permanent. On failure the
  // transaction is rolled back when this object goes.
  [[nodiscard]] Result<void> commit();

  // Undoes every statement of the transaction now rather than when this
  // object goes; a failure is only logged. Nothing is left to commit.
  void rollback() noexcept;

 private:
  explicit Transaction(Storage& storage) noexcept : storage_(&storage) {}
  Storage* storage_;
};

}  // namespace mw::local
