#pragma once

// The JSON form of a map from texts to values: an object with one entry per
// map entry, each key the text, in the map's own order.
//
// Reading takes the entries in the order of the text, keys unescaped and
// unchanged; a key that comes again replaces the earlier entry, so the last
// one wins. Anything but an object is "invalid type: ..., expected a map".

#include <map>
#include <string>
#include <utility>

#include "core/data/json/codec.hpp"

namespace mw::json {

template <class V>
struct Codec<std::map<std::string, V>> {
  static constexpr std::string_view expected = "a map";

  static ReadResult<std::map<std::string, V>> read(Reader& r) {
    const Token* t = r.peek();
    if (!t) return std::unexpected(r.end_failure());
    if (t->kind != TokenKind::BeginObject) return std::unexpected(r.invalid_type(*t, expected));
    r.take();
    std::map<std::string, V> out;
    for (;;) {
      const Token* key = r.peek();
      if (!key) return std::unexpected(r.end_failure());
      if (key->kind == TokenKind::EndObject) {
        r.take();
        return out;
      }
      r.take();
      const std::string_view name = r.text_of(*key);
      auto scope = r.enter_key(name);
      auto value = Codec<V>::read(r);
      if (!value) return std::unexpected(std::move(value.error()));
      out.insert_or_assign(std::string(name), std::move(*value));
    }
  }

  static Json write(const std::map<std::string, V>& v) {
    Json out = Json::object();
    for (const auto& [key, value] : v) out[key] = Codec<V>::write(value);
    return out;
  }

  static void debug(const std::map<std::string, V>& v, std::string& out) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : v) {
      if (!first) out += ", ";
      first = false;
      out += quote_debug(key);
      out += ": ";
      Codec<V>::debug(value, out);
    }
    out += '}';
  }
};

}  // namespace mw::json
