// A proxy answer of many notes: written by the streaming writer and by the
// document (nlohmann) writer, and decoded in the server's key order and with
// the value before its kind.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/data/note.hpp"
#include "core/proxy/proxy_response.hpp"

namespace {

using mw::proxy::ProxyResponse;
using mw::proxy::ResultPayload;

std::vector<mw::Note> make_notes(int count) {
  std::vector<mw::Note> notes;
  notes.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    mw::Note note;
    note.id = "0190f3a2-7c1e-7b3d-9a4f-" + std::to_string(100000000000 + i);
    note.directory_id = "0190f3a2-7c1e-7b3d-9a4f-000000000001";
    note.name = "Note \"number\" " + std::to_string(i);
    note.created_at = "2025-03-01T09:30:05.250Z";
    note.updated_at = "2025-03-01T09:30:05.250Z";
    note.version_number = i;
    note.last_device_id = "0190f3a2-7c1e-7b3d-9a4f-000000000002";
    note.alias = i % 3 == 0 ? std::optional<std::string>("alias") : std::nullopt;
    note.content_hash = std::string(64, 'a');
    note.sort_order = i;
    notes.push_back(std::move(note));
  }
  return notes;
}

ProxyResponse notes_answer(int count) {
  return ProxyResponse{ProxyResponse::Ok{ResultPayload{mw::proxy::result::Notes{make_notes(count)}}}};
}

void BM_WriteNotesAnswer(benchmark::State& state) {
  const ProxyResponse answer = notes_answer(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string body = answer.serialize();
    bytes += body.size();
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteNotesAnswer)->Arg(10000);

// The same answer built as an nlohmann document, then dumped.
void BM_WriteNotesAnswerThroughDocument(benchmark::State& state) {
  const std::vector<mw::Note> notes = make_notes(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    mw::json::Json payload = mw::json::Json::object();
    payload["type"] = "Notes";
    payload["value"] = mw::json::Codec<std::vector<mw::Note>>::write(notes);
    mw::json::Json document = mw::json::Json::object();
    document["status"] = "Ok";
    document["data"] = std::move(payload);
    std::string body = document.dump();
    bytes += body.size();
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteNotesAnswerThroughDocument)->Arg(10000);

void decode(benchmark::State& state, const std::string& body) {
  for (auto _ : state) {
    auto answer = ProxyResponse::deserialize(body);
    if (!answer) state.SkipWithError(answer.error().to_string().c_str());
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

// "type" before "value", as the server writes it: read straight from the text.
void BM_DecodeNotesAnswer(benchmark::State& state) {
  decode(state, notes_answer(static_cast<int>(state.range(0))).serialize());
}
BENCHMARK(BM_DecodeNotesAnswer)->Arg(10000);

// "value" before "type": the value held until its kind is known.
void BM_DecodeNotesAnswerValueFirst(benchmark::State& state) {
  const std::string body = notes_answer(static_cast<int>(state.range(0))).serialize();
  const std::string head = R"({"status":"Ok","data":{"type":"Notes","value":)";
  const std::string value = body.substr(head.size(), body.size() - head.size() - 2);
  decode(state, R"({"status":"Ok","data":{"value":)" + value + R"(,"type":"Notes"}})");
}
BENCHMARK(BM_DecodeNotesAnswerValueFirst)->Arg(10000);

}  // namespace
