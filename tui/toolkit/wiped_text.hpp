#pragma once

// Texts whose memory is wiped when it is given back: the text area's
// lines, its yank buffer and its history may hold a password, and a line
// that grows must leave no unwiped copy behind in freed memory.

#include <openssl/crypto.h>

#include <cstddef>
#include <memory>
#include <string>

namespace mw::tui {

template <class T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    OPENSSL_cleanse(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }

  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

using WipedText = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using WipedChars = std::basic_string<char32_t, std::char_traits<char32_t>, WipingAllocator<char32_t>>;

// Wipes a text's whole buffer (a short text lives inside the object) and
// empties it.
template <class Text>
void wipe(Text& text) noexcept {
  OPENSSL_cleanse(text.data(), text.capacity() * sizeof(typename Text::value_type));
  text.clear();
}

}  // namespace mw::tui
