#pragma once

// The hosted project's tables, declared once: every table the client reads
// or writes, with its typed columns, keys, the defaults the client relies on
// and who may see and change its rows. There are no foreign keys: a
// reference only lets a read embed the row it names.

#include "tests/support/cloud/values.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mw::test::cloud {

// What a column holds when an insert leaves it out.
struct Default {
  enum class Kind {
    none,       // NULL, or a not-null violation
    constant,   // `value`
    now,        // the emulator's clock
    now_plus,   // the clock plus `seconds`
    new_uuid,   // gen_random_uuid()
    caller,     // auth.uid(): the signed-in user's id
  };
  Kind kind = Kind::none;
  Value value;
  std::int64_t seconds = 0;
};

struct Column {
  std::string name;
  ColumnType type;
  bool nullable;
  Default fallback;
};

// Row-level security of a table.
enum class Access {
  own,                 // a row belongs to the user named by its user_id
  own_or_shared,       // notes: also readable through a shared workspace of the user's team
  teams,               // members read, owners and admins change, the owner deletes
  team_members,        // members read; a user joins as the team's creator-owner or by an accepted invitation
  team_invitations,    // members and the invited e-mail read; owners and admins invite
  team_rows,           // rows with a team_id: the team's members; its maker, owners and admins delete
  shared_links,        // rows with a workspace_id: the members of that shared workspace's team
  public_read,         // everyone reads, no client writes
};

// A column that holds the key of another table's row: what a read can
// embed as that row. Declared for embedding only, never enforced.
struct Reference {
  std::string column;
  std::string table;
  std::string target_column;
};

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<std::string> primary_key;
  // Further unique keys; NULLs never collide.
  std::vector<std::vector<std::string>> unique;
  Access access;
  std::vector<Reference> references = {};

  [[nodiscard]] const Column* column(std::string_view name) const;
  // The reference to the table `name`, if any.
  [[nodiscard]] const Reference* reference_to(std::string_view name) const;
  [[nodiscard]] bool has(std::string_view name) const { return column(name) != nullptr; }
  // The primary key first, then the unique keys, with their constraint names.
  struct Key {
    std::string constraint;
    std::vector<std::string> columns;
  };
  [[nodiscard]] std::vector<Key> keys() const;
};

[[nodiscard]] const std::vector<Table>& tables();
[[nodiscard]] const Table* find_table(std::string_view name);

}  // namespace mw::test::cloud
