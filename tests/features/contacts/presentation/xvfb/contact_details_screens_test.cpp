// Screenshots of VIEW CONTACT on a real X server at 400 by 700 (a private, a shared
// and a CRM contact, and a tile's number menu), the "Copy" of a number row reaching the
// X clipboard, the phone controls (the field closed, open, focused and disabled, the
// country drop-down) and the CRM entity picker in its sheet with the notice after it.
#include "features/contacts/presentation/pages/contact_details_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include "components/app_button.h"
#include "components/app_fonts.h"
#include "components/app_pages.h"
#include "components/app_phone_number_field.h"
#include "components/contact_phone_number_item.h"
#include "components/non_crm_country_dropdown.h"
#include "components/root_host.h"
#include "features/contacts/presentation/widgets/crm_contact_entity_widget.h"
#include "features/contacts/presentation/widgets/crm_redirecting_popup_widget.h"
#include "utils/user_locale_provider.h"

namespace contacts {
namespace {

// Takes the shown form and the E.164 form separately, as neither is worked out from the other
// here.
entities::NonCrmPhonesTypes phone(const char* number, const char* e164, const char* name) {
  entities::NonCrmPhonesTypes p;
  p.name = QString::fromLatin1(name);
  p.number = QString::fromLatin1(number);
  p.e164number = QString::fromLatin1(e164);
  return p;
}

// The two number lists name the same two phones in the same order, one American and one British,
// so the pictures show both formats. Address, company and email are filled in so that their blocks
// appear; a test clears what it wants left out.
entities::Contact contact(const char* type, const char* first, const char* last) {
  entities::Contact c;
  c.id = QStringLiteral("c-1");
  c.firstName = QString::fromLatin1(first);
  c.lastName = QString::fromLatin1(last);
  c.type = QString::fromLatin1(type);
  c.entity = QStringLiteral("Local");
  c.createdByUserName = QStringLiteral("Robin Demo");
  c.companyName = QStringLiteral("Harbour Freight Ltd");
  c.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{
      phone("(212) 555-0142", "+12125550142", "mobile"), phone("020 7946 0958", "+442079460958", "work")};
  c.phoneNumbers = {QStringLiteral("+12125550142"), QStringLiteral("+442079460958")};
  c.emails = {QStringLiteral("maria.lopez@harbour.test")};
  entities::NonCrmAddressType a;
  a.address1 = QStringLiteral("12 Quay Street");
  a.address2 = QStringLiteral("Unit 4");
  a.city = QStringLiteral("Portsmouth");
  a.zipCode = QStringLiteral("PO1 2AB");
  c.address = a;
  return c;
}

// mkpath creates missing parents and also succeeds when the directory is already there, so every
// save can call this.
QString dir() {
  const QString d = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
  QDir().mkpath(d);
  return d;
}

// The screen where the window stands, popups included.
QPixmap onScreen(QWidget* window) {
  // Reads the pixels of the X root window at the window's place. Menus are top-level windows of
  // their own, so QWidget::grab would miss them; whatever reaches beyond the window's rectangle is
  // cut off.
  const QPoint at = window->mapToGlobal(QPoint(0, 0));
  return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), window->width(), window->height());
}

class ContactDetailsScreens : public ::testing::Test {
 protected:
  void SetUp() override { AppFonts::load(); }
  // May be called several times in one test. The old screen goes first because it refers to the
  // bloc that is replaced next. The wait for exposure and the 100 ms after it give the X server
  // time to map and paint the window before a picture is taken.
  void show(const entities::Contact& c) {
    screen.reset();
    detail = std::make_unique<ContactDetailBloc>();
    detail->add(ContactDetailLoadedEvent{c});
    ContactDetailsPorts ports;
    ports.smsAllowed = [] { return true; };
    screen = std::make_unique<ContactDetailsScreen>(*detail, nullptr, ports);
    screen->resize(400, 700);
    screen->move(0, 0);
    screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    QTest::qWait(100);
  }
  // Renders the widget itself, without popups: "private" becomes contact_details_private.png.
  void save(const QString& name) { ASSERT_TRUE(screen->grab().save(dir() + "/contact_details_" + name + ".png")); }

  // Pins the locale so that numbers look the same on every machine. It stands before the provider
  // that refers to it, and both stand before the screen, so they outlive it.
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  std::unique_ptr<ContactDetailBloc> detail;
  std::unique_ptr<ContactDetailsScreen> screen;
};

TEST_F(ContactDetailsScreens, PrivateSharedCrmAndATileMenu) {
  show(contact("Private", "Maria", "Lopez"));
  save("private");
  // With the email, address and company gone, this picture shows the layout without those blocks.
  entities::Contact shared = contact("Shared", "Tom", "Baker");
  shared.title = QStringLiteral("Dr");
  shared.emails.clear();
  shared.address.reset();
  shared.companyName.reset();
  show(shared);
  save("shared");
  entities::Contact crm = contact("CRM", "Ada", "Lovelace");
  crm.entity = QStringLiteral("Candidate");
  crm.deeplinkUrl = QStringLiteral("https://crm.example.com/candidate/42");
  crm.phones->pop_back();
  show(crm);
  // The CRM contact has a deep link, so its button must exist before the picture is worth taking.
  ASSERT_NE(screen->crmButton()->button(), nullptr);
  save("crm");

  show(contact("Private", "Maria", "Lopez"));
  screen->tapCall();
  ASSERT_NE(screen->tileMenu(), nullptr);
  // Gives the menu time to reach the screen, since the picture is read from there.
  QTest::qWait(200);
  ASSERT_TRUE(onScreen(screen.get()).save(dir() + "/contact_details_tile_menu.png"));
  screen->tileMenu()->close();
}

TEST_F(ContactDetailsScreens, CopyPutsTheNumberOnTheXClipboard) {
  show(contact("Private", "Maria", "Lopez"));
  // findChild returns one match, here the row of the mobile number, whose copied text is compared
  // below.
  auto* row = screen->body()->findChild<ContactPhoneNumberItem*>(QStringLiteral("contactNumberRow"));
  ASSERT_NE(row, nullptr);
  QMenu* menu = row->openCopyMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_FALSE(menu->actions().isEmpty());
  EXPECT_EQ(menu->actions()[0]->text(), "Copy");
  menu->actions()[0]->trigger();
  QTest::qWait(200);
  // Reads the clipboard from another process, which shows that the text got as far as X and not
  // just into Qt. The loop ends when xclip exits, or after 100 rounds of 20 ms, about 2 seconds.
  // If xclip cannot be started, the output is empty and the comparison fails.
  QProcess xclip;
  xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
  // xclip asks this process for the text: keep the event loop going while it reads.
  for (int i = 0; i < 100 && xclip.state() != QProcess::NotRunning; ++i) QTest::qWait(20);
  EXPECT_EQ(QString::fromUtf8(xclip.readAllStandardOutput()), "+1 (212) 555-0142") << "the number as the row shows it";
}

// The least the drop-down needs from a form: no contact is being edited, and a chosen country code
// is ignored.
class FakeForm : public non_crm_contact::CountryFieldForm {
 public:
  std::optional<entities::Contact> editedContact() const override { return std::nullopt; }
  void setCountryCode(const QString&) override {}
};

TEST_F(ContactDetailsScreens, PhoneControls) {
  QWidget page;
  page.resize(400, 700);
  // Fills the page with white, so the pictures do not take on the desktop theme's window colour.
  page.setAutoFillBackground(true);
  QPalette pal = page.palette();
  pal.setColor(QPalette::Window, Qt::white);
  page.setPalette(pal);
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  AppPhoneNumberField::Options o;
  o.menuWidth = 300;
  o.text = QStringLiteral("(415) 555-0123");
  auto* closed = new AppPhoneNumberField(o, &page);
  auto* focused = new AppPhoneNumberField(o, &page);
  // Changed after the first two fields were built, so only the third one is constructed disabled.
  o.isEnabled = false;
  auto* disabled = new AppPhoneNumberField(o, &page);
  // Set between the fields and the drop-down: the fields were built under the fixture's en-US, and
  // the drop-down is built under en-GB.
  utils::FixedUserLocale gb(QStringLiteral("en-GB"));
  utils::ScopedUserLocaleProvider inGb(gb);
  FakeForm form;
  auto* dropdown = new non_crm_contact::CountryDropdown(&form, [](const QString&) {}, &page);
  // The casts give the braced list a single element type, which the loop needs because the
  // pointers are of two classes.
  for (QWidget* w : {static_cast<QWidget*>(closed), static_cast<QWidget*>(focused), static_cast<QWidget*>(disabled),
                     static_cast<QWidget*>(dropdown)})
    column->addWidget(w);
  column->addStretch(1);
  page.move(0, 0);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  // Qt gives keyboard focus only within the active window, so the page is activated before the
  // field asks for it; otherwise the focused look might be missing from the picture.
  page.activateWindow();
  focused->field()->setFocus();
  QTest::qWait(150);
  ASSERT_TRUE(page.grab().save(dir() + "/phone_field_closed_focused_disabled_dropdown.png"));
  // Menus are photographed from the screen, one at a time. Each is closed before the next is
  // opened, so it does not show up in the other's picture.
  closed->openCountryMenu();
  QTest::qWait(200);
  ASSERT_TRUE(onScreen(&page).save(dir() + "/phone_field_open.png"));
  closed->countryMenu()->close();
  dropdown->open();
  QTest::qWait(200);
  ASSERT_TRUE(onScreen(&page).save(dir() + "/country_dropdown_open.png"));
  dropdown->menu()->close();
}

// Answers with a fixed list; its order is the order of the picker's rows, so row 1 is "Lead".
class ScriptedService : public CrmContactEntityService {
 public:
  QCoro::Task<std::vector<CrmEntity>> getCrmEntities() override {
    std::vector<CrmEntity> list{{QStringLiteral("Contact"), QStringLiteral("https://crm.example.com/contact/new")},
                                {QStringLiteral("Lead"), QStringLiteral("https://crm.example.com/lead/new")},
                                {QStringLiteral("Candidate"), QStringLiteral("https://crm.example.com/candidate/new")}};
    co_return list;
  }
};

TEST_F(ContactDetailsScreens, CrmEntityPickerAndItsNotice) {
  QWidget window;
  window.resize(400, 700);
  RootHost::install(&window);
  window.move(0, 0);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QStringList opened;
  // The first port records each address to open, so no browser starts; the second is left empty.
  // `opened` is captured by reference and is declared earlier, so it outlives the sheet.
  CrmContactEntitySheet sheet(CrmContactEntityPorts{[&](const QString& u) { opened << u; }, {}},
                              [] { return std::make_unique<CrmContactEntityBloc>(std::make_shared<ScriptedService>()); });
  QWidget* content = sheet.content(nullptr);
  AppPages::openBottomSheet(content, &window, QStringLiteral("Add contact in CRM").toUpper(), window.height() / 2);
  // Time for the sheet to come up and for the entities, which arrive through a task, to become
  // rows.
  QTest::qWait(400);
  // The cast is unchecked, so it holds only as long as the sheet's content is this widget.
  auto* picker = static_cast<CrmContactEntityWidget*>(content);
  ASSERT_EQ(picker->rows().size(), 3);
  // The click only selects the row. The address is opened by the continue button, so the picture
  // in between shows the picker with a choice made.
  QTest::mouseClick(picker->rows()[1], Qt::LeftButton);
  QTest::qWait(100);
  ASSERT_TRUE(window.grab().save(dir() + "/crm_entity_picker.png"));
  QTest::mouseClick(picker->continueButton(), Qt::LeftButton);
  QTest::qWait(400);
  // Comparing the whole list also shows that just one address was opened, the one belonging to the
  // chosen row.
  EXPECT_EQ(opened, QStringList{"https://crm.example.com/lead/new"});
  ASSERT_TRUE(window.grab().save(dir() + "/crm_entity_notice.png"));
  // The notice is reached through a static call, not through an object of this test, and is hidden
  // while the window still exists.
  CrmRedirectingPopupWidget::hidePopUp();
}

}  // namespace
}  // namespace contacts
