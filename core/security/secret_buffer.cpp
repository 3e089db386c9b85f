#include "core/security/secret_buffer.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace mw {
namespace {

constexpr std::size_t min_heap_capacity = 32;

}  // namespace

void SecretBuffer::reserve(std::size_t capacity) {
  if (capacity <= bytes_.size()) return;
  // Doubling keeps appends linear. Never in a string's inner buffer, so that
  // moving it moves the pointer and leaves no copy in the object moved from.
  std::string grown(std::max({capacity, bytes_.size() * 2, min_heap_capacity}), '\0');
  if (size_ > 0) std::memcpy(grown.data(), bytes_.data(), size_);
  const std::size_t size = size_;
  wipe();
  bytes_ = std::move(grown);
  size_ = size;
}

void SecretBuffer::append(const char* data, std::size_t length) {
  reserve(size_ + length);
  if (length > 0) std::memcpy(bytes_.data() + size_, data, length);
  size_ += length;
}

SecretString SecretBuffer::take() {
  SecretString out = SecretString::copy_of(view());
  wipe();
  return out;
}

void SecretBuffer::wipe() noexcept {
  // The whole capacity: a text short enough for the string's inner buffer
  // lives there, not on the heap.
  bytes_.resize(bytes_.capacity());
  if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
  bytes_.clear();
  size_ = 0;
}

}  // namespace mw
