// A new user of ./run.sh adds a contact of their own, end to end on a real X server: the
// demo account signed in, CONTACTS' add action opens ADD NEW CONTACT, a Private contact
// with its number is saved and the search finds it in the list; its row's "Edit
// contact" opens EDIT CONTACT, where its company is changed and saved; then the
// add-to-existing sheet the call history opens for a number finds it, "Choose" opens
// ADD EXISTING CONTACT with the number in the mobile field, and Save stores it. The
// stored contact is read back from the back end after each step.

#include "app/contact_form_wiring.h"
#include "app/root_view.h"
#include "components/app_button.h"
#include "components/app_pages.h"
#include "components/icon_tap.h"
#include "components/search_box.h"
#include "features/contacts/data/non_crm_contact_repository.h"
#include "features/contacts/presentation/pages/add_edit_contact_screen.h"
#include "features/contacts/presentation/pages/add_to_existing_contact_sheet.h"
#include "features/contacts/presentation/pages/contacts_page.h"
#include "features/contacts/presentation/pages/contacts_tab.h"
#include "features/contacts/presentation/widgets/contact_form_inputs.h"
#include "features/contacts/presentation/widgets/contact_item.h"
#include "features/home/presentation/widgets/home_tab_bar.h"
#include "platform/window/qt_app_window.h"
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QTest>

namespace {

using kqtest::screenshot;
using kqtest::waitUntil;

using ContactFormEndToEnd = kqtest::StackClientTest;

const QString kFirst = QStringLiteral("Nadia");
const QString kLast = QStringLiteral("Okonkwo-Vale");

QStringList rowIds(contacts::ContactsTab* tab) {
  QStringList out;
  for (const auto& c : tab->model()->contacts()) out << c.id;
  return out;
}

contacts::ContactsPage* shownPage(QWidget& window) {
  for (auto* p : window.findChildren<contacts::ContactsPage*>())
    if (p->isVisible()) return p;
  return nullptr;
}

non_crm_contact::AddEditContactScreen* shownForm(QWidget& window) {
  for (auto* f : window.findChildren<non_crm_contact::AddEditContactScreen*>())
    if (f->isVisible()) return f;
  return nullptr;
}

// The contact as the back end keeps it, read with the signed-in user's own rights.
std::optional<entities::Contact> stored() {
  non_crm_contact::NonCrmContactFetchUseCase read;
  std::optional<std::vector<entities::Contact>> found;
  std::optional<QString> failed;
  auto run = [&]() -> QCoro::Task<> {
    try {
      found = co_await read.fetchPrivateOrSharedContacts({}, {}, kLast);
    } catch (const std::exception& e) {
      failed = QString::fromUtf8(e.what());
    }
  };
  QCoro::Task<> task = run();
  waitUntil([&] { return found.has_value() || failed.has_value(); }, 15000);
  if (!found) return std::nullopt;
  for (const entities::Contact& c : *found)
    if (c.lastName == kLast) return c;
  return std::nullopt;
}

QStringList phonesOf(const entities::Contact& c) {
  QStringList out;
  if (c.phones)
    for (const auto& p : *c.phones)
      if (p) out << p->name.value_or(QString()) + QLatin1Char('=') + p->e164number.value_or(QString());
  return out;
}

TEST_F(ContactFormEndToEnd, APrivateContactAddedFoundEditedAndGivenASecondNumber) {
  QWidget window;
  window.resize(400, 700);
  platform::window::QtAppWindow appWindow(&window);
  app::RootView* root = kqtest::startProgram(window, appWindow);
  auto location = [&] { return root->router()->location(); };
  // The router hides the shell below a pushed page once the page has slid in (250 ms):
  // a form left sooner than a person could leave it would take the shell with it.
  auto slidIn = [] { waitUntil([] { return false; }, 400); };
  ASSERT_TRUE(signIn(root));

  // CONTACTS by its tab, then its add action.
  auto* tabs = window.findChild<HomeTabBar*>();
  ASSERT_TRUE(tabs);
  QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(bloc::CONTACTS).center());
  contacts::ContactsPage* page = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (page = shownPage(window)) != nullptr; }, 10000));
  ASSERT_TRUE(page->addButton());
  QTest::mouseClick(page->addButton(), Qt::LeftButton);
  non_crm_contact::AddEditContactScreen* form = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (form = shownForm(window)) != nullptr; }, 10000)) << location().toStdString();
  slidIn();
  EXPECT_EQ(location(), QStringLiteral("/contact/edit"));
  EXPECT_EQ(form->title(), "ADD NEW CONTACT");

  // Typed as the user types: names, then the number into the primary phone.
  auto type = [&](QLineEdit* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
  };
  using non_crm_contact::ContactField;
  auto lineOf = [&](ContactField f) -> QLineEdit* {
    if (auto* w = form->textField(f)) return w->findChild<QLineEdit*>();
    if (auto* p = form->phoneField(f)) return p->findChild<QLineEdit*>();
    return nullptr;
  };
  type(lineOf(ContactField::firstName), kFirst);
  type(lineOf(ContactField::lastName), kLast);
  EXPECT_FALSE(form->saveButton()->isEnabled());
  type(lineOf(ContactField::primaryPhone), QStringLiteral("+12125550187"));
  EXPECT_EQ(form->bloc().field(ContactField::primaryPhone), "+1 (212) 555-0187");
  ASSERT_TRUE(form->saveButton()->isEnabled());
  screenshot(&window, QStringLiteral("contact-form-new-filled"));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return shownForm(window) == nullptr && location() == QStringLiteral("/contacts"); }, 20000))
      << location().toStdString() << "\n" << said();
  std::optional<entities::Contact> saved = stored();
  ASSERT_TRUE(saved) << said();
  EXPECT_EQ(saved->type, "Private");
  EXPECT_EQ(saved->entity, "Local");
  EXPECT_EQ(phonesOf(*saved), QStringList{"Primary phone=+12125550187"});

  // Found in the list by its name.
  waitUntil([] { return false; }, 300);
  screenshot(&window, QStringLiteral("contact-form-saved"));
  ASSERT_TRUE(waitUntil([&] { return (page = shownPage(window)) != nullptr; }, 10000));
  contacts::ContactsTab* list = page->contactsTab();
  QLineEdit* search = page->searchBox()->field();
  search->setFocus();
  QTest::keyClicks(search, kLast);
  ASSERT_TRUE(waitUntil([&] { return rowIds(list).contains(saved->id); }, 30000)) << rowIds(list).join(u',').toStdString();
  screenshot(&window, QStringLiteral("contact-form-found-in-list"));

  // Its row's "Edit contact": the company changed and saved.
  const int row = int(rowIds(list).indexOf(saved->id));
  list->chooseMenuEntry(list->model()->contacts()[size_t(row)], contacts::ContactMenuValue::edit);
  ASSERT_TRUE(waitUntil([&] { return (form = shownForm(window)) != nullptr; }, 10000));
  slidIn();
  EXPECT_EQ(form->title(), "EDIT CONTACT");
  EXPECT_EQ(form->bloc().field(ContactField::primaryPhone), "+1 (212) 555-0187");
  type(lineOf(ContactField::companyName), QStringLiteral("Vale Shipping"));
  screenshot(&window, QStringLiteral("contact-form-edit"));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return shownForm(window) == nullptr; }, 20000)) << said();
  ASSERT_TRUE(waitUntil([&] {
    saved = stored();
    return saved && saved->company == QStringLiteral("Vale Shipping");
  }, 15000)) << (saved ? saved->company.value_or(QString()).toStdString() : std::string("none"));

  // The sheet the call history opens for an unknown number: found, chosen, saved.
  QWidget* context = &window;
  QWidget* content = app::ContactFormWiring::program().content(QStringLiteral("+442079460958"), context);
  ASSERT_TRUE(content);
  DialogLayer* layer = AppPages::openBottomSheet(content, context, content->windowTitle(), int(window.height() * 0.75));
  ASSERT_TRUE(layer);
  auto* sheet = qobject_cast<non_crm_contact::AddToExistingContactSheet*>(content);
  ASSERT_TRUE(sheet);
  sheet->searchBox()->field()->setFocus();
  QTest::keyClicks(sheet->searchBox()->field(), kFirst);
  ASSERT_TRUE(waitUntil([&] {
    return sheet->area() == non_crm_contact::AddToExistingContactSheet::Area::list && sheet->list()->count() == 1;
  }, 15000)) << said();
  QTest::mouseClick(sheet->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    sheet->list()->visualItemRect(sheet->list()->item(0)).center());
  ASSERT_TRUE(sheet->chooseButton()->isEnabled());
  screenshot(&window, QStringLiteral("contact-form-sheet-chosen"));
  QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return (form = shownForm(window)) != nullptr; }, 10000));
  slidIn();
  EXPECT_EQ(form->title(), "ADD EXISTING CONTACT");
  EXPECT_EQ(form->bloc().field(ContactField::mobilePhone), "+44 207 946 0958");
  screenshot(&window, QStringLiteral("contact-form-add-to-existing"));
  QTest::mouseClick(form->saveButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return shownForm(window) == nullptr; }, 20000)) << said();
  ASSERT_TRUE(waitUntil([&] {
    saved = stored();
    return saved && phonesOf(*saved).size() == 2;
  }, 15000)) << (saved ? phonesOf(*saved).join(u',').toStdString() : std::string("none"));
  EXPECT_EQ(phonesOf(*saved), (QStringList{"Primary phone=+12125550187", "Mobile phone=+442079460958"}));
  EXPECT_EQ(saved->company, "Vale Shipping");
  EXPECT_EQ(saved->firstName, kFirst);
}

}  // namespace
