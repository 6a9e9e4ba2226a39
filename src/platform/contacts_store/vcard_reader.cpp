/*
 * Turns the bytes of a vCard file into store contacts in a single pass. readVCards brings the text
 * to UTF-8 where needed, cuts it into physical lines and joins continued ones into logical lines.
 * CardReader takes these one by one: a BEGIN line opens a CardBuilder, parseProperty feeds it, and
 * the END line turns it into a contact. A card that cannot be used only raises the skipped count,
 * while a refusal is thrown and gives up the contacts read so far.
 */
#include "platform/contacts_store/vcard_reader.h"

#include <QByteArrayView>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <optional>

namespace contacts_store {

QString notAVCardText() { return QStringLiteral("The chosen file is not a vCard file."); }
QString tooLargeText() {
  return QStringLiteral("This file is larger than %1 MB. Choose a smaller file.").arg(kMaxVCardFileBytes / (1024 * 1024));
}
QString tooManyCardsText() {
  return QStringLiteral("This import holds more than %1 contacts. Choose a smaller file.")
      .arg(QLocale(QLocale::English).toString(kMaxVCards));
}
QString tooManyPropertiesText() {
  return QStringLiteral("A contact in this file has more than %1 fields. Choose another file.")
      .arg(QLocale(QLocale::English).toString(kMaxVCardProperties));
}

namespace {

// UTF-16 text turned into UTF-8.
QByteArray utf16AsUtf8(const QByteArray& bytes) {
  // The byte-order mark at the start tells the decoder which byte order to use, so the bytes must
  // come in with their mark.
  QStringDecoder d(QStringDecoder::Utf16);
  QString text = d.decode(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text.toUtf8();
}

// The part before the value's colon (outside quotes), or -1.
qsizetype valueColon(const QByteArray& line) {
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    else if (line[i] == ':' && !quoted) return i;
  }
  return -1;
}

// Looks only at the part before the colon, so a value that mentions the encoding does not count.
// The substring test covers both the bare parameter and the `ENCODING=` form.
bool isQuotedPrintable(const QByteArray& line) {
  const qsizetype colon = valueColon(line);
  return colon > 0 && line.left(colon).toUpper().contains("QUOTED-PRINTABLE");
}

// Gives bytes, not characters: `=C3=A9` becomes the two bytes C3 A9, which decodeText then reads
// in the line's charset. An "=" without two hex digits after it stays as it is, except at the very
// end, where it is dropped.
QByteArray decodeQuotedPrintable(const QByteArray& in) {
  QByteArray out;
  out.reserve(in.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == '=' && i + 2 < in.size() + 0 && hex(in[i + 1]) >= 0 && hex(in[i + 2]) >= 0) {
      out.append(char(hex(in[i + 1]) * 16 + hex(in[i + 2])));
      i += 2;
    } else if (in[i] == '=' && i + 1 == in.size()) {
      // a trailing soft break
    } else {
      out.append(in[i]);
    }
  }
  return out;
}

// A charset name the decoder does not know falls back to UTF-8, as does a missing one.
QString decodeText(const QByteArray& bytes, const QByteArray& charset) {
  if (!charset.isEmpty()) {
    QStringDecoder d(charset.constData());
    if (d.isValid()) return d.decode(bytes);
  }
  return QString::fromUtf8(bytes);
}

// Splits on separators that are not escaped.
QStringList splitUnescaped(const QString& value, QChar separator) {
  QStringList parts;
  QString current;
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == QLatin1Char('\\') && i + 1 < value.size()) {
      current.append(c);
      current.append(value[++i]);
    } else if (c == separator) {
      parts << current;
      current.clear();
    } else {
      current.append(c);
    }
  }
  parts << current;
  return parts;
}

// Must run once per text, after any splitting. A pair is consumed together, so an escaped
// backslash followed by "n" gives a backslash and "n", not a line break. A lone backslash at the
// end is kept.
QString unescape(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == QLatin1Char('\\') && i + 1 < value.size()) {
      const QChar next = value[++i];
      if (next == QLatin1Char('n') || next == QLatin1Char('N')) out.append(QLatin1Char('\n'));
      else out.append(next);
    } else {
      out.append(c);
    }
  }
  return out;
}

// One logical line taken apart. For a binary property the value stays empty.
struct Property {
  QByteArray name;          // upper case, without its group
  QSet<QString> types;      // lower case
  QString label;            // the LABEL parameter (vCard 4.0 addresses)
  bool binary = false;
  QString value;            // decoded, still escaped
};

QList<QByteArray> splitParams(const QByteArray& head) {
  QList<QByteArray> parts;
  QByteArray current;
  bool quoted = false;
  for (const char c : head) {
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) {
      parts << current;
      current.clear();
    } else {
      current.append(c);
    }
  }
  parts << current;
  return parts;
}

// Gives nothing for a line without a colon or with nothing before it; the caller passes over such
// a line.
std::optional<Property> parseProperty(const QByteArray& line) {
  const qsizetype colon = valueColon(line);
  if (colon <= 0) return std::nullopt;
  const QList<QByteArray> head = splitParams(line.left(colon));
  Property p;
  p.name = head.front().trimmed().toUpper();
  // Drops the group: `item1.TEL` becomes `TEL`.
  if (const qsizetype dot = p.name.lastIndexOf('.'); dot >= 0) p.name = p.name.mid(dot + 1);
  bool qp = false;
  QByteArray charset;
  for (qsizetype i = 1; i < head.size(); ++i) {
    const QByteArray param = head[i].trimmed();
    const qsizetype eq = param.indexOf('=');
    // A parameter without "=" is taken as a type, as vCard 2.1 writes it: `TEL;CELL` means the
    // same as `TEL;TYPE=CELL`. The two bare encoding names are picked out below before they can
    // land among the types.
    const QByteArray key = (eq < 0 ? QByteArray("TYPE") : param.left(eq).trimmed().toUpper());
    QByteArray value = eq < 0 ? param : param.mid(eq + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
    if (eq < 0 && (value.toUpper() == "QUOTED-PRINTABLE")) {
      qp = true;
    } else if (eq < 0 && (value.toUpper() == "BASE64")) {
      p.binary = true;
    } else if (key == "ENCODING") {
      const QByteArray enc = value.toUpper();
      if (enc == "QUOTED-PRINTABLE") qp = true;
      else if (enc == "B" || enc == "BASE64") p.binary = true;
    } else if (key == "CHARSET") {
      charset = value;
    } else if (key == "TYPE") {
      for (const QByteArray& t : value.split(','))
        if (!t.trimmed().isEmpty()) p.types.insert(QString::fromUtf8(t.trimmed()).toLower());
    } else if (key == "LABEL") {
      // Unescaped here already, unlike the value, because it is used whole as the full address.
      p.label = unescape(QString::fromUtf8(value));
    }
  }
  // These names count as binary even when no encoding parameter says so.
  if (p.name == "PHOTO" || p.name == "LOGO" || p.name == "SOUND" || p.name == "KEY") p.binary = true;
  if (p.binary) return p;  // the value is not decoded
  QByteArray raw = line.mid(colon + 1);
  // The escapes have to go before the charset is applied, since one character can be spread over
  // several of them.
  if (qp) raw = decodeQuotedPrintable(raw);
  p.value = decodeText(raw, charset);
  return p;
}

// The order of the tests decides when a number has several types: "home" with "cell" gives
// "mobile".
QString phoneLabel(const QSet<QString>& types) {
  if (types.contains(QStringLiteral("cell")) || types.contains(QStringLiteral("mobile"))) return QStringLiteral("mobile");
  if (types.contains(QStringLiteral("main"))) return QStringLiteral("main");
  if (types.contains(QStringLiteral("home"))) return QStringLiteral("home");
  if (types.contains(QStringLiteral("work"))) return QStringLiteral("work");
  return QStringLiteral("other");
}

QString addressLabel(const QSet<QString>& types) {
  if (types.contains(QStringLiteral("home"))) return QStringLiteral("home");
  if (types.contains(QStringLiteral("work"))) return QStringLiteral("work");
  return QStringLiteral("other");
}

// Exporters may leave out trailing components; a missing one reads as empty.
QString component(const QStringList& parts, int i) { return i < parts.size() ? unescape(parts[i]).trimmed() : QString(); }

// Gathers the properties of one card. A repeated FN, N, VERSION or UID replaces the earlier one,
// while phones, e-mails, addresses and organisations add up.
struct CardBuilder {
  StoreContact contact;
  QString uid;
  QString version;
  QString fn;

  void add(const Property& p) {
    if (p.binary) return;
    const QByteArray& n = p.name;
    if (n == "VERSION") {
      version = p.value.trimmed();
    } else if (n == "FN") {
      fn = unescape(p.value).trimmed();
    } else if (n == "N") {
      const QStringList parts = splitUnescaped(p.value, QLatin1Char(';'));
      contact.familyName = component(parts, 0);
      contact.givenName = component(parts, 1);
    } else if (n == "TEL") {
      QString number = unescape(p.value).trimmed();
      if (number.startsWith(QStringLiteral("tel:"), Qt::CaseInsensitive)) number = number.mid(4);
      if (!number.isEmpty()) contact.phones.push_back({number, phoneLabel(p.types)});
    } else if (n == "EMAIL") {
      const QString mail = unescape(p.value).trimmed();
      if (!mail.isEmpty()) contact.emails.push_back(mail);
    } else if (n == "ADR") {
      const QStringList parts = splitUnescaped(p.value, QLatin1Char(';'));
      StoreAddress a;
      a.label = addressLabel(p.types);
      a.street = component(parts, 2);
      a.city = component(parts, 3);
      a.postalCode = component(parts, 5);
      if (!p.label.isEmpty()) {
        a.fullAddress = p.label;
      } else {
        QStringList shown;
        // Components 0 and 1 are left out and empty ones skipped: `;;1 Main
        // St;Springfield;;62701;` gives "1 Main St, Springfield, 62701".
        for (int i : {2, 3, 4, 5, 6})
          if (const QString c = component(parts, i); !c.isEmpty()) shown << c;
        a.fullAddress = shown.join(QStringLiteral(", "));
      }
      contact.addresses.push_back(std::move(a));
    } else if (n == "ORG") {
      const QStringList parts = splitUnescaped(p.value, QLatin1Char(';'));
      contact.organisations.push_back({component(parts, 0), component(parts, 1)});
    } else if (n == "UID") {
      uid = unescape(p.value).trimmed();
    }
  }

  // A card without a VERSION line is accepted.
  bool knownVersion() const {
    return version.isEmpty() || version == QStringLiteral("2.1") || version == QStringLiteral("3.0") ||
           version == QStringLiteral("4.0");
  }

  // Moves the contact out, so the builder is spent afterwards. Without an FN the name is given
  // name, blank, family name; trimming removes the blank when one of them is missing.
  StoreContact finish() {
    contact.displayName = !fn.isEmpty() ? fn : (contact.givenName + QLatin1Char(' ') + contact.familyName).trimmed();
    // Kept for the whole import: no room beyond what the card holds.
    contact.phones.shrink_to_fit();
    contact.emails.shrink_to_fit();
    contact.addresses.shrink_to_fit();
    contact.organisations.shrink_to_fit();
    return std::move(contact);
  }
};

// The line, blanks around it aside, is `what` in any case.
bool isLine(QByteArrayView line, QByteArrayView what) {
  return line.trimmed().compare(what, Qt::CaseInsensitive) == 0;
}

// The text's physical lines (any ending), one at a time, as views into it.
class PhysicalLines {
 public:
  // The lines point into the text, which must outlive them.
  explicit PhysicalLines(QByteArrayView text) : text_(text) {}
  bool next(QByteArrayView* line) {
    const qsizetype n = text_.size();
    if (pos_ >= n) return false;
    qsizetype i = pos_;
    while (i < n && text_[i] != '\r' && text_[i] != '\n') ++i;
    *line = text_.sliced(pos_, i - pos_);
    // CR LF is one ending. Taken as two, it would put an empty line after a quoted-printable soft
    // break and end the continuation too early.
    if (i < n && text_[i] == '\r' && i + 1 < n && text_[i + 1] == '\n') ++i;
    pos_ = i + 1;
    return true;
  }

 private:
  QByteArrayView text_;
  qsizetype pos_ = 0;
};

// The cards of the logical lines, one line at a time.
class CardReader {
 public:
  CardReader(const QString& idPrefix, int maxCards) : idPrefix_(idPrefix), maxCards_(maxCards) {}

  void line(const QByteArray& line) {
    if (first_) {
      first_ = false;
      if (!isLine(line, "BEGIN:VCARD")) throw VCardFileRefused(notAVCardText().toStdString());
    }
    if (isLine(line, "BEGIN:VCARD")) {
      if (card_) {  // the previous card was never closed
        // The abandoned card still takes a position, so the ids built from positions keep matching
        // the cards' places in the file.
        ++position_;
        ++read_.skippedCards;
      }
      // Counts cards as they begin, including those skipped later: with a limit of 2, the third
      // BEGIN is refused.
      if (++cards_ > maxCards_) throw VCardFileRefused(tooManyCardsText().toStdString());
      card_.emplace();
      properties_ = 0;
      return;
    }
    if (!card_) return;  // text between cards
    if (isLine(line, "END:VCARD")) {
      close();
      return;
    }
    // Counted before parsing, so lines that yield nothing count too. A folded photo is one logical
    // line and counts once.
    if (++properties_ > kMaxVCardProperties) throw VCardFileRefused(tooManyPropertiesText().toStdString());
    if (const auto p = parseProperty(line)) card_->add(*p);
  }

  VCardRead finish() {
    if (card_) ++read_.skippedCards;  // the text ends inside a card
    return std::move(read_);
  }

 private:
  // Needs an open card; line() checks that first.
  void close() {
    CardBuilder& b = *card_;
    ++position_;
    if (!b.knownVersion()) {
      ++read_.skippedCards;
    } else {
      StoreContact c = b.finish();
      // The first card with a given UID keeps it, a later one gets its position instead: with the
      // default prefix, the third card becomes "card-3".
      c.id = (!b.uid.isEmpty() && !seenIds_.contains(b.uid)) ? b.uid : idPrefix_ + QString::number(position_);
      // Ids made from positions are remembered too, so a later card whose UID equals one of them
      // does not take it again.
      seenIds_.insert(c.id);
      read_.contacts.push_back(std::move(c));
    }
    card_.reset();
  }

  const QString idPrefix_;
  const int maxCards_;
  VCardRead read_;
  QSet<QString> seenIds_;
  std::optional<CardBuilder> card_;
  bool first_ = true;
  int position_ = 0;
  int cards_ = 0;
  int properties_ = 0;
};

}  // namespace

VCardRead readVCards(const QByteArray& bytes, const QString& idPrefix, int maxCards) {
  if (bytes.size() > kMaxVCardFileBytes) throw VCardFileRefused(tooLargeText().toStdString());
  // UTF-16 files are turned into UTF-8 first; a UTF-8 mark is passed over. Otherwise
  // the lines are read where they stand.
  QByteArray decoded;
  // Views either the caller's bytes or `decoded`, which is declared out here so that it lives as
  // long as the view.
  QByteArrayView text(bytes);
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    decoded = utf16AsUtf8(bytes);
    text = decoded;
  } else if (bytes.startsWith("\xEF\xBB\xBF")) {
    text = text.sliced(3);
  }
  CardReader cards(idPrefix, maxCards);
  PhysicalLines physical(text);
  // Folded continuations (a leading blank) join their line; a quoted-printable value
  // ending in "=" continues on the next line whatever it begins with. Blank lines are
  // left out. One logical line is held at a time.
  QByteArray logical;
  bool open = false;
  bool qpOpen = false;
  QByteArrayView line;
  while (physical.next(&line)) {
    // Tested before folding, because a blank that begins such a continuation belongs to the value:
    // "a=" followed by " b" gives "a b".
    if (qpOpen && open) {
      logical.chop(1);  // the soft break's "="
      logical.append(line);
      qpOpen = logical.endsWith('=');
      continue;
    }
    if (open && !line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
      // Only one blank marks the fold; further ones belong to the value.
      logical.append(line.sliced(1));
      continue;
    }
    if (line.trimmed().isEmpty()) continue;
    // A logical line is known to be complete only when the next one starts, so the last is handed
    // over after the loop.
    if (open) cards.line(logical);
    logical.resize(0);  // keeps its room for the next line
    logical.append(line);
    open = true;
    // The encoding is checked as well because base64 padding also ends in "=", and would otherwise
    // swallow the line after it.
    qpOpen = isQuotedPrintable(logical) && logical.endsWith('=');
  }
  if (open) cards.line(logical);
  return cards.finish();
}

}  // namespace contacts_store
