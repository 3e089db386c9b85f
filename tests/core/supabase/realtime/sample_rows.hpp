/*
 * Builds a JSON row for a table name and wraps JSON values or texts as raw values for the decoder
 * tests. Each call makes a new object, so a test may erase or replace keys before decoding it
 * without affecting other tests. The values are short markers, and several of them are compared
 * literally in the record tests, so a change here has to be matched there. A name that fits no
 * branch gives an empty object instead of an error.
 */
#pragma once

// One full row image of each of the sixteen tables, with a column the
// records do not know, as the change feed sends them.

#include <nlohmann/json.hpp>
#include <string>

#include "core/data/json/raw_value.hpp"

namespace mw::supabase::realtime::test_support {

inline nlohmann::json sample_row(const std::string& table) {
  using J = nlohmann::json;
  if (table == "notes") {
    // A braced list of pairs that each start with a string becomes a JSON object. The order
    // written here is lost, as nlohmann::json keeps its keys sorted.
    return {{"id", "n1"},           {"directory_id", "d1"},     {"user_id", "u1"},        {"name", "Plan"},
            {"content", "# Plan"},  {"version_number", 4},      {"last_device_id", "v1"}, {"is_encrypted", false},
            {"encryption_version", nullptr}, {"origin", "toml_config"}, {"alias", nullptr},
            {"created_at", "2026-01-01T00:00:00Z"}, {"updated_at", "2026-01-02T00:00:00Z"}, {"is_pinned", true},
            {"deleted_at", nullptr}};
  }
  if (table == "note_versions") {
    return {{"id", "v1"}, {"note_id", "n1"}, {"user_id", "u1"}, {"version_number", 3}, {"content", "old body"},
            {"device_id", nullptr}, {"created_at", "c"}};
  }
  if (table == "conflicts") {
    return {{"id", "c1"},          {"note_id", "n1"},          {"user_id", "u1"},         {"base_version", 1},
            {"local_version", 2},  {"remote_version", 3},      {"base_content", "b"},     {"local_content", "l"},
            {"remote_content", "r"}, {"local_device_id", "x"}, {"remote_device_id", nullptr},
            {"conflict_path", nullptr}, {"resolved", false},   {"resolution", nullptr},   {"created_at", "c"},
            {"resolved_at", nullptr}};
  }
  if (table == "directories") {
    return {{"id", "d1"}, {"parent_id", "root"}, {"user_id", "u1"}, {"name", "Inbox"}, {"sort_order", 0},
            {"created_at", "c"}, {"updated_at", "u"}};
  }
  // One image serves both tables, so their two record types have to accept the same set of
  // columns.
  if (table == "tags" || table == "workspaces") {
    return {{"id", "t1"},        {"user_id", "u1"}, {"name", "work"}, {"description", nullptr}, {"color", "#fff"},
            {"icon", nullptr},   {"created_at", "c"}, {"updated_at", "u"}, {"deleted_at", nullptr}};
  }
  if (table == "note_tags") {
    return {{"note_id", "n1"}, {"tag_id", "t1"}, {"user_id", "u1"}, {"assigned_at", "a"}, {"updated_at", "u"}};
  }
  if (table == "note_workspaces") {
    return {{"note_id", "n1"}, {"workspace_id", "w1"}, {"user_id", "u1"}, {"assigned_at", "a"}};
  }
  if (table == "devices") {
    return {{"id", "dv1"}, {"user_id", "u1"}, {"name", "laptop"}, {"platform", "linux"}, {"last_seen", "s"},
            {"created_at", "c"}};
  }
  if (table == "device_note_mappings") {
    return {{"device_id", "dv1"}, {"note_id", "n1"}, {"local_path", "/notes/plan.md"}, {"last_synced", "s"},
            {"user_id", "u1"}};
  }
  if (table == "file_mirrors") {
    // A null last_synced beside an empty last_error lets a test tell "no value" from "empty text".
    return {{"id", "m1"}, {"user_id", "u1"}, {"source_path", "/a.md"}, {"target_path", "/b.md"}, {"enabled", true},
            {"last_synced", nullptr}, {"last_error", ""}, {"created_at", "c"}, {"updated_at", "u"}};
  }
  if (table == "teams") {
    return {{"id", "tm1"}, {"name", "Core"}, {"description", nullptr}, {"owner_id", "u1"}, {"created_at", "c"},
            {"updated_at", "u"}};
  }
  if (table == "team_members") {
    return {{"team_id", "tm1"}, {"user_id", "u2"}, {"role", "viewer"}, {"joined_at", "j"}, {"id", "x"},
            {"created_at", "c"}};
  }
  if (table == "team_invitations") {
    // The token and the status are read back by the record tests; the token there has to come out
    // unchanged.
    return {{"id", "i1"},      {"team_id", "tm1"},  {"email", "ada@example.org"}, {"token", "tok-secret-1"},
            {"invited_by", "u1"}, {"role", "member"}, {"status", "revoked"},      {"expires_at", "e"},
            {"created_at", "c"}, {"responded_at", nullptr}};
  }
  if (table == "shared_workspaces") {
    return {{"id", "sw1"},   {"team_id", "tm1"}, {"name", "Docs"},     {"description", nullptr}, {"color", nullptr},
            {"icon", nullptr}, {"created_by", "u1"}, {"created_at", "c"}, {"updated_at", "u"}};
  }
  if (table == "shared_workspace_notes") {
    return {{"workspace_id", "sw1"}, {"note_id", "n1"}, {"added_by", nullptr}, {"added_at", "a"}};
  }
  // A misspelt table name ends here and shows up later as a missing field, not as a failure of
  // this function.
  return J::object();
}

inline json::OwnedRawValue kept(const nlohmann::json& value) { return json::OwnedRawValue::of(value); }
// Taking text directly allows input that a JSON value cannot hold, such as a key given twice,
// because nlohmann::json keeps one value per key.
inline json::OwnedRawValue kept_text(std::string text) { return json::OwnedRawValue::parse(std::move(text)); }

}  // namespace mw::supabase::realtime::test_support
