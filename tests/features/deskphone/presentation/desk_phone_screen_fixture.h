/*
 * Sets up what the desk-phone tests share and drives it the way a user and the live feed would.
 * The holder lives for the whole test while open() puts a new panel over it, so a category, text
 * or draft kept in the holder passes from one opening to the next. What the panel and holder send
 * out ends in the fixture's counters and lists, or in the scripted repository, where the tests
 * read it. Saves and fetches are coroutines, so a test must let the event loop turn before it
 * reads their results.
 */
#pragma once
// The desk-phone notes panel and banner over a DeskPhoneBloc with scripted use cases
// (categories held back until the test answers, saves recorded), a tracked call set by
// hand, and a 400 by 700 window with its layer host.

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>

#include "components/app_button.h"
#include "components/app_dropdown.h"
#include "components/app_fonts.h"
#include "components/dialog_layer.h"
#include "components/text_controller.h"
#include "components/root_host.h"
#include "core/bloc/state_holder.h"
#include "features/deskphone/presentation/bloc/desk_phone_bloc.h"
#include "features/deskphone/presentation/pages/desk_phone_notes_bottom_sheet.h"
#include "features/deskphone/presentation/widgets/desk_phone_call_overlay.h"

namespace deskphone_test {

using categories::Category;

// Category answers wait until the test releases them; saves succeed unless told.
class ScriptedCategories : public categories::CategoryRepository {
 public:
  // The filter is recorded but does not narrow the answer; the whole list comes back. Nothing is
  // awaited here, so the answer is ready as soon as the call is made.
  QCoro::Task<std::vector<Category>> fetchCategories(std::optional<QString> entity) override {
    filters.push_back(entity);
    // A copy: g++ 12 moves a member named in co_return.
    co_return std::vector<Category>(list);
  }
  QCoro::Task<categories::SaveResult> createCallCategory(QString callId, std::optional<QString> name) override {
    // One string holds both arguments, as in "desk-call-1|Interview", with "none" in place of a
    // missing name, so a test can compare the whole list at once.
    callCategories.push_back(callId + u'|' + name.value_or(QStringLiteral("none")));
    co_return categories::SaveResult{QStringLiteral("ok"), true};
  }
  QCoro::Task<categories::SaveResult> createQueueCategory(std::optional<QString> name, QString interaction) override {
    queueCategories.push_back(interaction + u'|' + name.value_or(QStringLiteral("none")));
    co_return categories::SaveResult{QStringLiteral("ok"), true};
  }
  QCoro::Task<categories::SaveResult> createNote(entities::Note note, std::optional<QString>,
                                                 std::optional<QString>) override {
    notes.push_back(note);
    co_return categories::SaveResult{QStringLiteral("ok"), true};
  }
  // Read anew at each fetch, so a test changes the offer by assigning to it before open().
  std::vector<Category> list;
  std::vector<std::optional<QString>> filters;
  QStringList callCategories;
  QStringList queueCategories;
  std::vector<entities::Note> notes;
};

// The holder's constructor takes a use case for placing calls, and these tests place none.
class NoDeskPhone : public deskphone::DeskPhoneRepository {
 public:
  QCoro::Task<std::optional<QString>> createDeskPhoneCall(QString, QString, QString, QString) override {
    co_return std::nullopt;
  }
};

// A state holder standing for the live feed: its states rebuild the panel's buttons.
class FeedStandIn : public core::bloc::StateHolder<int> {
 public:
  FeedStandIn() : StateHolder(0) {}
  // Counting up makes each state differ from the one before, so it cannot be taken for a repeat.
  void bump() { emit(state() + 1); }
};

// An outbound or inbound call between the same two people. Its callId ties drafts to the call, its
// userId decides the banner's notes icon, and the interaction id stays unset, so it is no queue
// call unless a test gives it one.
inline entities::LiveFeed deskCall(const char* status, bool outbound = true) {
  entities::LiveFeed c;
  c.id = QStringLiteral("feed-1");
  c.callId = QStringLiteral("desk-call-1");
  c.status = QString::fromLatin1(status);
  c.direction = outbound ? QStringLiteral("OUTBOUND") : QStringLiteral("INBOUND");
  c.callerName = QStringLiteral("Robin Desk");
  c.callerPhoneNumber = QStringLiteral("+12125550100");
  c.calleeName = QStringLiteral("Ada Lovelace");
  c.calleePhoneNumber = QStringLiteral("+12125550142");
  c.contactId = QStringLiteral("contact-7");
  c.userId = QStringLiteral("desk-user");
  return c;
}

class DeskPhoneScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    AppFonts::load();
    window = std::make_unique<QWidget>();
    window->resize(400, 700);
    RootHost::install(window.get());
    repo = std::make_shared<ScriptedCategories>();
    // The second and third entries show the two ways of having no entity, a missing one and an
    // empty one. The order matters too, since the first category shown is preselected.
    repo->list = {{QStringLiteral("Interview"), QStringLiteral("goal-1"), QStringLiteral("candidate")},
                  {QStringLiteral("Support"), QStringLiteral("ext-2"), std::nullopt},
                  {QStringLiteral("Billing"), std::nullopt, QString()}};
    deskphone::DeskPhoneBlocPorts p;
    p.notes.crmContactsRestricted = [] { return std::optional<bool>(false); };
    p.notes.track = [this](const QString& e) { tracked << e; };
    p.notes.showToast = [this](const QString& m) { toasts << m; };
    holder = std::make_unique<deskphone::DeskPhoneBloc>(p, std::make_shared<categories::CategoryUseCase>(repo),
                                                        std::make_shared<deskphone::C2cDeskPhoneUseCase>(
                                                            std::make_shared<NoDeskPhone>()));
  }
  // The panel is a child of the window and dies with it, so its pointer is only set to null. The
  // window must go before the holder, because the panel was given a bare pointer to it. Leaving
  // this to the members' own destruction would take the feed and the holder first.
  void TearDown() override {
    deskphone::DeskPhoneCallOverlay::hideDeskPhoneCallOverlay();
    panel = nullptr;
    window.reset();
    holder.reset();
  }
  // Opens the panel for the call; the CRM name answers at once unless `hold`.
  void open(entities::LiveFeed call, std::optional<QString> entity = std::nullopt, bool load = true) {
    deskphone::DeskPhoneNotesPorts ports;
    // The port reads the member whenever it is asked, so a later setTracked reaches a panel that
    // is already open.
    ports.trackedCall = [this] { return tracked_; };
    ports.liveFeed = &feed;
    ports.crmIntegrationName = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(crm); };
    if (!load) ports.crmIntegrationName = nullptr;
    ports.liveFeedReset = [this] { ++liveFeedResets; };
    ports.close = [this] { ++closes; };
    // On the first opening the pointer is null and delete does nothing. Later it removes the old
    // panel before a second one works on the same holder.
    delete panel;
    panel = new deskphone::DeskPhoneNotesBottomSheet(holder.get(), std::move(call), std::move(entity), ports, window.get());
    panel->setGeometry(0, 140, 400, 560);
    panel->show();
    window->show();
    (void)QTest::qWaitForWindowExposed(window.get());
    QTest::qWait(10);
  }
  // The call is stored before the feed is bumped, because the rebuild that the bump sets off asks
  // for the tracked call.
  void setTracked(std::optional<entities::LiveFeed> c) {
    tracked_ = std::move(c);
    feed.bump();
  }
  AppButton* primary() const { return static_cast<AppButton*>(panel->primaryButton()); }
  // Both the field and the holder must learn the text. The field is set first so that
  // currentNote() already carries it when the event is made.
  void type(const QString& text) {
    panel->noteController()->setText(text);
    holder->add(deskphone::OnNoteChangeEvent{text, panel->currentNote()});
  }
  void choose(int i) {
    const auto shown = holder->shownCategories();
    holder->add(deskphone::CategorySelectedEvent{shown.at(size_t(i)), panel->currentNote()});
  }

  std::unique_ptr<QWidget> window;
  std::shared_ptr<ScriptedCategories> repo;
  std::unique_ptr<deskphone::DeskPhoneBloc> holder;
  deskphone::DeskPhoneNotesBottomSheet* panel = nullptr;
  FeedStandIn feed;
  std::optional<entities::LiveFeed> tracked_;
  std::optional<QString> crm = QStringLiteral("Salesforce");
  QStringList tracked;
  QStringList toasts;
  int liveFeedResets = 0;
  int closes = 0;
};

}  // namespace deskphone_test
