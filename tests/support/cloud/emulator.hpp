#pragma once

// An emulator of the hosted backend on 127.0.0.1, for tests: the REST tables
// ("/rest/v1/<table>"), remote procedures ("/rest/v1/rpc/<name>"), the auth
// service ("/auth/v1/..."), edge functions ("/functions/v1/<name>") and the
// realtime websocket ("/realtime/v1/websocket"), all on one port. It keeps a
// journal of what it received, injects faults on demand and runs on a clock
// that tests may set. Every public member is thread-safe.

#include "tests/support/cloud/auth.hpp"
#include "tests/support/cloud/database.hpp"
#include "tests/support/cloud/journal.hpp"
#include "tests/support/cloud/postgrest.hpp"
#include "tests/support/cloud/realtime_behaviour.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mw::test::cloud {

class CloudEmulator;

// What a procedure or function handler sees. The database lock is held for
// the whole call, so what it reads and writes is one step.
struct Call {
  const Request& request;
  const Caller& caller;
  Database& db;
  CloudEmulator& emulator;
};

// Answers a call; the changes it committed go to the realtime subscribers
// before the answer is sent.
using Handler = std::function<Statement(const Call&)>;

// A code the verification functions "e-mailed".
struct SentCode {
  std::string email;
  std::string verification_type;
  std::string code;
};

struct EmulatorOptions {
  std::uint16_t port = 0;  // 0: a free port
  // Serve https and wss with a self-signed certificate made at start, for
  // "localhost" and 127.0.0.1 (`certificate_file()`).
  bool tls = false;
};

class CloudEmulator {
 public:
  // Starts serving. Throws std::system_error when it cannot bind.
  CloudEmulator();
  explicit CloudEmulator(EmulatorOptions options);
  CloudEmulator(const CloudEmulator&) = delete;
  CloudEmulator& operator=(const CloudEmulator&) = delete;
  ~CloudEmulator();

  // "http://127.0.0.1:<port>" ("https://" with TLS)
  [[nodiscard]] std::string base_url() const;
  [[nodiscard]] std::uint16_t port() const;
  // The realtime endpoint as the client builds it: "ws://.../realtime/v1/websocket?apikey=<key>&vsn=1.0.0"
  // ("wss://" with TLS).
  [[nodiscard]] std::string websocket_url() const;
  // The PEM file of the certificate a client should trust, removed with the
  // emulator; empty without TLS.
  [[nodiscard]] const std::string& certificate_file() const;
  [[nodiscard]] const std::string& anon_key() const;

  [[nodiscard]] AuthService& auth();
  [[nodiscard]] Clock& clock();
  [[nodiscard]] Journal& journal();

  // Runs `work(Database&)` under the database lock (to seed or inspect rows).
  void with_db(const std::function<void(Database&)>& work);
  // Inserts rows as the service role, bypassing row-level security.
  void seed(std::string_view table, const nlohmann::json& rows);
  // The rows of a table as stored, in insertion order.
  [[nodiscard]] std::vector<Row> rows(std::string_view table);

  // Replaces the handler of "/rest/v1/rpc/<name>" or "/functions/v1/<name>".
  void set_rpc(std::string name, Handler handler);
  void set_function(std::string name, Handler handler);

  void add_fault(Fault fault);
  // Realtime behaviour for every session from now on, and actions on the
  // open ones; the number of open sessions.
  void set_realtime(const RealtimeBehaviour& behaviour);
  void realtime_act(const RealtimeAction& action);
  [[nodiscard]] std::size_t realtime_sessions();
  // Refuses new connections until `open_listener`.
  void close_listener();
  void open_listener();

  // The codes the verification functions sent, oldest first; and records one
  // (for handlers that replace them).
  [[nodiscard]] std::vector<SentCode> sent_codes() const;
  void record_code(SentCode code);
  // The bodies "/functions/v1/send-bug-report" accepted.
  [[nodiscard]] std::vector<nlohmann::json> bug_reports() const;
  void record_bug_report(nlohmann::json report);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The emulator's standard procedures and functions, as installed at start.
[[nodiscard]] std::vector<std::pair<std::string, Handler>> standard_rpcs();
[[nodiscard]] std::vector<std::pair<std::string, Handler>> standard_functions();

}  // namespace mw::test::cloud
