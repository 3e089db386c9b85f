/*
 * Drives the MCP server with raw JSON-RPC text and compares its answers, often byte for byte, so
 * key order and the wording of errors are part of what is pinned. Most tests hand one message at a
 * time to a fixture that keeps a server and its state; tool calls need the handshake first, which
 * the fixture's initialise() performs. A second group runs the stream loop with a new server over
 * the same state, so what the fixture stored is visible there. The last group feeds the line
 * reader directly, from a string and from a pipe. Where a message must have no effect, a later
 * listing proves it, since a missing or failing answer alone would not.
 */
#include "mcp/server.hpp"

#include <ext/stdio_filebuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <istream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "mcp/instructions.hpp"
#include "mcp/line_reader.hpp"
#include "tests/mcp/support/server_fixture.hpp"

namespace mw::mcp {
namespace {

using test::ServerFixture;

// GoogleTest builds a new fixture object for each test. The tests rely on that start: the server
// has not been initialised, and the notebook is empty until a test creates something.
class Server : public ServerFixture {};

// A ping whose line, line feed included, is exactly `length` bytes long.
std::string ping_of_length(std::size_t length) {
  // The fixed parts take 47 and 3 bytes, so `length` must be at least 50; a smaller value would
  // wrap the unsigned subtraction below into a huge count. With 60, ten x's of padding are added.
  const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping","pad":")";
  const std::string tail = "\"}\n";
  return head + std::string(length - head.size() - tail.size(), 'x') + tail;
}

// The client asks for a version the server does not speak and gets the server's own version rather
// than an error.
TEST_F(Server, InitializeAnswersTheServerAndTheInstructionsWhateverVersionIsAsked) {
  // send() gives an optional, empty when the server answers nothing. It is dereferenced where an
  // answer is certain to be due; tests that expect silence compare the optional itself.
  const std::string line =
      *send(R"({"jsonrpc":"2.0","id":"a","method":"initialize","params":{"protocolVersion":"1999-01-01"}})");
  // The raw prefix is compared before parsing, because parsing would lose the order of the keys
  // and the exact form of the echoed id.
  EXPECT_TRUE(
      line.starts_with(R"({"jsonrpc":"2.0","id":"a","result":{"capabilities":{"tools":{"listChanged":false}},)"))
      << line;
  const nlohmann::json result = nlohmann::json::parse(line)["result"];
  EXPECT_EQ(result["protocolVersion"], "2025-11-25");
  EXPECT_EQ(result["serverInfo"], (nlohmann::json{{"name", "marblewick"}, {"version", "0.1.3"}}));
  // The length is pinned as a number besides the comparison below, which by itself would follow
  // any change to the text. An edit to the instructions has to update this count.
  EXPECT_EQ(result["instructions"].get<std::string>().size(), 2092u);
  EXPECT_EQ(result["instructions"], std::string(server_instructions()));
}

// The fixture's server is used here without initialise(), so tools/list and tools/call are both
// stopped by the handshake check before any tool is looked up.
TEST_F(Server, PingAndInitializeWorkBeforeTheHandshakeAndNothingElseDoes) {
  EXPECT_EQ(*send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"), R"({"jsonrpc":"2.0","id":1,"result":{}})");
  EXPECT_EQ(
      *send(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"),
      R"({"jsonrpc":"2.0","id":2,"error":{"code":-32600,"message":"Server not initialized. Complete the initialize handshake first."}})");
  EXPECT_EQ(
      ask(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"list_notes","arguments":{}}})")["error"]
                                                                                                            ["code"],
      -32600);
}

TEST_F(Server, InitializedNotificationWithAnIdIsRefusedAndDoesNotInitialise) {
  EXPECT_EQ(
      *send(R"({"jsonrpc":"2.0","id":9,"method":"notifications/initialized"})"),
      R"({"jsonrpc":"2.0","id":9,"error":{"code":-32600,"message":"Notification methods must not include an id"}})");
  // The refused message must leave the state alone too: had it counted as the handshake, the error
  // answer would hide that the server was now open. A proper handshake afterwards still works.
  EXPECT_FALSE(server_initialized());
  initialise();
  EXPECT_EQ(ask(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})")["result"]["tools"].size(), 2u);
}

TEST_F(Server, RequestsWithoutAnIdAreNotRun) {
  initialise();
  for (const char* line :
       {R"({"jsonrpc":"2.0","method":"ping"})",
        R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"create_note","arguments":{"name":"n"}}})",
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})",
        R"({"jsonrpc":"2.0","method":"notifications/whatever"})"}) {
    EXPECT_FALSE(send(line).has_value()) << line;
  }
  // Silence does not show that create_note was skipped, as a tool could run and its answer be
  // dropped. The empty listing does show it.
  EXPECT_EQ(call_ok("list_notes", "{}"), nlohmann::json::array());
}

// An id member, null too, makes a request: it is answered, never taken for
// a notification and dropped.
TEST_F(Server, ANullIdIsAnsweredWithANullId) {
  initialise();
  EXPECT_EQ(
      *send(R"({"jsonrpc":"2.0","id":null,"method":"tools/call","params":{"name":"create_note","arguments":{"name":"n"}}})"),
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Request id must be a string or integer"}})");
  EXPECT_EQ(*send(R"({"jsonrpc":"2.0","id":null,"method":"notifications/initialized"})"),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Notification methods must not include an id"}})");
  EXPECT_EQ(call_ok("list_notes", "{}"), nlohmann::json::array());
}

TEST_F(Server, StringAndIntegerIdsAreEchoedAndOthersRefused) {
  // The integers reach both ends of the 64-bit ranges: 18446744073709551615 is the largest
  // unsigned value and -9223372036854775808 the smallest signed one. Both must come back digit for
  // digit, with no detour through a floating-point number.
  for (const char* id : {"0", "-5", "18446744073709551615", "-9223372036854775808", R"("x-1")"}) {
    const std::string answer = *send(std::string(R"({"jsonrpc":"2.0","id":)") + id + R"(,"method":"ping"})");
    EXPECT_EQ(answer, std::string(R"({"jsonrpc":"2.0","id":)") + id + R"(,"result":{}})");
  }
  // A string id comes back as the compact JSON of the text it spells.
  const std::pair<const char*, const char*> texts[] = {
      {R"("")", R"("")"},
      {R"("a\"b\\c\/d")", R"("a\"b\\c/d")"},
      {R"("\u0001\u001F\b\f\n\r\t")", R"("\u0001\u001f\b\f\n\r\t")"},
      {R"("\u00e9\ud83d\ude00\u007f")", "\"\xC3\xA9\xF0\x9F\x98\x80\x7F\""},
      {"\"\xC3\xA9 \\u00e9\"", "\"\xC3\xA9 \xC3\xA9\""},
  };
  for (const auto& [sent, echoed] : texts) {
    EXPECT_EQ(*send(std::string(R"({"jsonrpc":"2.0","id":)") + sent + R"(,"method":"ping"})"),
              std::string(R"({"jsonrpc":"2.0","id":)") + echoed + R"(,"result":{}})")
        << sent;
  }
  // The large number is one above the largest accepted id. 1e3 is refused although its value is
  // whole, so the written form of the number counts. A refused id is not echoed; null takes its
  // place.
  for (const char* id : {"null", "1.5", "1e3", "18446744073709551616", "true", "[1]", "{}"}) {
    EXPECT_EQ(
        *send(std::string(R"({"jsonrpc":"2.0","id":)") + id + R"(,"method":"ping"})"),
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Request id must be a string or integer"}})")
        << id;
  }
}

// Text that is no JSON is a parse error; JSON that is no request is an
// invalid request; both answered with a null id. A response the client
// sends (as to a request of the server's) is no request to answer.
TEST_F(Server, UnreadableLinesAndOtherMessagesAreAnsweredByWhatTheyAre) {
  const std::string parse_error =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: invalid JSON"}})";
  const std::string invalid_request =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})";
  // The second member is the whole expected answer, or nullopt where the server must stay silent.
  // The invalid requests that carry a usable id of 1 are still answered with a null id, and a
  // repeated `method` key is invalid even when both values agree.
  const std::pair<const char*, std::optional<std::string>> lines[] = {
      {"not json", parse_error},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"} x)", parse_error},
      {R"({"jsonrpc":"2.0","id":1,"method":)", parse_error},
      {R"({"jsonrpc":"2.0","id":1})", invalid_request},
      {R"({"id":1,"method":"ping"})", invalid_request},
      {R"({"jsonrpc":"2.0","id":1,"method":null})", invalid_request},
      {R"({"jsonrpc":2,"id":1,"method":"ping"})", invalid_request},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping","method":"ping"})", invalid_request},
      {R"("just text")", invalid_request},
      {R"({})", invalid_request},
      {R"({"jsonrpc":"2.0","id":7,"result":{}})", std::nullopt},
      {R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"no"}})", std::nullopt},
  };
  // Both sides are optionals, so one comparison covers an exact answer and no answer at all.
  for (const auto& [line, answer] : lines) {
    EXPECT_EQ(send(line), answer) << line;
  }
  // The session goes on.
  EXPECT_EQ(*send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})"), R"({"jsonrpc":"2.0","id":2,"result":{}})");
}

// Even a batch of one is refused, with a single answer and a null id instead of the id inside. The
// element would create a note if it were run, which the empty listing rules out.
TEST_F(Server, BatchesAreRefusedUnread) {
  initialise();
  EXPECT_EQ(
      *send(
          R"([{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"create_note","arguments":{"name":"n"}}}])"),
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Batch requests are not supported"}})");
  EXPECT_EQ(call_ok("list_notes", "{}"), nlohmann::json::array());
}

TEST_F(Server, AWrongProtocolVersionEchoesTheIdOnlyWhenThereIsOne) {
  EXPECT_EQ(*send(R"({"jsonrpc":"1.0","id":4,"method":"ping"})"),
            R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600,"message":"Invalid JSON-RPC version: 1.0"}})");
  // With no id the answer leaves the key out instead of sending null. It is still answered, unlike
  // the id-less messages with version 2.0, which get silence.
  EXPECT_EQ(*send(R"({"jsonrpc":"1.0","method":"ping"})"),
            R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid JSON-RPC version: 1.0"}})");
}

TEST_F(Server, ListsTheCatalogueInOneSortedPage) {
  initialise();
  // A null cursor counts as no cursor, whereas the string sent further down is refused because
  // there is no second page to point at.
  const std::string line = *send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"cursor":null}})");
  // Sorting applies to the keys inside each object, not to the tools: list_notes comes before
  // create_note. A tool without annotations has no such key, rather than an empty one.
  EXPECT_EQ(
      line,
      R"({"jsonrpc":"2.0","id":1,"result":{"tools":[)"
      R"({"annotations":{"readOnlyHint":true},"description":"List notes","inputSchema":{"type":"object"},"name":"list_notes"},)"
      R"({"description":"Create a note","inputSchema":{"type":"object"},"name":"create_note"}]}})");
  EXPECT_EQ(ask(R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{"cursor":"next"}})")["error"],
            (nlohmann::json{{"code", -32602},
                            {"message", "Invalid cursor: this server returns all tools in a single page"}}));
}

TEST_F(Server, OtherMethods) {
  initialise();
  EXPECT_EQ(*send(R"({"jsonrpc":"2.0","id":1,"method":"prompts/list"})"),
            R"({"jsonrpc":"2.0","id":1,"result":{"prompts":[]}})");
  EXPECT_EQ(*send(R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})"),
            R"({"jsonrpc":"2.0","id":1,"result":{"resources":[]}})");
  // Method names are matched with their case, so `Ping` is unknown although `ping` works, and the
  // error repeats the name as it was sent.
  EXPECT_EQ(*send(R"({"jsonrpc":"2.0","id":1,"method":"Ping"})"),
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: Ping"}})");
}

TEST_F(Server, ToolCallsThatReachNoToolAreJsonRpcErrors) {
  initialise();
  // One row is one tools/call line: the params text to splice in and the error message it must
  // produce. The code is the same -32602 for all rows.
  struct Case {
    const char* params;  // null: no params key
    const char* message;
  };
  const Case cases[] = {
      {nullptr, "Invalid params: invalid type: null, expected struct ToolCallParams"},
      {R"({"arguments":{}})", "Invalid params: missing field `name`"},
      {R"({"name":"list_notes","name":"list_notes"})", "Invalid params: duplicate field `name`"},
      {R"({"name":"no_such_tool","arguments":{}})", "Unknown tool: no_such_tool"},
      {R"({"name":"List_Notes","arguments":{}})", "Unknown tool: List_Notes"},
      {R"(["LIST_NOTES"])", "Unknown tool: LIST_NOTES"},
  };
  for (const Case& c : cases) {
    std::string line = R"({"jsonrpc":"2.0","id":"c","method":"tools/call")";
    // A null pointer leaves the key out altogether, and the server then reports the params as
    // null. The array row shows that the positional form is checked for unknown names as well.
    if (c.params) line += std::string(R"(,"params":)") + c.params;
    line += "}";
    // The nested braces build JSON objects, so this compares parsed values and not the order of
    // keys.
    EXPECT_EQ(ask(line),
              (nlohmann::json{{"jsonrpc", "2.0"}, {"id", "c"}, {"error", {{"code", -32602}, {"message", c.message}}}}))
        << line;
  }
}

TEST_F(Server, AToolCallAsAnArrayReadsNameThenArguments) {
  initialise();
  // The first element is taken as the name and the second as the arguments, so this equals a call
  // with `name` set to list_notes and empty `arguments`.
  EXPECT_EQ(ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":["list_notes",{}]})")["result"]["isError"],
            false);
}

TEST_F(Server, AFailingToolIsAnEnvelopeAndTheNextRequestIsServed) {
  initialise();
  // rfind with position 0 can match at the very start alone, so 0 means the message begins with
  // this prefix. What follows the prefix is left open.
  EXPECT_EQ(call_error("read_note", "null").rfind("Serialization error: ", 0), 0u);
  EXPECT_EQ(*send(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"), R"({"jsonrpc":"2.0","id":1,"result":{}})");
}

// A lone surrogate escape in any stored text would leave bytes that are no
// UTF-8 in the notebook, and every later listing would fail to encode: the
// line is unreadable as a whole (its id is not echoed, altered or not),
// nothing is stored, and the next request is served.
TEST_F(Server, LoneSurrogatesInStoredTextsMakeTheLineUnreadable) {
  initialise();
  // The ids belong to records that exist, so an edit that slipped through would have something to
  // change and would show in the listings compared at the end.
  const std::string note = call_ok("create_note", R"({"name":"kept"})")["id"];
  const std::string directory = call_ok("create_directory", R"({"name":"kept"})")["id"];
  const std::string tag = call_ok("create_tag", R"({"name":"kept"})")["id"];
  const std::string workspace = call_ok("create_workspace", R"({"name":"kept"})")["id"];
  const std::string before = [&] {
    std::string all;
    for (const char* list : {"list_notes", "list_directories", "list_tags", "list_workspaces"}) {
      all += call_ok(list, "{}").dump();
    }
    return all;
  }();

  struct Case {
    std::string tool;
    std::string arguments;  // "@" stands for the text under test
  };
  std::vector<Case> cases = {
      {"create_note", R"({"name":"@"})"},
      {"create_note", R"({"name":"n","content":"@"})"},
      {"edit_note", R"({"note_id":")" + note + R"(","content":"@"})"},
      {"rename_note", R"({"note_id":")" + note + R"(","name":"@"})"},
      {"set_note_alias", R"({"note_id":")" + note + R"(","alias":"@"})"},
      {"create_directory", R"({"name":"@"})"},
      {"rename_directory", R"({"directory_id":")" + directory + R"(","name":"@"})"},
  };
  // The columns are the create tool, the update tool, the name of the id argument and the id
  // itself. Two tools by four fields by two rows give 16 cases, added to the 7 above for 23.
  for (const auto& [create, update, id_key, id] :
       {std::tuple{"create_tag", "update_tag", "tag_id", tag},
        std::tuple{"create_workspace", "update_workspace", "workspace_id", workspace}}) {
    for (const char* field : {"name", "color", "description", "icon"}) {
      // Creating needs a name, so the other fields get one in front. For `color` this gives
      // {"name":"n","color":"@"}; for `name` itself the prefix stays empty, as the key would
      // otherwise appear twice.
      const std::string name = std::string(field) == "name" ? "" : R"("name":"n",)";
      cases.push_back({create, "{" + name + R"(")" + field + R"(":"@"})"});
      cases.push_back({update, R"({")" + std::string(id_key) + R"(":")" + id + R"(",")" + field + R"(":"@"})"});
    }
  }
  const std::string unreadable =
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: invalid JSON"}})";
  // The doubled backslashes send the escapes as JSON text, not as bytes. The samples cover a high
  // half, a low half, upper-case digits, a half between letters, and a complete pair followed by a
  // stray low half. Five samples by 23 cases make 115 tool calls.
  for (const char* lone : {"\\ud800", "\\uDBFF", "\\udc00", "x\\uDFFFy", "\\ud83d\\ude00\\udc00"}) {
    for (const Case& c : cases) {
      std::string arguments = c.arguments;
      arguments.replace(arguments.find('@'), 1, lone);
      const std::string line =
          R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":")" + c.tool + R"(","arguments":)" +
          arguments + "}}";
      EXPECT_EQ(send(line), unreadable) << line;
    }
    // The rule holds for the whole line, not just for tool arguments: a ping whose id holds the
    // escape is unreadable too.
    EXPECT_EQ(send(R"({"jsonrpc":"2.0","id":")" + std::string(lone) + R"(","method":"ping"})"), unreadable);
  }
  std::string after;
  for (const char* list : {"list_notes", "list_directories", "list_tags", "list_workspaces"}) {
    after += call_ok(list, "{}").dump();
  }
  EXPECT_EQ(after, before);
  // A pair is one character and is stored as it is.
  EXPECT_EQ(call_ok("rename_directory", R"({"directory_id":")" + directory + R"(","name":"\ud83d\ude00"})")["name"],
            "\xF0\x9F\x98\x80");
}

// ---- the line loop ----

class ServerLoop : public ServerFixture {
 protected:
  // Each call makes its own server over the fixture's state, so input that calls tools has to
  // carry its own initialized notification. The output is copied out before the result is
  // returned, so a caller has it even when serving failed.
  McpResult<void> serve(const std::string& input, std::string& output) {
    std::istringstream in(input);
    std::ostringstream out;
    McpServer server(state(), test::small_catalogue);
    auto served = server.serve(in, out);
    output = out.str();
    return served;
  }
};

TEST_F(ServerLoop, BlankLinesAreSkippedAndCrLfEndsALine) {
  std::string output;
  // The input holds five lines: an empty one, one of spaces, one of a tab and a carriage return,
  // and two pings. The last ping has no line feed and is served when the input ends, so exactly
  // two answers come out.
  ASSERT_TRUE(
      serve("\n   "
            "\n\t\r\n{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\r\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":"
            "\"ping\"}",
            output));
  EXPECT_EQ(output, "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n");
}

TEST_F(ServerLoop, ALineAtTheLimitIsServedOneByteMoreIsAnsweredAndTheNextLineWorks) {
  // The limit bounds the message: its line feed comes on top.
  const std::string at_limit = ping_of_length(max_message_size + 1);
  // Without its line feed this message is 10485761 bytes, one over the limit, and that is the size
  // the error reports. Its id is 1, yet the answer carries null.
  const std::string over = ping_of_length(max_message_size + 2);
  ASSERT_EQ(at_limit.size(), 10'485'761u);
  std::string output;
  // The ping behind the long line shows that the reader skips to the end of that line and does not
  // take its remainder for a new message.
  ASSERT_TRUE(serve(at_limit + over +
                        R"({"jsonrpc":"2.0","id":3,"method":"ping"})"
                        "\n",
                    output));
  EXPECT_EQ(output,
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"Message too large: 10485761 "
            "bytes (max 10485760 bytes)\"}}\n"
            "{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{}}\n");
}

TEST_F(ServerLoop, ALineThatIsNotUtf8IsAParseErrorAndTheNextLineWorks) {
  const std::string parse_error =
      "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"Parse error: the message is "
      "not valid UTF-8\"}}\n";
  const std::string pong = "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n";
  const std::string ping = R"({"jsonrpc":"2.0","id":2,"method":"ping"})" "\n";
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  // Size is judged before encoding: in the line that breaks both rules, 10485770 x's and one bad
  // byte give 10485771, so counting goes on past the limit up to the line feed. In the last case
  // the cut character has no line feed after it, and it still gets an error answer.
  const Case cases[] = {
      {"a byte that is never UTF-8", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"p\xffng\"}\n" + ping,
       parse_error + pong},
      {"a character cut by the line feed", "\xe2\x82\n" + ping, parse_error + pong},
      {"an overlong encoding", "\xc0\xafx\n" + ping, parse_error + pong},
      {"a line too long as well", std::string(max_message_size + 10, 'x') + "\xc0\n" + ping,
       "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32600,\"message\":\"Message too large: 10485771 "
       "bytes (max 10485760 bytes)\"}}\n" + pong},
      {"input that ends inside a character", ping + "\xe2\x82", pong + parse_error},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, where the input may be ten megabytes long.
    SCOPED_TRACE(c.name);
    std::string output;
    ASSERT_TRUE(serve(c.input, output));
    EXPECT_EQ(output, c.output);
  }
}

// Each answer line is written in a buffer kept from the one before: a
// smaller answer after a large one, and every other kind after it, are
// exactly the lines a server with no buffer kept writes.
TEST_F(ServerLoop, AnswersAfterALargeOneAreWrittenAsAlone) {
  initialise();
  const std::string body(3'000, 'x');
  std::string note;
  for (int i = 0; i < 300; ++i) {
    // The content ends in escaped quotes and a line feed, so the server has to escape text again
    // when it writes the note back.
    const std::string arguments = R"({"name":"note )" + std::to_string(i) + R"(","content":")" + body + R"( \"q\"\n"})";
    note = call_ok("create_note", arguments)["id"];
  }
  const std::string folder = call_ok("create_directory", R"({"name":"empty"})")["id"];
  const auto tool_line = [](int id, const std::string& name, const std::string& arguments) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + name +
           R"(","arguments":)" + arguments + "}}";
  };
  // The order matters: long and short answers alternate, with a failing call, an unknown tool and
  // a ping after long ones. Bytes left over from a longer answer would show up in the shorter one
  // behind it.
  const std::vector<std::string> requests = {
      tool_line(1, "list_notes", "{}"),
      tool_line(2, "list_notes", R"({"directory_id":")" + folder + R"("})"),
      tool_line(3, "read_note", R"({"note_id":")" + note + R"("})"),
      tool_line(4, "read_note", R"({"note_id":"not an id"})"),
      tool_line(5, "list_notes", "{}"),
      tool_line(6, "no_such_tool", "{}"),
      R"({"jsonrpc":"2.0","id":7,"method":"ping"})",
      tool_line(8, "list_notes", R"({"directory_id":")" + folder + R"("})"),
  };
  // The lines of a fresh thread, which holds no kept buffer.
  std::string expected;
  // join() follows at once, so `expected` is complete before it is used and the state is not
  // touched by two threads together. A failing ASSERT in here leaves just the lambda, not the
  // test.
  std::thread([&] {
    McpServer alone(state(), test::small_catalogue);
    ASSERT_FALSE(alone.handle_message(R"({"jsonrpc":"2.0","method":"notifications/initialized"})").has_value());
    // handle_message returns the answer without a line feed, so one is added to match what the
    // loop writes. A missing answer becomes the text "none", which makes the comparison fail
    // instead of passing unnoticed.
    for (const std::string& request : requests) expected += alone.handle_message(request).value_or("none") + "\n";
  }).join();
  // The notification gets no answer, so the output still lines up with `expected`, where it added
  // nothing either.
  std::string input = "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n";
  for (const std::string& request : requests) input += request + "\n";
  std::string output;
  ASSERT_TRUE(serve(input, output));
  EXPECT_EQ(output, expected);
  // Equality alone would also hold if both servers failed in the same way. These two checks make
  // sure that the long answers really were long and that the empty folder really gave an empty
  // list.
  EXPECT_GT(expected.size(), 300u * 300u);
  EXPECT_NE(expected.find(R"("id":2,"result":{"content":[{"text":"[]","type":"text"}],"isError":false}})"),
            std::string::npos);
}

TEST(LineReaderTest, ASequenceAcrossTheReadBoundaryStaysWhole) {
  // 65535 bytes, then a three-byte character split across the 64 KiB read.
  std::string line(65'535, 'a');
  // The first byte of the character sits at offset 65535, the last place in a 65536-byte block,
  // and the other two fall into the next block.
  line += "\xe2\x82\xac";
  std::istringstream in(line + "\nlast");
  LineReader reader(in);
  std::string read;
  auto first = reader.next(read);
  EXPECT_EQ(first.status, LineReader::Status::Line);
  // The length leaves out the line feed: 65535 + 3 = 65538.
  EXPECT_EQ(first.length, line.size());
  EXPECT_EQ(read, line);
  auto second = reader.next(read);
  // Text that ends without a line feed still counts as a line; End comes with the call after it.
  EXPECT_EQ(second.status, LineReader::Status::Line);
  EXPECT_EQ(read, "last");
  EXPECT_EQ(reader.next(read).status, LineReader::Status::End);
}

// A client that waits for each answer sends its next line only then: each
// line is read whole without waiting for input after it, whatever the
// lines read before it (the reader's own buffers grow with them).
TEST(LineReaderTest, ALineIsReadWithoutWaitingForTheNext) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::vector<std::string> lines;
  // Each size is one and a half times the last, rounded down: 20, 30, 45, 67 and so on to 5743, 15
  // lines in all. Each is filled with its own letter, from a to o, so swapped or mixed lines would
  // be noticed.
  for (std::size_t size = 20; size < 6'000; size = size * 3 / 2) lines.emplace_back(size, 'a' + lines.size() % 26);

  // Guards `read`, which the reading thread fills while this one waits on its size.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> read;
  std::thread reading([&] {
    // The buffer takes over the descriptor and closes it when it is destroyed, which is why the
    // test itself closes just the writing end.
    __gnu_cxx::stdio_filebuf<char> buffer(ends[0], std::ios::in);
    std::istream in(&buffer);
    LineReader reader(in);
    std::string line;
    while (reader.next(line).status == LineReader::Status::Line) {
      const std::lock_guard lock(mutex);
      read.push_back(line);
      changed.notify_all();
    }
  });
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string sent = lines[i] + "\n";
    ASSERT_EQ(::write(ends[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    std::unique_lock lock(mutex);
    // Line i + 1 has not been written yet, so a reader that wants more input before handing over
    // line i would block here. The time limit turns that into a failure instead of a hang.
    if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return read.size() > i; })) {
      ADD_FAILURE() << "line " << i << " of " << lines[i].size() << " bytes was not read";
      // Leaves the loop rather than the test, so that the pipe is still closed and the thread
      // joined.
      break;
    }
  }
  ::close(ends[1]);
  // Closing the writing end first is what ends the input and lets the reading loop stop; joining
  // before it would wait forever. After the join `read` needs no lock.
  reading.join();
  EXPECT_EQ(read, lines);
}

}  // namespace
}  // namespace mw::mcp
