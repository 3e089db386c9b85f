/*
 * Runs the tag service against an emulated backend and checks both what it answers and which table
 * requests it sent to get there. The tests mostly follow one path: rows are put straight into the
 * emulator, a service call is waited for, and its result is compared with the emulator's rows and
 * with the journal as `sent()` reports it. Because whole request lists are compared, an extra
 * round trip or a changed query fails a test even when the answer is right. Faults added to the
 * emulator show which operations are tried again and which are sent once. The journal, the fault
 * list and the rows are cleared separately, so a test with several passes has to reset what it
 * counts.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cctype>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/local/store/tags.hpp"
#include "desktop/services/notes/tag_service.hpp"
#include "tests/desktop/services/notes/notes_fixture.hpp"
#include "tests/desktop/services/services_fixture.hpp"

namespace mw::services::test_support {
namespace {

using test::cloud::Fault;
using Kind = models::MarblewickErrorKind;

constexpr const char* tags_path = "/rest/v1/tags";
constexpr const char* note_tags_path = "/rest/v1/note_tags";
// The query expected on an insert: it asks for the new row back, which is how the service learns
// the id the server gave the tag.
constexpr const char* all_tag_columns = "select=*";

// A note id of its own for each number; the notes table holds no row for
// it, as none is needed.
std::string note_id(int n) { return fmt::format("00000000-0000-4000-8000-{:012}", n); }

// Gives each test a signed-in user, a started manager and a new service over it.
class TagServiceTest : public SignedInTest {
 protected:
  void SetUp() override {
    // The base must run first: it creates the manager that the service is built on, and the user
    // id the seeded rows carry.
    SignedInTest::SetUp();
    service_.emplace(*manager_);
    emulator_.journal().clear();
  }

  TagService& service() { return *service_; }

  // Puts a row in the table without a request, so seeding never shows up in `sent()` and the
  // service's rules for names do not apply. `more` adds columns, but its "name" and "user_id" are
  // overwritten.
  std::string seed_tag(const std::string& name, nlohmann::json more = nlohmann::json::object()) {
    more["name"] = name;
    more["user_id"] = user_id_;
    emulator_.seed("tags", nlohmann::json::array({more}));
    // The id is the one the emulator gave the row; reading it from the last row relies on new rows
    // being appended.
    return emulator_.rows("tags").back()["id"].get<std::string>();
  }
  // Neither end of the link has to exist, which lets tests link notes that have no row and tags
  // that are gone.
  void seed_link(const std::string& note, const std::string& tag) {
    emulator_.seed("note_tags", nlohmann::json::array({{{"note_id", note}, {"tag_id", tag}, {"user_id", user_id_}}}));
  }
  // `count` tags named "t<n>", each attached to `note`; their ids.
  std::vector<std::string> seed_attached(const std::string& note, int count) {
    std::vector<std::string> ids;
    for (int n = 0; n < count; ++n) {
      ids.push_back(seed_tag(fmt::format("t{}", n)));
      seed_link(note, ids.back());
    }
    return ids;
  }
  // The ids come in the table's order, which is the order of linking, so tests can compare whole
  // vectors.
  std::vector<std::string> tags_linked_to(const std::string& note) {
    std::vector<std::string> ids;
    for (const auto& row : emulator_.rows("note_tags")) {
      if (row["note_id"] == note) ids.push_back(row["tag_id"].get<std::string>());
    }
    return ids;
  }

  // Optional because the manager exists only once SetUp has run. As a member of the derived class
  // it is destroyed before the manager it was built on.
  std::optional<TagService> service_;
};

// The description is left unset here; a tag that has one is written out as a models::Tag, with the
// description third.
models::Tag tag(std::string id, std::string name, std::optional<std::string> color = std::nullopt,
                std::optional<std::string> icon = std::nullopt) {
  return models::Tag{std::move(id), std::move(name), std::nullopt, std::move(color), std::move(icon)};
}

// ---- reads ----------------------------------------------------------------

TEST_F(TagServiceTest, WithoutTagsTheReadsFindNothing) {
  auto all = wait(service().fetch_tags());
  ASSERT_TRUE(all) << failure_text(all);
  EXPECT_TRUE(all->empty());
  auto links = wait(service().fetch_all_note_tags());
  ASSERT_TRUE(links) << failure_text(links);
  EXPECT_TRUE(links->empty());
  auto named = wait(service().fetch_tag_named("work"));
  ASSERT_TRUE(named) << failure_text(named);
  EXPECT_EQ(*named, std::nullopt);
  const std::string absent = note_id(1);
  auto exists = wait(service().tag_exists(absent));
  ASSERT_TRUE(exists) << failure_text(exists);
  EXPECT_FALSE(*exists);

  // One request per call, in call order. The existence check asks for the id column alone, and
  // both it and the lookup by name stop at one row.
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"GET", tags_path, "select=*&order=name.asc.nullslast", ""},
                        {"GET", note_tags_path, "select=note_id,tags(id,name,description,color,icon)", ""},
                        {"GET", tags_path, "select=*&name=ilike.work&limit=1", ""},
                        {"GET", tags_path, "select=id&id=eq." + absent + "&limit=1", ""},
                    }));
}

TEST_F(TagServiceTest, TagsComeByNameWithTheirOptionalFields) {
  // Seeded against the alphabet, "work" before "home", so an answer in insertion order would fail
  // the comparison below.
  const std::string work = seed_tag("work", {{"color", "#ff0000"}, {"description", "paid"}});
  const std::string home = seed_tag("home", {{"icon", "house"}});

  auto all = wait(service().fetch_tags());
  ASSERT_TRUE(all) << failure_text(all);
  EXPECT_EQ(*all, (std::vector<models::Tag>{tag(home, "home", std::nullopt, "house"),
                                            models::Tag{work, "work", "paid", "#ff0000", std::nullopt}}));
  auto one = wait(service().fetch_tag(home));
  ASSERT_TRUE(one) << failure_text(one);
  EXPECT_EQ(*one, tag(home, "home", std::nullopt, "house"));
  auto exists = wait(service().tag_exists(work));
  ASSERT_TRUE(exists) << failure_text(exists);
  EXPECT_TRUE(*exists);
}

TEST_F(TagServiceTest, AMissingTagIsNotFound) {
  const std::string absent = note_id(7);
  auto one = wait(service().fetch_tag(absent));
  const auto error = error_of(one);
  EXPECT_EQ(error.kind, Kind::notFound);
  EXPECT_EQ(error.payload, "Tag with ID '" + absent + "' not found");
  // A missing row is an answer, not a network failure: asked once.
  EXPECT_EQ(sent(), (std::vector<Sent>{{"GET", tags_path, "select=*&id=eq." + absent, ""}}));
}

TEST_F(TagServiceTest, FindingByNameTakesTheNameLiterallyIgnoringCase) {
  // The near misses come first, so the server's first match is the wrong
  // one wherever the name's characters could act as wildcards.
  const std::string anything = seed_tag("anything");
  const std::string percent = seed_tag("%");
  const std::string axb = seed_tag("axb");
  const std::string underscore = seed_tag("a_b");
  const std::string star = seed_tag("a*b");
  const std::string slash = seed_tag("a\\b");
  const std::string work = seed_tag("Work");
  struct Case {
    std::string query;
    std::optional<std::string> found;
  };
  // The misses matter as much as the hits: "a%" as a pattern would match "anything", "_" would
  // match the one-character name "%", and "wor" checks that a prefix is not enough. "A*B" must
  // pass over "axb" and "a_b", which come earlier in the table and fit a loose pattern, and still
  // find "a*b".
  const std::vector<Case> cases = {
      {"%", percent},       {"a_b", underscore}, {"A_B", underscore},   {"a*b", star},          {"A*B", star},
      {"a\\b", slash},      {"axb", axb},        {"work", work},        {"WORK", work},         {"_", std::nullopt},
      {"a%", std::nullopt}, {"*", std::nullopt}, {"wor", std::nullopt}, {"anything", anything},
  };
  for (const auto& c : cases) {
    auto named = wait(service().fetch_tag_named(c.query));
    ASSERT_TRUE(named) << c.query << ": " << failure_text(named);
    // There are two layers: the outer result says the request worked, the inner optional whether a
    // tag was found. Comparing ids shows which of the similar names was picked.
    EXPECT_EQ(named.value() ? std::optional(named.value()->id) : std::nullopt, c.found) << c.query;
  }
}

TEST_F(TagServiceTest, FindingByNameSendsTheEscapedName) {
  for (const std::string name : {"%", "a_b", "a\\b", "a*b"}) (void)wait(service().fetch_tag_named(name));
  // The literals are C++ escaped: `\\%` is `\%` in the query, and `a\\\\b` is the name's one
  // backslash doubled. The first three patterns can match nothing but the name itself, apart from
  // case, so one row is enough. For "a*b" the pattern `a_b` also fits "axb", so no limit is set
  // and the service must pick the right row from the answer.
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"GET", tags_path, "select=*&name=ilike.\\%&limit=1", ""},
                        {"GET", tags_path, "select=*&name=ilike.a\\_b&limit=1", ""},
                        {"GET", tags_path, "select=*&name=ilike.a\\\\b&limit=1", ""},
                        // The stand-in for `*` may match other names first.
                        {"GET", tags_path, "select=*&name=ilike.a_b", ""},
                    }));
}

// ---- creation and deletion ----------------------------------------

TEST_F(TagServiceTest, CreatingSendsOnlyTheFieldsGiven) {
  auto plain = wait(service().create_tag("work", std::nullopt, std::nullopt));
  ASSERT_TRUE(plain) << failure_text(plain);
  auto styled = wait(service().create_tag("home", "#00ff00", "house"));
  ASSERT_TRUE(styled) << failure_text(styled);

  const auto rows = emulator_.rows("tags");
  ASSERT_EQ(rows.size(), 2U);
  // The id is compared with the stored row's, so the service must return what the server answered,
  // not an echo of its arguments.
  EXPECT_EQ(*plain, tag(rows[0]["id"].get<std::string>(), "work"));
  EXPECT_EQ(*styled, tag(rows[1]["id"].get<std::string>(), "home", "#00ff00", "house"));
  // The body below names no user, yet the row has one: the owner is filled in on the server's side
  // from the session.
  EXPECT_EQ(rows[0]["user_id"], user_id_);
  // An absent colour or icon is left out of the body, not sent as null.
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"POST", tags_path, all_tag_columns, R"({"name":"work"})"},
                        {"POST", tags_path, all_tag_columns, R"({"name":"home","color":"#00ff00","icon":"house"})"},
                    }));
}

TEST_F(TagServiceTest, ANameOutsideTheRuleIsRefusedBeforeSending) {
  struct Case {
    std::string name;
    std::string message;
  };
  // The last name is one character over the limit of 100. "%" is refused here although the lookup
  // tests use it, because they seed the row directly.
  const std::vector<Case> cases = {
      {"", "tag name cannot be empty"},
      {"two words", "tag name contains invalid character ' ': only alphanumeric, hyphen, and underscore allowed"},
      {"%", "tag name contains invalid character '%': only alphanumeric, hyphen, and underscore allowed"},
      {std::string(101, 'a'), "tag name exceeds maximum length of 100 characters (got 101)"},
  };
  for (const auto& c : cases) {
    const auto created = error_of(wait(service().create_tag(c.name, std::nullopt, std::nullopt)));
    EXPECT_EQ(created.kind, Kind::validation) << c.name;
    EXPECT_EQ(created.payload, c.message) << c.name;
  }
  // The refusal is made locally, before a request goes out.
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(emulator_.rows("tags").empty());
}

// The insert has no id of its own: sent again after a lost answer, it
// could make a second tag.
TEST_F(TagServiceTest, ACutConnectionDuringCreationSendsOneInsert) {
  for (const auto kind : {Fault::Kind::cut_before_commit, Fault::Kind::cut_after_commit}) {
    SCOPED_TRACE(kind == Fault::Kind::cut_before_commit ? "before commit" : "after commit");
    // The journal and faults start afresh for each pass, but the rows stay, so the insert is
    // counted as a difference from `before`.
    emulator_.journal().clear();
    emulator_.journal().clear_faults();
    emulator_.add_fault(Fault{.method = "POST", .path = tags_path, .nth = 1, .kind = kind});
    const auto before = emulator_.rows("tags").size();

    auto created = wait(service().create_tag("work", std::nullopt, std::nullopt));
    // The caller gets the same network error in both passes and cannot tell whether the tag was
    // stored; the row count below shows 0 new rows for the cut before the commit and 1 for the cut
    // after it.
    EXPECT_EQ(error_of(created).kind, Kind::network);
    EXPECT_EQ(sent(), (std::vector<Sent>{{"POST", tags_path, all_tag_columns, R"({"name":"work"})"}}));
    EXPECT_EQ(emulator_.rows("tags").size() - before, kind == Fault::Kind::cut_after_commit ? 1U : 0U);
  }
  // A retry would have waited on the manual sleeper first, so an empty list confirms that none was
  // attempted.
  EXPECT_TRUE(sleeper_.waits().empty());
}

TEST_F(TagServiceTest, AFailedInsertIsACreateError) {
  emulator_.add_fault(Fault{.method = "POST",
                            .path = tags_path,
                            .nth = 1,
                            .status = 409,
                            .body = R"({"code":"23505","message":"duplicate key value violates unique constraint"})"});
  const auto error = error_of(wait(service().create_tag("work", std::nullopt, std::nullopt)));
  EXPECT_EQ(error.kind, Kind::database);
  // The caller sees a fixed sentence, not the server's own wording about the constraint.
  EXPECT_EQ(error.payload, "Cannot create tag: duplicate entry");
}

TEST_F(TagServiceTest, DeletingRemovesTheRowAndAGoneTagIsNoFailure) {
  const std::string id = seed_tag("work");
  const std::string kept = seed_tag("home");
  auto deleted = wait(service().delete_tag(id));
  ASSERT_TRUE(deleted) << failure_text(deleted);
  auto again = wait(service().delete_tag(id));
  ASSERT_TRUE(again) << failure_text(again);

  const auto rows = emulator_.rows("tags");
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows.front()["id"], kept);
  // Both deletes were sent and are identical. The second matches no row, and the service reports
  // that as success.
  EXPECT_EQ(sent(), (std::vector<Sent>(2, Sent{"DELETE", tags_path, "id=eq." + id, ""})));
}

// ---- a note's tags --------------------------------------------------------

TEST_F(TagServiceTest, ANoteWithoutTagsIsAnsweredAfterOneRequest) {
  const std::string note = note_id(1);
  auto found = wait(service().fetch_tags_for_note(note));
  ASSERT_TRUE(found) << failure_text(found);
  EXPECT_TRUE(found->empty());
  // With no tag ids to look up, the second request, to the tags table, is skipped.
  EXPECT_EQ(sent(), (std::vector<Sent>{{"GET", note_tags_path, "select=tag_id&note_id=eq." + note, ""}}));
}

TEST_F(TagServiceTest, ANotesTagsAreReadByTheirIds) {
  const std::string note = note_id(1);
  const std::string work = seed_tag("work");
  const std::string home = seed_tag("home");
  const std::string other = seed_tag("other");
  // An id with no row in the tags table, as if the tag had been deleted while its link remained.
  const std::string gone = note_id(99);
  seed_link(note, home);
  seed_link(note, gone);
  seed_link(note, work);
  seed_link(note_id(2), other);

  auto found = wait(service().fetch_tags_for_note(note));
  ASSERT_TRUE(found) << failure_text(found);
  // The tag that is gone yields nothing; the rest come in the table's order.
  EXPECT_EQ(*found, (std::vector<models::Tag>{tag(work, "work"), tag(home, "home")}));
  // The ids are asked for in link order (home, gone, work), while the answer above has work before
  // home, as the tags table does.
  EXPECT_EQ(sent(), (std::vector<Sent>{
                        {"GET", note_tags_path, "select=tag_id&note_id=eq." + note, ""},
                        {"GET", tags_path, "select=*&id=in.(" + home + "," + gone + "," + work + ")", ""},
                    }));
}

TEST_F(TagServiceTest, ANoteTakesFiftyTagsAndRefusesTheFiftyFirst) {
  const std::string note = note_id(1);
  // 48 attached tags leave room for exactly two more, so the loop below reaches the limit of 50
  // and the next tag crosses it.
  const auto attached = seed_attached(note, 48);
  const std::string forty_ninth = seed_tag("n49");
  const std::string fiftieth = seed_tag("n50");
  const std::string fifty_first = seed_tag("n51");
  const std::string count_query = "select=tag_id&note_id=eq." + note;
  // Requests are compared as text, so the order of the keys matters, not just their values.
  const auto body = [&note](const std::string& tag_id) {
    return R"({"note_id":")" + note + R"(","tag_id":")" + tag_id + R"("})";
  };

  for (const auto& next : {forty_ninth, fiftieth}) {
    emulator_.journal().clear();
    auto added = wait(service().add_tag(note, next));
    ASSERT_TRUE(added) << failure_text(added);
    // Adding reads the note's current links first and inserts second; the limit and the check for
    // a tag already attached both rest on that read.
    EXPECT_EQ(sent(),
              (std::vector<Sent>{{"GET", note_tags_path, count_query, ""}, {"POST", note_tags_path, "", body(next)}}));
  }
  EXPECT_EQ(tags_linked_to(note).size(), 50U);

  emulator_.journal().clear();
  const auto refused = error_of(wait(service().add_tag(note, fifty_first)));
  EXPECT_EQ(refused.kind, Kind::validation);
  EXPECT_EQ(refused.description(), "Validation error: Cannot add more than 50 tags to a note.");
  // The 51st tag costs the read but no insert.
  EXPECT_EQ(sent(), (std::vector<Sent>{{"GET", note_tags_path, count_query, ""}}));

  // A tag already attached is no new tag, even on a full note.
  emulator_.journal().clear();
  auto again = wait(service().add_tag(note, attached.front()));
  ASSERT_TRUE(again) << failure_text(again);
  EXPECT_EQ(sent(), (std::vector<Sent>{{"GET", note_tags_path, count_query, ""}}));
  EXPECT_EQ(tags_linked_to(note).size(), 50U);
  // The service and the local store each have their own constant; this fails if one is changed
  // without the other.
  EXPECT_EQ(TagService::max_tags_per_note, local::max_tags_per_note);
}

TEST_F(TagServiceTest, AnAttachedTagIsKnownHoweverItsIdIsWritten) {
  const std::string note = note_id(1);
  const std::string work = seed_tag("work");
  seed_link(note, work);
  std::string shouted = work;
  // The cast is needed because toupper is undefined for negative values, which a plain char may
  // hold.
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  auto added = wait(service().add_tag(note, shouted));
  ASSERT_TRUE(added) << failure_text(added);
  // The one request is the read of the note's links. Had the upper-case id passed for a new tag,
  // an insert would have followed.
  EXPECT_EQ(sent().size(), 1U);
  EXPECT_EQ(tags_linked_to(note), (std::vector<std::string>{work}));
}

TEST_F(TagServiceTest, RemovingDetachesOnlyThatTag) {
  const std::string note = note_id(1);
  const std::string work = seed_tag("work");
  const std::string home = seed_tag("home");
  seed_link(note, work);
  seed_link(note, home);
  // Together with the "home" link, this shows that both filters count: the delete must match the
  // note and the tag, not one of them.
  seed_link(note_id(2), work);

  auto removed = wait(service().remove_tag(note, work));
  ASSERT_TRUE(removed) << failure_text(removed);
  auto again = wait(service().remove_tag(note, work));
  ASSERT_TRUE(again) << failure_text(again);

  EXPECT_EQ(tags_linked_to(note), (std::vector<std::string>{home}));
  EXPECT_EQ(tags_linked_to(note_id(2)), (std::vector<std::string>{work}));
  EXPECT_EQ(sent(),
            (std::vector<Sent>(2, Sent{"DELETE", note_tags_path, "note_id=eq." + note + "&tag_id=eq." + work, ""})));
}

TEST_F(TagServiceTest, EveryNotesTagsComeInOneRequestGroupedByNote) {
  const std::string work = seed_tag("work", {{"color", "#ff0000"}});
  const std::string home = seed_tag("home");
  // The links alternate between the notes (1, 2, 1), so grouping must gather links that are not
  // next to each other. Notes come in order of first appearance, and a note's tags in link order:
  // home, then work.
  seed_link(note_id(1), home);
  seed_link(note_id(2), work);
  seed_link(note_id(1), work);

  auto all = wait(service().fetch_all_note_tags());
  ASSERT_TRUE(all) << failure_text(all);
  EXPECT_EQ(*all, (std::vector<models::NoteTagAssociation>{
                      {note_id(1), {tag(home, "home"), tag(work, "work", "#ff0000")}},
                      {note_id(2), {tag(work, "work", "#ff0000")}},
                  }));
  EXPECT_EQ(sent().size(), 1U);
}

TEST_F(TagServiceTest, ALinkWithoutItsTagFailsTheWholeList) {
  seed_link(note_id(1), seed_tag("work"));
  // One good link and one to a missing tag: the call fails as a whole and does not return the good
  // one alone. Reading a single note's tags differs, as there a missing tag is simply left out.
  seed_link(note_id(1), note_id(99));
  auto all = wait(service().fetch_all_note_tags());
  EXPECT_FALSE(all);
}

// ---- retries --------------------------------------------------------------

TEST_F(TagServiceTest, ReadsAndSafeWritesAreTriedAgainAfterAServerFailure) {
  const std::string note = note_id(1);
  const std::string work = seed_tag("work");
  seed_link(note, work);
  // The order matters, since the operations share one tag and one link. `add_tag` runs while the
  // link exists, so it ends after its read and inserts nothing; `delete_tag` comes last because
  // `fetch_tag` needs the row. For `fetch_tags_for_note` the fault is on the tags path, so its
  // second request is the one that fails.
  expect_tried_again_after_server_failures({
      {"fetch_tags", "GET", tags_path, [&] { return wait(service().fetch_tags()).has_value(); }},
      {"fetch_tag", "GET", tags_path, [&] { return wait(service().fetch_tag(work)).has_value(); }},
      {"fetch_tags_for_note", "GET", tags_path, [&] { return wait(service().fetch_tags_for_note(note)).has_value(); }},
      {"add_tag", "GET", note_tags_path, [&] { return wait(service().add_tag(note, work)).has_value(); }},
      {"remove_tag", "DELETE", note_tags_path, [&] { return wait(service().remove_tag(note, work)).has_value(); }},
      {"fetch_all_note_tags", "GET", note_tags_path, [&] { return wait(service().fetch_all_note_tags()).has_value(); }},
      {"delete_tag", "DELETE", tags_path, [&] { return wait(service().delete_tag(work)).has_value(); }},
  });
}

TEST_F(TagServiceTest, LookupsAndCreationAreSentOnce) {
  // With no method and no `nth`, the fault hits the two GETs and the POST alike, and it is still
  // in force for the third call.
  emulator_.add_fault(Fault{.path = tags_path, .status = 503});
  EXPECT_FALSE(wait(service().tag_exists(note_id(1))));
  EXPECT_FALSE(wait(service().fetch_tag_named("work")));
  EXPECT_FALSE(wait(service().create_tag("work", std::nullopt, std::nullopt)));
  // Three calls, three requests: a single retry in one of them would raise the count.
  EXPECT_EQ(sent().size(), 3U);
  EXPECT_TRUE(sleeper_.waits().empty());
}

}  // namespace
}  // namespace mw::services::test_support
