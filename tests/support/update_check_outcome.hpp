#pragma once

// An update check's answer as one line a test compares: "UpToDate", or the
// case's name and the release's version. Takes the core's outcome and the
// boundary's alike, whose cases stand in the same order.

#include <string>
#include <variant>

namespace mw::test {

template <class Outcome>
[[nodiscard]] std::string update_check_outcome(const Outcome& outcome) {
  if (const auto* found = std::get_if<1>(&outcome)) return "UpdateAvailable " + found->release.version;
  if (const auto* found = std::get_if<2>(&outcome)) return "CriticalUpdate " + found->release.version;
  if (const auto* found = std::get_if<3>(&outcome)) {
    return found->release ? "VersionYanked " + found->release->version : "VersionYanked, nothing newer";
  }
  return "UpToDate";
}

}  // namespace mw::test
