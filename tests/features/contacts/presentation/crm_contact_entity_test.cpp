// The CRM entity picker: the holder's load and selection, the sheet's rows, check and
// "Continue", the empty and failed loads, the "Redirecting..." notice kept to one, and
// which entity URLs open.
#include "features/contacts/presentation/widgets/crm_contact_entity_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/root_host.h"
#include "components/snack_bars.h"
#include "features/contacts/presentation/widgets/crm_redirecting_popup_widget.h"
#include "tool_tip_text.h"

namespace contacts {
namespace {

// Answers as the test says; a failure is thrown as the request's error.
class ScriptedService : public CrmContactEntityService {
 public:
  // Copied into each successful reply, so a test can change it between two openings and still
  // compare the loaded state with it afterwards.
  std::vector<CrmEntity> answer;
  bool fail = false;
  // Counts requests, failed ones included, because it is raised before the throw.
  int asked = 0;
  // This is a coroutine, so the exception is kept in the task and comes out where the caller
  // awaits the result, not at the call itself.
  QCoro::Task<std::vector<CrmEntity>> getCrmEntities() override {
    ++asked;
    if (fail) throw std::runtime_error("network down");
    std::vector<CrmEntity> copy = answer;
    co_return copy;
  }
};

// A null url becomes an absent value while "" becomes a present but empty string. WhichUrlsOpen
// relies on that difference to try both.
CrmEntity entity(const char* name, const char* url) {
  return CrmEntity{QString::fromLatin1(name), url ? std::optional<QString>(QString::fromLatin1(url)) : std::nullopt};
}

// Runs three rounds of events so that work queued by one round can finish in the next. Deferred
// deletions are sent by hand because processEvents leaves them waiting when no event loop is
// running.
void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(CrmEntityTest, JsonAlwaysWritesBothKeys) {
  // A default entity has neither field set, and both keys must still appear as null rather than be
  // left out.
  EXPECT_EQ(CrmEntity{}.toJson().dump(), R"({"name":null,"url":null})");
  const CrmEntity e = entity("Lead", "https://crm.test/lead/new");
  EXPECT_EQ(CrmEntity::fromJson(e.toJson()), e);
}

TEST(CrmContactEntityBlocTest, LoadsThenSelects) {
  auto service = std::make_shared<ScriptedService>();
  service->answer = {entity("Contact", "https://crm.test/c"), entity("Lead", "https://crm.test/l")};
  CrmContactEntityBloc bloc(service);
  EXPECT_TRUE(std::holds_alternative<crm_entity::InitialState>(bloc.state()));
  std::vector<CrmContactEntityState> seen;
  // Listening starts after the initial state was checked, so that state is not among the recorded
  // ones and the load accounts for both entries in seen.
  bloc.listen(&bloc, [&](const CrmContactEntityState& s) { seen.push_back(s); });
  bloc.add(LoadCrmContactEntityEvent{});
  settle();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<crm_entity::LoadingCrmEntitiesState>(seen[0]));
  // The loaded state carries the list and no selection. Comparing the whole variant checks both at
  // once.
  EXPECT_EQ(seen[1], CrmContactEntityState(crm_entity::LoadedCrmEntitiesState{service->answer, std::nullopt}));
  bloc.add(SelectEntityEvent{service->answer[1]});
  // No settle comes between the event and this check, so the selection has to be in the state by
  // the time add returns.
  EXPECT_EQ(bloc.state(), CrmContactEntityState(crm_entity::LoadedCrmEntitiesState{service->answer, service->answer[1]}));
}

class CrmSheetTest : public ::testing::Test {
 protected:
  // The root host is installed on the window before any sheet opens, because the notice appears
  // over that window and is later searched for among its children.
  void SetUp() override {
    window = std::make_unique<QWidget>();
    window->resize(400, 700);
    RootHost::install(window.get());
    window->show();
  }
  // The notice is hidden while its window still exists. The sheet is a child of the window and
  // goes with it, so its pointer is cleared first, and the last settle runs deletions still
  // queued.
  void TearDown() override {
    CrmRedirectingPopupWidget::hidePopUp();
    widget = nullptr;
    window.reset();
    settle();
  }
  // Builds a sheet over the current service script, so a test must fill answer or fail beforehand.
  // The window owns the sheet. A test that opens a second one deletes the first itself, since this
  // overwrites the pointer.
  CrmContactEntityWidget* open() {
    auto bloc = std::make_unique<CrmContactEntityBloc>(service);
    CrmContactEntityPorts ports;
    // The ports record what the sheet asks for instead of doing it: no browser opens, and the
    // sheet stays alive after "closing", so it can still be inspected.
    ports.openUrl = [this](const QString& url) { opened << url; };
    ports.closeSheet = [this] { ++closed; };
    widget = new CrmContactEntityWidget(std::move(bloc), ports, window.get());
    widget->resize(400, 350);
    widget->show();
    settle();
    return widget;
  }
  // Visibility is judged relative to the sheet, so a label counts when nothing between it and the
  // sheet is hidden, whatever the state of the window around it.
  QStringList shownTexts() const {
    QStringList out;
    for (QLabel* l : widget->findChildren<QLabel*>())
      if (l->isVisibleTo(widget)) out << l->text();
    return out;
  }

  std::shared_ptr<ScriptedService> service = std::make_shared<ScriptedService>();
  std::unique_ptr<QWidget> window;
  CrmContactEntityWidget* widget = nullptr;
  QStringList opened;
  int closed = 0;
};

TEST_F(CrmSheetTest, TwoTypesSelectingTheSecondChecksItAndEnablesContinue) {
  service->answer = {entity("Contact", "https://crm.test/contact/new"), entity("Lead", "https://crm.test/lead/new")};
  open();
  EXPECT_EQ(service->asked, 1) << "loaded as the sheet opens";
  ASSERT_EQ(widget->rows().size(), 2);
  EXPECT_TRUE(shownTexts().contains("Select entity type"));
  ASSERT_NE(widget->continueButton(), nullptr);
  // With nothing selected yet, the button is present but disabled, unlike the empty list, where
  // there is no button at all.
  EXPECT_FALSE(widget->continueButton()->isEnabled());
  EXPECT_EQ(widget->findChild<QLabel*>(QStringLiteral("crmEntityCheck")), nullptr);
  QTest::mouseClick(widget->rows()[1], Qt::LeftButton);
  settle();
  // The rows are fetched again after the click rather than kept from before it, so the test does
  // not depend on the old row widgets surviving the selection.
  const auto rows = widget->rows();
  ASSERT_EQ(rows.size(), 2);
  // The mark has to be on the clicked row and absent from the other, which a search over the whole
  // sheet could not tell apart.
  EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("crmEntityCheck")), nullptr);
  EXPECT_NE(rows[1]->findChild<QLabel*>(QStringLiteral("crmEntityCheck")), nullptr);
  EXPECT_TRUE(widget->continueButton()->isEnabled());
  QTest::mouseClick(widget->continueButton(), Qt::LeftButton);
  settle();
  // The second row was clicked, so exactly its address is expected, once.
  EXPECT_EQ(opened, QStringList{"https://crm.test/lead/new"});
  EXPECT_EQ(closed, 1);
  ASSERT_NE(CrmRedirectingPopupWidget::holder(), nullptr);
  QWidget* notice = CrmRedirectingPopupWidget::holder()->overlayEntry();
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->findChild<QLabel*>(QStringLiteral("crmRedirectingTitle"))->text(), "Redirecting...");
  EXPECT_EQ(notice->findChild<QLabel*>(QStringLiteral("crmRedirectingText"))->text(),
            "CRM will open in your browser for entity creation");
}

// Entity names come from the CRM's configuration: their tooltips show them as text.
TEST_F(CrmSheetTest, AnEntityNameThatLooksLikeMarkupShowsAsItStands) {
  // One name is full markup and the other has a bare ampersand, so both a tag being interpreted
  // and an ampersand being altered would show up.
  service->answer = {entity("<h1>Lead</h1><a href='https://x.test'>go</a>", "https://crm.test/lead/new"),
                     entity("Tom & Jerry", "https://crm.test/x")};
  open();
  const auto rows = widget->rows();
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(kqtest::shownToolTip(rows[0]->findChild<QLabel*>(QStringLiteral("crmEntityName"))->toolTip()),
            "<h1>Lead</h1><a href='https://x.test'>go</a>");
  EXPECT_EQ(kqtest::shownToolTip(rows[1]->findChild<QLabel*>(QStringLiteral("crmEntityName"))->toolTip()), "Tom & Jerry");
}

// Selecting and continuing have separate conditions: the row gets its check mark, yet an empty
// name keeps the button disabled although the URL would open.
TEST_F(CrmSheetTest, AnEmptyNameCanBeSelectedButLeavesContinueDisabled) {
  service->answer = {entity("", "https://crm.test/x")};
  open();
  QTest::mouseClick(widget->rows()[0], Qt::LeftButton);
  settle();
  EXPECT_NE(widget->rows()[0]->findChild<QLabel*>(QStringLiteral("crmEntityCheck")), nullptr);
  EXPECT_FALSE(widget->continueButton()->isEnabled());
}

TEST_F(CrmSheetTest, NoTypesNoContinueAndAFailedLoadKeepsTheSpinner) {
  // The script's answer is empty by default, so this first opening is a successful load of no
  // entities.
  open();
  EXPECT_TRUE(shownTexts().contains("No entity found"));
  EXPECT_EQ(widget->findChild<QLabel*>(QStringLiteral("crmEntityEmpty"))->accessibleName(), "Empty crm entity text");
  EXPECT_EQ(widget->continueButton(), nullptr);
  // Removed before the second opening so that the failed load is judged on a new sheet with its
  // own holder.
  delete widget;
  service->fail = true;
  open();
  // A failed load has no state of its own here: the holder stays in loading, which is why the
  // spinner remains and no button appears.
  EXPECT_TRUE(std::holds_alternative<crm_entity::LoadingCrmEntitiesState>(widget->bloc().state()));
  EXPECT_NE(widget->findChild<LoaderSpinner*>(), nullptr);
  EXPECT_EQ(widget->continueButton(), nullptr);
}

TEST_F(CrmSheetTest, WhichUrlsOpen) {
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {{"https://crm.test/new", true}, {"http://crm.test/new", true}, {nullptr, false},
               {"", false},                    {"javascript:alert(1)", false}, {"file:///etc/passwd", false}};
  for (const Case& c : cases) {
    service->answer = {entity("Lead", c.url)};
    // Both records are cleared for each case, because the fixture is shared by the whole loop and
    // the counts would otherwise add up.
    opened.clear();
    closed = 0;
    open();
    // The selection and the press go straight to the holder and the widget, so the outcome does
    // not depend on row geometry or mouse delivery.
    widget->bloc().add(SelectEntityEvent{service->answer[0]});
    settle();
    widget->pressContinue();
    settle();
    EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << (c.url ? c.url : "(none)");
    EXPECT_EQ(closed, 1) << "the sheet closes either way";
    EXPECT_NE(CrmRedirectingPopupWidget::holder(), nullptr) << "the notice shows either way";
    delete widget;
  }
}

TEST_F(CrmSheetTest, ContinueInTwoSheetsLeavesOneNoticeTheSecond) {
  service->answer = {entity("Lead", "https://crm.test/lead/new")};
  QList<QWidget*> notices;
  for (int i = 0; i < 2; ++i) {
    open();
    widget->bloc().add(SelectEntityEvent{service->answer[0]});
    settle();
    widget->pressContinue();
    settle();
    // The first pointer may be dangling once the second notice replaces it, so it is kept but not
    // used afterwards.
    notices << CrmRedirectingPopupWidget::holder()->overlayEntry();
    delete widget;
  }
  // Lets the replaced notice be deleted before counting, as a widget waiting for deferred deletion
  // is still a child of the window.
  settle();
  EXPECT_EQ(window->findChildren<CrmRedirectingPopupWidget*>().size(), 1);
  EXPECT_EQ(window->findChild<CrmRedirectingPopupWidget*>(), notices[1]);
  QTest::mouseClick(notices[1]->findChild<QWidget*>(QStringLiteral("crmRedirectingClose")), Qt::LeftButton);
  settle();
  // Closing must clear the shared holder as well as remove the widget, otherwise a later opening
  // would find a notice that is gone.
  EXPECT_EQ(CrmRedirectingPopupWidget::holder(), nullptr);
  EXPECT_TRUE(window->findChildren<CrmRedirectingPopupWidget*>().isEmpty());
}

}  // namespace
}  // namespace contacts
