// marblewick-cloud-emulator: the hosted-backend emulator as a program, for
// trying a client by hand. Prints the URL and the public key (and, with
// --tls, the certificate file to trust), then serves until interrupted,
// printing each verification code the functions "e-mail" as
// "CODE <email> <type> <code>" so a tester can read the mailbox, and each
// bug report the function received as "BUG_REPORT <its JSON body>". With
// --journal, each request too, as it was answered: "REQUEST <JSON of its
// method, path, query, body and status>", so that a tester reads every body
// a client sent.

#include "tests/support/cloud/emulator.hpp"
#include "tests/support/stop_signals.hpp"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
  CLI::App app{"An emulator of the hosted backend on 127.0.0.1"};
  std::vector<std::string> users;
  std::uint16_t port = 0;
  app.add_option("--user", users, "Seed a confirmed account, EMAIL:PASSWORD (repeatable)");
  bool tls = false;
  app.add_option("--port", port, "Port on 127.0.0.1 (default: a free one)");
  app.add_flag("--tls", tls, "Serve https and wss with a self-signed certificate made at start");
  bool journal = false;
  app.add_flag("--journal", journal, "Print each request received, its body included");
  CLI11_PARSE(app, argc, argv);

  const sigset_t signals = mw::test::block_stop_signals();

  try {
    mw::test::cloud::CloudEmulator emulator(mw::test::cloud::EmulatorOptions{.port = port, .tls = tls});
    for (const auto& user : users) {
      const auto colon = user.find(':');
      if (colon == std::string::npos || colon == 0 || colon + 1 == user.size()) {
        std::cerr << "--user wants EMAIL:PASSWORD\n";
        return 2;
      }
      (void)emulator.auth().add_user(user.substr(0, colon), user.substr(colon + 1));
    }
    std::cout << "SUPABASE_URL=" << emulator.base_url() << "\n"
              << "SUPABASE_ANON_KEY=" << emulator.anon_key() << "\n";
    if (tls) std::cout << "SUPABASE_CA_FILE=" << emulator.certificate_file() << "\n";
    std::cout << std::flush;
    std::size_t printed = 0;
    std::size_t reported = 0;
    std::size_t journaled = 0;
    while (!mw::test::stop_signalled(signals)) {
      const auto codes = emulator.sent_codes();
      for (; printed < codes.size(); ++printed) {
        const auto& sent = codes[printed];
        std::cout << "CODE " << sent.email << " " << sent.verification_type << " " << sent.code << "\n" << std::flush;
      }
      if (journal) {
        const auto requests = emulator.journal().requests();
        for (; journaled < requests.size(); ++journaled) {
          const auto& request = requests[journaled];
          const nlohmann::json line = {{"method", request.method},
                                       {"path", request.path},
                                       {"query", request.raw_query},
                                       {"body", request.body},
                                       {"status", request.status}};
          std::cout << "REQUEST " << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n"
                    << std::flush;
        }
      }
      const auto reports = emulator.bug_reports();
      for (; reported < reports.size(); ++reported) {
        std::cout << "BUG_REPORT " << reports[reported].dump() << "\n" << std::flush;
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "marblewick-cloud-emulator: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
