// Reading and writing the JSON forms of records: a sync delta of many notes,
// as the proxy carries it.

#include <benchmark/benchmark.h>

#include <string>

#include "core/data/json/json.hpp"
#include "core/data/sync_delta.hpp"

namespace {

// Builds the same delta for a given count on every call, with one changed note and one deleted id
// per index; a count of zero leaves both lists empty.
mw::SyncDelta make_delta(int notes) {
  mw::SyncDelta delta;
  for (int i = 0; i < notes; ++i) {
    mw::Note note;
    // Adding to a twelve-digit base keeps the last id group at twelve digits without padding:
    // index 7 gives 100000000007.
    note.id = "0190f3a2-7c1e-7b3d-9a4f-" + std::to_string(100000000000 + i);
    note.directory_id = "0190f3a2-7c1e-7b3d-9a4f-000000000001";
    note.name = "Note number " + std::to_string(i);
    note.created_at = "2025-03-01T09:30:05.250Z";
    note.updated_at = "2025-03-01T09:30:05.250Z";
    note.version_number = i;
    note.alias = "alias";
    note.content_hash = std::string(64, 'a');
    delta.changed_notes.push_back(std::move(note));
    // The different base keeps the deleted ids apart from the changed ones.
    delta.deleted_note_ids.push_back("0190f3a2-7c1e-7b3d-9a4f-" + std::to_string(200000000000 + i));
  }
  delta.sync_timestamp = "2025-03-01T09:30:05Z";
  return delta;
}

void BM_ReadSyncDelta(benchmark::State& state) {
  // The text is built once, before the loop, so only parsing is timed.
  const std::string text = mw::json::to_string(make_delta(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto delta = mw::json::read<mw::SyncDelta>(text);
    benchmark::DoNotOptimize(delta);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadSyncDelta)->Arg(10)->Arg(1000);

void BM_WriteSyncDelta(benchmark::State& state) {
  const mw::SyncDelta delta = make_delta(static_cast<int>(state.range(0)));
  // Summed from the text each pass produces, so the reported throughput counts output bytes.
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = mw::json::to_string(delta);
    bytes += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteSyncDelta)->Arg(10)->Arg(1000);

}  // namespace
