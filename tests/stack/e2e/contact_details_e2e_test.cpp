// A new user of ./run.sh opens a CRM contact from CONTACTS, end to end on a real X
// server: the demo account signed in, a CRM contact's row opens VIEW CONTACT with its
// numbers and address, "Open in CRM" finds no browser extension and after 3 s the
// browser (the recorded desktop opener) gets the contact's page; the keypad's
// add-contact choice then opens the CRM entity picker with the seed's entity types,
// and "Continue" opens the chosen type's create page.

#include "app/call_wiring.h"
#include "app/root_view.h"
#include "components/app_button.h"
#include "components/search_box.h"
#include "components/contact_phone_number_item.h"
#include "features/contacts/presentation/pages/contact_details_screen.h"
#include "features/contacts/presentation/pages/contacts_page.h"
#include "features/contacts/presentation/pages/contacts_tab.h"
#include "features/contacts/presentation/widgets/contact_item.h"
#include "features/contacts/presentation/widgets/crm_contact_entity_widget.h"
#include "features/contacts/presentation/widgets/crm_redirecting_popup_widget.h"
#include "features/dial/presentation/widgets/desk_phone/desk_phone_call_connecting.h"
#include "features/home/presentation/widgets/home_tab_bar.h"
#include "platform/window/qt_app_window.h"
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

using kqtest::kDemoPassword;
using kqtest::screenshot;
using kqtest::waitUntil;

using ContactDetailsEndToEnd = kqtest::StackClientTest;

// The desktop's browser, for this process: xdg-mime names a handler for every scheme
// and xdg-open writes down each link it is given.
QString recordBrowser(const QTemporaryDir& bin) {
  const QString record = kqtest::recordFileManager(bin);
  QFile mime(bin.filePath(QStringLiteral("xdg-mime")));
  if (record.isEmpty() || !mime.open(QIODevice::WriteOnly)) return {};
  mime.write("#!/bin/sh\necho browser.desktop\n");
  mime.setPermissions(mime.permissions() | QFileDevice::ExeOwner);
  return record;
}

QStringList opened(const QString& record) {
  QFile f(record);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

TEST_F(ContactDetailsEndToEnd, ACrmContactOpensInTheCrmAndThePickerListsTheSeedsEntities) {
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QString record = recordBrowser(bin);
  ASSERT_FALSE(record.isEmpty());
  {
    QWidget window;
    window.resize(400, 700);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    auto location = [&] { return root->router()->location(); };
    ASSERT_TRUE(signIn(root));

    auto* tabs = window.findChild<HomeTabBar*>();
    ASSERT_TRUE(tabs);
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(bloc::CONTACTS).center());
    contacts::ContactsPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = window.findChild<contacts::ContactsPage*>()) && page->isVisible(); }, 10000));
    contacts::ContactsTab* list = page->contactsTab();
    ASSERT_TRUE(waitUntil([&] { return list->shown() == contacts::ContactsTab::Shown::List && list->model()->rowCount() > 0; },
                          30000)) << said();
    // The seed's first CRM contact, found by its name on the server.
    QLineEdit* field = page->searchBox()->field();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Avery"));
    int row = -1;
    entities::Contact chosen;
    ASSERT_TRUE(waitUntil([&] {
      if (list->shown() != contacts::ContactsTab::Shown::List) return false;
      const auto& rows = list->model()->contacts();
      for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].isCRM() && rows[i].deeplinkUrl && rows[i].phones && !rows[i].phones->empty()) {
          row = int(i);
          chosen = rows[i];
          return true;
        }
      return false;
    }, 60000)) << [&] {
      QStringList seen;
      for (const auto& c : list->model()->contacts())
        seen << c.id + u':' + c.type.value_or(QString()) + u':' + QString::number(c.phones ? int(c.phones->size()) : -1);
      return seen.join(u',').toStdString();
    }() << "\n" << said();

    // The row opens VIEW CONTACT.
    QListView* view = list->list();
    view->scrollTo(list->model()->index(row));
    waitUntil([] { return false; }, 300);
    const QRect r = view->visualRect(list->model()->index(row));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, r.topLeft() + QPoint(80, r.height() / 2));
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/contacts/contacts-details"); }, 10000))
        << location().toStdString();
    contacts::ContactDetailsScreen* details = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      details = window.findChild<contacts::ContactDetailsScreen*>();
      return details && details->isVisible() && details->crmButton() && details->crmButton()->button();
    }, 10000));
    const auto numbers = details->body()->findChildren<ContactPhoneNumberItem*>(QStringLiteral("contactNumberRow"));
    ASSERT_EQ(numbers.size(), qsizetype(chosen.phones->size()));
    QStringList address;
    for (QLabel* l : details->body()->findChildren<QLabel*>(QStringLiteral("addressLine"))) address << l->text();
    EXPECT_EQ(address, (QStringList{"New York", "10001"}));
    waitUntil([] { return false; }, 400);
    screenshot(&window, QStringLiteral("contact-details-crm"));

    // No extension listens: after 3 s the browser gets the contact's page.
    QTest::mouseClick(details->crmButton()->button(), Qt::LeftButton);
    waitUntil([] { return false; }, 2000);
    EXPECT_TRUE(opened(record).isEmpty()) << "not before 3 s";
    ASSERT_TRUE(waitUntil([&] { return !opened(record).isEmpty(); }, 10000)) << said();
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(opened(record), QStringList{*chosen.deeplinkUrl}) << "opened once";

    // Back on the keypad, its add-contact choice: the picker with the seed's entity types.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(bloc::KEYPAD).center());
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/dialpad"); }, 10000)) << location().toStdString();
    waitUntil([] { return false; }, 500);
    dial::showEntityBottomSheet(&window);
    contacts::CrmContactEntityWidget* picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      picker = window.findChild<contacts::CrmContactEntityWidget*>();
      return picker && picker->rows().size() == 3;
    }, 10000)) << said();
    QStringList names;
    for (QWidget* w : picker->rows()) names << w->findChild<QLabel*>(QStringLiteral("crmEntityName"))->text();
    EXPECT_EQ(names, (QStringList{"Contact", "Lead", "Candidate"}));
    QPointer<contacts::CrmContactEntityWidget> sheet(picker);
    QTest::mouseClick(picker->rows()[1], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return sheet && sheet->continueButton() && sheet->continueButton()->isEnabled(); }, 5000))
        << "sheet " << bool(sheet);
    waitUntil([] { return false; }, 400);
    screenshot(&window, QStringLiteral("crm-entity-picker"));
    ASSERT_TRUE(sheet) << "the sheet stays until Continue\n" << said();
    QPointer<AppButton> next(sheet->continueButton());
    ASSERT_TRUE(next);
    QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return opened(record).size() == 2; }, 10000)) << said();
    EXPECT_EQ(opened(record).last(), QStringLiteral("https://crm.example.com/lead/new"));
    ASSERT_TRUE(contacts::CrmRedirectingPopupWidget::holder());
    waitUntil([] { return false; }, 600);
    screenshot(&window, QStringLiteral("crm-entity-notice"));
    contacts::CrmRedirectingPopupWidget::hidePopUp();
  }
  app::setCallEngineFactory({});
  EXPECT_FALSE(console.join(u'\n').contains(kDemoPassword));
  stack->stop();
}

}  // namespace
