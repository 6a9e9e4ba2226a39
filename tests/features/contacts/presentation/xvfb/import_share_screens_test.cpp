// The import and sharing pages on a real X server at 400 by 700: the import page with
// its letters and a selection, the letter jump, "Next" with 51 selected, the import-type
// sheet, the Error and Info result cards, the failed-contacts screen, and the sharing
// page with a selection, under a search, at 50 and 51, and empty. A vCard file is also
// chosen through Qt's own file dialog, driven by QTest, and the question between the
// desktop's address book and vCard files is answered each way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "components/app_button.h"
#include "components/app_fonts.h"
#include "components/app_message.h"
#include "components/root_host.h"
#include "components/search_box.h"
#include "components/tween.h"
#include "features/contacts/presentation/pages/choose_contact_type_bottom_sheet.h"
#include "features/contacts/presentation/pages/import_contacts_page.h"
#include "features/contacts/presentation/pages/import_failed_contacts_screen.h"
#include "features/contacts/presentation/pages/share_contacts_page.h"
#include "components/dialog_layer.h"
#include "features/contacts/presentation/widgets/import_source_choice.h"
#include "features/contacts/presentation/widgets/selectable_contact_list.h"
#include "features/contacts/presentation/widgets/vcard_file_choice.h"

namespace contacts {
namespace {

// Drives the import and sharing pages with mouse clicks, typed text and bloc events, checking the
// selection rules as well as saving pictures. A test fills a list, places a page in the fixture's
// window and reads the outcome from the bloc, the widgets and the ports. The ports stand for the
// rest of the app: they count dismissals, hand out the store and keep the failed contacts. Tests
// that change a port do so before they build the page. The short real waits let the event loop
// bring the widgets up to date.
QString dir() {
  const QString d = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
  QDir().mkpath(d);
  return d;
}

// Answers from memory without waiting, so the list must be filled before the page reads it.
class ListedStore : public contacts_store::ContactsStore {
 public:
  std::vector<StoreContact> contacts;
  QCoro::Task<contacts_store::StoreRead> readAll() override { co_return contacts_store::StoreRead{contacts, 0}; }
};

// The number ends in the last three characters of the id: "p013" gives "+1 555 010 0013". Trimming
// keeps a missing given or family name from leaving a stray space in the display name.
StoreContact person(const QString& id, const QString& given, const QString& family) {
  StoreContact c;
  c.id = id;
  c.givenName = given;
  c.familyName = family;
  c.displayName = (given + QLatin1Char(' ') + family).trimmed();
  c.phones = {{QStringLiteral("+1 555 010 0") + id.right(3), QStringLiteral("mobile")}};
  return c;
}

// Given names repeat every 13 people, so p000 and p013 are both an "Ada". Ids are padded to three
// digits, and the result is ordered by display name, not by id. With 60 people the names from Ada
// to Hana occur five times and the rest four times.
std::vector<StoreContact> manyPeople(int n) {
  static const char* given[] = {"Ada", "Ben", "Cleo", "Dev", "Eli", "Fay", "Gus", "Hana", "Ivy", "Jon", "Kai", "Lea", "Mo"};
  std::vector<StoreContact> out;
  for (int i = 0; i < n; ++i)
    out.push_back(person(QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')), QString::fromLatin1(given[i % 13]),
                         QStringLiteral("Person %1").arg(i)));
  contacts_store::orderByDisplayName(out);
  return out;
}

// The phones are set to an empty list, which is not the same as leaving them unset. Without a
// company, that field stays unset.
entities::Contact priv(int i, bool company = true) {
  entities::Contact c;
  c.id = QStringLiteral("c%1").arg(i);
  c.firstName = QStringLiteral("Private");
  c.lastName = QStringLiteral("Contact %1").arg(i);
  if (company) c.companyName = QStringLiteral("Company %1").arg(i);
  c.type = QStringLiteral("Private");
  c.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{};
  return c;
}

class ImportShareScreens : public ::testing::Test {
 protected:
  // The root host is installed before any page is placed, because sheets and dialogs open over
  // this window. Zero margins let a page fill the whole 400 by 700. The callbacks capture the
  // fixture, so a store filled or replaced later is the one handed out.
  void SetUp() override {
    AppFonts::load();
    window = std::make_unique<QWidget>();
    window->resize(400, 700);
    RootHost::install(window.get());
    new QVBoxLayout(window.get());
    window->layout()->setContentsMargins(0, 0, 0, 0);
    window->move(0, 0);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ports.dismissPanel = [this] { ++dismissed; };
    ports.sharedContactAllowed = [] { return true; };
    ports.contactsStore = [this](QWidget*) { return store; };
    ports.openFailedContacts = [this](std::vector<entities::Contact> l) { failed = std::move(l); };
  }
  // The message queue is not owned by the fixture, so a toast left in it could be read by the next
  // test. It may be null if no message was ever shown.
  void TearDown() override {
    if (auto* q = AppMessage::queue()) q->clear();
    window.reset();
  }
  // The layout makes the window the widget's parent, so pages created with new are deleted
  // together with the window.
  void place(QWidget* w) {
    window->layout()->addWidget(w);
    QTest::qWait(150);
  }
  // Grabs at once, without a wait of its own; callers first let the window settle.
  void save(const QString& name) { ASSERT_TRUE(window->grab().save(dir() + "/" + name + ".png")); }
  // Gives an empty string when there is no queue or no toast, so a missing toast fails a
  // comparison instead of crashing.
  QString toast() {
    auto* q = AppMessage::queue();
    return q && q->current() ? q->current()->message() : QString();
  }
  // The row is scrolled into view first, because the click goes to a point in the viewport. Its
  // rectangle is asked for only after the scroll, which moves it. An id that is not in the list
  // scrolls to row 0.
  void tapRow(SelectableContactList* list, const QString& id) {
    list->scrollTo(list->rowsModel()->index([&] {
      for (int i = 0; i < list->rowsModel()->rowCount(); ++i)
        if (list->rowsModel()->rows()[size_t(i)].id == id) return i;
      return 0;
    }()));
    QTest::qWait(10);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rectOf(id).center());
  }

  std::unique_ptr<QWidget> window;
  std::shared_ptr<ListedStore> store = std::make_shared<ListedStore>();
  ImportSharePorts ports;
  int dismissed = 0;
  std::vector<entities::Contact> failed;
};

TEST_F(ImportShareScreens, ImportPageLettersSelectionAndTheCap) {
  store->contacts = manyPeople(60);
  auto* page = new ImportContactsPage(ports);
  place(page);
  ImportPage* p = page->page();
  ASSERT_EQ(p->list()->rowsModel()->rowCount(), 60);
  EXPECT_FALSE(p->nextButton()->isEnabled()) << "nothing selected";
  EXPECT_TRUE(p->letterColumn()->isVisible());
  tapRow(p->list(), QStringLiteral("p000"));
  tapRow(p->list(), QStringLiteral("p013"));
  QTest::qWait(50);
  EXPECT_EQ(page->bloc().selectedContactIds(), (QStringList{"p000", "p013"}));
  EXPECT_TRUE(p->nextButton()->isEnabled());
  // The rows (their ticks at the right) end where the letters begin.
  {
    // The row's rectangle is relative to the list's viewport and the letters' to their own parent,
    // so both are mapped to the page before they are compared.
    const QRect row = p->list()->rectOf(QStringLiteral("p000"));
    const QPoint rowRight = p->list()->viewport()->mapTo(p, QPoint(row.right(), row.center().y()));
    const QRect letters(p->letterColumn()->mapTo(p, QPoint(0, 0)), p->letterColumn()->size());
    EXPECT_LT(rowRight.x(), letters.left()) << "the letters cover the rows' ticks";
  }
  save("import_page_selection");

  // The letter jump: 300 ms, to the first "H" row at 60 per row.
  const int hRow = page->bloc().letterIndexMap().at(QStringLiteral("H"));
  p->jumpToLetter(QStringLiteral("H"));
  // Checked before the event loop runs again, while the animation has only just started.
  EXPECT_TRUE(p->list()->jumpTween()->isRunning());
  EXPECT_EQ(p->list()->jumpTween()->duration(), 300);
  QTest::qWait(500);
  // The scroll bar cannot go past its maximum, so a letter near the end of the list stops there.
  EXPECT_EQ(p->list()->verticalScrollBar()->value(), std::min(hRow * 60, p->list()->verticalScrollBar()->maximum()));
  const int before = p->list()->verticalScrollBar()->value();
  p->jumpToLetter(QStringLiteral("X"));
  QTest::qWait(400);
  EXPECT_EQ(p->list()->verticalScrollBar()->value(), before) << "a letter no name begins with does nothing";
  save("import_page_letters");

  // A search that matches nothing hides the list and "Next"; clearing keeps the selection.
  p->searchBox()->field()->setText(QStringLiteral("nobody"));
  QTest::qWait(50);
  EXPECT_TRUE(p->emptyText()->isVisible());
  EXPECT_FALSE(p->nextButton()->isVisible());
  p->searchBox()->field()->setText(QString());
  QTest::qWait(50);
  EXPECT_EQ(p->list()->rowsModel()->rowCount(), 60);
  EXPECT_EQ(page->bloc().selectedContactIds().size(), 2);

  // 51 selected: "Next" stays enabled, shows the toast, opens nothing.
  for (const StoreContact& c : page->bloc().allContacts())
    if (!page->bloc().isSelected(c.id) && page->bloc().selectedContactIds().size() < 51)
      page->bloc().add(import_contact::SelectSingleContactEvent{page->bloc().allContacts(), c.id});
  // The loop starts from the two rows already tapped and adds 49. It reads the size again before
  // each event, so it relies on an added event having taken effect at once.
  ASSERT_EQ(page->bloc().selectedContactIds().size(), 51);
  EXPECT_TRUE(p->nextButton()->isEnabled());
  QTest::mouseClick(p->nextButton(), Qt::LeftButton);
  QTest::qWait(50);
  EXPECT_EQ(toast(), QStringLiteral("You can select up to 50 contacts at a time"));
  EXPECT_EQ(p->openedSheet(), nullptr);
  EXPECT_EQ(dismissed, 0);

  // 50: the sheet opens over the window and the panel is dismissed under it.
  page->bloc().add(import_contact::RemoveSingleContactEvent{page->bloc().allContacts(), page->bloc().selectedContactIds().last()});
  QTest::mouseClick(p->nextButton(), Qt::LeftButton);
  QTest::qWait(400);
  ASSERT_NE(p->openedSheet(), nullptr);
  EXPECT_EQ(dismissed, 1);
  auto* sheet = p->openedSheet()->findChild<ChooseContactTypeBottomSheet*>();
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->privateRadio()->isChecked()) << "every opening starts at Private";
  EXPECT_TRUE(sheet->sharedRadio()->isEnabled());
  // The toast from the refused click may still be showing and would spoil the picture of the
  // sheet.
  AppMessage::queue()->clear();
  QTest::qWait(50);
  save("import_type_sheet");
  p->openedSheet()->finish(std::nullopt);
}

TEST_F(ImportShareScreens, WithoutTheSharingRightOnlyPrivate) {
  // Replaced before the sheet is built, which is when it is handed the ports.
  ports.sharedContactAllowed = [] { return false; };
  auto* sheet = new ChooseContactTypeBottomSheet({person("1", "A", "B")}, ports);
  place(sheet);
  EXPECT_FALSE(sheet->sharedRadio()->isEnabled());
  EXPECT_TRUE(sheet->privateRadio()->isChecked());
}

TEST_F(ImportShareScreens, ResultCardsAndTheFailedList) {
  // The sheet itself is never shown; it is only needed to put its result cards over the window.
  ChooseContactTypeBottomSheet sheet({}, ports);
  std::vector<entities::Contact> list = {priv(1), priv(2), priv(3)};
  // Shows how a name that does not fit is drawn, both in the card and in the failed list.
  list[2].firstName = QStringLiteral("A contact with a name far too long to fit on one line of the screen");
  ImportResultCard* error = sheet.showOverlay(window.get(), EImportContactStatus::eFailure, {list[0]},
                                              importFailedText(2));
  QTest::qWait(150);
  // With 10 left free on each side, the 400 wide window leaves 380 for the card.
  EXPECT_EQ(error->geometry().topLeft(), QPoint(10, 70));
  EXPECT_EQ(error->width(), 380);
  save("import_result_error");
  // The first card is closed so that the second one is pictured alone.
  QTest::mouseClick(error->closeButton(), Qt::LeftButton);
  QTest::qWait(50);
  // The number in the text and the list are passed separately: the text speaks of 2 while the card
  // holds 3 contacts, and it is the list that is handed on.
  ImportResultCard* info = sheet.showOverlay(window.get(), EImportContactStatus::eExactMatch, list, importDuplicateText(2));
  QTest::qWait(150);
  save("import_result_info");
  QTest::mouseClick(info->viewButton(), Qt::LeftButton);
  QTest::qWait(50);
  ASSERT_EQ(failed.size(), 3u) << "View Contacts hands the card's contacts on";
  auto* screen = new ImportFailedContactsScreen(failed, [] {});
  place(screen);
  ASSERT_EQ(screen->rows()->count(), 3);
  // A row's text is the first and last name, without the company.
  EXPECT_EQ(screen->rows()->item(0)->text(), QStringLiteral("Private Contact 1"));
  save("import_failed_contacts");
}

TEST_F(ImportShareScreens, SharePageSelectionSearchAndTheCap) {
  std::vector<entities::Contact> list;
  // Each third contact, such as c3 and c6, has no company, so the picture has rows of both kinds.
  for (int i = 1; i <= 60; ++i) list.push_back(priv(i, i % 3 != 0));
  auto* share = new ShareContacts(list, ports);
  place(share);
  ShareContactsPage* p = share->page();
  EXPECT_EQ(p->toggle()->text(), QStringLiteral("Select all"));
  EXPECT_FALSE(p->shareButton()->isEnabled());
  tapRow(p->list(), QStringLiteral("c2"));
  tapRow(p->list(), QStringLiteral("c3"));
  QTest::qWait(50);
  EXPECT_EQ(share->bloc().selectedContactIds(), (QStringList{"c2", "c3"}));
  // Tapping may have scrolled the list; the picture should start at the first row.
  p->list()->scrollToTop();
  QTest::qWait(50);
  save("share_page_selection");

  // Under a search of two contacts that are both selected the toggle reads "Clear All",
  // which empties the whole selection.
  tapRow(p->list(), QStringLiteral("c10"));
  p->searchBox()->field()->setText(QStringLiteral("Contact 1"));
  QTest::qWait(50);
  ASSERT_EQ(p->list()->rowsModel()->rowCount(), 11);  // 1, 10 to 19
  // Typed in lower case, so it also shows that the search ignores case.
  p->searchBox()->field()->setText(QStringLiteral("contact 2"));
  QTest::qWait(50);
  ASSERT_EQ(p->list()->rowsModel()->rowCount(), 11);  // 2, 20 to 29
  // The selection holds c2, c3 and c10, while the search shows c2 and c20 to c29. Selecting all
  // adds the ten that are missing: 3 + 10 = 13.
  QTest::mouseClick(p->toggle(), Qt::LeftButton);
  QTest::qWait(50);
  EXPECT_EQ(share->bloc().selectedContactIds().size(), 13) << "the 11 shown added to c2, c3, c10 (c2 already there)";
  EXPECT_EQ(p->toggle()->text(), QStringLiteral("Select all")) << "13 selected, 11 shown";
  QTest::mouseClick(p->toggle(), Qt::LeftButton);
  EXPECT_EQ(share->bloc().selectedContactIds().size(), 13) << "Select all again: the shown are already in";
  // With the selection emptied, the next click selects just the 11 rows shown. The two counts are
  // then equal, 11 and 11, and the toggle changes its text.
  share->bloc().add(ClearAllContactEvent{contactsOf(share->bloc().state())});
  QTest::mouseClick(p->toggle(), Qt::LeftButton);
  QTest::qWait(50);
  EXPECT_EQ(p->toggle()->text(), QStringLiteral("Clear All"));
  save("share_page_search_all");
  QTest::mouseClick(p->toggle(), Qt::LeftButton);
  EXPECT_TRUE(share->bloc().selectedContactIds().isEmpty());

  // 51 selected: the toast and nothing sent; "Cancel" dismisses the panel.
  p->searchBox()->field()->setText(QString());
  QTest::qWait(50);
  // The events go straight to the bloc with the full list, since tapping 51 rows would be slow. c1
  // to c51 makes one more than the limit.
  for (int i = 1; i <= 51; ++i)
    share->bloc().add(share_contact::SelectSingleContactEvent{list, QStringLiteral("c%1").arg(i)});
  EXPECT_TRUE(p->shareButton()->isEnabled());
  QTest::mouseClick(p->shareButton(), Qt::LeftButton);
  QTest::qWait(50);
  EXPECT_EQ(toast(), QStringLiteral("You can select up to 50 contacts at a time"));
  // Still being in the loaded state shows that the refused click started no sharing.
  EXPECT_TRUE(std::holds_alternative<ShareContactLoadedState>(share->bloc().state())) << "nothing sent";
  // The refused click did not dismiss the panel, so the count of 1 below comes from "Cancel"
  // alone.
  QTest::mouseClick(p->cancelButton(), Qt::LeftButton);
  EXPECT_EQ(dismissed, 1);
}

TEST_F(ImportShareScreens, AnEmptySharePage) {
  auto* share = new ShareContacts({}, ports);
  place(share);
  ShareContactsPage* p = share->page();
  EXPECT_TRUE(p->emptyText()->isVisible());
  EXPECT_EQ(p->emptyText()->text(), QStringLiteral("Sorry, no contacts were found."));
  EXPECT_FALSE(p->shareButton()->isEnabled());
  // Even with nothing to share, the user must be able to leave the page.
  EXPECT_TRUE(p->cancelButton()->isEnabled());
  save("share_page_empty");
}

TEST_F(ImportShareScreens, AVCardFileChosenInQtsFileDialog) {
  // The folder and the file in it are removed when the test ends.
  QTemporaryDir folder;
  QFile file(folder.filePath("people.vcf"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Zed is written before Amy, so finding Amy in the first row proves that the rows are sorted and
  // not just in file order.
  file.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zed Zulu\r\nN:Zulu;Zed;;;\r\nEND:VCARD\r\n"
             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Amy Alpha\r\nN:Alpha;Amy;;;\r\nEND:VCARD\r\n");
  file.close();
  // The page asks for its store as it opens, so the factory is replaced first. The file choice
  // starts in the temporary folder, which is why a bare file name is enough below.
  ports.contactsStore = [&](QWidget* anchor) {
    return std::make_shared<contacts_store::VCardFileStore>(std::make_shared<VCardFileChoice>(anchor, folder.path()));
  };
  auto* page = new ImportContactsPage(ports);
  place(page);
  QFileDialog* dialog = nullptr;
  // Polls for up to about 3 seconds, as the dialog opens through the event loop. It looks both
  // among the top-level windows and among the window's children.
  for (int i = 0; i < 100 && !dialog; ++i) {
    QTest::qWait(30);
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String(VCardFileChoice::kObjectName) && w->isVisible()) dialog = qobject_cast<QFileDialog*>(w);
    if (!dialog) dialog = window->findChild<QFileDialog*>(QLatin1String(VCardFileChoice::kObjectName));
  }
  ASSERT_NE(dialog, nullptr) << "the file dialog opens with the page";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  // This is the object name of the name field in the dialog that Qt draws itself; a native dialog
  // has no such child.
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setText(QStringLiteral("people.vcf"));
  // Return accepts the dialog just as a user would.
  QTest::keyClick(name, Qt::Key_Return);
  // Reading the file also goes through the event loop, so the rows are polled for, again for about
  // 3 seconds at most.
  for (int i = 0; i < 100 && page->page()->list()->rowsModel()->rowCount() == 0; ++i) QTest::qWait(30);
  ASSERT_EQ(page->page()->list()->rowsModel()->rowCount(), 2);
  EXPECT_EQ(page->page()->list()->rowsModel()->rows()[0].title, QStringLiteral("Amy Alpha")) << "ordered by display name";
  save("import_page_from_file");
}

// Both references are used after the coroutine has been suspended, so the choice and the result
// must outlive the task. The result stays empty until the question has been answered.
QCoro::Task<> askSource(ImportSourceChoice& choice, int contacts, std::optional<contacts_store::ImportSource>& out) {
  out = co_await choice.chooseSource(contacts);
}

TEST_F(ImportShareScreens, TheAddressBookOrVCardFilesQuestion) {
  using contacts_store::ImportSource;
  auto* anchor = new QWidget;
  place(anchor);
  ImportSourceChoice choice(anchor);
  struct Case {
    const char* control;  // the object name tapped
    int contacts;
    const char* question;
    std::optional<ImportSource> answer;
  };
  // The counts 3 and 1 cover the plural and the singular wording, and closing with the cross must
  // give None.
  const Case cases[] = {
      {ImportSourceChoice::kAddressBookButton, 3,
       "Your address book holds 3 contacts. Import from the address book or from vCard files?", ImportSource::AddressBook},
      {ImportSourceChoice::kFilesButton, 1,
       "Your address book holds 1 contact. Import from the address book or from vCard files?", ImportSource::Files},
      {"closeCross", 2, "Your address book holds 2 contacts. Import from the address book or from vCard files?",
       ImportSource::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    std::optional<ImportSource> got;
    // The task runs up to the open question and waits there while the test goes on; it is kept in
    // a variable until the answer is in.
    QCoro::Task<> asking = askSource(choice, c.contacts, got);
    QTest::qWait(150);
    DialogLayer* layer = RootHost::of(window.get())->topLayer();
    ASSERT_NE(layer, nullptr) << "the question shows over the window";
    auto* message = layer->findChild<QLabel*>(QStringLiteral("message"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QString::fromUtf8(c.question));
    // The three cases look alike apart from the count, so one picture is enough.
    if (c.answer == ImportSource::AddressBook) save("import_source_choice");
    auto* control = layer->findChild<QAbstractButton*>(QString::fromLatin1(c.control));
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(control, Qt::LeftButton);
    // Waits up to about a second for the coroutine to resume. If it never does, the result stays
    // empty, which is different from None, so the closing case fails as well.
    for (int i = 0; i < 50 && !got; ++i) QTest::qWait(20);
    EXPECT_EQ(got, c.answer);
  }
}

}  // namespace
}  // namespace contacts
