#pragma once

// A byte buffer that holds key material: master keys, derived keys,
// decrypted key buffers. It cannot be copied, only moved; its bytes are
// overwritten with zeros (OPENSSL_cleanse) when it is released, replaced or
// moved from. Its size is fixed when it is made, so the bytes never move to
// a new allocation behind a wiped old one.
//
// It has no debug form and no stream operator: nothing prints it by
// accident.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace mw {

class SecretBytes {
 public:
  SecretBytes() = default;
  // `size` zero bytes.
  explicit SecretBytes(std::size_t size);
  // A copy of `bytes`; the caller wipes its own buffer.
  [[nodiscard]] static SecretBytes copy_of(std::span<const std::uint8_t> bytes);

  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { wipe(); }

  std::uint8_t* data() noexcept { return data_.get(); }
  const std::uint8_t* data() const noexcept { return data_.get(); }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::span<std::uint8_t> span() noexcept { return {data_.get(), size_}; }
  std::span<const std::uint8_t> span() const noexcept { return {data_.get(), size_}; }

  // Constant-time in the length when both are of one length.
  friend bool operator==(const SecretBytes& a, const SecretBytes& b) noexcept;

 private:
  void wipe() noexcept;

  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

}  // namespace mw
