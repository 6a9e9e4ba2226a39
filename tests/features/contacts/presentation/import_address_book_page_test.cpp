// The import page over the desktop's real address-book service: the page opens, the
// question between the address book and vCard files shows over the window, and the
// address book's cards (written by the service's own client library) become the page's
// rows; an empty address book goes straight to the files without a question.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "address_book_peer.h"
#include "components/dialog_layer.h"
#include "components/root_host.h"
#include "features/contacts/presentation/pages/import_contacts_page.h"
#include "features/contacts/presentation/widgets/import_source_choice.h"
#include "features/contacts/presentation/widgets/selectable_contact_list.h"
#include "temp_home.h"

namespace contacts {
namespace {

// Replies as if the user had picked no file and counts how often it was asked, which shows whether
// the page went to the files or to the address book.
class CountedFiles : public contacts_store::FileChoice {
 public:
  int asked = 0;
  QCoro::Task<QStringList> chooseFiles() override {
    ++asked;
    co_return QStringList{};
  }
};

// Runs the page against a real service, so its results arrive in real time and the tests poll with
// limits instead of settling a manual clock.
class ImportFromAddressBook : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef KQ_ADDRESS_BOOK_MODULE
    // Skipping here keeps the test body from running, but TearDown still runs, with the window and
    // peer left null.
    GTEST_SKIP() << "the address-book module is not built";
#else
    if (!QFile::exists(kqtest::kAddressBookService)) GTEST_SKIP() << "the address-book service is not installed";
    home = std::make_unique<kqtest::TempHome>();
    // Created after the temporary home and declared after it, so it is also destroyed first and
    // the home outlasts it.
    peer = std::make_unique<kqtest::AddressBookPeer>();
    ASSERT_TRUE(peer->error().isEmpty()) << peer->error().toStdString();
    window = std::make_unique<QWidget>();
    window->resize(400, 700);
    RootHost::install(window.get());
    // Gives the window a layout, which the tests need in order to place the page in it.
    new QVBoxLayout(window.get());
    window->show();
    ports.dismissPanel = [] {};
    ports.sharedContactAllowed = [] { return true; };
    // Builds a store for the widget the page passes in, so that the question about the source is
    // anchored to it. The file choice is the shared counter of the fixture.
    ports.contactsStore = [this](QWidget* anchor) -> std::shared_ptr<contacts_store::ContactsStore> {
      return std::make_shared<contacts_store::DesktopContactsStore>(
          files, std::make_shared<ImportSourceChoice>(anchor),
          contacts_store::DesktopContactsStore::Options{QStringLiteral(KQ_ADDRESS_BOOK_MODULE), std::chrono::seconds(30)});
    };
#endif
  }
  void TearDown() override {
    // The page goes with its window before the peer is stopped, so it is not left talking to a
    // stopped service. The null check covers a skipped SetUp.
    window.reset();
    if (peer) {
      EXPECT_TRUE(peer->stop()) << "services left running on the test's bus";
    }
  }
  // An empty result means success. Without the writer it returns a text, so the test stops at its
  // first assertion with that text shown.
  QString write(const char* what) {
#ifdef KQ_ADDRESS_BOOK_WRITER
    return peer->write(QStringLiteral(KQ_ADDRESS_BOOK_WRITER), QString::fromLatin1(what));
#else
    return QStringLiteral("no writer");
#endif
  }
  // Polls for up to 500 × 20 ms = 10 s of waiting and returns as soon as a layer is on top. Null
  // means that no question came in that time.
  DialogLayer* waitForQuestion() {
    for (int i = 0; i < 500; ++i) {
      if (DialogLayer* l = RootHost::of(window.get())->topLayer()) return l;
      QTest::qWait(20);
    }
    return nullptr;
  }

  std::unique_ptr<kqtest::TempHome> home;
  std::unique_ptr<kqtest::AddressBookPeer> peer;
  std::unique_ptr<QWidget> window;
  std::shared_ptr<CountedFiles> files = std::make_shared<CountedFiles>();
  ImportSharePorts ports;
};

TEST_F(ImportFromAddressBook, TheAddressBooksCardsBecomeThePagesRows) {
  // The cards are written before the page is created, because the page starts looking at the
  // address book when it opens.
  ASSERT_EQ(write("people"), QString());
  auto* page = new ImportContactsPage(ports);
  window->layout()->addWidget(page);
  DialogLayer* question = waitForQuestion();
  ASSERT_NE(question, nullptr) << "an address book with cards asks where to import from";
  auto* book = question->findChild<QAbstractButton*>(QString::fromLatin1(ImportSourceChoice::kAddressBookButton));
  ASSERT_NE(book, nullptr);
  QTest::mouseClick(book, Qt::LeftButton);
  auto* rows = page->page()->list()->rowsModel();
  // The rows arrive some time after the click, so this waits up to 250 × 20 ms = 5 s and stops at
  // the first ones.
  for (int i = 0; i < 250 && rows->rowCount() == 0; ++i) QTest::qWait(20);
  ASSERT_EQ(rows->rowCount(), 3);
  EXPECT_EQ(rows->rows()[0].title, QStringLiteral("Front Desk"));
  // The names outside plain ASCII check that accents, an emoji and right-to-left text come through
  // the service unchanged.
  EXPECT_EQ(rows->rows()[1].title, QString::fromUtf8("Zoë Ünal 😀"));
  EXPECT_EQ(rows->rows()[2].title, QString::fromUtf8("شيرين حداد"));
  EXPECT_EQ(files->asked, 0);
}

TEST_F(ImportFromAddressBook, AnEmptyAddressBookOpensTheFileChoice) {
  // Empties the address book first, so the result does not depend on what it held before.
  ASSERT_EQ(write("clear"), QString());
  auto* page = new ImportContactsPage(ports);
  window->layout()->addWidget(page);
  // The file request is the signal being waited for, for at most 10 s. Once it has come, the
  // missing question can be checked without a further delay.
  for (int i = 0; i < 500 && files->asked == 0; ++i) QTest::qWait(20);
  EXPECT_EQ(files->asked, 1);
  EXPECT_EQ(RootHost::of(window.get())->topLayer(), nullptr) << "no question without cards";
}

}  // namespace
}  // namespace contacts
