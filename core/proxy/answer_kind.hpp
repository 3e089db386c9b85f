#pragma once

// The result kind that answers each request of the proxy protocol, from the
// wire list: the server answers a request with its kind, and the client
// takes no other.
//
//   ResultPayload{AnswerKind<ops::FetchNotes>{std::move(notes)}}
//   payload.get_if<AnswerKind<ops::FetchNotes>>()

#include <type_traits>

#include "core/proxy/proxy_request.hpp"
#include "core/proxy/proxy_response.hpp"

namespace mw::proxy {

// Defined for the records of the wire list only.
template <class Request>
struct AnswerKindOf;

#define MW_PROXY_REQUEST(Variant, Record, Kind, ...)                                                 \
  template <>                                                                                        \
  struct AnswerKindOf<Record> {                                                                      \
    using type = result::Kind;                                                                       \
  };                                                                                                 \
  static_assert(std::is_same_v<result::Kind::Value, Record::Result>,                                 \
                "the kind that answers " #Variant " must hold what the operation gives, its Result");
#include "core/proxy/request_variants.def"

template <class Request>
using AnswerKind = typename AnswerKindOf<Request>::type;

}  // namespace mw::proxy
