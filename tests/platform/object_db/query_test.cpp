/*
 * Runs filters against a small in-memory database of people and compares the ids that come back,
 * in order, with a literal list. The fixture fills the database before each test, and ids() turns
 * a filter into the list of matching ids. Text matching is table-driven, one case per record in a
 * parameter list, while comparisons, combinations, sorting and paging have tests of their own on
 * the same data.
 */
#include <gtest/gtest.h>

#include "fixtures.h"

using namespace object_db;
using namespace fixtures;

namespace {

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names come in near-twins so that a wrong match shows: were % a wildcard, "50%" would also
    // find "500 off", and were _ one, "a_b" would also find "axb". A name's position gives its id
    // and age, so reordering the list breaks the expectations below.
    const QStringList names{QStringLiteral("Ärger Ödön"), QStringLiteral("ärger ödön"), QStringLiteral("Σίσυφος"),
                            QStringLiteral("50% off"),     QStringLiteral("500 off"),   QStringLiteral("a_b"),
                            QStringLiteral("axb"),         QStringLiteral("Back\\slash")};
    db->write([&] {
      for (int i = 0; i < names.size(); ++i) {
        Object p = makePerson(QStringLiteral("p%1").arg(i), names[i]);
        p.set(u"age", i);
        p.set(u"tags", TextList{i % 2 ? QStringLiteral("odd") : QStringLiteral("even")});
        db->add(p);
      }
      // Has no name or age, which gives the null filters a record to find.
      db->add(makePerson(QStringLiteral("nameless")));
    });
  }
  // Keeps the order of the result, so the expected lists check order as well as membership.
  QStringList ids(const Filter& f) {
    QStringList out;
    for (const auto& o : db->where(u"Person", f).list()) out << *o.text(u"id");
    return out;
  }
  // GoogleTest builds a new fixture object for each test, so no test sees another's records.
  std::shared_ptr<Database> db = Database::openInMemory(all());
};

struct TextCase {
  const char* name;
  Filter filter;
  QStringList expected;
};
// GoogleTest finds this by argument type and prints the case's name on failure.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }


class TextMatchTest : public QueryTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextMatchTest, MatchesExactlyTheExpectedRecords) {
  EXPECT_EQ(ids(GetParam().filter), GetParam().expected);
}

const QString kName = QStringLiteral("name");
using L = QStringList;

// The lambda makes each case name part of the test name, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextMatchTest,
    ::testing::Values(
        TextCase{"fold_beyond_ascii", Filter::contains(kName, QStringLiteral("ÄRGER"), Case::Insensitive), L{"p0", "p1"}},
        TextCase{"fold_greek_final_sigma", Filter::contains(kName, QStringLiteral("ΣΊΣΥΦΟΣ"), Case::Insensitive), L{"p2"}},
        TextCase{"sensitive_keeps_case", Filter::contains(kName, QStringLiteral("ärger")), L{"p1"}},
        TextCase{"percent_is_literal", Filter::contains(kName, QStringLiteral("50%"), Case::Insensitive), L{"p3"}},
        TextCase{"underscore_is_literal", Filter::contains(kName, QStringLiteral("a_b"), Case::Insensitive), L{"p5"}},
        TextCase{"backslash_is_literal", Filter::contains(kName, QStringLiteral("k\\s"), Case::Insensitive), L{"p7"}},
        TextCase{"begins_insensitive", Filter::beginsWith(kName, QStringLiteral("äRG"), Case::Insensitive), L{"p0", "p1"}},
        TextCase{"begins_sensitive", Filter::beginsWith(kName, QStringLiteral("50")), L{"p3", "p4"}},
        TextCase{"ends_sensitive", Filter::endsWith(kName, QStringLiteral("Ödön")), L{"p0"}},
        TextCase{"ends_insensitive", Filter::endsWith(kName, QStringLiteral("ÖDÖN"), Case::Insensitive), L{"p0", "p1"}},
        TextCase{"equals_insensitive", Filter::textEquals(kName, QStringLiteral("AXB"), Case::Insensitive), L{"p6"}},
        TextCase{"quote_cannot_escape", Filter::contains(kName, QStringLiteral("' OR 1=1 --")), L{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueryTest, ComparisonsListsAndCombinations) {
  EXPECT_EQ(ids(Filter::greaterOrEqual(QStringLiteral("age"), 6)), (L{"p6", "p7"}));
  EXPECT_EQ(ids(Filter::isNull(QStringLiteral("name"))), (L{"nameless"}));
  EXPECT_EQ(ids(Filter::listContains(QStringLiteral("tags"), QStringLiteral("odd")) &&
                Filter::less(QStringLiteral("age"), 4)),
            (L{"p1", "p3"}));
  EXPECT_EQ(ids(Filter::equals(QStringLiteral("age"), 0) || Filter::equals(QStringLiteral("id"), QStringLiteral("p7"))),
            (L{"p0", "p7"}));
  // Insertion order, not alphabetical: p2 was added before nameless.
  EXPECT_EQ(ids(Filter::in(QStringLiteral("id"), {QStringLiteral("p2"), QStringLiteral("nameless")})), (L{"p2", "nameless"}));
  // An empty set matches no record.
  EXPECT_EQ(ids(Filter::in(QStringLiteral("id"), {})), L{});
  EXPECT_EQ(ids(!Filter::notNull(QStringLiteral("age"))), (L{"nameless"}));
  EXPECT_THROW(ids(Filter::equals(QStringLiteral("nope"), 1)), Error);
  EXPECT_THROW(ids(Filter::equals(QStringLiteral("age"), QStringLiteral("text"))), Error);
}

TEST_F(QueryTest, SortingAndPagingOfAFilteredSet) {
  // Descending by age without nameless leaves 7, 6, 5, 4 down to 0; skipping two and taking two
  // gives 5 and 4. Index 7 is the last of eight, so 8 throws.
  auto r = db->where(u"Person", Filter::notNull(QStringLiteral("age"))).sorted({{QStringLiteral("age"), false}});
  auto page = r.list(2, 2);
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].integer(u"age"), 5);
  EXPECT_EQ(page[1].integer(u"age"), 4);
  EXPECT_EQ(r.at(7).integer(u"age"), 0);
  EXPECT_THROW(r.at(8), Error);
}

}  // namespace
