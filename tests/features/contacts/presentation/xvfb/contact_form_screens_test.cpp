// Screenshots of the contact form on a real X server at 400 by 700: new, edit (a shared
// contact with the sharing choice), add to existing, covered while saving, the
// exact-duplicate and similar-contacts dialogs; and the add-to-existing sheet loading,
// with rows, with a row chosen and with nothing found.
#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QScreen>

#include "../contact_form_fixture.h"
#include "components/app_fonts.h"
#include "components/app_pages.h"
#include "components/search_box.h"
#include "features/contacts/presentation/pages/add_to_existing_contact_sheet.h"

namespace contact_form_test {
namespace {

// Puts the contact form and the add-to-existing sheet into chosen states and writes a PNG of each.
// A gate holds the scripted save or page fetch open, so the covered and loading states last until
// the picture is taken; releasing it lets the flow go on to its dialog or rows. The assertions
// check that a state has been reached before it is saved, and nothing compares the pictures
// themselves. The folder comes from the environment, or else lies under the temporary directory,
// and is created on demand.
QString dir() {
  const QString d = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
  QDir().mkpath(d);
  return d;
}

// The wait lets pending layout and painting finish before the grab. A failed write marks the test
// as failed but returns only from this helper, so the later pictures are still taken.
void save(QWidget* window, const QString& name) {
  QTest::qWait(150);
  ASSERT_TRUE(window->grab().save(dir() + QStringLiteral("/contact_form_") + name + QStringLiteral(".png")));
}

class ContactFormScreens : public ::testing::Test {
 protected:
  void SetUp() override { AppFonts::load(); }
};

TEST_F(ContactFormScreens, ThreeModesCoverAndDialogs) {
  {
    FormWindow f;
    f.open(std::nullopt, std::nullopt, QStringLiteral("+12125550142"));
    save(f.window.get(), QStringLiteral("new"));
    f.screen->edit(ContactField::firstName, QStringLiteral("Grace"));
    f.screen->edit(ContactField::lastName, QStringLiteral("Hopper"));
    // With the gate set, the save stays pending after pressSave(), which gives the test time to
    // see and picture the cover.
    Gate gate;
    f.saves->hold = &gate;
    // The answer is queued before the save is pressed. It reports no saved ids and one exact
    // duplicate, which leads to the first dialog.
    f.saves->answers.push_back(Result<NonCrmValues>::success(
        values(Json{{"successIds", Json::array()},
                    {"exactDuplicateContacts", Json::array({Json{{"contacts", Json::array({similarJson("d", "Grace", "Hopper")})}}})}}),
        "x"));
    f.screen->pressSave();
    ASSERT_TRUE(f.screen->isCovered());
    save(f.window.get(), QStringLiteral("covered"));
    gate.release();
    QTest::qWait(50);
    ASSERT_NE(f.screen->openDialog(), nullptr);
    save(f.window.get(), QStringLiteral("exact_duplicate"));
    // Closing without a choice leaves the form open, so the same window can be saved again for the
    // second dialog.
    f.screen->openDialog()->finish(std::nullopt);
    // The second save needs no gate, because only the dialog that follows it is pictured.
    f.saves->hold = nullptr;
    f.saves->answers.push_back(Result<NonCrmValues>::success(
        values(Json{{"partialDuplicateContacts", Json::array({Json{{"contacts", Json::array({similarJson("p", "Grace", "Other")})}}})}}),
        "x"));
    f.screen->pressSave();
    QTest::qWait(50);
    ASSERT_NE(f.screen->openDialog(), nullptr);
    save(f.window.get(), QStringLiteral("similar_contacts"));
  }
  {
    FormWindow f;
    entities::Contact shared = person(QStringLiteral("s1"), QStringLiteral("Tom"), QStringLiteral("Baker"), "Shared");
    shared.title = QStringLiteral("Dr");
    // This number is added to the phones person() has already set up, so the list must exist
    // before it is dereferenced.
    shared.phones->push_back(phone("mobile", "+442079460958"));
    shared.countryCode = QStringLiteral("GB");
    entities::NonCrmAddressType a;
    a.address1 = QStringLiteral("12 Quay Street");
    a.city = QStringLiteral("Portsmouth");
    a.zipCode = QStringLiteral("PO1 2AB");
    shared.address = a;
    f.open(std::nullopt, shared, std::nullopt);
    save(f.window.get(), QStringLiteral("edit"));
  }
  {
    FormWindow f;
    // Set before open(), so the form is built without sharing.
    f.sharing = false;
    f.open(true, person(QStringLiteral("c1"), QStringLiteral("Maria"), QStringLiteral("Lopez")), QStringLiteral("+442079460958"));
    save(f.window.get(), QStringLiteral("add_to_existing"));
  }
}

TEST_F(ContactFormScreens, TheSheetLoadingRowsChosenAndEmpty) {
  // Pins the locale, so the machine's own cannot change the pictures. It is declared before the
  // scoped provider that uses it and so is destroyed after it.
  utils::FixedUserLocale locale{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  auto pages = std::make_shared<ScriptedPages>();
  // The last two names are the awkward ones: one has no family name, the other is very long and
  // has a non-ASCII letter, which is why the names are read as UTF-8.
  const char* names[][2] = {{"Ada", "Lovelace"}, {"Alan", "Turing"}, {"Grace", "Hopper"}, {"Katherine", "Johnson"},
                            {"Margaret", "Hamilton"}, {"Tim", ""}, {"Zoë", "Quellenberg-Featherstonehaugh the Third"}};
  for (size_t i = 0; i < std::size(names); ++i)
    pages->all.push_back(person(QStringLiteral("c%1").arg(i), QString::fromUtf8(names[i][0]), QString::fromUtf8(names[i][1])));
  Gate gate;
  // Set before the sheet is built, so that its first fetch is held and the loading picture does
  // not race with the answer.
  pages->hold = &gate;
  QWidget window;
  window.resize(400, 700);
  RootHost::install(&window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto useCase = std::make_shared<NonCrmContactFetchUseCase>(std::make_shared<ContactRepositoryImpl>(pages));
  auto* bloc = new NonCrmContactBloc([] { return NonCrmViewer{QStringLiteral("user-1"), {}, false}; }, useCase);
  AddToExistingSheetPorts ports;
  auto* sheet = new AddToExistingContactSheet(QStringLiteral("+15550100"), bloc, ports);
  // For the 700 high window this gives 525 - 80 = 445, while the bottom sheet below is opened at
  // the full 525.
  sheet->setFixedHeight(int(window.height() * 0.75) - 80);
  DialogLayer* layer = AppPages::openBottomSheet(sheet, &window, sheet->windowTitle(), int(window.height() * 0.75));
  ASSERT_NE(layer, nullptr);
  save(&window, QStringLiteral("sheet_loading"));
  gate.release();
  // Later fetches, such as the one for the search, must not be held.
  pages->hold = nullptr;
  QTest::qWait(50);
  save(&window, QStringLiteral("sheet_rows"));
  sheet->select(2);
  save(&window, QStringLiteral("sheet_chosen"));
  sheet->searchBox()->field()->setText(QStringLiteral("nobody"));
  // A longer wait than before, to give the typed search time to run. The assertion below keeps a
  // picture of the old rows from being saved as the empty state.
  QTest::qWait(500);
  ASSERT_EQ(sheet->area(), AddToExistingContactSheet::Area::empty);
  save(&window, QStringLiteral("sheet_empty"));
  // Closes the layer while the window, a local of this test, still exists.
  layer->finish(std::nullopt);
}

}  // namespace
}  // namespace contact_form_test
