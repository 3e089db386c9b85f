/*
 * Calls the note and directory procedures under /rest/v1/rpc and checks what they leave in the
 * tables. Rows are seeded directly into the emulator, which allows states such as deleted notes,
 * foreign rows and cycles, and the procedures then run with a user's token. Note updates name an
 * expected version: a match stores the change and raises the number by one, a mismatch is answered
 * with the current number. Directory procedures act on a subtree of the caller's rows. The clock
 * stands still unless a test advances it, so timestamps can be compared exactly.
 */
#include "tests/cloud_emulator/fixture.hpp"

#include <map>

namespace mw::test::cloud {
namespace {

constexpr const char* laptop = "0190d3a4-8888-7000-8000-0000000000d1";
// Well formed like the other ids but never seeded, so it stands for a row that does not exist.
constexpr const char* missing = "0190d3a4-8888-7000-8000-0000000000ff";

// Shared ground for the procedure tests: two signed-in users, seeding of rows for either of them,
// and readers that look at the tables without going through a session.
class NoteProceduresTest : public EmulatorTest {
 protected:
  void SetUp() override {
    // Frozen before anyone signs in, so every token stays valid.
    emulator.clock().set(parse_timestamp("2026-04-01T10:00:00Z").value());
    a = user("a@example.com");
    b = user("b@example.com");
  }

  RawReply rpc(const std::string& procedure, const std::string& token, const nlohmann::json& body) {
    return post("/rest/v1/rpc/" + procedure, token, body);
  }

  // Keys in `more` win over the defaults: {"version_number": 9} replaces the 3, and an id ending
  // in a1 gives the name "note a1". The merge is a JSON merge patch, so a null in `more` would
  // drop the key instead of storing null.
  void seed_note(const std::string& id, const Tokens& owner, const std::string& directory,
                 const nlohmann::json& more = nlohmann::json::object()) {
    emulator.seed("notes", nlohmann::json::array({with({{"id", id},
                                                        {"user_id", owner.user_id},
                                                        {"directory_id", directory},
                                                        {"name", "note " + id.substr(id.size() - 2)},
                                                        {"content", "old text"},
                                                        {"version_number", 3}},
                                                       more)}));
  }
  // `parent` is another directory's id or the text "root". It is not checked here, so a directory
  // can be hung under another user's or under one that is seeded later.
  void seed_directory(const std::string& id, const Tokens& owner, const std::string& parent,
                      const nlohmann::json& more = nlohmann::json::object()) {
    emulator.seed("directories", nlohmann::json::array({with({{"id", id},
                                                              {"user_id", owner.user_id},
                                                              {"parent_id", parent},
                                                              {"name", "dir " + id.substr(id.size() - 2)}},
                                                             more)}));
  }
  // Number 4 gets the content "text 4". The note's own version_number is left as it is, so a
  // snapshot can be ahead of its note.
  void seed_version(const std::string& note, const Tokens& owner, std::int64_t number) {
    emulator.seed("note_versions", nlohmann::json::array({{{"note_id", note},
                                                           {"user_id", owner.user_id},
                                                           {"version_number", number},
                                                           {"content", "text " + std::to_string(number)}}}));
  }

  // The stored row of `table` with that id.
  Row stored(std::string_view table, const std::string& id) {
    for (auto& row : emulator.rows(table)) {
      if (row["id"] == id) return row;
    }
    // Recorded as a non-fatal failure, because the fatal gtest macros cannot be used in a function
    // that returns a value.
    ADD_FAILURE() << "no " << table << " row " << id;
    return Row::object();
  }
  // Meant for comparing before and after a call. Conflicts are included so that a record made by a
  // refused update would show up too. The comparison is ordered, so it relies on rows() listing
  // unchanged tables in the same order.
  std::vector<Row> everything() {
    std::vector<Row> all;
    for (const char* table : {"notes", "directories", "note_versions", "conflicts"}) {
      for (auto& row : emulator.rows(table)) all.push_back(std::move(row));
    }
    return all;
  }
  // The deleted_at of each row of `table` by id.
  std::map<std::string, nlohmann::json> deleted_at(std::string_view table) {
    // A live row maps to null, while a removed row has no entry at all; the tests of permanent
    // deletion depend on that difference.
    std::map<std::string, nlohmann::json> stamps;
    for (const auto& row : emulator.rows(table)) stamps[row["id"].get<std::string>()] = row["deleted_at"];
    return stamps;
  }
  // Uses the format of the stored timestamps, so a row stamped by a request equals now() as long
  // as the clock has not been advanced since.
  std::string now() { return format_timestamp(emulator.clock().now()); }

  Tokens a;
  Tokens b;
};

constexpr const char* note_id = "0190d3a4-8888-7000-8000-0000000000a1";

// Builds a valid call against note_id, which the tests then bend by changing or erasing single
// keys.
nlohmann::json content_update(std::int64_t expected, const std::string& text = "new text") {
  return {{"p_note_id", note_id}, {"p_content", text}, {"p_expected_version", expected}, {"p_device_id", laptop}};
}
nlohmann::json name_update(std::int64_t expected, const std::string& name = "Renamed") {
  return {{"p_note_id", note_id}, {"p_name", name}, {"p_expected_version", expected}, {"p_device_id", laptop}};
}

TEST_F(NoteProceduresTest, ContentIsStoredOverTheExpectedVersionWithTheSnapshotOfTheNewVersion) {
  // Seeded with a hash so that the null checked further down must come from the update.
  seed_note(note_id, a, folder, {{"content_hash", "hash of old text"}});
  // Moves the clock away from the time of seeding, so a matching updated_at can only have been
  // written by the update.
  emulator.clock().advance(std::chrono::minutes(5));

  const auto reply = rpc("update_note_content_atomic", a.access_token, content_update(3));
  ASSERT_EQ(reply.status, 200) << reply.body;
  // Expected version 3 matches the seeded one, so the note moves to 3 + 1 = 4.
  EXPECT_EQ(reply.json(), nlohmann::json::parse(R"({"success":true,"new_version":4,"conflict_id":null})"));

  const Row note = stored("notes", note_id);
  EXPECT_EQ(note["content"], "new text");
  EXPECT_EQ(note["version_number"], 4);
  EXPECT_EQ(note["last_device_id"], laptop);
  EXPECT_EQ(note["updated_at"], now());
  EXPECT_TRUE(note["content_hash"].is_null()) << "a hash of the replaced text must not stay with the new one";

  const auto versions = emulator.rows("note_versions");
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0]["note_id"], note_id);
  EXPECT_EQ(versions[0]["user_id"], a.user_id);
  // The snapshot holds the new text under the new number 4; the replaced text of version 3 is not
  // saved by the update.
  EXPECT_EQ(versions[0]["version_number"], 4);
  EXPECT_EQ(versions[0]["note_version"], 4);
  EXPECT_EQ(versions[0]["content"], "new text");
  EXPECT_EQ(versions[0]["device_id"], laptop);

  // The answer is a bare JSON number, hence the comparison with the text of the whole body.
  EXPECT_EQ(rpc("get_note_version", a.access_token, {{"p_note_id", note_id}}).body, "4");
  // The version returned by one update is what the next one must expect: 4 is accepted and becomes
  // 5, with a second snapshot.
  const auto again = rpc("update_note_content_atomic", a.access_token, content_update(4, "newer text"));
  EXPECT_EQ(again.json()["new_version"], 5) << again.body;
  EXPECT_EQ(emulator.rows("note_versions").size(), 2u);
}

TEST_F(NoteProceduresTest, ANameIsStoredOverTheExpectedVersionWithoutASnapshot) {
  seed_note(note_id, a, folder);
  const auto reply = rpc("update_note_name_atomic", a.access_token, name_update(3));
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json(), nlohmann::json::parse(R"({"success":true,"new_version":4,"conflict_id":null})"));
  const Row note = stored("notes", note_id);
  EXPECT_EQ(note["name"], "Renamed");
  EXPECT_EQ(note["content"], "old text");
  // Names and contents share one version counter. A rename from 3 to 4 leaves no snapshot, so the
  // numbers in note_versions may have gaps.
  EXPECT_EQ(note["version_number"], 4);
  EXPECT_EQ(note["last_device_id"], laptop);
  EXPECT_TRUE(emulator.rows("note_versions").empty());
}

TEST_F(NoteProceduresTest, AnOtherVersionThanTheCurrentIsAnsweredWithTheCurrentOneAndChangesNothing) {
  seed_note(note_id, a, folder);
  const auto before = everything();
  // The note is at 3, so 2 is behind and 4 is ahead. The -1 is a well-formed integer and therefore
  // gets the same conflict answer, not a parameter error.
  const struct {
    const char* procedure;
    nlohmann::json body;
  } cases[] = {{"update_note_content_atomic", content_update(2)},
               {"update_note_content_atomic", content_update(4)},
               {"update_note_name_atomic", name_update(2)},
               {"update_note_name_atomic", name_update(-1)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.procedure) + " " + c.body.dump());
    const auto reply = rpc(c.procedure, a.access_token, c.body);
    // A conflict is a regular result with status 200; callers have to look at success, and can
    // take the version to retry with from new_version.
    ASSERT_EQ(reply.status, 200) << reply.body;
    // No conflict record is made: the caller knows the conflict as unknown.
    EXPECT_EQ(reply.json(), nlohmann::json::parse(R"({"success":false,"new_version":3,"conflict_id":null})"));
  }
  EXPECT_EQ(everything(), before);
}

TEST_F(NoteProceduresTest, NotesThatAreNotTheCallersLiveOnesAreRefusedAlikeWithoutAWrite) {
  constexpr const char* deleted = "0190d3a4-8888-7000-8000-0000000000a2";
  constexpr const char* theirs = "0190d3a4-8888-7000-8000-0000000000a3";
  seed_note(deleted, a, folder, {{"deleted_at", "2026-03-01T00:00:00Z"}});
  // Version 9 is also what the calls below expect, so the refusal of this note can come from its
  // owner and not from a version mismatch.
  seed_note(theirs, b, folder, {{"version_number", 9}});
  const auto before = everything();
  for (const char* procedure : {"update_note_content_atomic", "update_note_name_atomic", "get_note_version"}) {
    const auto body_for = [&](const char* id) {
      nlohmann::json body =
          std::string_view(procedure) == "update_note_name_atomic" ? name_update(9) : content_update(9);
      // This procedure is sent the note's id alone, so the update body is thrown away before the
      // id is set.
      if (std::string_view(procedure) == "get_note_version") body = nlohmann::json::object();
      body["p_note_id"] = id;
      return body;
    };
    // The answer for an id without a row serves as the reference for the two notes that do exist.
    const auto absent = rpc(procedure, a.access_token, body_for(missing));
    ASSERT_EQ(absent.status, 400) << procedure << " " << absent.body;
    EXPECT_EQ(absent.json()["code"], "P0001") << absent.body;
    EXPECT_FALSE(absent.json()["message"].get<std::string>().empty());
    for (const char* id : {deleted, theirs}) {
      const auto refused = rpc(procedure, a.access_token, body_for(id));
      EXPECT_EQ(refused.status, 400) << procedure << " " << id;
      // Comparing whole bodies also covers the message: wording that differed for a deleted or
      // foreign note would reveal that it exists.
      EXPECT_EQ(refused.body, absent.body) << procedure << " " << id << ": the answer tells nothing of the row";
    }
  }
  EXPECT_EQ(everything(), before);
}

TEST_F(NoteProceduresTest, BadParametersAreRefusedBeforeAnyWrite) {
  seed_note(note_id, a, folder);
  constexpr const char* dir = "0190d3a4-8888-7000-8000-0000000000b1";
  seed_directory(dir, a, "root");
  seed_note("0190d3a4-8888-7000-8000-0000000000a4", a, dir);
  const auto before = everything();
  // Both helpers take the body by value, so each case starts from a fresh valid call and differs
  // from it in one key.
  const auto without = [](nlohmann::json body, const char* key) {
    body.erase(key);
    return body.dump();
  };
  const auto setting = [](nlohmann::json body, const char* key, nlohmann::json value) {
    body[key] = std::move(value);
    return body.dump();
  };
  // Two kinds of refusal are told apart. PGRST102 stands for a body of the wrong shape: not an
  // object, a key missing, or a value of the wrong JSON type. 22P02 stands for a string that is
  // not a UUID, including "root", which is valid as a parent but not as dir_id. Versions are not
  // converted: "3" and 3.5 are refused, and so is 9223372036854775808, one more than a signed
  // 64-bit integer can hold.
  const struct {
    const char* procedure;
    std::string body;
    const char* code;
  } cases[] = {
      {"update_note_content_atomic", "[]", "PGRST102"},
      {"update_note_content_atomic", "not json", "PGRST102"},
      {"update_note_content_atomic", without(content_update(3), "p_note_id"), "PGRST102"},
      {"update_note_content_atomic", setting(content_update(3), "p_note_id", 7), "PGRST102"},
      {"update_note_content_atomic", setting(content_update(3), "p_note_id", "x&user_id=neq.0"), "22P02"},
      {"update_note_content_atomic", without(content_update(3), "p_content"), "PGRST102"},
      {"update_note_content_atomic", setting(content_update(3), "p_content", 5), "PGRST102"},
      {"update_note_content_atomic", setting(content_update(3), "p_expected_version", "3"), "PGRST102"},
      {"update_note_content_atomic", setting(content_update(3), "p_expected_version", 3.5), "PGRST102"},
      {"update_note_content_atomic", setting(content_update(3), "p_expected_version", 9223372036854775808u),
       "PGRST102"},
      {"update_note_content_atomic", without(content_update(3), "p_device_id"), "PGRST102"},
      {"update_note_content_atomic", setting(content_update(3), "p_device_id", "laptop"), "22P02"},
      {"update_note_name_atomic", setting(name_update(3), "p_name", nullptr), "PGRST102"},
      {"update_note_name_atomic", without(name_update(3), "p_expected_version"), "PGRST102"},
      {"get_note_version", "{}", "PGRST102"},
      {"get_note_version", R"({"p_note_id":"nope"})", "22P02"},
      {"soft_delete_directory", R"({"dir_id":"root"})", "22P02"},
      {"soft_delete_directory", R"({"dir_id":1})", "PGRST102"},
      {"restore_directory", "[]", "PGRST102"},
      {"permanent_delete_directory", nlohmann::json{{"id", dir}}.dump(), "PGRST102"},
  };
  for (const auto& c : cases) {
    // Uses call() because the bodies are finished text, one of them not even JSON; rpc() would
    // serialize them again as JSON strings.
    const auto reply = call("POST", std::string("/rest/v1/rpc/") + c.procedure, a.access_token, c.body);
    EXPECT_EQ(reply.status, 400) << c.procedure << " " << c.body << ": " << reply.body;
    EXPECT_EQ(reply.json()["code"], c.code) << c.procedure << " " << c.body << ": " << reply.body;
  }

  // These bodies are valid, so the 401 has to come from the missing session. The empty token makes
  // rpc() send the public key as the bearer.
  const std::pair<const char*, nlohmann::json> signed_out[] = {
      {"update_note_content_atomic", content_update(3)}, {"update_note_name_atomic", name_update(3)},
      {"get_note_version", {{"p_note_id", note_id}}},    {"soft_delete_directory", {{"dir_id", dir}}},
      {"restore_directory", {{"dir_id", dir}}},          {"permanent_delete_directory", {{"dir_id", dir}}}};
  for (const auto& [procedure, body] : signed_out) {
    const auto reply = rpc(procedure, "", body);
    EXPECT_EQ(reply.status, 401) << procedure << ": " << reply.body;
    EXPECT_EQ(reply.json()["code"], "42501") << procedure;
  }
  // One comparison covers both loops, since none of their calls may leave a trace.
  EXPECT_EQ(everything(), before);
}

TEST_F(NoteProceduresTest, ASnapshotThatCannotBeWrittenUndoesTheNotesChange) {
  seed_note(note_id, a, folder);
  // The update from 3 would write a snapshot numbered 4, which this row already occupies for the
  // same note.
  seed_version(note_id, a, 4);  // already holds the number the update would give
  const auto before = everything();
  const auto reply = rpc("update_note_content_atomic", a.access_token, content_update(3));
  EXPECT_EQ(reply.status, 409) << reply.body;
  // 23505 is PostgreSQL's code for a unique violation. The note and its snapshot have to be
  // written as one unit, or the note would now be at version 4 without a snapshot of its own.
  EXPECT_EQ(reply.json()["code"], "23505");
  EXPECT_EQ(everything(), before);
  EXPECT_EQ(rpc("get_note_version", a.access_token, {{"p_note_id", note_id}}).body, "3");
}

// A tree of the caller's directories with notes, beside rows it must not
// reach: another branch of the caller's, and another user's directory and
// note hung under the caller's top.
struct Tree {
  // The shape is top with child and second_child below it, and grandchild below child. Ids ending
  // in c are directories and those in e are notes, with the same last digit for a directory and
  // its note, except that their_note lies in top.
  static constexpr const char* top = "0190d3a4-8888-7000-8000-0000000000c1";
  static constexpr const char* child = "0190d3a4-8888-7000-8000-0000000000c2";
  static constexpr const char* grandchild = "0190d3a4-8888-7000-8000-0000000000c3";
  static constexpr const char* second_child = "0190d3a4-8888-7000-8000-0000000000c4";
  static constexpr const char* outside = "0190d3a4-8888-7000-8000-0000000000c5";
  static constexpr const char* theirs = "0190d3a4-8888-7000-8000-0000000000c6";
  static constexpr const char* top_note = "0190d3a4-8888-7000-8000-0000000000e1";
  static constexpr const char* child_note = "0190d3a4-8888-7000-8000-0000000000e2";
  static constexpr const char* grandchild_note = "0190d3a4-8888-7000-8000-0000000000e3";
  static constexpr const char* second_child_note = "0190d3a4-8888-7000-8000-0000000000e4";
  static constexpr const char* outside_note = "0190d3a4-8888-7000-8000-0000000000e5";
  static constexpr const char* their_note = "0190d3a4-8888-7000-8000-0000000000e6";

  // The two lists are what the tests expect a call on top to reach. A row added to the tree for a
  // has to be added here as well, or its fate goes unchecked.
  static std::vector<std::string> inside_directories() { return {top, child, grandchild, second_child}; }
  static std::vector<std::string> inside_notes() { return {top_note, child_note, grandchild_note, second_child_note}; }
};

class DirectoryProceduresTest : public NoteProceduresTest {
 protected:
  void SetUp() override {
    // Has to come first, since the seeding below needs the ids of a and b.
    NoteProceduresTest::SetUp();
    seed_directory(Tree::top, a, "root");
    seed_directory(Tree::child, a, Tree::top);
    // A parent spelled in capitals is the same directory.
    seed_directory(Tree::grandchild, a, "0190D3A4-8888-7000-8000-0000000000C2");
    seed_directory(Tree::second_child, a, Tree::top);
    seed_directory(Tree::outside, a, "root");
    // Both this directory and their_note further down have top as their parent, so a walk that
    // followed parents without looking at the owner would reach them.
    seed_directory(Tree::theirs, b, Tree::top);
    seed_note(Tree::top_note, a, Tree::top);
    seed_note(Tree::child_note, a, Tree::child);
    seed_note(Tree::grandchild_note, a, Tree::grandchild);
    seed_note(Tree::second_child_note, a, Tree::second_child);
    seed_note(Tree::outside_note, a, Tree::outside);
    seed_note(Tree::their_note, b, Tree::top);
    // Three versions for a and one for b make the four that the tests count. One of them belongs
    // to a note two levels down, so removing versions has to follow the whole subtree.
    for (const char* note : {Tree::top_note, Tree::grandchild_note, Tree::outside_note}) seed_version(note, a, 1);
    seed_version(Tree::their_note, b, 1);
  }

  RawReply on(const char* procedure, const char* directory, const Tokens& who) {
    return rpc(procedure, who.access_token, {{"dir_id", directory}});
  }
  // Accepts whichever success status the procedure answers with; the effect is checked on the
  // tables.
  void expect_done(const RawReply& reply) { EXPECT_LT(reply.status, 300) << reply.body; }

  // The deleted_at of those rows of `table`, each expected to be `stamp`.
  void expect_stamped(std::string_view table, const std::vector<std::string>& ids, const nlohmann::json& stamp) {
    const auto stamps = deleted_at(table);
    // at() throws for an id without a row, which fails the test, so a removed row cannot pass for
    // a live one when `stamp` is null.
    for (const auto& id : ids) EXPECT_EQ(stamps.at(id), stamp) << table << " " << id;
  }
  // The default null means that the rows must still be live. Tests that delete the outside
  // directory themselves compare its rows separately.
  void expect_untouched_outside(const nlohmann::json& stamp = nullptr) {
    expect_stamped("directories", {Tree::outside, Tree::theirs}, stamp);
    expect_stamped("notes", {Tree::outside_note, Tree::their_note}, stamp);
  }
};

TEST_F(DirectoryProceduresTest, SoftDeletionStampsTheWholeSubtreeOfTheCallersRowsWithOneTime) {
  // Sets the deletion apart from the time of seeding. The clock then stands still during the call,
  // so one now() fits all eight rows.
  emulator.clock().advance(std::chrono::minutes(1));
  expect_done(on("soft_delete_directory", Tree::top, a));
  expect_stamped("directories", Tree::inside_directories(), now());
  expect_stamped("notes", Tree::inside_notes(), now());
  expect_untouched_outside();
  EXPECT_EQ(emulator.rows("note_versions").size(), 4u) << "versions stay for a restore";
}

// Child and grandchild are deleted at 10:00, top and second_child at 10:01. The third call at
// 10:02 finds nothing live left in the subtree and must change no stamp.
TEST_F(DirectoryProceduresTest, RowsDeletedBeforeKeepTheirTimeThroughAnotherSoftDeletion) {
  const std::string first = now();
  expect_done(on("soft_delete_directory", Tree::child, a));
  emulator.clock().advance(std::chrono::minutes(1));
  const std::string second = now();
  expect_done(on("soft_delete_directory", Tree::top, a));
  emulator.clock().advance(std::chrono::minutes(1));
  expect_done(on("soft_delete_directory", Tree::top, a));

  expect_stamped("directories", {Tree::child, Tree::grandchild}, first);
  expect_stamped("notes", {Tree::child_note, Tree::grandchild_note}, first);
  expect_stamped("directories", {Tree::top, Tree::second_child}, second);
  expect_stamped("notes", {Tree::top_note, Tree::second_child_note}, second);
  expect_untouched_outside();
}

TEST_F(DirectoryProceduresTest, RestoringMakesTheWholeSubtreeLiveAndNothingElse) {
  // Grandchild is stamped a minute before the rest, so a restore that picked rows by the stamp of
  // top would miss it.
  expect_done(on("soft_delete_directory", Tree::grandchild, a));
  emulator.clock().advance(std::chrono::minutes(1));
  expect_done(on("soft_delete_directory", Tree::top, a));
  expect_done(on("soft_delete_directory", Tree::outside, a));
  // This note of b lies directly in top and is already deleted, so a restore that ignored the
  // owner would bring it back.
  constexpr const char* their_deleted = "0190d3a4-8888-7000-8000-0000000000e8";
  seed_note(their_deleted, b, Tree::top, {{"deleted_at", "2026-03-01T00:00:00Z"}});
  // Taken after outside was deleted, so the value is a timestamp that the restore of top has to
  // leave in place.
  const auto outside_before = deleted_at("notes").at(Tree::outside_note);
  const auto theirs_before = deleted_at("notes").at(their_deleted);

  emulator.clock().advance(std::chrono::minutes(1));
  expect_done(on("restore_directory", Tree::top, a));
  expect_stamped("directories", Tree::inside_directories(), nullptr);
  expect_stamped("notes", Tree::inside_notes(), nullptr);
  EXPECT_EQ(deleted_at("notes").at(Tree::outside_note), outside_before);
  EXPECT_EQ(deleted_at("notes").at(their_deleted), theirs_before);
  EXPECT_FALSE(deleted_at("directories").at(Tree::outside).is_null());

  // The whole row is kept and the clock moved on before the second restore, so a rewrite that set
  // a new updated_at would show.
  const Row live = stored("notes", Tree::top_note);
  emulator.clock().advance(std::chrono::minutes(1));
  expect_done(on("restore_directory", Tree::top, a));
  EXPECT_EQ(stored("notes", Tree::top_note), live) << "live rows are not written again";
}

TEST_F(DirectoryProceduresTest, PermanentDeletionRemovesTheSubtreeWithItsNotesAndTheirVersions) {
  // Leaves the subtree half deleted, so the permanent deletion has to remove live rows and already
  // deleted ones alike.
  expect_done(on("soft_delete_directory", Tree::child, a));
  expect_done(on("permanent_delete_directory", Tree::top, a));
  for (const auto& [table, ids] : std::vector<std::pair<const char*, std::vector<std::string>>>{
           {"directories", Tree::inside_directories()}, {"notes", Tree::inside_notes()}}) {
    const auto left = deleted_at(table);
    for (const auto& id : ids) EXPECT_FALSE(left.contains(id)) << table << " " << id;
  }
  expect_untouched_outside();
  std::vector<std::string> versioned;
  for (const auto& row : emulator.rows("note_versions")) versioned.push_back(row["note_id"].get<std::string>());
  // The versions of top_note and grandchild_note are gone with their notes, which leaves one
  // version outside the subtree and one of b's.
  EXPECT_EQ(versioned, (std::vector<std::string>{Tree::outside_note, Tree::their_note}));
}

TEST_F(DirectoryProceduresTest, ADirectoryThatIsNotTheCallersChangesNothing) {
  const auto before = everything();
  for (const char* procedure : {"soft_delete_directory", "restore_directory", "permanent_delete_directory"}) {
    for (const char* directory : {missing, Tree::theirs}) {
      // Unlike the note procedures, which answer 400, these succeed without doing anything. A
      // foreign directory and an id without a row are treated alike, even though this one hangs
      // under the caller's own top.
      const auto reply = on(procedure, directory, a);
      EXPECT_LT(reply.status, 300) << procedure << " " << directory << ": " << reply.body;
    }
  }
  EXPECT_EQ(everything(), before);
}

TEST_F(DirectoryProceduresTest, ACycleOfDirectoriesIsWalkedOnce) {
  constexpr const char* first = "0190d3a4-8888-7000-8000-0000000000d7";
  constexpr const char* second = "0190d3a4-8888-7000-8000-0000000000d8";
  constexpr const char* note = "0190d3a4-8888-7000-8000-0000000000e7";
  // Each directory names the other as its parent, and neither is reachable from the root. A walk
  // that did not remember where it had been would go round without end.
  seed_directory(first, a, second);
  seed_directory(second, a, first);
  seed_note(note, a, second);
  expect_done(on("soft_delete_directory", first, a));
  expect_stamped("directories", {first, second}, now());
  expect_stamped("notes", {note}, now());
  // Starts from the other directory this time. Both are already soft-deleted, and first has to be
  // found as the child of second.
  expect_done(on("permanent_delete_directory", second, a));
  EXPECT_FALSE(deleted_at("directories").contains(first));
  EXPECT_FALSE(deleted_at("notes").contains(note));
  expect_untouched_outside();
}

}  // namespace
}  // namespace mw::test::cloud
