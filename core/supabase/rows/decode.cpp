/*
 * Turns a JSON reader failure into the network error of a reply, quoting values only when allowed.
 */
#include "core/supabase/rows/decode.hpp"

namespace mw::supabase {

Error decode_failure(const json::ReadError& error, bool quote_values) {
  return Error::network(HttpError{.message = "error decoding response body",
                                  .cause = quote_values ? error.to_string() : error.brief()});
}

}  // namespace mw::supabase
