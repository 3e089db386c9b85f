// A realtime row's sealed text opened through the C entry with the key the
// core object holds, and each way it can fail.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "core/encryption/content_encryption.hpp"
#include "core/ffi/core.hpp"
#include "core/security/base64.hpp"
#include "core/security/secret_bytes.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;

constexpr const char* sealed_note_id = "0190a0b0-c0d0-7e0f-8a1b-2c3d4e5f6b01";

// The core starts without a key in each test. Until hold() is called the vault counts as locked,
// so a test picks its starting state by calling it or not.
class FfiRealtimeDecrypt : public BoundaryTest {
 protected:
  Finished decrypt(const std::string& encrypted) {
    return finish_buffer(mw_core_decrypt_realtime_content(core(), text(sealed_note_id), text(encrypted)));
  }
  // Gives the core a key built from a copy of the bytes, so the test's own key stays usable for
  // sealing afterwards.
  void hold(const encryption::EncryptionKey& held) {
    core_->core->hold_key(encryption::EncryptionKey(SecretBytes::copy_of(held.bytes())));
  }
  // Gives the form the C entry takes: the sealed bytes as padded base64 in the standard alphabet.
  std::string sealed(const encryption::EncryptionKey& with, std::string_view plain) {
    auto bytes = encryption::encrypt(with, plain);
    EXPECT_TRUE(bytes);
    return security::base64_encode(*bytes);
  }

  encryption::EncryptionKey key_ = encryption::EncryptionKey::generate();
};

// The text has letters of more than one byte and a line feed at its end, so it must come back byte
// for byte, neither trimmed nor re-encoded.
TEST_F(FfiRealtimeDecrypt, TheHeldKeyOpensTheText) {
  hold(key_);
  const Finished opened = decrypt(sealed(key_, "Grüße\n"));
  ASSERT_EQ(opened.code, 0) << opened.error().display();
  EXPECT_EQ(opened.value<std::string>(), "Grüße\n");
}

// One input isn't base64, one is empty and one is properly sealed. All three get the same answer,
// which shows that the missing key is noticed before the input is looked at.
TEST_F(FfiRealtimeDecrypt, ALockedVaultRefusesWhateverTheInput) {
  for (const std::string& input : {std::string("not base64 at all!"), std::string(""), sealed(key_, "x")}) {
    // Made anew for each input, so a line logged for an earlier one can't satisfy the check for a
    // later one.
    LogCapture log;
    const Finished refused = decrypt(input);
    ASSERT_EQ(refused.code, 1) << input;
    EXPECT_EQ(refused.error().kind, FfiErrorKind::VaultLocked) << input;
    EXPECT_TRUE(log.has(std::string("warning Received encrypted content but vault is locked note_id=") + sealed_note_id));
  }
}

TEST_F(FfiRealtimeDecrypt, TextsThatDoNotOpenAreEncryptionErrors) {
  hold(key_);
  const auto other = encryption::EncryptionKey::generate();
  // A symbol only the URL-safe alphabet has.
  std::string url_safe = sealed(key_, "x");
  // Just the first character changes; length and padding stay right, so the alphabet is the one
  // reason left to refuse it.
  url_safe[0] = '-';
  // 29 sealed bytes: one "=" of padding.
  std::string unpadded = sealed(key_, "a");
  // 29 bytes are nine groups of three and two bytes over, which base64 fills up with a single "=".
  ASSERT_TRUE(unpadded.ends_with('='));
  unpadded.pop_back();

  // The wanted messages are taken from decrypt() itself, so the test asks that the C entry pass
  // them on and doesn't fix their wording.
  const std::string wrong_key = encryption::decrypt(key_, *security::base64_decode(sealed(other, "x"))).error().display();
  // An empty text is valid base64 for no bytes at all, so it fails in decrypt() as too short and
  // not as a base64 error.
  const std::string too_short = encryption::decrypt(key_, std::vector<std::uint8_t>{}).error().display();
  // The last case opens with the right key and fails afterwards: bytes 0 and 1 are "ok", and byte
  // 2, 0xC3, begins a two-byte sequence that never gets its second byte.
  for (const auto& [what, input, prefix] : {
           std::tuple{"empty", std::string(), too_short},
           std::tuple{"url-safe alphabet", url_safe, std::string("Invalid base64: ")},
           std::tuple{"no padding", unpadded, std::string("Invalid base64: ")},
           std::tuple{"another key", sealed(other, "x"), wrong_key},
           std::tuple{"not UTF-8", sealed(key_, std::string("ok\xC3", 3)),
                      std::string("Decrypted content is not valid UTF-8: invalid sequence at byte 2")},
       }) {
    const Finished refused = decrypt(input);
    ASSERT_EQ(refused.code, 1) << what;
    const ffi::FfiError error = refused.error();
    EXPECT_EQ(error.kind, FfiErrorKind::EncryptionError) << what;
    EXPECT_TRUE(error.message.starts_with(prefix)) << what << ": " << error.message;
    // The prefix is 16 characters long, so a bare "Invalid base64: " with no reason after it would
    // pass the check above but not this one.
    EXPECT_GT(error.message.size(), std::string_view("Invalid base64: ").size()) << what;
  }
}

}  // namespace
}  // namespace mw::test
