// The duplicate review and the contact merge on a real X server at 400 by 700: the
// review's rows (a private, a shared and a CRM contact, one without names), a row's menu,
// the merge for a new and for an edited contact with chips chosen, and what the screens
// show and send: menus by rights, the CRM link, chips per choice, the button's rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include "components/app_button.h"
#include "components/app_fonts.h"
#include "components/icon_tap.h"
#include "features/contacts/presentation/pages/merge_contact_screen.h"
#include "features/contacts/presentation/pages/review_contact_screen.h"
#include "features/contacts/presentation/widgets/merge_contact_widget.h"
#include "features/contacts/presentation/widgets/review_contact_widget.h"
#include "utils/user_locale_provider.h"

namespace contacts {
namespace {

// KQ_SCREENSHOT_DIR chooses the folder; when it is unset, the pictures go to a folder under the
// system's temp path. The folder is made here on each call because QPixmap::save does not create
// missing directories. mkpath also succeeds when the folder is already there, so callers can
// append a file name straight away.
QString dir() {
  const QString d = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
  QDir().mkpath(d);
  return d;
}

// Copies the pixels of the X screen (window id 0) at the place where the window lies. An open menu
// is a window of its own, so it shows up here, while QWidget::grab would paint only the widget and
// its children. The window must therefore be exposed, and nothing unrelated may cover it.
QPixmap onScreen(QWidget* window) {
  const QPoint at = window->mapToGlobal(QPoint(0, 0));
  return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), window->width(), window->height());
}

// A pale ground of the given hue range (degrees): light and faintly coloured.
bool isPale(quint32 argb, int hueFrom, int hueTo) {
  // For example 0xFFFFF0E0 has hue 31, lightness 0.94 and full saturation, so it passes for 20 to
  // 45. White fails on saturation, and a grey has hue -1, which lies outside the ranges used here.
  // Hues end at 359, so the range 330 to 360 does not take in pure red at 0.
  const QColor c = QColor::fromRgba(argb);
  const int hue = c.hslHue();
  return c.alpha() == 255 && c.lightnessF() > 0.9 && c.hslSaturationF() > 0.2 && hue >= hueFrom && hue <= hueTo;
}

entities::NonCrmPhonesTypes phone(const char* e164) {
  entities::NonCrmPhonesTypes p;
  p.name = QStringLiteral("work");
  p.e164number = QString::fromLatin1(e164);
  return p;
}

// Every contact made here has the same phone and the same creator name. Tests that need rows told
// apart set phoneNumbers or companyName afterwards, and the rights they expect hang on createdBy
// and type, not on the creator's name.
entities::Contact stored(const char* id, const char* first, const char* last, const char* type, const char* createdBy) {
  entities::Contact c;
  c.id = QString::fromLatin1(id);
  c.firstName = QString::fromUtf8(first);
  c.lastName = QString::fromUtf8(last);
  c.type = QString::fromLatin1(type);
  c.entity = type == QLatin1String("CRM") ? QStringLiteral("Contact") : QStringLiteral("Local");
  c.createdByUserId = QString::fromLatin1(createdBy);
  c.createdByUserName = QStringLiteral("Robin Demo");
  c.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{phone("+12125550143")};
  return c;
}

// The contact as it comes from the form. An empty id makes it a new contact, any other id an
// edited one. Title, company and department stay unset, so the merge has rows with only one side
// filled or with none.
entities::Contact typed(const char* id) {
  entities::Contact c;
  c.id = QString::fromLatin1(id);
  c.firstName = QStringLiteral("Ximena");
  c.lastName = QStringLiteral("Ruiz");
  c.type = QStringLiteral("Private");
  c.emailAddress = QStringLiteral("ximena@southridge.test");
  entities::NonCrmPhonesTypes p;
  p.name = QStringLiteral("Primary phone");
  p.e164number = QStringLiteral("+1 212-555-0199");
  c.phones = std::vector<std::optional<entities::NonCrmPhonesTypes>>{p};
  return c;
}

// Handed over as the viewer port itself, so it is a function and not a constant. Its user id
// equals the createdBy of the private contacts below, which makes the viewer their creator; the
// other fields keep their defaults.
ContactViewer agent() {
  ContactViewer v;
  v.userId = QStringLiteral("demo-user");
  return v;
}

class ReviewMergeScreens : public ::testing::Test {
 protected:
  void SetUp() override { AppFonts::load(); }
  // A failed ASSERT in this helper leaves only the helper, and the test goes on after it. The
  // window sits at the screen's origin so that all of it can be read back by onScreen, and the
  // extra 100 ms let layout and painting settle.
  void place(QWidget* w) {
    w->resize(400, 700);
    w->move(0, 0);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QTest::qWait(100);
  }
  // Declared before scopedLocale, which is built from it, and so destroyed after it. The fixed
  // en-US locale keeps the expected phone formats independent of the machine.
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  QStringList toasts, opened;
  // Each close is one entry, so a close without a result (an entry holding nullopt) differs from
  // no close at all (an empty vector).
  std::vector<std::optional<QString>> closed;
};

// The expected values go by row index, which follows the order given to the screen: 0 own-1, 1
// sh-1, 2 crm-1, 3 bare, 4 gone, 5 twin-1. Inserting a contact in the middle shifts the checks
// below.
TEST_F(ReviewMergeScreens, ReviewRowsMenusByRightsAndTheCrmLink) {
  entities::Contact crm = stored("crm-1", "Ada", "Lovelace", "CRM", "someone");
  crm.deeplinkUrl = QStringLiteral("https://crm.example.com/contact/crm-1/view");
  crm.owner = QStringLiteral("Grace Owner");
  entities::Contact nameless;
  nameless.id = QStringLiteral("bare");
  entities::Contact deleted = stored("gone", "***Ximena", "Ruiz", "Private", "demo-user");
  ReviewContactPorts ports;
  ports.viewer = agent;
  ports.toast = [this](const QString& t) { toasts << t; };
  ports.openUrl = [this](const QString& u) { opened << u; };
  ports.close = [this](std::optional<QString> r) { closed.push_back(r); };
  // Two of one name: their numbers and company tell them apart.
  entities::Contact own = stored("own-1", "Ximena", "Ruiz", "Private", "demo-user");
  own.phoneNumbers = {QStringLiteral("+12125550133")};
  own.companyName = QStringLiteral("Acme");
  entities::Contact twin = stored("twin-1", "Ximena", "Ruiz", "Private", "demo-user");
  twin.phoneNumbers = {QStringLiteral("+12125550144")};
  ReviewContactScreen screen(typed(""), {own, stored("sh-1", "Ximena", "R.", "Shared", "someone"), crm, nameless, deleted, twin},
                             ports);
  place(&screen);
  const auto rows = screen.rows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0]->accessibleName(), "Contact list item own-1");
  // The detail joins the formatted number and the company with a middle dot. The twin has no
  // company, so its line is the number alone, with no dot left hanging.
  EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("reviewDetail"))->text(), "+1 (212) 555-0133 \u00b7 Acme");
  EXPECT_EQ(rows[5]->findChild<QLabel*>(QStringLiteral("reviewDetail"))->text(), "+1 (212) 555-0144");
  EXPECT_EQ(rows[0]->height(), 75);
  // Menus: the creator of a private contact merges and deletes; someone else's shared
  // contact has no button; a CRM contact has the two CRM entries.
  ASSERT_TRUE(rows[0]->menuButton());
  EXPECT_EQ(rows[0]->menuButton()->accessibleName(), "icbtnReviewSimilarContactKebabMenu");
  EXPECT_EQ(rows[0]->entries().size(), 2u);
  // The viewer is neither the creator ("someone") nor given further rights in agent(), so no entry
  // would remain and the button itself is left out.
  EXPECT_EQ(rows[1]->menuButton(), nullptr);
  ASSERT_TRUE(rows[2]->menuButton());
  EXPECT_EQ(rows[2]->menuButton()->accessibleName(), "icbtnCallActivityKebabMenu");
  // Chooses the entry directly, without opening the menu. On a CRM contact this value deletes
  // nothing: it opens the contact's deep link with its last part changed from view to edit.
  rows[2]->choose(ReviewMenuValue::deleteOrCrmDelete);
  EXPECT_EQ(opened, QStringList{"https://crm.example.com/contact/crm-1/edit"});
  // No names, phones or type: empty cells, never "null".
  for (QLabel* l : rows[3]->findChildren<QLabel*>()) EXPECT_FALSE(l->text().contains(QStringLiteral("null")));
  EXPECT_EQ(rows[3]->findChild<QLabel*>(QStringLiteral("reviewName"))->text(), "");
  // A CRM contact shows its owner here, although stored() also filled in a creator name, "Robin
  // Demo".
  EXPECT_EQ(rows[2]->findChild<QLabel*>(QStringLiteral("reviewCreatorLine"))->text(), "Created by | Grace Owner");
  // Plain text shows a name character by character. With automatic detection, a name that contains
  // tags would be rendered as rich text.
  EXPECT_EQ(rows[4]->findChild<QLabel*>(QStringLiteral("reviewName"))->textFormat(), Qt::PlainText);
  ASSERT_TRUE(screen.grab().save(dir() + "/review_similar_contacts_rows.png"));

  // The menu has to stay open until the picture is taken, and the wait gives the X server time to
  // map and paint it. It is closed before Cancel is clicked, since an open popup takes the mouse
  // input.
  QMenu* menu = rows[0]->openMenu();
  ASSERT_TRUE(menu);
  QTest::qWait(200);
  QStringList entries;
  for (QAction* a : menu->actions()) entries << a->text();
  EXPECT_EQ(entries, (QStringList{"Merge contact", "Delete contact"}));
  ASSERT_TRUE(onScreen(&screen).save(dir() + "/review_similar_contacts_menu.png"));
  menu->close();

  screen.cancelButton()->click();
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0], std::nullopt) << "Cancel leaves without a result";
}

TEST_F(ReviewMergeScreens, MergeOfANewContactChipsAndTheButtonsRule) {
  entities::Contact existing = stored("sh-1", "Ximena", "Ruiz", "Shared", "someone");
  existing.title = QStringLiteral("Dr");
  existing.companyName = QStringLiteral("Southridge Video");
  existing.company = QStringLiteral("Southridge Video");
  MergeContactPorts ports;
  ports.isAdmin = [] { return false; };
  ports.toast = [this](const QString& t) { toasts << t; };
  ports.close = [this](std::optional<QString> r) { closed.push_back(r); };
  MergeContactScreen screen(typed(""), existing, ports);
  place(&screen);
  EXPECT_EQ(screen.columnLabel(), "New Contact");
  // A contact without an id is not stored yet, so there is nothing to choose between as the one to
  // keep. The first of the pair belongs to the left column, the second to the existing contact.
  EXPECT_EQ(screen.principalChips().first, nullptr) << "no principal choice for a new contact";
  EXPECT_TRUE(screen.sharingChips().second->chosen()) << "the existing contact's sharing: shared";
  EXPECT_FALSE(screen.mergeButton()->isEnabled());

  // Finds a row by its visible label, including the asterisk of a required field, and looks it up
  // anew on each call. It returns null for a hidden row, so a label should be asserted once before
  // its result is used.
  auto row = [&](const QString& label) -> MergeContactWidget* {
    for (auto* r : screen.fieldRows())
      if (r->label() == label) return r;
    return nullptr;
  };
  ASSERT_TRUE(row("Title"));
  EXPECT_EQ(row("Title")->left()->text(), "") << "absent on the new contact: nothing";
  EXPECT_EQ(row("Company name")->left()->text(), "") << "absent: nothing";
  EXPECT_EQ(row("Email address")->right()->text(), "-") << "absent on the existing contact: a dash";
  EXPECT_EQ(row("Department"), nullptr) << "both empty: hidden";
  // Picks from both columns on purpose, so that a chosen chip is seen on each side. Email address
  // and Company name get no click, and the button is still enabled afterwards.
  row("First Name*")->left()->click();
  row("Last Name*")->right()->click();
  row("Primary phone*")->left()->click();
  row("Title")->right()->click();
  QTest::qWait(50);
  EXPECT_TRUE(row("First Name*")->left()->chosen());
  // Chosen: the product's green; unchosen: its column's ground, pale pink for the new
  // contact and pale orange for the existing one.
  EXPECT_EQ(row("First Name*")->left()->ground(), 0xFF009667u);
  EXPECT_TRUE(isPale(row("First Name*")->right()->ground(), 20, 45)) << "orange";
  EXPECT_EQ(row("Last Name*")->right()->ground(), 0xFF009667u);
  EXPECT_TRUE(isPale(row("Last Name*")->left()->ground(), 330, 360)) << "pink";
  EXPECT_TRUE(screen.mergeButton()->isEnabled());
  ASSERT_TRUE(screen.grab().save(dir() + "/merge_contact_new.png"));
}

TEST_F(ReviewMergeScreens, MergeOfAnEditedContactNeedsAPrincipalAndRightsForShared) {
  entities::Contact existing = stored("sh-1", "Ximena", "Ruiz", "Shared", "someone");
  MergeContactPorts ports;
  ports.isAdmin = [] { return false; };
  ports.toast = [this](const QString& t) { toasts << t; };
  ports.close = [this](std::optional<QString> r) { closed.push_back(r); };
  MergeContactScreen screen(typed("own-1"), existing, ports);
  place(&screen);
  EXPECT_EQ(screen.columnLabel(), "Edited Contact");
  ASSERT_TRUE(screen.principalChips().first);
  EXPECT_TRUE(screen.sharingChips().first->chosen()) << "the edited contact's sharing: private";
  // Chooses the left side of the three required rows, so that the refusals below come from the
  // principal and the rights and not from an unfinished choice.
  for (auto* r : screen.fieldRows())
    if (r->label() == QStringLiteral("First Name*") || r->label() == QStringLiteral("Last Name*") ||
        r->label() == QStringLiteral("Primary phone*"))
      r->left()->click();
  // Calls submit directly instead of clicking, so the rule is checked whatever state the button is
  // in. Comparing the whole list also proves that exactly one message was shown.
  screen.submit();
  EXPECT_EQ(toasts, QStringList{"Please select a principal contact to merge against"});
  screen.principalChips().first->click();
  QTest::qWait(50);
  EXPECT_TRUE(screen.principalChips().first->chosen());
  EXPECT_TRUE(screen.sharingChips().first->chosen()) << "the principal's sharing";
  // The edited contact would be kept and the shared one deleted. That one was created by someone
  // else and the user is no admin, so the merge is refused.
  screen.submit();
  EXPECT_EQ(toasts.last(), "You do not have sufficient privileges to merge and delete a shared contact");
  EXPECT_TRUE(closed.empty()) << "nothing sent, nothing closed";
  ASSERT_TRUE(screen.grab().save(dir() + "/merge_contact_edited.png"));
  // Changing the principal moves the sharing choice along with it: from private, the edited
  // contact's, to shared, the existing one's.
  screen.principalChips().second->click();
  QTest::qWait(50);
  EXPECT_TRUE(screen.sharingChips().second->chosen()) << "the existing contact kept: shared";
}

}  // namespace
}  // namespace contacts
