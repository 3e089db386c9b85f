#pragma once

// Every request of the wire list with its record filled in by sample_value,
// and what the proxy's tests need of each record (its JSON form, its
// comparison with what a back end recorded), made once in
// request_samples.cpp: the tests loop over wire indices instead of
// instantiating each record's samples, codecs and printers again.

#include <gtest/gtest.h>

#include <any>
#include <cstddef>
#include <optional>
#include <string>

#include "core/proxy/proxy_request.hpp"

namespace mw::test {

// The request at wire `index` holding sample_value of its record, `index`
// being the seed.
proxy::ProxyRequest request_sample(std::size_t index, bool present);

// The request at wire `index` holding `record`, which holds that index's
// record type (std::bad_any_cast otherwise).
proxy::ProxyRequest request_holding(std::size_t index, std::any record);

// The record's own JSON form (json::to_string); none for a record without
// a JSON description.
std::optional<std::string> record_json(const proxy::ProxyRequest& request);

// Whether `recorded`, a call's request as a RecordingBackend keeps it,
// holds the record of `request`, equal to it; a failure shows both.
::testing::AssertionResult records(const std::any& recorded, const proxy::ProxyRequest& request);

}  // namespace mw::test
