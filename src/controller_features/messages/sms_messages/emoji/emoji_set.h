#pragma once
// The emoji of the conversation's emoji panel: the Unicode groups up to and without the
// flags (the component group left out), each emoji with its skin-tone variants, its
// English keywords and the words of its name, built into the resources from the Unicode
// emoji test file and the CLDR annotations when the program is built. Also the panel's
// search and its recent emoji.

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

namespace messages {

struct Emoji {
  QString emoji;
  QString name;
  QStringList keywords;  // lower case
  QStringList skinTones;  // the variants with a skin-tone modifier
  QStringList otherForms;  // unqualified and minimally qualified spellings
};

struct EmojiCategory {
  QString name;
  int fileSubtotal = 0;  // what the test file states for the group, every form counted
  std::vector<Emoji> emoji;
};

class EmojiSet {
 public:
  // The set built into the program (read once, on first use).
  static const EmojiSet& standard();
  // Reads the data written by the build (empty set on unreadable data, with a log line).
  static EmojiSet parse(const QByteArray& data);
  static QByteArray builtInData();

  const std::vector<EmojiCategory>& categories() const { return categories_; }
  int size() const;

  // The panel's search: the text split at white space into lower-cased words; every emoji
  // one of whose keywords begins with the first word while each further word begins some
  // keyword, and every emoji that is the trimmed text itself; in the set's order. An
  // empty text finds nothing.
  std::vector<const Emoji*> search(const QString& text) const;

 private:
  std::vector<EmojiCategory> categories_;
};

// The recent emoji: the newest first, at most 28, no repeats.
class EmojiRecents {
 public:
  static constexpr int kMax = 28;
  void add(const QString& emoji);
  const std::deque<QString>& items() const { return items_; }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }
  // The program's list, shared by every conversation.
  static EmojiRecents& program();

 private:
  std::deque<QString> items_;
};

}  // namespace messages
