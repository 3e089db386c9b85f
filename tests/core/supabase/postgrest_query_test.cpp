// The PostgREST query builder: the exact pairs each call gives (values in
// lists and groups quoted so they stay one value, plain filters verbatim),
// the headers beside the query, and the id filters' refusal of a non-UUID.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/supabase/postgrest_query.hpp"

namespace mw::supabase {
namespace {

using ListValues = std::vector<std::string>;
using ConditionList = std::vector<Condition>;

// One row of the table of query cases. The builder calls run when the suite is instantiated, so a
// case holds a finished query beside the pairs it must give. The name becomes the test's suffix,
// so it must be unique in its suite and hold only letters and digits, or the test framework
// refuses the suite.
struct PostgrestQueryCase {
  std::string name;
  PostgrestQuery query;
  net::FormPairs expected;
};

class PostgrestQueryTexts : public ::testing::TestWithParam<PostgrestQueryCase> {};

TEST_P(PostgrestQueryTexts, GivesExactPairs) { EXPECT_EQ(GetParam().query.pairs(), GetParam().expected); }

// The quoting cases show what the rule protects. In an `in` list `plain` stays bare, while a
// comma, bracket, dot, colon, leading space or empty text brings double quotes; inner quotes and
// backslashes get a backslash. So `x),user_id.neq.0,(` stays one list member instead of closing
// the list and adding a filter. Repeated calls differ by kind: three `order` calls join into one
// pair at the place of the first, while a second `select` or `limit` overwrites the first one's
// value in place, and `limit(0)` is still written as 0.
INSTANTIATE_TEST_SUITE_P(
    PostgrestQuery, PostgrestQueryTexts,
    ::testing::Values(
        PostgrestQueryCase{
            "Example",
            PostgrestQuery()
                .select("id,name")
                .eq("user_id", "u1")
                .order("created_at", Order::descending, Nulls::last)
                .limit(10),
            {{"select", "id,name"}, {"user_id", "eq.u1"}, {"order", "created_at.desc.nullslast"}, {"limit", "10"}}},
        // A plain filter's value is everything after its operator: quotes
        // there would be part of the value.
        PostgrestQueryCase{"PlainFiltersVerbatim",
                           PostgrestQuery()
                               .eq("name", "a,b (c) \"d\"")
                               .gt("updated_at", "2024-01-02T03:04:05.000+00:00")
                               .gte("created_at", "2024-01-02T03:04:05.000Z")
                               .lt("n", "5")
                               .ilike("title", "*50% off*"),
                           {{"name", "eq.a,b (c) \"d\""},
                            {"updated_at", "gt.2024-01-02T03:04:05.000+00:00"},
                            {"created_at", "gte.2024-01-02T03:04:05.000Z"},
                            {"n", "lt.5"},
                            {"title", "ilike.*50% off*"}}},
        PostgrestQueryCase{
            "IsValues",
            PostgrestQuery().is("deleted_at", Is::null).is("pinned", Is::true_).is("archived", Is::false_),
            {{"deleted_at", "is.null"}, {"pinned", "is.true"}, {"archived", "is.false"}}},
        PostgrestQueryCase{
            "InQuotesReservedCharacters",
            PostgrestQuery().in("tag", ListValues{"plain", "a,b", "f(x)", "say \"hi\"", "back\\slash", "v1.2", "k:v",
                                                  " lead", "", "x),user_id.neq.0,("}),
            {{"tag",
              R"~(in.(plain,"a,b","f(x)","say \"hi\"","back\\slash","v1.2","k:v"," lead","","x),user_id.neq.0,("))~"}}},
        PostgrestQueryCase{"InOfNone", PostgrestQuery().in("id", ListValues{}), {{"id", "in.()"}}},
        PostgrestQueryCase{
            "OrGroupQuotesItsValues",
            PostgrestQuery().or_(ConditionList{Condition::eq("name", "Smith, J."),
                                               Condition::is("deleted_at", Is::null),
                                               Condition::in("tag", ListValues{"a", "b)c"}), Condition::gt("n", "5"),
                                               Condition::gte("since", "2024-01-02T03:04:05.000+00:00"),
                                               Condition::lt("m", "x\"y"), Condition::ilike("title", "*draft*")}),
            {{"or",
              R"~((name.eq."Smith, J.",deleted_at.is.null,tag.in.(a,"b)c"),n.gt.5,since.gte."2024-01-02T03:04:05.000+00:00",m.lt."x\"y",title.ilike.*draft*))~"}}},
        PostgrestQueryCase{"OrdersJoinInCallOrder",
                           PostgrestQuery()
                               .order("sort_order", Order::ascending)
                               .eq("a", "1")
                               .order("name", Order::descending, Nulls::first)
                               .order("id", Order::ascending, Nulls::last),
                           {{"order", "sort_order.asc,name.desc.nullsfirst,id.asc.nullslast"}, {"a", "eq.1"}}},
        PostgrestQueryCase{"SelectAndLimitReplaceTheirPair",
                           PostgrestQuery().select("id").limit(5).eq("a", "1").select("id,name").limit(0),
                           {{"select", "id,name"}, {"limit", "0"}, {"a", "eq.1"}}}),
    [](const ::testing::TestParamInfo<PostgrestQueryCase>& info) { return info.param.name; });

TEST(PostgrestQuery, NamedQueryBuildsInPlace) {
  PostgrestQuery query;
  // The result of the chain is thrown away, so the final comparison holds only if each call
  // changes `query` itself. `limit` then adds to the same object in a separate statement.
  query.select("*").eq("user_id", "u1");
  query.limit(1);
  EXPECT_EQ(query.pairs(), (net::FormPairs{{"select", "*"}, {"user_id", "eq.u1"}, {"limit", "1"}}));
}

TEST(PostgrestQuery, IdFiltersCanonicaliseUuids) {
  // The id goes in with upper-case hex digits and is expected back in lower case. `id_eq` can
  // fail, so it ends the fluent chain and its result has to be checked before more calls are made
  // on it.
  auto query = PostgrestQuery().select("id").id_eq("note_id", "550E8400-E29B-41D4-A716-446655440000");
  ASSERT_TRUE(query.has_value());
  // Called on the named query inside the result, `ids_in` hands back a new one with three pairs
  // and leaves the first with two, `select` and `note_id`. One id is already lower case and one is
  // not, and both come out in the same form.
  auto both = query->ids_in("directory_id",
                            ListValues{"550e8400-e29b-41d4-a716-446655440001", "550E8400-E29B-41D4-A716-446655440002"});
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(std::move(*both).limit(1).pairs(),
            (net::FormPairs{
                {"select", "id"},
                {"note_id", "eq.550e8400-e29b-41d4-a716-446655440000"},
                {"directory_id", "in.(550e8400-e29b-41d4-a716-446655440001,550e8400-e29b-41d4-a716-446655440002)"},
                {"limit", "1"}}));
  // The query it was built from is unchanged.
  EXPECT_EQ(query->pairs().size(), 2U);
}

TEST(PostgrestQuery, IdFiltersRefuseANonUuid) {
  // Put into the filter verbatim, this text would close a bracket and start an `or` group. It is
  // no UUID, so the call yields an error and no query at all.
  const auto one = PostgrestQuery().id_eq("id", "1,2),or=(id.neq.0");
  ASSERT_FALSE(one.has_value());
  EXPECT_EQ(one.error().kind(), ErrorKind::Validation);

  // One bad member fails the whole list. It is not left out, which would quietly give a query for
  // fewer ids than the caller named.
  const auto list = PostgrestQuery().ids_in("id", ListValues{"550e8400-e29b-41d4-a716-446655440000", "not-an-id"});
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().kind(), ErrorKind::Validation);
}

// One row of the header table. `headers` is filled with designated initialisers, so a case names
// just the parts it sets, and `expected` must list the resulting headers in order.
struct PostgrestHeaderCase {
  std::string name;
  PostgrestHeaders headers;
  std::vector<HeaderPair> expected;
};

class PostgrestQueryHeaders : public ::testing::TestWithParam<PostgrestHeaderCase> {};

TEST_P(PostgrestQueryHeaders, GivesExactHeaders) { EXPECT_EQ(GetParam().headers.pairs(), GetParam().expected); }

// An option left unset adds nothing, so the empty case gives no headers at all. Range ends are
// both included: first 0 and last 9 are ten rows, written `0-9`. The parts of `Prefer` share one
// header, joined by commas in the order return, count, resolution, and the full case fixes the
// order of the headers as Range, Prefer, Accept.
INSTANTIATE_TEST_SUITE_P(
    PostgrestQuery, PostgrestQueryHeaders,
    ::testing::Values(
        PostgrestHeaderCase{"None", {}, {}},
        PostgrestHeaderCase{"Range", {.range = RowRange{.first = 0, .last = 9}}, {{"Range", "0-9"}}},
        PostgrestHeaderCase{
            "RangeFurtherOn", {.range = RowRange{.first = 1000, .last = 1999}}, {{"Range", "1000-1999"}}},
        PostgrestHeaderCase{
            "ReturnMinimal", {.prefer = {.returning = Return::minimal}}, {{"Prefer", "return=minimal"}}},
        PostgrestHeaderCase{"RepresentationWithExactCount",
                            {.prefer = {.returning = Return::representation, .count = Count::exact}},
                            {{"Prefer", "return=representation,count=exact"}}},
        PostgrestHeaderCase{"CountPlanned", {.prefer = {.count = Count::planned}}, {{"Prefer", "count=planned"}}},
        PostgrestHeaderCase{"CountEstimated", {.prefer = {.count = Count::estimated}}, {{"Prefer", "count=estimated"}}},
        PostgrestHeaderCase{
            "MergeDuplicates",
            {.prefer = {.returning = Return::representation, .resolution = Resolution::merge_duplicates}},
            {{"Prefer", "return=representation,resolution=merge-duplicates"}}},
        PostgrestHeaderCase{"IgnoreDuplicates",
                            {.prefer = {.resolution = Resolution::ignore_duplicates}},
                            {{"Prefer", "resolution=ignore-duplicates"}}},
        PostgrestHeaderCase{"SingleObject", {.single_object = true}, {{"Accept", "application/vnd.pgrst.object+json"}}},
        PostgrestHeaderCase{"All",
                            {.range = RowRange{.first = 10, .last = 19},
                             .prefer = {.returning = Return::minimal,
                                        .count = Count::exact,
                                        .resolution = Resolution::merge_duplicates},
                             .single_object = true},
                            {{"Range", "10-19"},
                             {"Prefer", "return=minimal,count=exact,resolution=merge-duplicates"},
                             {"Accept", "application/vnd.pgrst.object+json"}}}),
    [](const ::testing::TestParamInfo<PostgrestHeaderCase>& info) { return info.param.name; });

struct ContentRangeCase {
  std::string_view text;
  std::optional<std::uint64_t> total;
};

TEST(ContentRangeTotal, ReadsTheTotalOfAContentRangeOnly) {
  const ContentRangeCase cases[] = {
      {"0-999/2500", 2500},
      {"*/0", 0},
      {"*/25", 25},
      {"2000-2499/2500", 2500},
      {"0-0/18446744073709551615", 18446744073709551615u},
      // no number given
      {"0-9/*", std::nullopt},
      {"*/*", std::nullopt},
      // no content range
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"0-9/12x", std::nullopt},
      {"0-9/", std::nullopt},
      {"0-9/-1", std::nullopt},
      {"0-9/+5", std::nullopt},
      {"0-9/ 5", std::nullopt},
      {"abc/5", std::nullopt},
      {"/5", std::nullopt},
      {"0-/5", std::nullopt},
      {"bytes 0-9/10", std::nullopt},
      {"0-9/18446744073709551616", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(content_range_total(c.text), c.total) << "\"" << c.text << "\"";
}

}  // namespace
}  // namespace mw::supabase
