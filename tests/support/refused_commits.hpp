#pragma once

#include <gtest/gtest.h>

#include "core/local/db.hpp"

namespace mw::test {

// From here on every commit of the notebook's connection that moved a
// note's version is refused once its statements ran, as a full disk
// refuses one: a check deferred to the commit, which the increment breaks.
inline void refuse_commits(local::Db& db) {
  for (const char* statement :
       {"PRAGMA foreign_keys = ON", "CREATE TEMP TABLE refused_parent (id INTEGER PRIMARY KEY)",
        "CREATE TEMP TABLE refused (parent INTEGER REFERENCES refused_parent (id) DEFERRABLE INITIALLY DEFERRED)",
        "CREATE TEMP TRIGGER refuse_commit AFTER UPDATE OF version_number ON main.Note "
        "BEGIN INSERT INTO refused (parent) VALUES (1); END"}) {
    ASSERT_TRUE(db.storage().execute_sql(statement)) << statement;
  }
}

}  // namespace mw::test
