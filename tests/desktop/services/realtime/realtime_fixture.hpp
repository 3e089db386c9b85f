#pragma once

// What the realtime feed tests share: a signed-in manager and a realtime
// service on the manual clock, a second device's REST requests, changes
// pushed as the server frames them, and handlers that record their calls.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QtTest/QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/services/realtime/realtime_service.hpp"
#include "tests/desktop/services/services_fixture.hpp"
#include "tests/support/eventually.hpp"

namespace mw::services::test_support {

namespace rt = supabase::realtime;
using nlohmann::json;

inline constexpr int realtime_wait_ms = 30000;
inline constexpr const char* realtime_stamp = "2026-01-01T00:00:00.000Z";

// What the handlers saw, in the order they were called, each as
// "<what>:<detail>"; and whether every call came on the GUI thread.
struct Calls {
  std::vector<std::string> seen;
  bool off_gui_thread = false;

  void add(std::string what) {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) off_gui_thread = true;
    seen.push_back(std::move(what));
  }
  template <class Model>
  ChangeHandlers<Model> handlers(std::function<std::string(const Model&)> detail) {
    return ChangeHandlers<Model>{
        .on_insert = [this, detail](Model model) { add("insert:" + detail(model)); },
        .on_update = [this, detail](Model model) { add("update:" + detail(model)); },
        .on_delete = [this](std::string id) { add("delete:" + id); },
    };
  }
  template <class Change>
  LinkHandlers<Change> links(std::function<std::string(const Change&)> detail) {
    return LinkHandlers<Change>{
        .on_insert = [this, detail](Change change) { add("insert:" + detail(change)); },
        .on_delete = [this, detail](Change change) { add("delete:" + detail(change)); },
    };
  }
};

class RealtimeFeedTest : public SignedInTest {
 protected:
  void TearDown() override {
    service_.reset();
    // The waits its parts stopped resume through the event loop and end
    // there; without this turn of the loop their frames would stay.
    QCoreApplication::sendPostedEvents();
  }

  // Each wait between attempts its whole length, for the clock the test moves.
  static double whole_waits() { return 1.0; }

  RealtimeService& service(rt::RealtimeTimings timings = {}) {
    if (!service_) {
      service_ = std::make_unique<RealtimeService>(
          *manager_, RealtimeServiceSeams{.clock = &clock_, .connection = {.timings = timings, .draw = whole_waits}});
    }
    return *service_;
  }

  template <class T>
  T wait(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
  }
  // Spins the GUI thread's event loop until `done` holds.
  template <class Predicate>
  bool until(Predicate done) {
    return QTest::qWaitFor(done, realtime_wait_ms);
  }
  // Until the service has taken in `changes` changes of its live feeds
  // (repeats and rows that do not read among them), then runs the
  // deliveries they queued: what has not come then is not coming.
  void settle(std::uint64_t changes) {
    ASSERT_TRUE(until([&] { return wait(service().status()).total_messages_received >= changes; }))
        << wait(service().status()).total_messages_received << " of " << changes;
    QCoreApplication::sendPostedEvents();
  }
  // For a change that reaches no live feed, which leaves nothing to wait
  // for: the time it would take to be delivered, waited out.
  void wait_out_a_stray_delivery() { QTest::qWait(300); }
  // Until the service has seen traffic since the clock's present reading:
  // a heartbeat sent and answered in real time after the clock was moved.
  void until_traffic_since_now() {
    const auto now = clock_.wall_now();
    ASSERT_TRUE(until([&] {
      const auto traffic = wait(service().status()).last_traffic;
      return traffic && *traffic >= now;
    }));
  }

  std::vector<json> client_frames(std::string_view event) {
    std::vector<json> out;
    for (const auto& frame : emulator_.journal().frames()) {
      if (!frame.from_client || frame.binary) continue;
      auto parsed = json::parse(frame.payload);
      if (parsed["event"] == event) out.push_back(std::move(parsed));
    }
    return out;
  }
  // The last join sent for `table`'s changes.
  std::optional<json> join_for(std::string_view table) {
    std::optional<json> found;
    for (auto& join : client_frames("phx_join")) {
      for (const auto& entry : join["payload"]["config"]["postgres_changes"]) {
        if (entry["table"] == table) found = join;
      }
    }
    return found;
  }

  // A change pushed on the channel of `table` as the service sends one.
  void push_change(std::string_view table, std::string_view type, const json& new_row, const json& old_row,
                   const std::string& commit = realtime_stamp) {
    const auto join = join_for(table);
    ASSERT_TRUE(join) << "no channel for " << table;
    const json frame = {{"topic", (*join)["topic"]},
                        {"event", "postgres_changes"},
                        {"payload",
                         {{"data",
                           {{"schema", "public"},
                            {"table", table},
                            {"commit_timestamp", commit},
                            {"eventType", type},
                            {"new", new_row},
                            {"old", old_row},
                            {"errors", nullptr}}},
                          {"ids", json::array()}}},
                        {"ref", nullptr},
                        {"join_ref", (*join)["join_ref"]}};
    emulator_.realtime_act(
        test::cloud::RealtimeAction{.kind = test::cloud::RealtimeAction::Kind::text, .payload = frame.dump()});
  }

  std::string seed_note(const std::string& name, std::int64_t version = 1) {
    emulator_.seed("directories", json::array({{{"parent_id", "root"}, {"name", "Top"}, {"user_id", user_id_}}}));
    const std::string folder = emulator_.rows("directories").back()["id"].get<std::string>();
    emulator_.seed(
        "notes",
        json::array({{{"directory_id", folder}, {"name", name}, {"version_number", version}, {"user_id", user_id_}}}));
    return emulator_.rows("notes").back()["id"].get<std::string>();
  }

  json note_row(const std::string& id, std::int64_t version, const std::string& updated_at = realtime_stamp) {
    return {{"id", id},
            {"directory_id", "d1"},
            {"name", "Plan"},
            {"created_at", realtime_stamp},
            {"updated_at", updated_at},
            {"version_number", version}};
  }

  // A clock that stands still while the machine sleeps, for the service
  // that notices waking.
  test::ManualClock awake_;
  std::unique_ptr<RealtimeService> service_;
};

inline std::string note_detail(const models::Note& note) {
  return note.name + "@" + std::to_string(note.version_number);
}
inline std::string note_row_detail(const realtime::NoteRowChange& change) { return note_detail(change.note); }
inline std::string tag_detail(const models::Tag& tag) { return tag.name; }

}  // namespace mw::services::test_support
