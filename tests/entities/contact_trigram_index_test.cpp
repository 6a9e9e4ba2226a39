// The trigram index only narrows the keys the search rule reads: every key the rule
// selects is among its candidates, for names folded, numbers as typed, characters outside
// the basic plane and keys added after a search; and it does narrow.
#include "entities/contact_trigram_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "../utils/qstring_printer.h"

namespace entities {
namespace {

ContactSearchKey key(const char* first, const char* last, const char* number, const char* type = "Private") {
  auto text = [](const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; };
  return ContactSearchKey::of(text(first), text(last), text(number), text(type));
}

// The keys the rule selects, by reading every key: what the candidates must hold.
std::vector<std::uint32_t> scan(const std::vector<ContactSearchKey>& keys, const ContactSearchText& text) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0; i < keys.size(); ++i)
    if (matchesContactSearch(keys[i], text, false)) out.push_back(i);
  return out;
}

std::vector<std::uint32_t> decided(const std::vector<ContactSearchKey>& keys, const std::vector<std::uint32_t>& candidates,
                                   const ContactSearchText& text) {
  std::vector<std::uint32_t> out;
  for (const std::uint32_t i : candidates)
    if (matchesContactSearch(keys[i], text, false)) out.push_back(i);
  return out;
}

class ContactTrigramIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys = {
        key("Ängela", "Smith", "+4915100"),        // 0
        key("Bob", "Angerer", "+1555"),            // 1
        key("ANGELA", nullptr, nullptr, "CRM"),    // 2
        key(nullptr, nullptr, nullptr),            // 3
        key("Straße", "O'Neil", "100%_\\"),        // 4
        key("ångström", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81x", "ABC-123"),  // 5: emoji, a number with letters
        key("Anna", "Annan", "+44 20 7946"),       // 6: "ann" twice in one key
        key("x", "yz", "12"),                      // 7: fields shorter than a trigram
    };
    for (const auto& k : keys) index.add(k);
  }
  std::vector<ContactSearchKey> keys;
  ContactTrigramIndex index;
};

TEST_F(ContactTrigramIndexTest, CandidatesHoldEveryHitOfTheRuleTable) {
  const struct {
    const char* text;
    std::vector<std::uint32_t> hits;  // as the rule reads every key
  } cases[] = {
      {"änge", {0}},
      {"ÄNGE", {0}},
      {"ange", {1, 2}},
      {"angela", {2}},
      {"STRAßE", {4}},
      {"o'neil", {4}},
      {"+49151", {0}},           // the number as typed
      {"%_\\", {4}},             // every character is itself
      {"abc-", {}},              // the number is not folded: "ABC-" is
      {"ABC-1", {5}},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x81", {5}},  // two code points, four code units
      {"\xF0\x9F\x98\x81x", {5}},
      {"ann", {6}},
      {"nnan", {6}},
      {"ela smi", {}},           // one field each side of the blank: no field holds it
      {"a s", {}},
      {"zzz", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const ContactSearchText text(QString::fromUtf8(c.text));
    ASSERT_EQ(scan(keys, text), c.hits);
    const auto candidates = index.candidates(text);
    ASSERT_TRUE(candidates.has_value());
    EXPECT_TRUE(std::is_sorted(candidates->begin(), candidates->end()));
    EXPECT_EQ(decided(keys, *candidates, text), c.hits);
  }
}

TEST_F(ContactTrigramIndexTest, ATextShorterThanATrigramLeavesEveryKeyToTheRule) {
  for (const char* text : {"", "a", "än", "12", "\xF0\x9F\x98\x80"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(index.candidates(ContactSearchText(QString::fromUtf8(text))).has_value());
  }
}

TEST_F(ContactTrigramIndexTest, ItNarrowsToTheKeysHoldingEveryTrigram) {
  EXPECT_EQ(*index.candidates(ContactSearchText(QStringLiteral("gela"))), (std::vector<std::uint32_t>{0, 2}));
  EXPECT_EQ(*index.candidates(ContactSearchText(QStringLiteral("zzz"))), std::vector<std::uint32_t>{});
  EXPECT_EQ(*index.candidates(ContactSearchText(QStringLiteral("+1555"))), std::vector<std::uint32_t>{1});
}

// Many keys of a few letters, so that trigrams are shared widely and the lists of
// candidates are cut short: every substring of every field, and texts across fields,
// find through the index exactly what reading every key finds; keys added after a
// search are found too, and a cleared index starts from 0.
TEST(ContactTrigramIndex, EverySubstringFindsWhatReadingEveryKeyFinds) {
  const QString letters = QString::fromUtf8("aAbäÄß1+ \xF0\x9F\x98\x80");
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  auto field = [&](int length) {
    QString s;
    while (s.size() < length) {
      const qsizetype at = qsizetype(next() % letters.size());
      // The emoji's two code units go together; a lone half would not be text.
      if (letters[at].isHighSurrogate()) s += letters.mid(at, 2);
      else if (!letters[at].isLowSurrogate()) s += letters[at];
    }
    return s;
  };
  std::vector<ContactSearchKey> keys;
  ContactTrigramIndex index;
  std::set<QString> texts{QStringLiteral("aaaa"), QStringLiteral("bbb"), QStringLiteral("1+1")};
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 300; ++i) {
      const QString first = field(int(next() % 8)), last = field(int(next() % 8)), number = field(int(next() % 8));
      keys.push_back(ContactSearchKey::of(first, last, number, QStringLiteral("Shared")));
      index.add(keys.back());
      for (const QString& f : {first, last, number})
        for (qsizetype from = 0; from + 3 <= f.size(); ++from) texts.insert(f.mid(from, 3 + qsizetype(next() % 3)));
    }
    ASSERT_EQ(index.size(), keys.size());
    for (const QString& t : texts) {
      SCOPED_TRACE(t.toStdString());
      const ContactSearchText text(t);
      const auto candidates = index.candidates(text);
      ASSERT_TRUE(candidates.has_value());
      ASSERT_EQ(decided(keys, *candidates, text), scan(keys, text));
    }
  }
  index.clear();
  EXPECT_EQ(index.size(), 0u);
  index.add(key("Angela", nullptr, nullptr));
  EXPECT_EQ(*index.candidates(ContactSearchText(QStringLiteral("gel"))), std::vector<std::uint32_t>{0});
}

}  // namespace
}  // namespace entities
