#pragma once

// Which room of the source tree may include which. A room is a folder of
// core/ (core/local, core/backend, ...) or a top folder (mcp, cli, server).
// The table lists, for each room, the rooms its files may include besides
// their own; an include of a room that is not listed, of a room the table
// does not know, or of a header another room keeps to itself is a breach.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mw::layering {

struct Rules {
  // room -> rooms it may include
  std::map<std::string, std::set<std::string>> allowed;
  // room -> the only headers of it that other rooms may include (rooms
  // without an entry expose every header)
  std::map<std::string, std::set<std::string>> public_headers;
};

struct Breach {
  std::string file;  // relative to the scanned root
  int line = 0;
  std::string included;
  std::string why;
};

// The room of a path relative to the repository root ("core/local/db.hpp"
// -> "core/local", "mcp/tools/notes.cpp" -> "mcp").
std::string room_of(const std::string& relative_path);

// Every quoted include of every C++ source under `root`'s `top_folders`,
// checked against `rules`.
std::vector<Breach> check_tree(const std::filesystem::path& root,
                               const std::vector<std::string>& top_folders, const Rules& rules);

// Rooms lying on a cycle of the allowed table (empty when it has none).
std::vector<std::string> rooms_on_cycles(const Rules& rules);

}  // namespace mw::layering
