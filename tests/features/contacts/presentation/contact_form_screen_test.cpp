// The contact form and the add-to-existing sheet offscreen over scripted data: the title
// by mode, Save's enabling as the user types, the e-mail check, the cover while a save
// runs, what each answer shows (toast, dialog, review, closing), the sharing choice, and
// the sheet's pages, search pause, choice and empty text.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>

#include "../../../utils/qstring_printer.h"
#include "components/app_button.h"
#include "components/search_box.h"
#include "virtual_time.h"
#include "contact_form_fixture.h"
#include "features/contacts/presentation/pages/add_to_existing_contact_sheet.h"
#include "features/contacts/presentation/widgets/contact_form_inputs.h"
#include "tool_tip_text.h"

namespace contact_form_test {
namespace {

// Without a contact the title is the one for adding, whatever the flag says. With a contact only
// an explicit true gives the add-to-existing title; an unset flag reads like false.
TEST(ContactFormScreen, TitleByMode) {
  struct Row {
    bool contact;
    std::optional<bool> addToExisting;
    const char* title;
  } rows[] = {{false, std::nullopt, "ADD NEW CONTACT"},
              {false, true, "ADD NEW CONTACT"},
              {true, true, "ADD EXISTING CONTACT"},
              {true, false, "EDIT CONTACT"},
              {true, std::nullopt, "EDIT CONTACT"}};
  for (const Row& r : rows) EXPECT_EQ(AddEditContactScreen::titleFor(r.contact, r.addToExisting), r.title);
}

// Follows the Save button through single edits, with no event loop turn between an edit and its
// check, so enabling has to be updated within edit() itself.
TEST(ContactFormScreen, SaveFollowsTypingAndTheEmailIsChecked) {
  FormWindow f;
  f.open(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_FALSE(f.screen->saveButton()->isEnabled());
  f.screen->edit(ContactField::firstName, QStringLiteral("A"));
  f.screen->edit(ContactField::lastName, QStringLiteral("A"));  // the same text as before: no new state
  EXPECT_FALSE(f.screen->saveButton()->isEnabled());
  // Both names are filled by now, and the phone is the last thing Save was waiting for. The mask
  // turns "+1555" into "+1 (555) ", and that unfinished number is enough to enable the button.
  f.screen->edit(ContactField::primaryPhone, QStringLiteral("+1555"));
  EXPECT_EQ(f.screen->bloc().field(ContactField::primaryPhone), "+1 (555) ") << "the mask fills in as the user types";
  EXPECT_TRUE(f.screen->saveButton()->isEnabled()) << "enabling follows the fields, not the state";
  f.screen->edit(ContactField::lastName, QString());
  EXPECT_FALSE(f.screen->saveButton()->isEnabled());
  // A single blank counts as filled, because enabling does not trim the last name.
  f.screen->edit(ContactField::lastName, QStringLiteral(" "));
  EXPECT_TRUE(f.screen->saveButton()->isEnabled());

  // The one-letter ending makes this address invalid. The check runs on pressing Save: it answers
  // with a toast and stops before the repository, so the save count stays at 0.
  f.screen->edit(ContactField::emailAddress, QStringLiteral("ada@example.c"));
  f.screen->pressSave();
  EXPECT_EQ(f.toasts, QStringList{"Please enter a valid email address"});
  EXPECT_EQ(f.saves->saves, 0) << "nothing is sent";
}

// A successful result does not by itself close the form: when it carries exact or partial
// duplicates, a dialog opens instead and the message "x" is shown nowhere. Only the stored row
// closes the form, and only the failure gives a toast.
TEST(ContactFormScreen, WhatEachAnswerShows) {
  struct Row {
    const char* what;
    Result<NonCrmValues> answer;
    const char* dialog;   // the open dialog's card, or none
    const char* toast;    // or none
    const char* closed;   // the result closed with, or none
  } rows[] = {
      {"stored", Result<NonCrmValues>::success(values(Json{{"successIds", Json::array({"n1"})}}), "Contact created successfully"),
       nullptr, nullptr, "Contact created successfully"},
      {"exact", Result<NonCrmValues>::success(values(Json{{"successIds", Json::array()}, {"exactDuplicateContacts", Json::array({Json{{"contacts", Json::array({similarJson("d", "Grace", "Hopper")})}}})}}), "x"),
       "exactMatchDialog", nullptr, nullptr},
      {"similar", Result<NonCrmValues>::success(values(Json{{"partialDuplicateContacts", Json::array({Json{{"contacts", Json::array({similarJson("p", "Grace", "Other")})}}})}}), "x"),
       "partialMatchDialog", nullptr, nullptr},
      {"refused", Result<NonCrmValues>::failure("You may not change this contact"), nullptr, "You may not change this contact", nullptr},
  };
  for (const Row& r : rows) {
    // A new window for each row, since toasts and closedWith would otherwise carry over from the
    // row before.
    FormWindow f;
    // The number passed in takes the place of a typed phone, so the two names below are all that
    // is missing for a save.
    f.open(std::nullopt, std::nullopt, QStringLiteral("+12125550142"));
    // Must be queued before Save is pressed; an empty queue would answer "unscripted" and every
    // row would end in that toast.
    f.saves->answers.push_back(r.answer);
    f.screen->edit(ContactField::firstName, QStringLiteral("Grace"));
    f.screen->edit(ContactField::lastName, QStringLiteral("Hopper"));
    f.screen->pressSave();
    f.settle();
    DialogLayer* d = f.screen->openDialog();
    if (r.dialog) {
      ASSERT_NE(d, nullptr) << r.what;
      EXPECT_EQ(d->content()->objectName(), r.dialog) << r.what;
    } else {
      EXPECT_EQ(d, nullptr) << r.what;
    }
    EXPECT_EQ(f.toasts, r.toast ? QStringList{QString::fromLatin1(r.toast)} : QStringList{}) << r.what;
    if (r.closed) {
      ASSERT_TRUE(f.closedWith) << r.what;
      EXPECT_EQ(*f.closedWith, QString::fromLatin1(r.closed)) << r.what;
    } else {
      EXPECT_FALSE(f.closedWith) << r.what;
    }
    // The cover has to lift after every kind of answer, including those that leave a dialog open.
    EXPECT_FALSE(f.screen->isCovered()) << r.what;
  }
}

TEST(ContactFormScreen, CoveredWhileSaving) {
  FormWindow f;
  Gate gate;
  // Set before the press, because a save looks at the gate as it starts. The save then stays
  // suspended and the covered state can be examined.
  f.saves->hold = &gate;
  f.saves->answers.push_back(Result<NonCrmValues>::failure("Failed"));
  f.open(std::nullopt, std::nullopt, QStringLiteral("+12125550142"));
  f.screen->edit(ContactField::firstName, QStringLiteral("Grace"));
  f.screen->edit(ContactField::lastName, QStringLiteral("Hopper"));
  f.screen->pressSave();
  EXPECT_TRUE(f.screen->isCovered());
  // The count already went up when the first save began, so a second one getting through would
  // make it 2 at once, even with the gate closed.
  f.screen->pressSave();
  EXPECT_EQ(f.saves->saves, 1) << "no second save from a covered form";
  // The save resumes inside release(), takes the queued failure and returns it; settling then lets
  // the form react.
  gate.release();
  f.settle();
  EXPECT_FALSE(f.screen->isCovered());
  EXPECT_EQ(f.toasts, QStringList{"Failed"});
  EXPECT_EQ(f.screen->bloc().field(ContactField::firstName), "Grace") << "the form keeps what was typed";
}

// Follows a partial duplicate from the dialog's button into the review and back. The form closes
// with exactly the text the review returns and stays open when it returns nothing.
TEST(ContactFormScreen, SimilarContactsGoToTheReview) {
  const auto similarAnswer = [] {
    return Result<NonCrmValues>::success(
        values(Json{{"partialDuplicateContacts", Json::array({Json{{"contacts", Json::array({similarJson("p", "Grace", "Other")})}}})}}), "x");
  };
  struct Row {
    const char* what;
    bool withReview;
    std::optional<QString> review;
    std::optional<QString> closed;
  } rows[] = {{"merged", true, QStringLiteral("Merged"), QStringLiteral("Merged")},
              {"saved anyway", true, QStringLiteral("Success"), QStringLiteral("Success")},
              {"left the review", true, std::nullopt, std::nullopt},
              {"no review plugged in", false, std::nullopt, std::nullopt}};
  for (const Row& r : rows) {
    FormWindow f;
    f.review.answer = r.review;
    f.open(std::nullopt, std::nullopt, QStringLiteral("+12125550142"), r.withReview);
    f.saves->answers.push_back(similarAnswer());
    f.screen->edit(ContactField::firstName, QStringLiteral("Grace"));
    f.screen->edit(ContactField::lastName, QStringLiteral("Hopper"));
    f.screen->pressSave();
    f.settle();
    ASSERT_NE(f.screen->openDialog(), nullptr) << r.what;
    // Found by object name, which for this button is the text "Review similar contacts".
    auto* button = f.screen->openDialog()->findChild<AppButton*>(QStringLiteral("Review similar contacts"));
    ASSERT_NE(button, nullptr);
    button->click();
    f.settle();
    EXPECT_EQ(f.screen->openDialog(), nullptr) << r.what << ": the dialog closes";
    // With no review plugged in, the button still closes the dialog, but nothing is opened and the
    // form remains.
    EXPECT_EQ(f.review.opened, r.withReview ? 1 : 0) << r.what;
    if (r.withReview) {
      ASSERT_TRUE(f.review.candidate);
      EXPECT_EQ(f.review.candidate->firstName, "Grace");
      // The candidate is built from the typed fields and has not been stored, so it has no id yet.
      // The similar contact "p" comes from the answer's partialDuplicateContacts.
      EXPECT_TRUE(f.review.candidate->id.isEmpty());
      ASSERT_EQ(f.review.similar.size(), 1u);
      EXPECT_EQ(f.review.similar[0].id, "p");
    }
    if (r.closed) {
      ASSERT_TRUE(f.closedWith) << r.what;
      EXPECT_EQ(*f.closedWith, *r.closed) << r.what;
    } else {
      EXPECT_FALSE(f.closedWith) << r.what << ": the form stays";
    }
  }
}

// Covers three cases: sharing switched off, a contact that is already shared, and a new contact.
// The value 2 is the shared choice, as the click on the shared radio at the end shows.
TEST(ContactFormScreen, SharingChoice) {
  FormWindow without;
  // Switched off before open(), so that the form is built with a fixed text in place of a choice.
  without.sharing = false;
  without.open(std::nullopt, person("s1", "Tom", "Baker", "Shared"), std::nullopt);
  ASSERT_NE(without.screen->radios()->privateOnlyText(), nullptr);
  EXPECT_EQ(without.screen->radios()->privateOnlyText()->text(), "Private Contact");
  // The text reads "Private Contact" even for this shared contact, but the stored choice stays 2,
  // so opening the form does not change how the contact is shared.
  EXPECT_EQ(without.screen->bloc().state().selectedValue, 2) << "a shared contact stays shared";

  FormWindow shared;
  shared.open(std::nullopt, person("s1", "Tom", "Baker", "Shared"), std::nullopt);
  // A shared contact cannot be made private again: the private radio is disabled and the shared
  // one is checked.
  EXPECT_FALSE(shared.screen->radios()->privateRadio()->isEnabled());
  EXPECT_TRUE(shared.screen->radios()->sharedRadio()->isChecked());
  FormWindow own;
  own.open(std::nullopt, std::nullopt, std::nullopt);
  // A new contact starts as private, and both ways are open to the user.
  EXPECT_TRUE(own.screen->radios()->privateRadio()->isChecked());
  own.screen->radios()->sharedRadio()->click();
  EXPECT_EQ(own.screen->bloc().state().selectedValue, 2);
}

// The number being added goes to the mobile field, while the contact's own +12125550142 stays as
// primary phone. Each is formatted by its own country code, and Save is enabled at once, without
// any typing.
TEST(ContactFormScreen, AddToExistingShowsTheNumberInTheMobileField) {
  FormWindow f;
  f.open(true, person("c1", "Maria", "Lopez"), QStringLiteral("+442079460958"));
  EXPECT_EQ(f.screen->title(), "ADD EXISTING CONTACT");
  EXPECT_EQ(f.screen->bloc().field(ContactField::mobilePhone), "+44 207 946 0958");
  EXPECT_EQ(f.screen->bloc().field(ContactField::primaryPhone), "+1 (212) 555-0142");
  EXPECT_TRUE(f.screen->saveButton()->isEnabled());
}

// The sheet's pauses run on the virtual clock, declared first so that it outlives the sheet.
struct SheetWindow {
  kqtest::VirtualTime time;
  std::shared_ptr<ScriptedPages> pages = std::make_shared<ScriptedPages>();
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  AddToExistingContactSheet* sheet = nullptr;
  std::vector<std::pair<QString, QString>> opened;  // contact id, number
  // What the form is taken to have closed with after a contact is chosen; the sheet shows this
  // text as its toast.
  std::optional<QString> formAnswer = QStringLiteral("Contact created successfully");
  QStringList toasts;

  void open() {
    // Only the data source is scripted. Bloc, use case and repository are the real ones, so
    // offsets and search texts reach ScriptedPages just as the sheet's own code produces them.
    auto useCase = std::make_shared<NonCrmContactFetchUseCase>(std::make_shared<ContactRepositoryImpl>(pages));
    auto* bloc = new NonCrmContactBloc([] { return NonCrmViewer{QStringLiteral("user-1"), {}, false}; }, useCase);
    AddToExistingSheetPorts p;
    // Stands in for the contact form: it notes which contact and number it was given and finishes
    // at once, without suspending.
    p.openForm = [this](entities::Contact c, QString n) -> QCoro::Task<std::optional<QString>> {
      opened.emplace_back(c.id, n);
      co_return formAnswer;
    };
    // Text and button label are joined with a bar, so one comparison checks both.
    p.toast = [this](const QString& t, const QString& b) { toasts << t + QLatin1Char('|') + b; };
    sheet = new AddToExistingContactSheet(QStringLiteral("+15550100"), bloc, p, window.get());
    window->resize(400, 520);
    sheet->setGeometry(window->rect());
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
  }
  void settle() { time.settle(); }
  void after(std::chrono::milliseconds d) { time.after(d); }
};

TEST(AddToExistingSheet, PagesSearchChoiceAndEmptyText) {
  SheetWindow w;
  // 60 contacts named Name0 to Name59, plus Ada, make 61: one full page of 50 and a second of 11.
  // None of the numbered names contains "ada", so that search has a single match.
  for (int i = 0; i < 60; ++i) w.pages->all.push_back(person(QStringLiteral("c%1").arg(i), QStringLiteral("Name%1").arg(i), QString()));
  w.pages->all.push_back(person(QStringLiteral("ada"), QStringLiteral("Ada"), QStringLiteral("Lovelace")));
  Gate gate;
  // Holds the first fetch so that the loading area can be seen before any page arrives.
  w.pages->hold = &gate;
  w.open();
  EXPECT_EQ(w.sheet->area(), AddToExistingContactSheet::Area::loading);
  gate.release();
  w.pages->hold = nullptr;
  QTest::qWait(20);
  w.settle();
  ASSERT_EQ(w.sheet->area(), AddToExistingContactSheet::Area::list);
  EXPECT_EQ(w.sheet->list()->count(), 50);
  auto* firstName = w.sheet->list()->itemWidget(w.sheet->list()->item(0))->findChild<QLabel*>(QStringLiteral("name"));
  EXPECT_EQ(kqtest::shownToolTip(firstName->toolTip()), "Name0 ") << "no last name: the first name and a blank";
  EXPECT_FALSE(w.sheet->chooseButton()->isEnabled());

  // Scrolled to 70 %: the next page at offset 50, 400 ms after the scroll.
  const size_t beforePage = w.pages->asked.size();
  // Jumping to the end passes the 70 % mark in one step and starts the pause.
  w.sheet->list()->verticalScrollBar()->setValue(w.sheet->list()->verticalScrollBar()->maximum());
  // 399 ms and then 1 ms pin the pause to exactly 400 ms: the first check fails if it is shorter,
  // the later ones if it is longer.
  w.after(std::chrono::milliseconds(399));
  EXPECT_EQ(w.pages->asked.size(), beforePage) << "no page before the pause ends";
  w.after(std::chrono::milliseconds(1));
  EXPECT_EQ(w.pages->asked.back(), (std::pair<QString, qint64>{QString(), 50}));
  // The second page is appended: 50 + 11 = 61 rows.
  EXPECT_EQ(w.sheet->list()->count(), 61);

  // Typing: one search 400 ms after the last key, trimmed, from offset 0.
  const size_t before = w.pages->asked.size();
  w.sheet->searchBox()->field()->setText(QStringLiteral(" Ad"));
  w.after(std::chrono::milliseconds(399));
  // The second text arrives at 399 ms and starts the pause anew. At 798 ms there is still no
  // request, though a pause left running from the first text would have ended at 400; the search
  // goes out at 799.
  w.sheet->searchBox()->field()->setText(QStringLiteral(" Ada "));
  w.after(std::chrono::milliseconds(399));
  EXPECT_EQ(w.pages->asked.size(), before) << "nothing before the pause ends";
  w.after(std::chrono::milliseconds(1));
  // Exactly one more request, so the half-typed " Ad" was never searched for.
  ASSERT_EQ(w.pages->asked.size(), before + 1);
  EXPECT_EQ(w.pages->asked.back(), (std::pair<QString, qint64>{QStringLiteral("Ada"), 0}));
  // Search results replace the list instead of joining it, otherwise there would be 62 rows.
  ASSERT_EQ(w.sheet->list()->count(), 1);

  // Row 0 is now Ada, the only match. Selecting her enables the choose button and puts a check
  // label in the row, which is fetched again here.
  w.sheet->select(0);
  EXPECT_TRUE(w.sheet->chooseButton()->isEnabled());
  EXPECT_NE(w.sheet->list()->itemWidget(w.sheet->list()->item(0))->findChild<QLabel*>(QStringLiteral("check")), nullptr);
  // Choosing passes the contact and the sheet's own number to openForm, and the form's answer then
  // appears as a toast with an "Ok" button.
  w.sheet->choose();
  QTest::qWait(20);
  w.settle();
  ASSERT_EQ(w.opened.size(), 1u);
  EXPECT_EQ(w.opened[0], (std::pair<QString, QString>{QStringLiteral("ada"), QStringLiteral("+15550100")}));
  EXPECT_EQ(w.toasts, QStringList{"Contact created successfully|Ok"});
}

// A name is what a contact's author typed: its tooltip shows it, never renders it.
TEST(AddToExistingSheet, ANameThatLooksLikeMarkupShowsAsItStands) {
  // Qt draws a tooltip as rich text when its content looks like markup, so a raw name like this
  // one would appear in bold and its image tag would vanish from view. The tags have to come out
  // as plain characters.
  SheetWindow w;
  w.pages->all.push_back(person(QStringLiteral("m"), QStringLiteral("<b>Eve</b>"),
                                QStringLiteral("<img src='https://tracker.test/x.png'>")));
  w.open();
  QTest::qWait(20);
  ASSERT_EQ(w.sheet->area(), AddToExistingContactSheet::Area::list);
  auto* name = w.sheet->list()->itemWidget(w.sheet->list()->item(0))->findChild<QLabel*>(QStringLiteral("name"));
  ASSERT_NE(name, nullptr);
  // First and last name are joined by one blank, the same rule that gives "Name0 " when the last
  // name is empty.
  EXPECT_EQ(kqtest::shownToolTip(name->toolTip()), "<b>Eve</b> <img src='https://tracker.test/x.png'>");
}

TEST(AddToExistingSheet, NothingFoundAndClosingCancelsThePause) {
  SheetWindow w;
  // No contacts were added, so the first fetch returns an empty page and the sheet shows its empty
  // area instead of a list.
  w.open();
  QTest::qWait(20);
  w.settle();
  EXPECT_EQ(w.sheet->area(), AddToExistingContactSheet::Area::empty);
  w.sheet->searchBox()->field()->setText(QStringLiteral("zz"));
  // Confirms that a search really is waiting; without this, the check after closing would prove
  // nothing.
  EXPECT_TRUE(w.sheet->isDebouncePending());
  const size_t asked = w.pages->asked.size();
  // Cancelling must stop the pause itself. The sheet object has to outlive the click, since it is
  // asked about the pause right afterwards.
  w.sheet->cancelButton()->click();
  EXPECT_FALSE(w.sheet->isDebouncePending());
  // A full second is well past the 400 ms pause, so a search still waiting would have shown up in
  // the fetch count.
  w.after(std::chrono::seconds(1));
  EXPECT_EQ(w.pages->asked.size(), asked) << "closed within the pause: no search";
}

}  // namespace
}  // namespace contact_form_test
