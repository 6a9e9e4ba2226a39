/*
 * Loads the emoji table from the program's resources, searches it, and keeps the list of recently
 * used emoji. The table is read line by line: a group line opens a category, and the emoji lines
 * after it fill that category, so the order of lines matters. Unreadable lines are counted, logged
 * once and skipped.
 */
#include "controller_features/messages/sms_messages/emoji/emoji_set.h"

#include "loggers/app_logger.h"

#include <QFile>
#include <QRegularExpression>

namespace messages {

namespace {

QStringList splitNonEmpty(const QString& s, QChar sep) { return s.split(sep, Qt::SkipEmptyParts); }

bool anyKeywordStartsWith(const QStringList& keywords, const QString& word) {
  for (const QString& k : keywords)
    if (k.startsWith(word)) return true;
  return false;
}

}  // namespace

QByteArray EmojiSet::builtInData() {
  QFile f(QStringLiteral(":/emoji/emoji_data.tsv"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

const EmojiSet& EmojiSet::standard() {
  // The static is built on the first call and shared afterwards. Missing data is logged here, and
  // the result is then an empty set rather than a failure.
  static const EmojiSet set = [] {
    const QByteArray data = builtInData();
    if (data.isEmpty()) app_logger::Log::e(QStringLiteral("EmojiSet: the built-in emoji data is missing"));
    return parse(data);
  }();
  return set;
}

EmojiSet EmojiSet::parse(const QByteArray& data) {
  EmojiSet set;
  int bad = 0;
  for (const QByteArray& raw : data.split('\n')) {
    if (raw.isEmpty()) continue;
    const QStringList p = QString::fromUtf8(raw).split(QLatin1Char('\t'));
    // A "G" line holds a group's name and stated subtotal; a subtotal that is not a number becomes
    // 0.
    if (p.value(0) == QLatin1String("G") && p.size() >= 3) {
      set.categories_.push_back(EmojiCategory{p[1], p[2].toInt(), {}});
    } else if (p.value(0) == QLatin1String("E") && p.size() >= 6 && !set.categories_.empty() && !p[1].isEmpty()) {
      // Keywords are separated by '|' and so may contain spaces, while skin tones and other forms
      // are separated by spaces. An emoji line before the first group has no category to go into
      // and counts as unreadable.
      set.categories_.back().emoji.push_back(Emoji{p[1], p[2], splitNonEmpty(p[3], QLatin1Char('|')),
                                                   splitNonEmpty(p[4], QLatin1Char(' ')),
                                                   splitNonEmpty(p[5], QLatin1Char(' '))});
    } else {
      ++bad;
    }
  }
  if (bad) app_logger::Log::e(QStringLiteral("EmojiSet: %1 unreadable lines in the emoji data").arg(bad));
  return set;
}

int EmojiSet::size() const {
  int n = 0;
  for (const auto& c : categories_) n += int(c.emoji.size());
  return n;
}

std::vector<const Emoji*> EmojiSet::search(const QString& text) const {
  std::vector<const Emoji*> found;
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return found;
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QStringList words = trimmed.toLower().split(blanks, Qt::SkipEmptyParts);
  for (const auto& category : categories_) {
    for (const Emoji& e : category.emoji) {
      // The emoji itself is compared with the trimmed text before lower-casing. Otherwise each
      // word must begin some keyword: "sm fa" finds an emoji with the keywords "smile" and "face".
      bool match = e.emoji == trimmed || e.otherForms.contains(trimmed);
      if (!match && !words.isEmpty() && anyKeywordStartsWith(e.keywords, words.front())) {
        match = true;
        for (qsizetype i = 1; i < words.size() && match; ++i) match = anyKeywordStartsWith(e.keywords, words[i]);
      }
      // The pointers lead into this set's own storage and are valid only as long as the set is.
      if (match) found.push_back(&e);
    }
  }
  return found;
}

void EmojiRecents::add(const QString& emoji) {
  if (emoji.isEmpty()) return;
  // Removing the old entry first moves a repeated emoji to the front: adding c to a, b, c gives c,
  // a, b.
  std::erase(items_, emoji);
  items_.push_front(emoji);
  while (int(items_.size()) > kMax) items_.pop_back();
}

EmojiRecents& EmojiRecents::program() {
  static EmojiRecents recents;
  return recents;
}

}  // namespace messages
