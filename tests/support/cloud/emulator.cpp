/*
 * Runs a local HTTP and websocket backend in the test's own process. `Front` owns the public port,
 * relays requests to an httplib server on an internal port and hands websocket connections to
 * `Realtime`. `serve` turns each relayed request into a `Request`, applies a planned fault, lets
 * `dispatch` choose the service and records the outcome in the journal. Functions, procedures and
 * table requests all pass through `run`, which holds the database lock until their changes are
 * published. Starting and stopping follow a strict order, because handlers, the front's loop and
 * the realtime sessions wait on one another.
 */
#include "tests/support/cloud/emulator.hpp"

#include "tests/support/cloud/front.hpp"
#include "tests/support/cloud/realtime.hpp"
#include "tests/support/self_signed_certificate.hpp"

#include <httplib.h>

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace mw::test::cloud {
namespace {

// The body carries "message" first and leaves "hint" out altogether when there is none.
Reply gateway_error(int status, std::string_view message, std::string_view hint = {}) {
  nlohmann::ordered_json body;
  body["message"] = message;
  if (!hint.empty()) body["hint"] = hint;
  return Reply::json(status, body);
}

Request from_httplib(const httplib::Request& in) {
  Request request;
  request.method = in.method;
  // Split at the first question mark with no decoding: "/rest/v1/notes?id=eq.5" gives the path
  // "/rest/v1/notes" and the query "id=eq.5". Without one, `substr` up to `npos` takes the whole
  // target.
  const auto question = in.target.find('?');
  request.path = in.target.substr(0, question);
  if (question != std::string::npos) request.raw_query = in.target.substr(question + 1);
  bool renamed = false;
  for (const auto& [name, value] : in.headers) {
    // httplib adds these for its own bookkeeping; the client never sent them.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT") continue;
    // The range arrives here under a relay name; handlers and the journal get it back as "Range".
    if (iequals(name, relayed_range_header)) {
      request.headers.push_back({"Range", value});
      renamed = true;
    } else {
      request.headers.push_back({name, value});
    }
  }
  // Back where httplib keeps a Range it had been given: in name order.
  if (renamed) {
    // A stable sort keeps headers of the same name in the order they came.
    std::stable_sort(request.headers.begin(), request.headers.end(), [](const Header& a, const Header& b) {
      return std::lexicographical_compare(
          a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), [](char x, char y) {
            // `tolower` is undefined for negative values, which a plain char above 127 may have,
            // hence the casts.
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
          });
    });
  }
  request.body = in.body;
  return request;
}

void to_httplib(const Reply& reply, httplib::Response& out) {
  out.status = reply.status;
  std::string content_type;
  for (const auto& header : reply.headers) {
    if (iequals(header.name, "Content-Type")) {
      // Held back because `set_content` sets this header itself.
      content_type = header.value;
    } else {
      out.set_header(header.name, header.value);
    }
  }
  // A reply with neither body nor type gets no content at all, so an empty 204 goes out without a
  // Content-Type. A body without a type is sent as text/plain.
  if (!reply.body.empty() || !content_type.empty()) {
    out.set_content(reply.body, content_type.empty() ? "text/plain" : content_type.c_str());
  }
}

nlohmann::ordered_json journal_json(const std::vector<JournalEntry>& entries) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& entry : entries) {
    nlohmann::ordered_json item;
    item["method"] = entry.method;
    item["path"] = entry.path;
    item["query"] = entry.raw_query;
    auto headers = nlohmann::ordered_json::array();
    // Each header becomes a [name, value] pair in an array, which keeps order and repeated names;
    // an object would lose both.
    for (const auto& header : entry.headers) headers.push_back({header.name, header.value});
    item["headers"] = headers;
    item["body"] = entry.body;
    item["status"] = entry.status;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace

// The TLS set-up of an emulator: a fresh certificate, its PEM file in a
// directory of its own for clients to trust, and the server context.
// Not in the anonymous namespace: Impl, which has linkage, holds one.
struct TlsSetup {
  std::filesystem::path directory;
  std::string certificate_file;
  std::shared_ptr<boost::asio::ssl::context> context;

  TlsSetup() {
    // `mkdtemp` replaces the six X in place, so it needs a writable string, and afterwards
    // `pattern` holds the real directory name.
    std::string pattern = (std::filesystem::temp_directory_path() / "marblewick-emulator-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    directory = pattern;
    const SelfSignedCertificate made = make_self_signed_certificate("localhost");
    certificate_file = (directory / "certificate.pem").string();
    write_pem(certificate_file, made.certificate_pem);
    context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    context->set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 |
                         boost::asio::ssl::context::no_sslv3);
    // Certificate and key are loaded from memory. Just the certificate is written to disk, for
    // clients to trust; the private key stays in the process.
    context->use_certificate_chain(boost::asio::buffer(made.certificate_pem));
    context->use_private_key(boost::asio::buffer(made.private_key_pem), boost::asio::ssl::context::pem);
  }
  // A copy would remove the directory a second time, while the other object still hands out its
  // path.
  TlsSetup(const TlsSetup&) = delete;
  TlsSetup& operator=(const TlsSetup&) = delete;
  ~TlsSetup() {
    // The overload with an error code does not report failures by throwing, which a destructor
    // must not do.
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
};

namespace {

// "/prefix/name" -> "name" when `path` lies right under `prefix`.
std::optional<std::string_view> under(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = path.substr(prefix.size());
  // Exactly one path segment may follow: "/rest/v1/notes" under "/rest/v1/" gives "notes", while
  // "/rest/v1/rpc/x" gives nothing there and is left to the rpc prefix.
  if (rest.empty() || rest.find('/') != std::string_view::npos) return std::nullopt;
  // The view points into the text behind `path` and is valid as long as that text.
  return rest;
}

}  // namespace

// Members are built in the order they stand, and that order matters: `auth` and `db` take the
// clock, and `realtime` takes `auth` and the journal. Two locks divide the state: `db_mutex`
// covers the database during a statement, while `mutex` covers the handler maps, codes and bug
// reports.
struct CloudEmulator::Impl {
  explicit Impl(CloudEmulator& self) : self(self) {}

  CloudEmulator& self;
  Clock clock;
  Journal journal;
  std::unique_ptr<AuthService> auth = std::make_unique<AuthService>(clock, "marblewick-cloud-emulator");
  Realtime realtime{*auth, journal};
  std::mutex db_mutex;
  Database db{clock};
  mutable std::mutex mutex;  // handlers and the outbox
  std::map<std::string, Handler> rpcs;
  std::map<std::string, Handler> functions;
  std::vector<SentCode> codes;
  std::vector<nlohmann::json> bug_reports;
  httplib::Server http;
  int internal_port = 0;
  std::thread http_thread;
  std::unique_ptr<TlsSetup> tls;
  std::unique_ptr<Front> front;

  void serve(const httplib::Request& in, httplib::Response& out);
  Reply dispatch(const Request& request);
  Reply run(const Request& request, const Caller& caller, const std::function<Statement(Database&)>& statement);
  // Returns a copy and lets go of `mutex` before the handler runs. The handler may then call
  // `record_code` or `set_rpc`, which take that lock, and replacing an entry does not disturb a
  // call in progress.
  std::optional<Handler> handler(const std::map<std::string, Handler>& from, std::string_view name) const {
    std::lock_guard lock(mutex);
    const auto found = from.find(std::string(name));
    if (found == from.end()) return std::nullopt;
    return found->second;
  }
};

CloudEmulator::CloudEmulator() : CloudEmulator(EmulatorOptions{}) {}

CloudEmulator::CloudEmulator(EmulatorOptions options) : impl_(std::make_unique<Impl>(*this)) {
  // Loaded first, so a later `set_rpc` or `set_function` of the same name replaces the standard
  // handler.
  for (auto& [name, handler] : standard_rpcs()) impl_->rpcs[name] = std::move(handler);
  for (auto& [name, handler] : standard_functions()) impl_->functions[name] = std::move(handler);
  auto serve = [this](const httplib::Request& in, httplib::Response& out) { impl_->serve(in, out); };
  // One pattern catches every path, because `dispatch` does the routing. httplib also sends HEAD
  // requests to the Get handlers.
  impl_->http.Get(".*", serve);
  impl_->http.Post(".*", serve);
  impl_->http.Put(".*", serve);
  impl_->http.Patch(".*", serve);
  impl_->http.Delete(".*", serve);
  impl_->http.Options(".*", serve);
  impl_->http.set_tcp_nodelay(true);
  // Binding is separate from serving: the front needs the port number now, but requests are taken
  // up only once `listen_after_bind` runs on its thread.
  impl_->internal_port = impl_->http.bind_to_any_port("127.0.0.1");
  if (impl_->internal_port <= 0) throw std::system_error(errno, std::generic_category(), "emulator HTTP server");
  if (options.tls) impl_->tls = std::make_unique<TlsSetup>();
  // The public port before the internal server's thread: a port that is
  // taken must fail the start while nothing runs that would have to be
  // stopped first.
  try {
    impl_->front = std::make_unique<Front>(
        static_cast<std::uint16_t>(impl_->internal_port), options.port,
        [this](boost::asio::ip::tcp::socket socket, boost::beast::http::request<boost::beast::http::empty_body> head,
               std::string) { impl_->realtime.accept(std::move(socket), std::move(head)); },
        impl_->tls ? impl_->tls->context : nullptr);
  } catch (const boost::system::system_error& failure) {
    // Turned into an error that names the requested port, which the system's message leaves out.
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " +
                             failure.code().message());
  }
  impl_->http_thread = std::thread([this] { impl_->http.listen_after_bind(); });
  // A stop before the server runs would be lost, and its thread never end.
  while (!impl_->http.is_running()) std::this_thread::yield();
  // Comes after the front is made, since realtime works on the front's loop.
  impl_->realtime.attach(impl_->front->io());
}

CloudEmulator::~CloudEmulator() {
  // The HTTP handlers may wait on the front's loop to push changes, or on a
  // hold: they finish first.
  impl_->journal.release_held();
  impl_->http.stop();
  // Once this returns no handler is running, so nothing can publish while realtime and the front
  // are taken down.
  if (impl_->http_thread.joinable()) impl_->http_thread.join();
  // Before the front goes, because the sessions live on its loop.
  impl_->realtime.shut_down();
  impl_->front.reset();
}

std::string CloudEmulator::base_url() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

const std::string& CloudEmulator::certificate_file() const {
  // A static string, so the returned reference stays valid without TLS too; empty means there is
  // no certificate to trust.
  static const std::string none;
  return impl_->tls ? impl_->tls->certificate_file : none;
}
std::uint16_t CloudEmulator::port() const { return impl_->front->port(); }
const std::string& CloudEmulator::anon_key() const { return impl_->auth->anon_key(); }
AuthService& CloudEmulator::auth() { return *impl_->auth; }
Clock& CloudEmulator::clock() { return impl_->clock; }
Journal& CloudEmulator::journal() { return impl_->journal; }

// Holds the database lock for the whole callback. The mutex is not recursive, so `work` must not
// call `with_db`, `seed` or `rows`. Changes made this way are not published to realtime.
void CloudEmulator::with_db(const std::function<void(Database&)>& work) {
  std::lock_guard lock(impl_->db_mutex);
  work(impl_->db);
}

// Takes the same route as a POST by the service role, so defaults and key checks apply and the new
// rows are published. It bypasses `serve`, so the journal shows nothing and no fault strikes.
void CloudEmulator::seed(std::string_view table_name, const nlohmann::json& rows) {
  const Table* table = find_table(table_name);
  if (table == nullptr) throw std::invalid_argument("no table " + std::string(table_name));
  Request request{.method = "POST", .body = rows.dump()};
  Reply reply = impl_->run(request, Caller::service(),
                           [&](Database& db) { return run_rest(db, *table, request, Caller::service()); });
  // Any status from 300 up becomes an exception that carries the reply body, so a bad seed stops
  // the test at once.
  if (reply.status >= 300) throw std::invalid_argument("seeding " + std::string(table_name) + ": " + reply.body);
}

std::vector<Row> CloudEmulator::rows(std::string_view table_name) {
  const Table* table = find_table(table_name);
  if (table == nullptr) throw std::invalid_argument("no table " + std::string(table_name));
  // Copied under the lock, so the result does not change with later requests.
  std::vector<Row> out;
  with_db([&](Database& db) {
    for (const auto& [seq, row] : db.data(*table).rows()) out.push_back(row);
  });
  return out;
}

void CloudEmulator::set_rpc(std::string name, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->rpcs[std::move(name)] = std::move(handler);
}

void CloudEmulator::set_function(std::string name, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->functions[std::move(name)] = std::move(handler);
}

void CloudEmulator::set_realtime(const RealtimeBehaviour& behaviour) { impl_->realtime.set_behaviour(behaviour); }
void CloudEmulator::realtime_act(const RealtimeAction& action) { impl_->realtime.act(action); }
std::size_t CloudEmulator::realtime_sessions() { return impl_->realtime.sessions(); }
std::string CloudEmulator::websocket_url() const {
  return std::string(impl_->tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port()) +
         "/realtime/v1/websocket?apikey=" + anon_key() + "&vsn=1.0.0";
}

void CloudEmulator::add_fault(Fault fault) { impl_->journal.add_fault(std::move(fault)); }
void CloudEmulator::close_listener() { impl_->front->close_listener(); }
void CloudEmulator::open_listener() { impl_->front->open_listener(); }

std::vector<SentCode> CloudEmulator::sent_codes() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->codes;
}

// Takes `mutex` and not the database lock, so a handler already running inside `run` can call it
// without blocking itself.
void CloudEmulator::record_code(SentCode code) {
  std::lock_guard lock(impl_->mutex);
  impl_->codes.push_back(std::move(code));
}

std::vector<nlohmann::json> CloudEmulator::bug_reports() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->bug_reports;
}

void CloudEmulator::record_bug_report(nlohmann::json report) {
  std::lock_guard lock(impl_->mutex);
  impl_->bug_reports.push_back(std::move(report));
}

// The port the relay reaches the HTTP server from, which names the client
// connection to cut.
static int relay_port(const httplib::Request& in) {
  // Falls back to the header httplib adds for itself when the field is not filled in, and to -1
  // when neither is there.
  if (in.remote_port > 0) return in.remote_port;
  const std::string port = in.get_header_value("REMOTE_PORT");
  return port.empty() ? -1 : std::atoi(port.c_str());
}

void CloudEmulator::Impl::serve(const httplib::Request& in, httplib::Response& out) {
  const Request request = from_httplib(in);
  // Answered ahead of everything else: reading the journal needs no key, uses up no fault and
  // leaves no entry of its own.
  if (request.path == "/__emulator/requests") {
    to_httplib(Reply::json(200, journal_json(journal.requests())), out);
    return;
  }
  // Status 0 stays in the entry when the connection is cut, since the client then receives no
  // reply.
  JournalEntry entry{request.method, request.path, request.raw_query, request.headers, request.body, 0};
  const auto fault = journal.fault_for(request.method, request.path);
  Reply reply;
  if (fault && fault->kind == Fault::Kind::status) {
    // The request is not dispatched, so a planned status leaves the database as it was.
    reply = Reply{.status = fault->status, .headers = fault->headers, .body = fault->body};
  } else if (fault && fault->kind == Fault::Kind::cut_before_commit) {
    // Recorded before the cut: the client may read the journal as soon as
    // it sees its connection close.
    journal.record(std::move(entry));
    front->cut(relay_port(in));
    return;
  } else {
    if (fault && fault->kind == Fault::Kind::delay) std::this_thread::sleep_for(fault->delay);
    // Waits before `dispatch`, and so without the database lock: other requests go on while this
    // one is held.
    if (fault && fault->kind == Fault::Kind::hold) journal.hold();
    reply = dispatch(request);
    // The statement has taken effect and its changes are published, but the client sees just a
    // closed connection, as when a reply is lost on the way.
    if (fault && fault->kind == Fault::Kind::cut_after_commit) {
      journal.record(std::move(entry));
      front->cut(relay_port(in));
      return;
    }
  }
  entry.status = reply.status;
  // Recorded before the reply is handed over, so a client that has its answer also finds the
  // request in the journal.
  journal.record(std::move(entry));
  to_httplib(reply, out);
}

Reply CloudEmulator::Impl::run(const Request& request, const Caller& caller,
                               const std::function<Statement(Database&)>& statement) {
  (void)request;
  (void)caller;
  // One statement at a time. The lock is held over the publishing as well, so changes go out in
  // the order they were made and `publish` sees the database as this statement left it.
  std::lock_guard lock(db_mutex);
  Statement result = statement(db);
  realtime.publish(result.changes, db);
  return std::move(result.reply);
}

Reply CloudEmulator::Impl::dispatch(const Request& request) {
  // The header wins; the query parameter counts when there is no header, as in the address
  // `websocket_url` builds.
  std::optional<std::string> key = request.header("apikey");
  if (!key) key = request.query_param("apikey");
  if (!key) return gateway_error(401, "No API key found in request", "No `apikey` request header or url param was found.");
  if (*key != auth->anon_key()) {
    return gateway_error(401, "Invalid API key", "Double check your Supabase `anon` or `service_role` API key.");
  }
  const std::string_view path = request.path;
  // Sign-in endpoints need the API key but no caller, so they come before the bearer token is
  // looked at. They also run outside `run`, without the database lock.
  if (const auto endpoint = under(path, "/auth/v1/")) return auth->handle(request, *endpoint);

  const auto bearer = bearer_token(request);
  const auto caller = auth->caller_for(bearer ? std::optional<std::string_view>(*bearer) : std::nullopt);
  if (const auto name = under(path, "/functions/v1/")) {
    // A refused token is checked in each branch, since functions answer with a body of their own
    // while the REST paths below use the database's error form.
    if (!caller) {
      nlohmann::ordered_json body;
      body["code"] = 401;
      body["message"] = "Invalid JWT";
      return Reply::json(401, body);
    }
    const auto function = handler(functions, *name);
    if (!function) {
      nlohmann::ordered_json body;
      body["code"] = "NOT_FOUND";
      body["message"] = "Requested function was not found";
      return Reply::json(404, body);
    }
    // `function` is a local copy and outlives the call. The handler gets the locked database
    // itself, so it must work on that one and not go through `with_db`.
    return run(request, *caller, [&](Database& db) { return (*function)(Call{request, *caller, db, self}); });
  }
  if (!caller) {
    // The status, code and message come from the auth service and are passed on unchanged.
    return db_error_reply(DbError{.status = caller.error().status, .code = caller.error().code, .message = caller.error().message});
  }
  if (const auto name = under(path, "/rest/v1/rpc/")) {
    const auto procedure = handler(rpcs, *name);
    if (!procedure) {
      return db_error_reply(DbError{.status = 404,
                                    .code = "PGRST202",
                                    .message = "Could not find the function public." + std::string(*name) +
                                               " in the schema cache"});
    }
    return run(request, *caller, [&](Database& db) { return (*procedure)(Call{request, *caller, db, self}); });
  }
  if (const auto name = under(path, "/rest/v1/")) {
    // Only declared tables are reachable; any other name gets the unknown-table reply before the
    // database lock is taken.
    const Table* table = find_table(*name);
    if (table == nullptr) return unknown_table(*name);
    return run(request, *caller, [&](Database& db) { return run_rest(db, *table, request, *caller); });
  }
  return gateway_error(404, "no Route matched with those values");
}

}  // namespace mw::test::cloud
