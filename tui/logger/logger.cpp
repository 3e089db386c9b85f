/*
 * Creates the log table and appends messages to it, opening the store anew in each call and
 * handing failures back to the caller. init has to succeed once before log, whose insert needs the
 * table; the message travels as a bound parameter.
 */
#include "tui/logger/logger.hpp"

#include <string>

namespace mw::tui::logger {

Result<void> init(const config::platform::Store& store) {
  auto storage = store.open_store();
  if (!storage) return std::unexpected(std::move(storage.error()));
  auto created = storage->execute_sql("CREATE TABLE IF NOT EXISTS logs (timestamp TIMESTAMP DEFAULT (now()), message TEXT)");
  if (!created) return std::unexpected(std::move(created.error()));
  return {};
}

Result<void> log(const config::platform::Store& store, std::string_view message) {
  auto storage = store.open_store();
  if (!storage) return std::unexpected(std::move(storage.error()));
  auto inserted = storage->execute({.text = "INSERT INTO logs (message) VALUES (?)", .params = {std::string(message)}});
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return {};
}

}  // namespace mw::tui::logger
