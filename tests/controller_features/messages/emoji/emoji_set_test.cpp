// The emoji panel's data as the build made it from the Unicode test file, its search and
// the recent emoji.

#include "controller_features/messages/sms_messages/emoji/emoji_set.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <map>

namespace messages {
namespace {

// The subtotals the Unicode test file states for each group, read here on their own.
std::map<QString, int> fileSubtotals() {
  std::map<QString, int> out;
  // The path is a macro that has to be defined as a string literal when this test is compiled.
  // EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
  // that returns a map.
  QFile f(QStringLiteral(KQ_EMOJI_TEST_FILE));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
  // "# Food & Drink subtotal: 12" would give the key "Food & Drink" and the number 12. A subtotal
  // line with further words after its number does not match, so such a count cannot replace the
  // full one.
  static const QRegularExpression re(QStringLiteral("^# (.+) subtotal:\\s+(\\d+)\\s*$"));
  while (!f.atEnd()) {
    const auto m = re.match(QString::fromUtf8(f.readLine()).trimmed());
    if (m.hasMatch()) out.emplace(m.captured(1), m.captured(2).toInt());
  }
  return out;
}

// Turns the hits into their characters in result order, so cases can be written with plain emoji.
QStringList found(const QString& text) {
  QStringList out;
  for (const Emoji* e : EmojiSet::standard().search(text)) out << e->emoji;
  return out;
}

TEST(EmojiData, GroupsUpToFlagsWithoutComponentInFileOrder) {
  QStringList names;
  for (const auto& c : EmojiSet::standard().categories()) names << c.name;
  EXPECT_EQ(names, (QStringList{"Smileys & Emotion", "People & Body", "Animals & Nature", "Food & Drink",
                                "Travel & Places", "Activities", "Objects", "Symbols"}));
}

TEST(EmojiData, EveryLineOfEachGroupIsAccountedForAsInTheFileSubtotal) {
  const auto subtotals = fileSubtotals();
  for (const auto& c : EmojiSet::standard().categories()) {
    int forms = 0;
    // Each entry counts once for itself and once for each form folded under it: a thumb with five
    // skin tones adds 6, plus its other forms. A line lost or counted twice while folding would
    // break the sum.
    for (const Emoji& e : c.emoji) forms += 1 + int(e.skinTones.size()) + int(e.otherForms.size());
    // Stops the test before at(), which would throw for a group the file gives no subtotal for.
    ASSERT_TRUE(subtotals.count(c.name)) << c.name.toStdString();
    EXPECT_EQ(forms, subtotals.at(c.name)) << c.name.toStdString();
  }
}

TEST(EmojiData, SkinTonesSitUnderTheirBaseAndAreNotShownOnTheirOwn) {
  const auto& set = EmojiSet::standard();
  const Emoji* thumbs = nullptr;
  for (const auto& c : set.categories())
    for (const Emoji& e : c.emoji) {
      if (e.emoji == QStringLiteral("👍")) thumbs = &e;
      // A skin tone modifier inside a base would mean that a toned form had become an entry of its
      // own.
      EXPECT_FALSE(e.emoji.contains(QStringLiteral("🏽"))) << e.name.toStdString();
    }
  ASSERT_NE(thumbs, nullptr);
  EXPECT_EQ(thumbs->skinTones, (QStringList{"👍🏻", "👍🏼", "👍🏽", "👍🏾", "👍🏿"}));
  EXPECT_TRUE(thumbs->keywords.contains(QStringLiteral("thumb")));  // from the annotations
  EXPECT_TRUE(thumbs->keywords.contains(QStringLiteral("thumbs")));  // a word of its name
  // About the number the panel shows: the bases of eight groups.
  EXPECT_GT(set.size(), 1600);
  EXPECT_LT(set.size(), 2000);
}

// Both lists are partial: a search may return further emoji without failing the case.
struct SearchCase {
  const char* text;
  QStringList mustFind;
  QStringList mustNotFind;
};

TEST(EmojiSearch, KeywordPrefixesCharacterAndEmptyText) {
  const SearchCase cases[] = {
      {"thumbs up", {"👍"}, {"👎"}},
      {"THUMBS   Up", {"👍"}, {"👎"}},            // lower-cased, any white space
      {"thu", {"👍", "👎"}, {}},                  // a keyword beginning
      {"cat face", {"🐱"}, {"🐶", "🐈"}},          // both words must begin keywords
      {"face cat", {"🐱"}, {}},                   // the words in any order once the first begins one
      {"  👍 ", {"👍"}, {}},                        // the emoji itself
      {"zzqx", {}, {"👍"}},
  };
  for (const auto& c : cases) {
    const QStringList got = found(QString::fromUtf8(c.text));
    for (const auto& e : c.mustFind) EXPECT_TRUE(got.contains(e)) << c.text << " " << e.toStdString();
    for (const auto& e : c.mustNotFind) EXPECT_FALSE(got.contains(e)) << c.text << " " << e.toStdString();
  }
  // Empty or blank text gives nothing, not the whole set.
  EXPECT_TRUE(found(QString()).isEmpty());
  EXPECT_TRUE(found(QStringLiteral("   ")).isEmpty());
  EXPECT_TRUE(found(QStringLiteral("zzqx")).isEmpty());
}

TEST(EmojiSearch, ResultsKeepTheOrderOfTheSet) {
  const auto& set = EmojiSet::standard();
  std::vector<const Emoji*> all;
  for (const auto& c : set.categories())
    for (const Emoji& e : c.emoji) all.push_back(&e);
  const auto hits = set.search(QStringLiteral("face"));
  ASSERT_GT(hits.size(), 10u);
  // search returns pointers into the set, so a hit is located by address. A pointer from elsewhere
  // would get the position past the end.
  auto pos = [&](const Emoji* e) { return std::find(all.begin(), all.end(), e) - all.begin(); };
  // Strictly less, so a repeated hit fails as well as one out of order.
  for (size_t i = 1; i < hits.size(); ++i) EXPECT_LT(pos(hits[i - 1]), pos(hits[i]));
}

TEST(EmojiData, UnreadableLinesAreSkipped) {
  // The first emoji line has no group to go into and the last line is no record, so one group with
  // one emoji remains.
  const EmojiSet set = EmojiSet::parse("E\tx\tbefore any group\t\t\t\nG\tOne\t2\t2\nE\t🙂\tslightly smiling face\tsmile|face\t\t\ngarbage\n");
  ASSERT_EQ(set.categories().size(), 1u);
  EXPECT_EQ(set.size(), 1);
  EXPECT_EQ(set.search(QStringLiteral("smi")).size(), 1u);
}

TEST(EmojiRecents, NewestFirstNoRepeatsAtMost28) {
  EmojiRecents r;
  EXPECT_TRUE(r.empty());
  // Adds "0" to "29"; the limit of 28 leaves "29" down to "2". Adding "5" again moves it to the
  // front without growing the list, so "2" stays last. Had the old "5" been kept, "2" would have
  // been pushed out.
  for (int i = 0; i < 30; ++i) r.add(QString::number(i));
  r.add(QStringLiteral("5"));
  ASSERT_EQ(r.items().size(), 28u);
  EXPECT_EQ(r.items().front(), QStringLiteral("5"));
  EXPECT_EQ(r.items()[1], QStringLiteral("29"));
  EXPECT_EQ(std::count(r.items().begin(), r.items().end(), QStringLiteral("5")), 1);
  EXPECT_EQ(r.items().back(), QStringLiteral("2"));  // 0 and 1 fell off
}

}  // namespace
}  // namespace messages
