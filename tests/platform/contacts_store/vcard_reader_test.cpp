// vCard text as exporters write it, to store contacts: the hand-written 2.1 and 4.0
// quirks, files written by an independent writer (python3-vobject), bad cards skipped
// and counted, refused files, and the display-name order.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/contacts_store/contacts_store.h"
#include "platform/contacts_store/vcard_reader.h"

namespace contacts_store {
namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

// The QByteArray is built from a C string, so the text ends at its first zero byte. Input with
// zero bytes inside, such as UTF-16, has to go to readVCards as an array with an explicit size.
VCardRead read(const char* text) { return readVCards(QByteArray(text)); }

TEST(VCardReader, Version21QuirksAreRead) {
  // N and FN carry the same name in different charsets: ü is the single byte FC in ISO-8859-1 and
  // the pair C3 BC in UTF-8, so each property has to be decoded by its own CHARSET parameter. The
  // FN value also ends a line in "=", which continues it on the next line without a leading space,
  // unlike ordinary folding.
  const VCardRead r = read(
      "BEGIN:VCARD\r\nVERSION:2.1\r\n"
      "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=F6rg\r\n"
      "FN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:J=C3=B6rg M=C3=BC=\r\nller\r\n"
      "TEL;CELL;VOICE:+44 20 7946 0958\r\n"
      "TEL;HOME:020 1111\r\n"
      "TEL;X-CUSTOM:555\r\n"
      "ADR;HOME:;;12 High St;London;;SW1A 1AA;UK\r\n"
      "ORG:Acme\\; Ltd;Sales\r\n"
      "PHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQSkZJRgABAQ\r\n AAAQABAAD/2wBDAAgGBgcGBQgH\r\n\r\n"
      "EMAIL;INTERNET:jm@example.com\r\n"
      "END:VCARD\r\n");
  ASSERT_EQ(r.contacts.size(), 1u);
  EXPECT_EQ(r.skippedCards, 0);
  const StoreContact& c = r.contacts[0];
  EXPECT_EQ(c.familyName, QString::fromUtf8("Müller")) << "quoted-printable in ISO-8859-1";
  EXPECT_EQ(c.givenName, QString::fromUtf8("Jörg"));
  EXPECT_EQ(c.displayName, QString::fromUtf8("Jörg Müller")) << "a soft line break joins the value";
  ASSERT_EQ(c.phones.size(), 3u);
  EXPECT_EQ(c.phones[0], (StorePhone{"+44 20 7946 0958", "mobile"})) << "bare 2.1 types";
  EXPECT_EQ(c.phones[1].label, "home");
  // A type the reader has no label for still keeps its number, under "other".
  EXPECT_EQ(c.phones[2].label, "other");
  ASSERT_EQ(c.addresses.size(), 1u);
  // The region between London and the postcode is empty in the ADR value, and the joined address
  // leaves it out instead of showing two commas in a row.
  EXPECT_EQ(c.addresses[0], (StoreAddress{"home", "12 High St, London, SW1A 1AA, UK", "12 High St", "London", "SW1A 1AA"}));
  ASSERT_EQ(c.organisations.size(), 1u);
  EXPECT_EQ(c.organisations[0], (StoreOrganisation{"Acme; Ltd", "Sales"})) << "an escaped ; stays in the company";
  EXPECT_EQ(c.emails, std::vector<QString>{"jm@example.com"}) << "the photo's folded lines do not swallow the next property";
}

TEST(VCardReader, Version40QuirksAreRead) {
  // The byte order mark is a literal of its own because a hex escape takes in every hex digit that
  // follows: joined to the next literal, \xBF would run on into the B and E of BEGIN.
  const VCardRead r = read(
      "\xEF\xBB\xBF"
      "BEGIN:VCARD\nVERSION:4.0\nUID:urn:uuid:1234\n"
      "FN:Ana\\, the \\nsecond\n"
      "N:Lopez;Ana;;;\n"
      "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+1-555-010-0100\n"
      "TEL;TYPE=main:+15550100200\n"
      "TEL;TYPE=work:+15550100300\n"
      "item1.EMAIL;TYPE=work:ana@example.com\n"
      "ADR;TYPE=work;LABEL=\"1 Main St\\nSpringfield\":;;1 Main St;Springfield;IL;62701;USA\n"
      "NOTE:long note fo\n lded here\n"
      "END:VCARD\n");
  ASSERT_EQ(r.contacts.size(), 1u);
  const StoreContact& c = r.contacts[0];
  EXPECT_EQ(c.id, "urn:uuid:1234");
  EXPECT_EQ(c.displayName, "Ana, the \nsecond") << "escaped , and \\n";
  ASSERT_EQ(c.phones.size(), 3u);
  EXPECT_EQ(c.phones[0], (StorePhone{"+1-555-010-0100", "mobile"})) << "a quoted type list, a tel: URI";
  EXPECT_EQ(c.phones[1].label, "main");
  EXPECT_EQ(c.phones[2].label, "work");
  EXPECT_EQ(c.emails, std::vector<QString>{"ana@example.com"}) << "a grouped property";
  ASSERT_EQ(c.addresses.size(), 1u);
  EXPECT_EQ(c.addresses[0].label, "work");
  // Joining the ADR components would give "1 Main St, Springfield, IL, 62701, USA", so this value
  // can only come from the parameter, with its \n turned into a line break.
  EXPECT_EQ(c.addresses[0].fullAddress, "1 Main St\nSpringfield") << "the LABEL parameter is the full address";
}

TEST(VCardReader, BadCardsAreSkippedAndCounted) {
  // Both numbers are checked in each case, so a card that is dropped without being counted fails
  // as surely as one that is wrongly kept.
  struct Case {
    const char* name;
    const char* text;
    size_t contacts;
    int skipped;
  };
  // Text with no card at all is a valid empty result here, while OtherTextIsRefused covers text
  // that is something else. Several cards have no VERSION line and are still read; only a version
  // that is present and unknown costs the card. When END is missing, the next BEGIN closes off the
  // bad card and starts a good one.
  const Case cases[] = {
      {"empty file", "", 0, 0},
      {"blank lines only", "\r\n\n  \n", 0, 0},
      {"missing END before the next card", "BEGIN:VCARD\nFN:A\nN:;A\nBEGIN:VCARD\nFN:B\nN:;B\nEND:VCARD\n", 1, 1},
      {"missing END at the end", "BEGIN:VCARD\nFN:A\nN:;A\nEND:VCARD\nBEGIN:VCARD\nFN:B\n", 1, 1},
      {"unknown version", "BEGIN:VCARD\nVERSION:9.9\nFN:A\nEND:VCARD\nBEGIN:VCARD\nVERSION:3.0\nFN:B\nEND:VCARD\n", 1, 1},
      {"CR endings", "BEGIN:VCARD\rVERSION:3.0\rFN:A\rN:;A\rEND:VCARD\r", 1, 0},
      {"a line without a colon is ignored", "BEGIN:VCARD\nFN:A\ngarbage\nEND:VCARD\n", 1, 0},
  };
  for (const Case& c : cases) {
    const VCardRead r = read(c.text);
    EXPECT_EQ(r.contacts.size(), c.contacts) << c.name;
    EXPECT_EQ(r.skippedCards, c.skipped) << c.name;
  }
}

TEST(VCardReader, ALargePhotoIsSkipped) {
  QByteArray text("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Pic Ture\r\nN:Ture;Pic;;;\r\nPHOTO;ENCODING=b;TYPE=JPEG:");
  const QByteArray line(74, 'A');
  // Each pass adds 74 characters, a line end and the space that marks a continuation, 77 bytes, so
  // 40,000 passes make 3,080,000 bytes. The last pass leaves an open continuation line, which the
  // "AA" below completes.
  for (int i = 0; i < 40000; ++i) text += line + "\r\n ";  // about 3 MB, folded
  text += "AA\r\nTEL;TYPE=CELL:+15550100\r\nEND:VCARD\r\n";
  const VCardRead r = readVCards(text);
  ASSERT_EQ(r.contacts.size(), 1u);
  EXPECT_EQ(r.contacts[0].phones, (std::vector<StorePhone>{{"+15550100", "mobile"}})) << "the card goes on after the photo";
}

TEST(VCardReader, OtherTextIsRefused) {
  // The third text does contain a card, but other words stand before it: the start of the text
  // decides, and the reader does not search ahead for a BEGIN.
  for (const char* text : {"name,phone\nAna,555\n", "\x89PNG\r\n\x1a\n", "  hello\nBEGIN:VCARD\nEND:VCARD\n"})
    EXPECT_THROW(read(text), VCardFileRefused) << text;
}

TEST(VCardReader, Utf16AndEmojiAndRightToLeftNames) {
  const QString text = QString::fromUtf8("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:سارة 🎉\r\nN:🎉;سارة;;;\r\nEND:VCARD\r\n");
  QByteArray utf16("\xFF\xFE", 2);
  // QString's size counts 16-bit units, hence the doubling for bytes; an emoji is two units and is
  // covered by that. The units are in the machine's byte order, which matches the FF FE mark on a
  // little-endian machine.
  utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  for (const QByteArray& bytes : {text.toUtf8(), utf16}) {
    const VCardRead r = readVCards(bytes);
    ASSERT_EQ(r.contacts.size(), 1u);
    EXPECT_EQ(r.contacts[0].displayName, QString::fromUtf8("سارة 🎉"));
    EXPECT_EQ(r.contacts[0].familyName, QString::fromUtf8("🎉"));
  }
}

TEST(VCardReader, RepeatedUidsGetTheirOwnIds) {
  // The first holder of a UID keeps it. The second gets a different id, which must also differ
  // from the one given to the card that has no UID.
  const VCardRead r = read("BEGIN:VCARD\nUID:x\nFN:A\nEND:VCARD\nBEGIN:VCARD\nUID:x\nFN:B\nEND:VCARD\nBEGIN:VCARD\nFN:C\nEND:VCARD\n");
  ASSERT_EQ(r.contacts.size(), 3u);
  EXPECT_EQ(r.contacts[0].id, "x");
  EXPECT_NE(r.contacts[1].id, "x");
  EXPECT_NE(r.contacts[1].id, r.contacts[2].id);
}

TEST(StoreOrder, LettersThenDigitsThenOthersThenEmpty) {
  std::vector<StoreContact> list;
  for (const char* name : {"", "#hash", "9nine", "zed", " Émile", "adam", "Ölaf", "emma"}) {
    StoreContact c;
    c.displayName = QString::fromUtf8(name);
    list.push_back(c);
  }
  orderByDisplayName(list);
  QStringList names;
  for (const auto& c : list) names << c.displayName;
  // " Émile" sorts as "emile", before "emma" because i comes before m, yet the name itself keeps
  // its accent and leading space: only the sort key is normalised.
  EXPECT_EQ(names, (QStringList{"adam", QString::fromUtf8(" Émile"), "emma", QString::fromUtf8("Ölaf"), "zed", "9nine",
                                "#hash", ""}))
      << "accents and case ignored, trimmed";
}

// Files written by an independent vCard writer.
TEST(VCardFiles, WrittenByVobjectAreRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("three.vcf");
  const char* script = R"PY(
import sys, vobject
out = []
for i, (given, family, tel, kind) in enumerate([("Zoë", "Ångström", "+442079460958", "CELL"),
                                              ("Омар", "Ли", "+15550100200", "HOME"),
                                              ("نور", "😀", "+4930123456", "WORK")]):
    c = vobject.vCard()
    c.add('n').value = vobject.vcard.Name(family=family, given=given)
    c.add('fn').value = given + " " + family
    t = c.add('tel'); t.value = tel; t.type_param = kind
    o = c.add('org'); o.value = ["Folded company name that is long enough to be folded by the writer, " * 2, "Dept; " + str(i)]
    out.append(c.serialize())
open(sys.argv[1], "w", encoding="utf-8").write("".join(out))
)PY";
  QProcess py;
  // With -c, Python puts "-c" in argv[0], so the path arrives as the script's argv[1].
  py.start(QStringLiteral(KQ_PYTHON3), {QStringLiteral("-c"), QString::fromUtf8(script), path});
  // False also when the interpreter cannot be started, so the exit code below is read only after a
  // real run.
  ASSERT_TRUE(py.waitForFinished(30000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString() << " (python3-vobject installed?)";
  const StoreRead r = readVCardFiles({path});
  ASSERT_EQ(r.contacts.size(), 3u);
  EXPECT_EQ(r.skippedCards, 0);
  EXPECT_EQ(r.contacts[0].displayName, QString::fromUtf8("Zoë Ångström")) << "ordered by display name";
  EXPECT_EQ(r.contacts[0].phones[0], (StorePhone{"+442079460958", "mobile"}));
  EXPECT_EQ(r.contacts[1].displayName, QString::fromUtf8("Омар Ли"));
  EXPECT_EQ(r.contacts[1].phones[0].label, "home");
  EXPECT_EQ(r.contacts[2].familyName, QString::fromUtf8("😀"));
  EXPECT_EQ(r.contacts[2].phones[0].label, "work");
  EXPECT_TRUE(r.contacts[2].organisations[0].company.startsWith("Folded company name that is long enough"));
  // The phrase has 68 characters, so twice is 136, and 135 without the trailing space. A fold that
  // left its line break or space in the value would change the count.
  EXPECT_EQ(r.contacts[2].organisations[0].company.size(), 135) << "unfolded whole";
  EXPECT_EQ(r.contacts[2].organisations[0].department, "Dept; 2") << "escaped ; in a structured value";
}

// `cards` cards of `properties` property lines each (VERSION, FN, then TEL lines), the file padded
// with a NOTE in its first card to `size` bytes when given.
QByteArray cardsText(int cards, int properties = 4, qint64 size = 0) {
  QByteArray card("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ana Lima\r\n");
  // Starts at 2 because VERSION and FN already count as properties: the default of 4 gives two TEL
  // lines and a card of exactly 100 bytes.
  for (int i = 2; i < properties; ++i) card += "TEL;TYPE=CELL:+1555010" + QByteArray::number(i % 10) + "\r\n";
  card += "END:VCARD\r\n";
  QByteArray text = card.repeated(cards);
  if (size > text.size()) {
    const QByteArray head("BEGIN:VCARD\r\nNOTE:");
    const QByteArray rest = text.mid(QByteArray("BEGIN:VCARD\r\n").size());
    // What remains for the x's after the other cards, the new head and the NOTE's line end. For
    // 10,000 default cards and 10 MiB: 10,485,760 - 999,987 - 18 - 2 = 9,485,753. The NOTE line
    // costs 7 bytes even when empty, so a size must exceed the unpadded text by at least that much
    // to be met exactly.
    const qint64 fill = size - rest.size() - head.size() - 2;
    text = head + QByteArray(fill, 'x') + "\r\n" + rest;
  }
  return text;
}

// The message of the StoreError, or an empty string when the files are accepted. Any other
// exception passes through and fails the test.
QString refusal(const QStringList& paths) {
  try {
    readVCardFiles(paths);
  } catch (const StoreError& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

// An import is bounded: 10 MB a file, 10,000 cards for the import, 1,000 lines a card,
// each refused with a message that names the bound; within them everything is read.
TEST(VCardFiles, TheBoundsOfAnImport) {
  QTemporaryDir dir;
  // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda returns the path.
  // The file is flushed and closed when f goes out of scope, before a caller reads it.
  auto file = [&](const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  constexpr qint64 kTenMiB = 10LL * 1024 * 1024;
  // Meets two bounds at once, exactly 10,000 cards and exactly 10 MiB, so both are shown to be
  // inclusive.
  const QString atSize = file("at-size.vcf", cardsText(10'000, 4, kTenMiB));
  ASSERT_EQ(QFileInfo(atSize).size(), kTenMiB);
  EXPECT_EQ(refusal({atSize}), QString());
  EXPECT_EQ(readVCardFiles({atSize}).contacts.size(), 10'000u);
  // Ten cards only, so that the size alone can be the reason for the refusal.
  const QString overSize = file("over-size.vcf", cardsText(10, 4, kTenMiB + 1));
  EXPECT_EQ(refusal({overSize}), "This file is larger than 10 MB. Choose a smaller file.");

  const QString tooMany = file("too-many.vcf", cardsText(10'001));
  EXPECT_EQ(refusal({tooMany}), "This import holds more than 10,000 contacts. Choose a smaller file.");
  const QString sixThousand = file("six-thousand.vcf", cardsText(6'000));
  EXPECT_EQ(refusal({sixThousand}), QString());
  // The same path twice is read twice, 12,000 cards in all: the card bound runs across the files
  // of an import, though each file passes alone.
  EXPECT_EQ(refusal({sixThousand, sixThousand}), "This import holds more than 10,000 contacts. Choose a smaller file.");

  const QString fullCard = file("full-card.vcf", cardsText(2, 1'000));
  EXPECT_EQ(refusal({fullCard}), QString());
  // 1,000 lines less VERSION and FN. The TEL lines cycle through ten numbers, so this also shows
  // that repeated numbers within a card are kept.
  EXPECT_EQ(readVCardFiles({fullCard}).contacts.at(0).phones.size(), 998u);
  const QString overfull = file("overfull-card.vcf", cardsText(2, 1'001));
  EXPECT_EQ(refusal({overfull}), "A contact in this file has more than 1,000 fields. Choose another file.");
}

TEST(VCardFiles, OversizeAndForeignFilesAreRefused) {
  QTemporaryDir dir;
  QFile big(dir.filePath("big.vcf"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // Lengthens the file without writing any vCard text. The message expected below is the one about
  // size, so the size is judged before the content.
  ASSERT_TRUE(big.resize(10LL * 1024 * 1024 + 1));
  big.close();
  try {
    readVCardFiles({big.fileName()});
    // Without this, a read that throws nothing would let the test pass.
    FAIL() << "an oversize file is read";
  } catch (const StoreError& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), "This file is larger than 10 MB. Choose a smaller file.");
  }
  // Named .vcf but holding CSV text: the content decides, not the extension.
  QFile csv(dir.filePath("list.vcf"));
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  csv.write("name,phone\n");
  csv.close();
  EXPECT_THROW(readVCardFiles({csv.fileName()}), StoreError);
  // A file that cannot be opened is an error, not an import of no contacts.
  EXPECT_THROW(readVCardFiles({dir.filePath("missing.vcf")}), StoreError);
}

}  // namespace
}  // namespace contacts_store
