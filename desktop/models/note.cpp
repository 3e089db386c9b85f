/*
 * Checks a note's required texts, its version number and its encryption pairing, adding one
 * message per broken rule without stopping at the first.
 */
#include "desktop/models/note.hpp"

namespace mw::models {

std::vector<std::string> Note::validate() const {
  std::vector<std::string> problems;
  if (id.empty()) problems.emplace_back("Note ID cannot be empty");
  if (directory_id.empty()) problems.emplace_back("Directory ID cannot be empty");
  if (name.empty()) problems.emplace_back("Note name cannot be empty");
  if (version_number < 0) problems.emplace_back("Version number cannot be negative");
  // The reverse passes: an encryption version on an unencrypted note is no problem.
  if (is_encrypted && !encryption_version) problems.emplace_back("Encrypted notes must have an encryption version");
  return problems;
}

}  // namespace mw::models
