// File mirrors of the hosted client: rows in the emulator, copies in a
// temporary directory.

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "tests/core/supabase/cloud_fixture.hpp"
#include "core/net/form_encoding.hpp"
#include "core/security/uuid.hpp"
#include "tests/support/files.hpp"

namespace mw::supabase {
namespace {

namespace fs = std::filesystem;
using test::read_file_no_follow;
using test::write_file;
using testing::bodies;
using testing::header_of;
using testing::queries;

// Tests the copying of a local file to a target path, where the mirror's row lives in the emulated
// cloud and both files lie in a temporary home. The fixture writes a source that opens with a
// metadata block, puts rows straight into the emulator and runs syncs by id. A test then compares
// up to three places that have to agree: the returned result, the row or the requests that changed
// it, and the files on disk. Time comes from the fixture's clock, so timestamps are exact and move
// when a test advances it.
const std::string with_block = "---\nmarblewick:\n  enabled: true\n  id: abc\n---\n# Body\n";

class CloudMirrors : public testing::SignedInCloud {
 protected:
  fs::path work = home / "work";
  // Built from work, so it has to stay declared after it: members are initialised in the order of
  // their declaration.
  fs::path source = work / "a.md";

  // GoogleTest calls just this override, so the base's SetUp has to be called by hand, and the
  // directory has to exist before the source is written into it.
  void SetUp() override {
    SignedInCloud::SetUp();
    fs::create_directories(work);
    write_file(source, with_block);
  }

  // A row as another device of the user might have written it.
  std::string seed_mirror(const std::string& source_path, const std::string& target_path, bool enabled = true,
                          nlohmann::json last_error = nullptr) {
    // The row does not pass through create_mirror, so none of its checks apply. That lets tests
    // store missing sources, links and forbidden targets, and fill a note up to its limit.
    const std::string id = security::generate_uuid_v7();
    emulator.seed("file_mirrors", nlohmann::json::array({{{"id", id},
                                                          {"user_id", *client->user_id()},
                                                          {"source_path", source_path},
                                                          {"target_path", target_path},
                                                          {"enabled", enabled},
                                                          {"last_error", std::move(last_error)}}}));
    return id;
  }

  // A row that does not exist comes back as JSON null, which a test can ask for with is_null().
  test::cloud::Row row(const std::string& id) { return row_of("file_mirrors", id).value_or(nullptr); }

  // Checks only that the call itself came back. A copy that failed is still a value here, with
  // success set to false and the reason in error, so callers must look at those.
  MirrorSyncResult sync(const std::string& id) {
    auto result = client->sync_mirror({.mirror_id = id});
    EXPECT_TRUE(result) << result.error().display();
    return result ? *result : MirrorSyncResult{};
  }
};

TEST_F(CloudMirrors, CreatingStoresTheCallersPathsAndAnswersTheStoredRow) {
  const std::string target = (work / "out.md").string();
  // Moves the clock by a second and a half so that the timestamps below show both whole seconds
  // and milliseconds: 1500 ms reads as 01.500.
  clock.advance(std::chrono::milliseconds(1500));
  auto created = client->create_mirror({.source_path = source.string(), .target_path = target});
  ASSERT_TRUE(created) << created.error().display();
  EXPECT_EQ(created->source_path, source.string());
  EXPECT_EQ(created->target_path, target);
  EXPECT_TRUE(created->enabled);
  EXPECT_EQ(created->user_id, *client->user_id());
  // Creating a mirror does not count as a sync; the field stays empty until a copy has been
  // recorded.
  EXPECT_EQ(created->last_synced, std::nullopt);

  // The ordered type keeps the keys as they were sent. The plain JSON type sorts them, and the
  // check of the order would mean nothing.
  const auto sent_body = nlohmann::ordered_json::parse(bodies(emulator, "POST", "/rest/v1/file_mirrors").at(0));
  std::vector<std::string> keys;
  for (const auto& [key, value] : sent_body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "user_id", "source_path", "target_path", "enabled", "created_at",
                                            "updated_at"}));
  EXPECT_EQ(sent_body["created_at"], "2026-01-01T00:00:01.500+00:00");
  EXPECT_EQ(sent_body["updated_at"], sent_body["created_at"]);
  EXPECT_EQ(sent_body["id"], created->id);
  // Before the insert the client reads the mirrors of this source. The filter names the source
  // alone, so the target is not part of it.
  EXPECT_EQ(queries(emulator, "GET", "/rest/v1/file_mirrors").at(0),
            net::form_encode({{"source_path", "eq." + source.string()}}));
  // The last request is the insert, and this header asks the server to send the stored row back,
  // which is what the caller receives.
  EXPECT_EQ(header_of(emulator.journal().requests().back(), "Prefer"), "return=representation");
}

TEST_F(CloudMirrors, CreatingChecksPathsAndLimitsInOrder) {
  const std::string src = source.string();
  const std::string target = (work / "out.md").string();
  fs::create_directories(work / "dir");
  // The file exists, so its refusal can come only from the comma in its name and not from a
  // missing source.
  write_file(work / "a,b.md", "x");
  const struct {
    std::string source;
    std::string target;
    std::string error;
  } refusals[] = {
      {"", target, "security: path is empty"},
      {(work / "missing.md").string(), target, "not found: source file not found: " + (work / "missing.md").string()},
      {src, (work / "no" / "such" / "out.md").string(),
       "security: parent directory does not exist: " + (work / "no" / "such").string()},
      {src, src, "validation error: source and target paths cannot be the same"},
      {(work / "a,b.md").string(), target, "validation error: file path contains unsafe character ',' for filter queries"},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.source + " -> " + r.target);
    auto refused = client->create_mirror({.source_path = r.source, .target_path = r.target});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), r.error);
  }
  // The path checks come before the network: none of the five refusals has sent a request.
  EXPECT_TRUE(emulator.journal().requests().empty());
  // A directory passes as a source.
  EXPECT_TRUE(client->create_mirror({.source_path = (work / "dir").string(), .target_path = target}));

  // Nineteen rows, t0 to t18, leave room for exactly one more, so the next create succeeds and the
  // one after it meets the limit of 20.
  for (int i = 0; i < 19; ++i) seed_mirror(src, (work / ("t" + std::to_string(i) + ".md")).string());
  auto twentieth = client->create_mirror({.source_path = src, .target_path = target});
  ASSERT_TRUE(twentieth) << twentieth.error().display();
  // The target t3.md is a duplicate as well, yet the error is the limit: the count is checked
  // before the targets are compared.
  auto duplicate = client->create_mirror({.source_path = src, .target_path = (work / "t3.md").string()});
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().kind(), ErrorKind::MirrorLimitExceeded);
  EXPECT_EQ(duplicate.error().display(), "mirror limit exceeded for note " + src + ": maximum 20 mirrors per note");
  const std::string other = (work / "b.md").string();
  write_file(other, "b");
  // This source has a single mirror, far from the limit, so here the duplicate check gets its
  // turn.
  seed_mirror(other, (work / "t1.md").string());
  auto again = client->create_mirror({.source_path = other, .target_path = (work / "t1.md").string()});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().display(), "duplicate mirror target for note " + other + ": " + (work / "t1.md").string());
  // The same target under another source is no duplicate.
  EXPECT_TRUE(client->create_mirror({.source_path = other, .target_path = target}));
}

TEST_F(CloudMirrors, FetchingUpdatingAndRemovingGoByTheCanonicalId) {
  const std::string target = (work / "out.md").string();
  const std::string id = seed_mirror(source.string(), target);
  std::string upper = id;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto fetched = client->fetch_mirror({.mirror_id = upper});
  ASSERT_TRUE(fetched) << fetched.error().display();
  EXPECT_EQ(fetched->id, id);
  EXPECT_EQ(queries(emulator, "GET", "/rest/v1/file_mirrors").back(), "id=eq." + id);

  // An update with nothing to change still sends a PATCH, carrying the new updated_at and no other
  // key.
  auto untouched = client->update_mirror({.mirror_id = id, .enabled = std::nullopt, .target_path = std::nullopt});
  ASSERT_TRUE(untouched) << untouched.error().display();
  auto off = client->update_mirror({.mirror_id = id, .enabled = false, .target_path = (work / "o2.md").string()});
  ASSERT_TRUE(off) << off.error().display();
  EXPECT_FALSE(off->enabled);
  EXPECT_EQ(off->target_path, (work / "o2.md").string());
  const auto patches = bodies(emulator, "PATCH", "/rest/v1/file_mirrors");
  ASSERT_EQ(patches.size(), 2u);
  // On a full second the timestamp has no fraction at all, unlike the .020 that the copy test
  // expects.
  EXPECT_EQ(patches[0], R"({"updated_at":"2026-01-01T00:00:00+00:00"})");
  EXPECT_EQ(patches[1], R"({"enabled":false,"target_path":")" + (work / "o2.md").string() +
                            R"(","updated_at":"2026-01-01T00:00:00+00:00"})");

  // Well formed but without a row, so it passes the check of its form and shows what happens when
  // the lookup finds nothing.
  const std::string absent = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  EXPECT_EQ(client->fetch_mirror({.mirror_id = absent}).error().display(), "mirror not found: " + absent);
  EXPECT_EQ(client->update_mirror({.mirror_id = absent, .enabled = true, .target_path = std::nullopt})
                .error()
                .kind(),
            ErrorKind::MirrorNotFound);
  // Removing a mirror that does not exist succeeds as long as the target is left alone. With
  // delete_target the row is needed to learn the path, so its absence becomes an error.
  EXPECT_TRUE(client->remove_mirror({.mirror_id = absent, .delete_target = false}));
  EXPECT_EQ(client->remove_mirror({.mirror_id = absent, .delete_target = true}).error().kind(),
            ErrorKind::MirrorNotFound);
  for (const auto& bad : {"x", ""}) {
    EXPECT_EQ(client->fetch_mirror({.mirror_id = bad}).error().kind(), ErrorKind::Validation);
    EXPECT_EQ(client->sync_mirror({.mirror_id = bad}).error().kind(), ErrorKind::Validation);
  }

  // The target already gone: the row goes without a word.
  ASSERT_TRUE(client->remove_mirror({.mirror_id = id, .delete_target = true}));
  EXPECT_TRUE(emulator.rows("file_mirrors").empty());
  const std::string kept = seed_mirror(source.string(), target);
  write_file(target, "copy");
  ASSERT_TRUE(client->remove_mirror({.mirror_id = kept, .delete_target = false}));
  EXPECT_TRUE(fs::exists(target));
  // The file written above is still there, as the previous removal left it alone, so this removal
  // has something to delete.
  const std::string deleted = seed_mirror(source.string(), target);
  ASSERT_TRUE(client->remove_mirror({.mirror_id = deleted, .delete_target = true}));
  EXPECT_FALSE(fs::exists(target));

  answer_next("GET", "file_mirrors", 503);
  EXPECT_EQ(client->fetch_mirrors({}).error().display(), "supabase: fetch mirrors failed: 503 Service Unavailable");
  // A reply with a success status but an incomplete row is a network error, not an empty list or a
  // partly filled mirror.
  answer_next("GET", "file_mirrors", 200, R"([{"id":"x"}])");
  EXPECT_EQ(client->fetch_mirrors({}).error().kind(), ErrorKind::Network);
  // The earlier rows are gone and both paths are valid, so creation gets as far as the insert, and
  // the empty reply is what fails it.
  answer_next("POST", "file_mirrors", 201, "[]");
  EXPECT_EQ(client->create_mirror({.source_path = source.string(), .target_path = target}).error().display(),
            "supabase: no mirror returned");
}

TEST_F(CloudMirrors, ACopyWritesTheTextWithoutMetadataAndRecordsIt) {
  // Neither deep nor er exists. Syncing creates the missing directories, whereas create_mirror
  // refuses a target whose parent is missing.
  const fs::path target = work / "deep" / "er" / "out.md";
  // Seeded with an old error to show that a successful copy clears it.
  const std::string id = seed_mirror(source.string(), target.string(), true, "an old failure");
  clock.advance(std::chrono::milliseconds(20));
  // The count covers what was written, not the size of the source: "# Body" and its newline are 7
  // bytes once the metadata block is gone.
  EXPECT_EQ(sync(id), (MirrorSyncResult{.mirror_id = id, .success = true, .error = {}, .bytes_written = 7}));
  EXPECT_EQ(read_file_no_follow(target), "# Body\n");
  EXPECT_EQ(read_file_no_follow(source), with_block);
  EXPECT_EQ(bodies(emulator, "PATCH", "/rest/v1/file_mirrors").back(),
            R"({"last_synced":"2026-01-01T00:00:00.020+00:00","last_error":null,"updated_at":"2026-01-01T00:00:00.020+00:00"})");
  EXPECT_EQ(row(id)["last_error"], nullptr);

  write_file(source, "");
  // An empty source is a valid copy of 0 bytes and empties the target. A copy that did not happen
  // has no count at all.
  EXPECT_EQ(sync(id).bytes_written, 0u);
  EXPECT_EQ(read_file_no_follow(target), "");

  // The cloud refusing the success: an error, the target written all the same.
  write_file(source, "new");
  // The PATCH that records the success comes after the write, so its refusal cannot undo the new
  // target; the row simply does not learn of it.
  answer_next("PATCH", "file_mirrors", 500);
  // Calls the client directly, because the sync helper would report the expected error as a test
  // failure.
  auto unrecorded = client->sync_mirror({.mirror_id = id});
  ASSERT_FALSE(unrecorded);
  EXPECT_EQ(unrecorded.error().display(), "supabase: update mirror synced failed: 500 Internal Server Error");
  EXPECT_EQ(read_file_no_follow(target), "new");
}

TEST_F(CloudMirrors, ADisabledMirrorLeavesItsRowAsItWas) {
  const std::string id = seed_mirror(source.string(), (work / "out.md").string(), false, "kept");
  const auto before = row(id);
  // A disabled mirror is an answer and not an error of the call: success is false and no byte
  // count is set.
  EXPECT_EQ(sync(id), (MirrorSyncResult{.mirror_id = id, .success = false, .error = "mirror is disabled",
                                        .bytes_written = {}}));
  // The old last_error "kept" has to survive, so the message about being disabled is returned but
  // not stored.
  EXPECT_EQ(row(id), before);
  EXPECT_FALSE(fs::exists(work / "out.md"));
  EXPECT_TRUE(queries(emulator, "PATCH", "/rest/v1/file_mirrors").empty());
}

TEST_F(CloudMirrors, AFailedCopyIsRecordedAsTheMirrorsError) {
  // Points to a good source, so the refusal can come only from the path being a link.
  fs::create_symlink(source, work / "link.md");
  // Leads to a file that does not exist. A write that followed the link would create it, which the
  // check after the loop would notice.
  fs::create_symlink(work / "elsewhere.md", work / "target-link.md");
  write_file(work / "binary.md", std::string("\xff\xfe", 2));
  // A plain file in the middle of a target path, so that creating the directories below it has to
  // fail.
  write_file(work / "file", "a file where a directory should be");
  const fs::path data_dir = home / ".marblewick";
  fs::create_directories(data_dir / "notes");
  // The message is compared as a prefix, since the directory case ends in text from the system. In
  // the last case the path goes through ".." parts: the first drops target-link.md and the second
  // drops work, leaving .marblewick/x under home, so the plain start of the path must not decide
  // whether it is allowed.
  const struct {
    std::string source;
    std::string target;
    std::string message;
  } cases[] = {
      {(work / "gone.md").string(), (work / "out.md").string(),
       "failed to read source file: not found: file not found: " + (work / "gone.md").string()},
      {(work / "link.md").string(), (work / "out.md").string(),
       "failed to read source file: security: path is a symbolic link: " + (work / "link.md").string()},
      {(work / "binary.md").string(), (work / "out.md").string(),
       "failed to read source file: file read failed: binary file (not valid UTF-8): " +
           (work / "binary.md").string()},
      {source.string(), (work / "target-link.md").string(),
       "failed to write target file: security: path is a symbolic link: " + (work / "target-link.md").string()},
      {source.string(), (work / "file" / "sub" / "out.md").string(), "failed to create directory: "},
      // Rows come from the cloud: a target among this system's own files is refused.
      {source.string(), (data_dir / "session.json").string(),
       "failed to write target file: validation error: mirror target would be inside the data directory: " +
           data_dir.string()},
      {source.string(), (work / "target-link.md" / ".." / ".." / ".marblewick" / "x").string(),
       "failed to write target file: validation error: mirror target would be inside the data directory: " +
           data_dir.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string id = seed_mirror(c.source, c.target);
    const MirrorSyncResult result = sync(id);
    EXPECT_FALSE(result.success);
    // Nothing was copied, so the count is absent and not 0, which would mean an empty file was
    // written.
    EXPECT_EQ(result.bytes_written, std::nullopt);
    // Fatal, because the lines below read the text through the optional.
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error->starts_with(c.message)) << *result.error;
    // The row gets the same text as the caller, so another device can see why the copy failed,
    // while last_synced stays null.
    EXPECT_EQ(row(id)["last_error"], *result.error);
    EXPECT_EQ(row(id)["last_synced"], nullptr);
  }
  // A refusal in words is not enough: nothing may have been created through the link or inside the
  // data directory.
  EXPECT_FALSE(fs::exists(work / "elsewhere.md"));
  EXPECT_FALSE(fs::exists(data_dir / "session.json"));
  EXPECT_FALSE(fs::exists(data_dir / "x"));
  // The notes folder of the data directory holds ordinary note files.
  const std::string into_notes = seed_mirror(source.string(), (data_dir / "notes" / "a.md").string());
  EXPECT_TRUE(sync(into_notes).success);
}

TEST_F(CloudMirrors, ARemovalRefusesATargetAmongTheSystemsOwnFiles) {
  const fs::path data_dir = home / ".marblewick";
  fs::create_directories(data_dir);
  write_file(data_dir / "session.json", "{}");
  const std::string id = seed_mirror(source.string(), (data_dir / "session.json").string());
  // With delete_target set, a row from the cloud could name any file for deletion, so the target
  // goes through the same data directory check as a copy.
  auto refused = client->remove_mirror({.mirror_id = id, .delete_target = true});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "validation error: mirror target would be inside the data directory: " + data_dir.string());
  EXPECT_EQ(read_file_no_follow(data_dir / "session.json"), "{}");
  // The refusal keeps the row as well as the file. ASSERT stops here if the row is gone, before
  // its fields are read.
  ASSERT_FALSE(row(id).is_null());
  // The stored text has a prefix that the returned error does not, the same one that a failed copy
  // uses.
  EXPECT_EQ(row(id)["last_error"], "failed to write target file: " + refused.error().display());
}

TEST_F(CloudMirrors, BatchesSyncOneMirrorAfterTheOther) {
  const std::string first = seed_mirror(source.string(), (work / "1.md").string());
  const std::string off = seed_mirror(source.string(), (work / "2.md").string(), false);
  const std::string third = seed_mirror(source.string(), (work / "3.md").string());

  auto of_source = client->sync_source_mirrors({.source_path = source.string()});
  ASSERT_TRUE(of_source) << of_source.error().display();
  ASSERT_EQ(of_source->size(), 3u);
  // Syncing by source includes disabled mirrors and reports them in their place, second of three.
  EXPECT_EQ((*of_source)[1].error, "mirror is disabled");
  emulator.journal().clear();
  auto all = client->sync_all_mirrors({});
  ASSERT_TRUE(all) << all.error().display();
  // Syncing everything leaves the disabled mirror out, so there are two results where the call
  // above gave three.
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].mirror_id, first);
  EXPECT_EQ((*all)[1].mirror_id, third);
  EXPECT_EQ(emulator.journal().requests().size(), 1u + 2u * 2u);  // the listing, then a fetch and a record per mirror

  // The second of three deleted between the listing and its fetch.
  fs::remove(work / "1.md");
  // The earlier copies are deleted so that a file found after the next run can only have been
  // written by it.
  fs::remove(work / "3.md");
  // Switched on so that the next listing holds three mirrors with this one in the middle.
  ASSERT_TRUE(client->update_mirror({.mirror_id = off, .enabled = true, .target_path = std::nullopt}));
  // Counts the GETs on this path from here: the listing is 1, the fetch of the first mirror 2 and
  // the fetch of the second 3. That third one gets an empty list, as if the row had just been
  // deleted.
  emulator.add_fault({.method = "GET",
                      .path = "/rest/v1/file_mirrors",
                      .nth = 3,
                      .kind = test::cloud::Fault::Kind::status,
                      .status = 200,
                      .headers = {{"Content-Type", "application/json"}},
                      .body = "[]"});
  // A mirror that vanishes ends the whole batch with an error. The first copy stays on disk
  // although its result is not returned, and the third is never tried.
  auto stopped = client->sync_all_mirrors({});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().display(), "mirror not found: " + off);
  EXPECT_TRUE(fs::exists(work / "1.md"));
  EXPECT_FALSE(fs::exists(work / "3.md"));

  // A user without mirrors gets an empty list and not an error.
  auto empty = sign_in("b@example.com")->sync_all_mirrors({});
  ASSERT_TRUE(empty) << empty.error().display();
  EXPECT_TRUE(empty->empty());
  // The table still holds rows for this very path at this point, and the answer is NotMirrored all
  // the same.
  EXPECT_EQ(client->get_mirror_status_for_path({.path = source.string()}).value(),
            MirrorPathStatus{MirrorPathStatus::NotMirrored{}});
}

}  // namespace
}  // namespace mw::supabase
