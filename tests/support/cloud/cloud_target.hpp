#pragma once

// The hosted backend a test talks to: the emulator, or a real project when
// SUPABASE_URL is set (with its public key in SUPABASE_ANON_KEY). Tests that
// need the journal, faults or the clock ask `emulator_only()` and skip with
// its reason against a real project.

#include "tests/support/cloud/emulator.hpp"

#include <cstdlib>
#include <memory>
#include <string>

namespace mw::test::cloud {

class CloudTarget {
 public:
  CloudTarget() {
    const char* url = std::getenv("SUPABASE_URL");
    if (url != nullptr && *url != '\0') {
      const char* key = std::getenv("SUPABASE_ANON_KEY");
      base_url_ = url;
      anon_key_ = key != nullptr ? key : "";
      return;
    }
    emulator_ = std::make_unique<CloudEmulator>();
    base_url_ = emulator_->base_url();
    anon_key_ = emulator_->anon_key();
  }

  [[nodiscard]] const std::string& base_url() const { return base_url_; }
  [[nodiscard]] const std::string& anon_key() const { return anon_key_; }
  // Nothing against a real project.
  [[nodiscard]] CloudEmulator* emulator() const { return emulator_.get(); }

  // Empty on the emulator; against a real project, why an emulator-only test
  // cannot run there.
  [[nodiscard]] std::string emulator_only() const {
    if (emulator_) return {};
    return "needs the emulator's journal, faults and clock; SUPABASE_URL points at " + base_url_;
  }

 private:
  std::unique_ptr<CloudEmulator> emulator_;
  std::string base_url_;
  std::string anon_key_;
};

}  // namespace mw::test::cloud
