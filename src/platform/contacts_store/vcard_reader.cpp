#include "platform/contacts_store/vcard_reader.h"

#include <QSet>
#include <QStringDecoder>
#include <optional>

namespace contacts_store {

QString notAVCardText() { return QStringLiteral("The chosen file is not a vCard file."); }
QString tooLargeText() {
  return QStringLiteral("The chosen file is larger than %1 MB and was not read.").arg(kMaxVCardFileBytes / (1024 * 1024));
}

namespace {

// UTF-16 files are turned into UTF-8 first; a UTF-8 mark is dropped.
QByteArray asUtf8(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return bytes.mid(3);
  if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
    QStringDecoder d(QStringDecoder::Utf16);
    QString text = d.decode(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text.toUtf8();
  }
  return bytes;
}

std::vector<QByteArray> physicalLines(const QByteArray& text) {
  std::vector<QByteArray> lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.push_back(text.mid(start, i - start));
    if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < n) lines.push_back(text.mid(start));
  return lines;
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

bool isQuotedPrintable(const QByteArray& line) {
  const qsizetype colon = valueColon(line);
  return colon > 0 && line.left(colon).toUpper().contains("QUOTED-PRINTABLE");
}

// Folded continuations (a leading blank) join their line; a quoted-printable value
// ending in "=" continues on the next line whatever it begins with.
std::vector<QByteArray> logicalLines(const std::vector<QByteArray>& physical) {
  std::vector<QByteArray> out;
  bool qpOpen = false;
  for (const QByteArray& line : physical) {
    if (qpOpen && !out.empty()) {
      QByteArray& last = out.back();
      last.chop(1);  // the soft break's "="
      last += line;
      qpOpen = last.endsWith('=');
      continue;
    }
    if (!out.empty() && !line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
      out.back() += line.mid(1);
      continue;
    }
    if (line.trimmed().isEmpty()) continue;
    out.push_back(line);
    qpOpen = isQuotedPrintable(line) && line.endsWith('=');
  }
  return out;
}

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

std::optional<Property> parseProperty(const QByteArray& line) {
  const qsizetype colon = valueColon(line);
  if (colon <= 0) return std::nullopt;
  const QList<QByteArray> head = splitParams(line.left(colon));
  Property p;
  p.name = head.front().trimmed().toUpper();
  if (const qsizetype dot = p.name.lastIndexOf('.'); dot >= 0) p.name = p.name.mid(dot + 1);
  bool qp = false;
  QByteArray charset;
  for (qsizetype i = 1; i < head.size(); ++i) {
    const QByteArray param = head[i].trimmed();
    const qsizetype eq = param.indexOf('=');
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
      p.label = unescape(QString::fromUtf8(value));
    }
  }
  if (p.name == "PHOTO" || p.name == "LOGO" || p.name == "SOUND" || p.name == "KEY") p.binary = true;
  if (p.binary) return p;  // the value is not decoded
  QByteArray raw = line.mid(colon + 1);
  if (qp) raw = decodeQuotedPrintable(raw);
  p.value = decodeText(raw, charset);
  return p;
}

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

QString component(const QStringList& parts, int i) { return i < parts.size() ? unescape(parts[i]).trimmed() : QString(); }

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

  bool knownVersion() const {
    return version.isEmpty() || version == QStringLiteral("2.1") || version == QStringLiteral("3.0") ||
           version == QStringLiteral("4.0");
  }

  StoreContact finish() {
    contact.displayName = !fn.isEmpty() ? fn : (contact.givenName + QLatin1Char(' ') + contact.familyName).trimmed();
    return std::move(contact);
  }
};

bool isLine(const QByteArray& line, const char* what) { return line.trimmed().toUpper() == what; }

}  // namespace

VCardRead readVCards(const QByteArray& bytes, const QString& idPrefix) {
  VCardRead read;
  const std::vector<QByteArray> lines = logicalLines(physicalLines(asUtf8(bytes)));
  if (lines.empty()) return read;
  if (!isLine(lines.front(), "BEGIN:VCARD")) throw VCardFileRefused(notAVCardText().toStdString());

  QSet<QString> seenIds;
  int position = 0;
  std::optional<CardBuilder> card;
  auto close = [&] {
    CardBuilder& b = *card;
    ++position;
    if (!b.knownVersion()) {
      ++read.skippedCards;
    } else {
      StoreContact c = b.finish();
      c.id = (!b.uid.isEmpty() && !seenIds.contains(b.uid)) ? b.uid : idPrefix + QString::number(position);
      seenIds.insert(c.id);
      read.contacts.push_back(std::move(c));
    }
    card.reset();
  };
  for (const QByteArray& line : lines) {
    if (isLine(line, "BEGIN:VCARD")) {
      if (card) {  // the previous card was never closed
        ++position;
        ++read.skippedCards;
      }
      card.emplace();
      continue;
    }
    if (!card) continue;  // text between cards
    if (isLine(line, "END:VCARD")) {
      close();
      continue;
    }
    if (const auto p = parseProperty(line)) card->add(*p);
  }
  if (card) ++read.skippedCards;  // the file ends inside a card
  return read;
}

}  // namespace contacts_store
