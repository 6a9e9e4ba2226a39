// The desktop's address books as the import reads them, against the real address-book
// service: a private session bus in a temporary home activates the service, which then
// holds only its built-in local book; the cards are written into it by the service's own
// client library from Python (an independent writer) and read back through our module.
// Also: an empty book, a registry that does not answer in time and a missing module
// leave the import on the files, and the module's libraries are mapped only once the
// address books are first read.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

#include "platform/contacts_store/address_book_store.h"
#include "platform/contacts_store/contacts_store.h"
#include "address_book_peer.h"
#include "await_task.h"
#include "temp_home.h"

namespace contacts_store {

inline void PrintTo(const StorePhone& p, std::ostream* os) { *os << p.number.toStdString() << " (" << p.label.toStdString() << ")"; }

namespace {

inline void PrintTo(const QString& s, std::ostream* os) { *os << s.toStdString(); }

bool mapped(const char* library) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

class FixedFiles : public FileChoice {
 public:
  QStringList files;
  int asked = 0;
  QCoro::Task<QStringList> chooseFiles() override {
    ++asked;
    co_return files;
  }
};

class FixedSource : public SourceChoice {
 public:
  ImportSource answer = ImportSource::AddressBook;
  std::vector<int> asked;  // the contacts count of each question
  QCoro::Task<ImportSource> chooseSource(int contacts) override {
    asked.push_back(contacts);
    co_return answer;
  }
};

// One vCard file of one contact, the files' side of every case.
class OneFile {
 public:
  OneFile() {
    QFile f(dir_.filePath("one.vcf"));
    if (f.open(QIODevice::WriteOnly))
      f.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:File Person\r\nN:Person;File;;;\r\nTEL;TYPE=CELL:+1 555 0300\r\nEND:VCARD\r\n");
  }
  QString path() const { return dir_.filePath("one.vcf"); }

 private:
  QTemporaryDir dir_;
};

// The user's side of a read: a file choice offering the one file, and a source choice
// answering as told.
struct Choices {
  OneFile file;
  std::shared_ptr<FixedFiles> files = std::make_shared<FixedFiles>();
  std::shared_ptr<FixedSource> source = std::make_shared<FixedSource>();
  Choices() { files->files = {file.path()}; }
};

const QString kModule = QStringLiteral(KQ_ADDRESS_BOOK_MODULE);
// Generous: the service starts with the first call, on a machine that builds beside it.
constexpr std::chrono::milliseconds kTimeout{30000};

class AddressBook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QFile::exists(kqtest::kAddressBookService) || !QFile::exists(kModule)) return;
    home_ = new kqtest::TempHome;
    peer_ = new kqtest::AddressBookPeer;
  }
  static void TearDownTestSuite() {
    if (peer_) {
      const QByteArray address = peer_->address();
      EXPECT_TRUE(peer_->stop()) << "services left running on the test's bus";
      EXPECT_TRUE(kqtest::servicesOf(address).empty());
    }
    delete peer_;
    peer_ = nullptr;
    delete home_;
    home_ = nullptr;
  }
  void SetUp() override {
    if (!peer_) GTEST_SKIP() << "the address-book service or the module is not installed";
    ASSERT_TRUE(peer_->error().isEmpty()) << peer_->error().toStdString();
  }
  DesktopContactsStore store(std::shared_ptr<FixedFiles> files, std::shared_ptr<FixedSource> source) {
    return DesktopContactsStore(std::move(files), std::move(source), DesktopContactsStore::Options{kModule, kTimeout});
  }

  static kqtest::TempHome* home_;
  static kqtest::AddressBookPeer* peer_;
};
kqtest::TempHome* AddressBook::home_ = nullptr;
kqtest::AddressBookPeer* AddressBook::peer_ = nullptr;

// Declared first: nothing in this program has read an address book yet.
TEST_F(AddressBook, CardsAreReadWithTheirNamesLabelsAndDetails) {
  EXPECT_FALSE(mapped("libebook-1.2")) << "the store itself must not bring the address-book libraries";
  EXPECT_FALSE(addressBookModuleLoaded());
  ASSERT_EQ(peer_->write(QStringLiteral(KQ_ADDRESS_BOOK_WRITER), QStringLiteral("people")), QString());

  const AddressBookRead r = readAddressBooks(kModule, kTimeout);
  EXPECT_TRUE(r.moduleLoaded);
  EXPECT_TRUE(mapped("libebook-1.2")) << "loaded with the first read";
  ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
  EXPECT_EQ(r.books, 1) << "only the built-in book";
  ASSERT_EQ(r.read.contacts.size(), 3u);
  EXPECT_EQ(r.read.skippedCards, 0);

  // Ordered by display name: letters, in plain order of the key.
  const StoreContact& desk = r.read.contacts[0];
  const StoreContact& zoe = r.read.contacts[1];
  const StoreContact& shirin = r.read.contacts[2];
  EXPECT_EQ(desk.displayName, "Front Desk");
  // Written with its full name only: the service fills the structured name from it.
  EXPECT_EQ(desk.givenName, "Front");
  EXPECT_EQ(desk.familyName, "Desk");
  EXPECT_EQ(desk.phones, (std::vector<StorePhone>{{"+1 555 0199", "work"}}));

  EXPECT_EQ(zoe.displayName, QString::fromUtf8("Zoë Ünal 😀"));
  EXPECT_EQ(zoe.givenName, QString::fromUtf8("Zoë"));
  EXPECT_EQ(zoe.familyName, QString::fromUtf8("Ünal 😀"));
  const std::vector<StorePhone> phones{{"+1 555 0101", "mobile"},
                                       {"+1 555 0102", "main"},
                                       {"+1 555 0103", "home"},
                                       {"+1 555 0104", "work"},
                                       {"+1 555 0105", "other"}};
  EXPECT_EQ(zoe.phones, phones);
  EXPECT_EQ(zoe.emails, (std::vector<QString>{"zoe@example.org", "zoe.unal@example.com"}));
  ASSERT_EQ(zoe.addresses.size(), 1u);
  EXPECT_EQ(zoe.addresses[0].label, "work");
  EXPECT_EQ(zoe.addresses[0].street, "12 Rue de la Paix");
  EXPECT_EQ(zoe.addresses[0].city, "Paris");
  EXPECT_EQ(zoe.addresses[0].postalCode, "75002");
  EXPECT_EQ(zoe.addresses[0].fullAddress, "12 Rue de la Paix, Paris, 75002, France");
  EXPECT_EQ(zoe.organisations, (std::vector<StoreOrganisation>{{QString::fromUtf8("Acme Söhne"), "Sales"}}));

  EXPECT_EQ(shirin.displayName, QString::fromUtf8("شيرين حداد"));
  EXPECT_EQ(shirin.givenName, QString::fromUtf8("شيرين"));
  EXPECT_EQ(shirin.familyName, QString::fromUtf8("حداد"));
  EXPECT_EQ(shirin.phones, (std::vector<StorePhone>{{"+961 1 234 567", "mobile"}}));

  EXPECT_FALSE(zoe.id.isEmpty());
  EXPECT_NE(zoe.id, shirin.id);
  EXPECT_NE(zoe.id, desk.id);
}

TEST_F(AddressBook, TheUserPicksTheAddressBookOrTheFiles) {
  ASSERT_EQ(peer_->write(QStringLiteral(KQ_ADDRESS_BOOK_WRITER), QStringLiteral("people")), QString());
  Choices choices;
  const auto& [file, files, source] = choices;

  DesktopContactsStore fromBook = store(files, source);
  const StoreRead book = kqtest::awaitTask(fromBook.readAll());
  EXPECT_EQ(source->asked, std::vector<int>{3}) << "asked once, with the book's count";
  EXPECT_EQ(files->asked, 0);
  ASSERT_EQ(book.contacts.size(), 3u);
  EXPECT_EQ(book.contacts[1].displayName, QString::fromUtf8("Zoë Ünal 😀"));

  source->answer = ImportSource::Files;
  DesktopContactsStore fromFiles = store(files, source);
  const StoreRead chosen = kqtest::awaitTask(fromFiles.readAll());
  EXPECT_EQ(files->asked, 1);
  ASSERT_EQ(chosen.contacts.size(), 1u);
  EXPECT_EQ(chosen.contacts[0].displayName, "File Person");

  source->answer = ImportSource::None;
  DesktopContactsStore neither = store(files, source);
  EXPECT_TRUE(kqtest::awaitTask(neither.readAll()).contacts.empty());
  EXPECT_EQ(files->asked, 1) << "closing the question reads nothing";
}

TEST_F(AddressBook, AnEmptyBookLeavesTheFiles) {
  ASSERT_EQ(peer_->write(QStringLiteral(KQ_ADDRESS_BOOK_WRITER), QStringLiteral("clear")), QString());
  Choices choices;
  const auto& [file, files, source] = choices;
  DesktopContactsStore s = store(files, source);
  const StoreRead r = kqtest::awaitTask(s.readAll());
  EXPECT_TRUE(s.lastAddressBookRead().moduleLoaded);
  EXPECT_EQ(s.lastAddressBookRead().books, 1) << s.lastAddressBookRead().error.toStdString();
  EXPECT_TRUE(source->asked.empty()) << "no question without cards";
  EXPECT_EQ(files->asked, 1);
  ASSERT_EQ(r.contacts.size(), 1u);
  EXPECT_EQ(r.contacts[0].displayName, "File Person");
}

// No bus needed: the module is not there.
// A registry that never answers: its service is started by the bus but never takes its
// name (a service file in the user's folder goes before the system's).
class SilentAddressBook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!QFile::exists(kqtest::kAddressBookService) || !QFile::exists(kModule)) return;
    home_ = new kqtest::TempHome;
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/dbus-1/services");
    QDir().mkpath(folder);
    QFile service(folder + QStringLiteral("/org.gnome.evolution.dataserver.Sources5.service"));
    if (service.open(QIODevice::WriteOnly))
      service.write("[D-BUS Service]\nName=org.gnome.evolution.dataserver.Sources5\nExec=/bin/sleep 120\n");
    service.close();
    peer_ = new kqtest::AddressBookPeer;
  }
  static void TearDownTestSuite() {
    if (peer_) {
      EXPECT_TRUE(peer_->stop()) << "services left running on the test's bus";
    }
    delete peer_;
    peer_ = nullptr;
    delete home_;
    home_ = nullptr;
  }
  void SetUp() override {
    if (!peer_) GTEST_SKIP() << "the address-book service or the module is not installed";
    ASSERT_TRUE(peer_->error().isEmpty()) << peer_->error().toStdString();
  }
  static kqtest::TempHome* home_;
  static kqtest::AddressBookPeer* peer_;
};
kqtest::TempHome* SilentAddressBook::home_ = nullptr;
kqtest::AddressBookPeer* SilentAddressBook::peer_ = nullptr;

TEST_F(SilentAddressBook, NoAnswerInTimeLeavesTheFiles) {
  Choices choices;
  const auto& [file, files, source] = choices;
  DesktopContactsStore s(files, source, DesktopContactsStore::Options{kModule, std::chrono::milliseconds(1500)});
  QElapsedTimer t;
  t.start();
  const StoreRead r = kqtest::awaitTask(s.readAll());
  const qint64 took = t.elapsed();
  EXPECT_TRUE(s.lastAddressBookRead().moduleLoaded);
  EXPECT_EQ(s.lastAddressBookRead().error, "The address book did not answer in time.");
  EXPECT_GE(took, 1400);
  EXPECT_LT(took, 6000) << "the pending call is given up, not waited out";
  EXPECT_TRUE(source->asked.empty());
  EXPECT_EQ(files->asked, 1);
  ASSERT_EQ(r.contacts.size(), 1u);
  EXPECT_EQ(r.contacts[0].displayName, "File Person");
}

TEST(AddressBookModule, AMissingModuleLeavesTheFiles) {
  Choices choices;
  const auto& [file, files, source] = choices;
  QTemporaryDir empty;
  DesktopContactsStore s(files, source,
                         DesktopContactsStore::Options{empty.filePath("libkestrelio_contacts_addressbook.so"), kTimeout});
  const StoreRead r = kqtest::awaitTask(s.readAll());
  EXPECT_FALSE(s.lastAddressBookRead().moduleLoaded);
  EXPECT_FALSE(s.lastAddressBookRead().error.isEmpty());
  EXPECT_TRUE(source->asked.empty());
  EXPECT_EQ(files->asked, 1);
  ASSERT_EQ(r.contacts.size(), 1u);
  EXPECT_EQ(r.contacts[0].displayName, "File Person");
}

// Without a session bus the module asks nobody (GDBus would otherwise start a bus of
// its own) and the import reads the files.
TEST(AddressBookModule, NoSessionBusLeavesTheFiles) {
  if (!QFile::exists(kModule)) GTEST_SKIP() << "the module is not built";
  kqtest::TempHome home;  // a runtime folder without a bus in it
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  Choices choices;
  const auto& [file, files, source] = choices;
  DesktopContactsStore s(files, source, DesktopContactsStore::Options{kModule, kTimeout});
  const StoreRead r = kqtest::awaitTask(s.readAll());
  EXPECT_TRUE(s.lastAddressBookRead().moduleLoaded);
  EXPECT_EQ(s.lastAddressBookRead().books, 0);
  EXPECT_TRUE(s.lastAddressBookRead().error.isEmpty()) << s.lastAddressBookRead().error.toStdString();
  EXPECT_TRUE(source->asked.empty());
  EXPECT_EQ(files->asked, 1);
  ASSERT_EQ(r.contacts.size(), 1u);
}

}  // namespace
}  // namespace contacts_store
