// Screenshots of the LIVE FEED tab on a real X server at scale 1: loading, the three
// empty texts, the cards of waiting, ongoing, queue and desk-phone calls with active
// and greyed monitor/whisper/barge buttons, the explanation dialog and the refusal
// toast. Each also checks what it shows, so a blank or wrong picture fails.

#include "../../live_feed_fakes.h"

#include "components/app_message.h"
#include "components/modal_overlay.h"
#include "components/root_host.h"
#include "components/widget_view.h"
#include "core/time/virtual_clock.h"
#include "features/calls/live_feed/presentation/blocs/live_feed/live_feed_bloc.h"
#include "features/calls/live_feed/presentation/pages/live_feed_tab.h"
#include "features/calls/live_feed/presentation/widgets/live_feed_list_model.h"
#include "utils/user_locale_provider.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

using namespace live_feed;
using namespace live_feed::testing;
using namespace std::chrono_literals;

namespace {

// Turns the event loop in slices of up to 20 ms until done() holds or the time runs out. The
// result is a fresh call of done(), so the predicate must be cheap and repeatable, and a condition
// met in the last slice still counts.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents() leaves deferred deletes in the queue when no exec() loop is running, so they
    // are sent by hand. Without this, widgets dropped with deleteLater() would stay alive and
    // could still be found or drawn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return done();
}
// The predicate is false throughout, so the loop runs for the full time; use it where there is no
// condition to wait for.
void pump(int ms) { waitFor([] { return false; }, ms); }

// Gives layout, painting and short animations 300 ms, then reads the window's pixels back from the
// screen. At scale 1 a pixel of the image has the same coordinates as in the widget, which is what
// lets the tests look up areas by widget geometry. The image is saved before the tests examine it,
// so a failing check still leaves its picture behind.
QImage shot(QWidget* w, const QString& name) {
  pump(300);
  QImage img = w->screen()->grabWindow(w->winId()).toImage();
  const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
  QDir().mkpath(dir);
  EXPECT_TRUE(img.save(dir + QStringLiteral("/live_feed_") + name + QStringLiteral(".png"))) << name.toStdString();
  return img;
}

// Counts the pixels that are not pure white, so smoothed edges count as ink too and the area must
// have a white background. right() and bottom() of a QRect are inclusive: QRect(150, 300, 100,
// 150) covers x 150 to 249 and y 300 to 449. The image bounds cut off the far edges, but the area
// must start inside the image.
int inked(const QImage& img, const QRect& area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom() && y < img.height(); ++y)
    for (int x = area.left(); x <= area.right() && x < img.width(); ++x)
      if (img.pixelColor(x, y) != QColor(Qt::white)) ++n;
  return n;
}

// How many pixels lie close to a colour (the purple of active buttons, the greyed ones').
int near(const QImage& img, const QRect& area, QColor c) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom() && y < img.height(); ++y)
    for (int x = area.left(); x <= area.right() && x < img.width(); ++x) {
      const QColor p = img.pixelColor(x, y);
      // Each channel must differ by less than 40. For the purple (110, 74, 252) that accepts red
      // 71 to 149, green 35 to 113 and blue from 213. For the grey (194, 194, 194) it accepts 155
      // to 233, so the white background (255) is left out.
      if (std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40 && std::abs(p.blue() - c.blue()) < 40)
        ++n;
    }
  return n;
}

// Builds an inbound external call created 75 seconds ago, with the one callId as both id and
// callId. answeredAt stays unset; callers that want a running call set it themselves on the
// returned event.
graphql::ExternalCallSubscription pushed(const QString& callId, graphql::CallStatus status, const QString& userId,
                                         const QString& agent, const QString& caller, const QString& number) {
  graphql::ExternalCallSubscription e;
  e.typeName = QStringLiteral("ExternalCall");
  e.id = callId;
  e.callId = callId;
  e.status = status;
  e.userId = userId;
  e.direction = graphql::CallDirection::INBOUND;
  e.localCallerIdName = agent;
  e.localCallerIdNumber = QStringLiteral("201");
  e.remoteCallerIdName = caller;
  e.remoteCallerIdNumber = number;
  e.createdAt = core::DateTime::now().subtract(std::chrono::seconds(75));
  // The fragment has to be put in place before its id can be written through the arrow.
  e.user = graphql::ExternalCallSubscriptionUserFragment{};
  e.user->id = userId;
  return e;
}

// Puts a real LiveFeedTab and LiveFeedBloc in a 400 by 700 window, with the repository replaced by
// a fake that reads the shared World. A test steers the answers through world, the shown calls
// through fill() and the filter through filter, then compares the tab's state with the grabbed
// pixels.
class LiveFeedScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<QWidget>();
    host->resize(400, 700);
    RootHost::install(host.get());
    auto* col = new QVBoxLayout(host.get());
    col->setContentsMargins(0, 0, 0, 0);
    // The overlay is a child of the host but is not added to its layout, so nothing sizes it until
    // showModal sets its geometry.
    overlay = new ModalOverlay(host.get());
    overlay->hide();

    LiveFeedPorts p;
    // The lambda holds its own reference to the World, so changes a test makes after SetUp, such
    // as pageDelay or mwbAnswer, are seen by the use cases.
    p.useCase = [w = world] { return std::make_shared<LiveFeedFetchUseCase>(std::make_shared<FakeRepository>(w)); };
    p.tokenUserId = []() -> QCoro::Task<std::optional<QString>> {
      const std::optional<QString> id = QStringLiteral("u-me");
      co_return id;
    };
    // The id u-me is the same in the token, the stored id and both viewer ports, and fill() uses
    // it for own1 and desk1. Changing it in one place would stop those cards from counting as the
    // user's own.
    p.storedUserId = [] { return std::optional<QString>(QStringLiteral("u-me")); };
    p.isLoggedIn = [] { return true; };
    p.viewer = [] { return ViewerRoles{true, false, false, QStringLiteral("u-me")}; };
    bloc = std::make_unique<LiveFeedBloc>(filter, std::move(p));

    LiveFeedTabPorts t;
    t.track = [](const QString&, const Json&) {};
    t.showModal = [this](core::navigation::ViewRef v) {
      // Fitted to the host on each showing, then raised above the tab, which was created later and
      // would otherwise lie on top.
      overlay->setGeometry(host->rect());
      overlay->showModal(ui::buildView(v, overlay));
      overlay->raise();
      modals.push_back(v);
    };
    t.dismissModal = [this] { overlay->hideModal(); };
    // The toast is shown on the host, so it lands in the screenshot and among the labels that the
    // toast test searches.
    t.toast = [this](const QString& m) { ::showToast(host.get(), m); };
    t.viewer = [] { return MwbViewer{true, false, QStringLiteral("u-me"), true}; };
    t.isNoteLocationSoftPhone = [] { return true; };
    t.crmNotesAndCategoriesInSoftPhone = [] { return true; };
    t.showDeskPhoneNotes = [](const entities::LiveFeed&, std::optional<QString>) {};
    // The tab gets plain pointers to the bloc and the filter, so both must outlive it. The host
    // owns the tab as its Qt parent.
    tab = new LiveFeedTab(bloc.get(), &filter, std::move(t), host.get());
    host->layout()->addWidget(tab);
    host->show();
    // An unexposed window has no pixels to grab, so no test body starts before the X server shows
    // it.
    ASSERT_TRUE(waitFor([this] { return host->windowHandle() && host->windowHandle()->isExposed(); }));
  }
  // The host goes first because it deletes the tab, which still points to the bloc.
  void TearDown() override {
    host.reset();
    bloc.reset();
  }

  // A waiting call, an agent's ongoing call, the user's own call, an internal call, a
  // queue call with its agent still unknown and the user's own desk-phone call.
  void fill() {
    // The newest event ends up on top, so the sending order is the reverse of the rows: desk1,
    // sent first, becomes row 5 and wait1, sent last, row 0. The tests address cards by these
    // numbers, so a call added here shifts them.
    graphql::CreateDeskPhoneCallResult d;
    d.callId = QStringLiteral("desk1");
    // The desk-phone result carries status and direction as strings, where pushed() uses the
    // enums.
    d.status = QStringLiteral("IN_PROGRESS");
    d.userId = QStringLiteral("u-me");
    d.direction = QStringLiteral("OUTBOUND");
    d.deviceType = QStringLiteral("deskphone");
    d.localCallerIdName = QStringLiteral("Me on the desk phone");
    d.remoteCallerIdName = QStringLiteral("Northwind Traders");
    d.remoteCallerIdNumber = QStringLiteral("+442079460021");
    d.answeredAt = core::DateTime::now().subtract(std::chrono::seconds(42));
    d.createdAt = core::DateTime::now().subtract(std::chrono::seconds(50));
    d.user = graphql::ExternalCallSubscriptionUserFragment{};
    d.user->id = QStringLiteral("u-me");
    bloc->onDeskPhoneCallEvent(d);
    auto queue = pushed("queue1", graphql::CallStatus::IN_PROGRESS, "u-agent2", "", "Fabrikam", "+442079460022");
    queue.interactionId = QStringLiteral("int-1");
    queue.queueNumber = QStringLiteral("300");
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, which gives one card a duration beyond an
    // hour.
    queue.answeredAt = core::DateTime::now().subtract(std::chrono::seconds(3725));
    bloc->onCallEvent(queue);
    auto internal = pushed("int1", graphql::CallStatus::IN_PROGRESS, "u-agent3", "Grace Hopper", "Alan Turing", "202");
    // Replaces the ExternalCall type that pushed() has set; this is what makes the call internal
    // and its buttons grey.
    internal.typeName = QStringLiteral("InternalCall");
    internal.answeredAt = core::DateTime::now().subtract(std::chrono::seconds(5));
    bloc->onCallEvent(internal);
    auto own = pushed("own1", graphql::CallStatus::IN_PROGRESS, "u-me", "Me", "Contoso Ltd", "+442079460023");
    own.answeredAt = core::DateTime::now().subtract(std::chrono::seconds(65));
    bloc->onCallEvent(own);
    auto talking = pushed("talk1", graphql::CallStatus::IN_PROGRESS, "u-agent", "Ada Lovelace", "Bob Smith", "+442079460024");
    talking.answeredAt = core::DateTime::now().subtract(std::chrono::seconds(125));
    bloc->onCallEvent(talking);
    // A caller name of 300 letters cannot fit the 400-pixel window, so the picture also shows how
    // a card copes with overlong text.
    bloc->onCallEvent(pushed("wait1", graphql::CallStatus::PENDING, "u-agent", "Ada Lovelace", QString(300, u'x'), "+442079460025"));
    pump(1200);  // a tick
  }

  utils::FixedUserLocale locale{QStringLiteral("en-GB")};
  // Built from locale, so it has to be declared after it; members are destroyed in reverse, which
  // keeps locale alive for as long as this one.
  utils::ScopedUserLocaleProvider scopedLocale{locale};
  std::shared_ptr<World> world = std::make_shared<World>();
  LiveFeedFilterBloc filter;
  std::unique_ptr<LiveFeedBloc> bloc;
  std::unique_ptr<QWidget> host;
  // This and tab are owned by the host and dangle once TearDown has reset it.
  ModalOverlay* overlay = nullptr;
  LiveFeedTab* tab = nullptr;
  std::vector<core::navigation::ViewRef> modals;
};

TEST_F(LiveFeedScreens, Loading) {
  world->pageDelay = std::chrono::hours(1);  // the request stays open
  bloc->add(FetchLiveFeed{});
  const QImage img = shot(host.get(), QStringLiteral("loading"));
  EXPECT_EQ(tab->view(), LiveFeedTab::View::loading);
  EXPECT_GT(inked(img, QRect(150, 300, 100, 150)), 50);  // the spinner in the middle
}

// The cases share one filter and run in order. The first changes nothing and therefore shows the
// starting filter, so it must stay ahead of the two that switch it.
TEST_F(LiveFeedScreens, EmptyTexts) {
  struct Case {
    std::function<void()> select;
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {[] {}, "empty_all", "No Live Calls to show yet"},
      {[&] { filter.add(OnWaitingLiveFeedFilterEvent{}); }, "empty_waiting", "No Waiting Calls to show."},
      {[&] { filter.add(OnGoingLiveFeedFilterEvent{}); }, "empty_ongoing", "No Ongoing Calls to show."},
  };
  for (const auto& c : cases) {
    c.select();
    const QImage img = shot(host.get(), QString::fromUtf8(c.name));
    EXPECT_EQ(tab->emptyText(), QString::fromUtf8(c.text));
    EXPECT_GT(inked(img, QRect(0, 250, 400, 200)), 500) << c.name;  // picture and text in the middle
  }
}

TEST_F(LiveFeedScreens, CardsWithActiveAndGreyedButtons) {
  fill();
  // The row numbers below mean the intended calls only when all six are present, so a different
  // count ends the test here.
  ASSERT_EQ(tab->model()->rowCount(), 6);
  const QImage img = shot(host.get(), QStringLiteral("cards"));
  // visualRect() is relative to the list's viewport, so it is moved by the viewport's position in
  // the host to match the image. It is worked out at each call and follows scrolling.
  auto rowRect = [this](int row) { return tab->list()->visualRect(tab->model()->index(row)).translated(tab->list()->viewport()->mapTo(host.get(), QPoint())); };
  // The waiting card (row 0) has no buttons: its right end stays without purple.
  const QColor purple(0x6E, 0x4A, 0xFC);
  const QColor greyed(0xC2, 0xC2, 0xC2);
  // Only the left and top edges move: 200 pixels are cut from the left and 70 from the top,
  // leaving the lower right part of the card.
  const QRect waitingBand = rowRect(0).adjusted(200, 70, 0, 0);
  EXPECT_EQ(near(img, waitingBand, purple), 0);
  // An agent's ongoing call (row 1): active buttons.
  EXPECT_GT(near(img, rowRect(1).adjusted(250, 70, 0, 0), purple), 40);
  // The user's own call (row 2) and the internal call (row 3): greyed.
  EXPECT_EQ(near(img, rowRect(2).adjusted(250, 70, 0, 0), purple), 0);
  // The absence of purple alone would also pass with no buttons drawn, so the grey has to be there
  // as well.
  EXPECT_GT(near(img, rowRect(2).adjusted(250, 70, 0, 0), greyed), 40);
  EXPECT_EQ(near(img, rowRect(3).adjusted(250, 70, 0, 0), purple), 0);
  // The queue call (row 4) is active.
  EXPECT_GT(near(img, rowRect(4).adjusted(250, 70, 0, 0), purple), 40);

  // The user's own desk-phone call (row 5): the desk-phone mark and the purple notes button.
  tab->list()->scrollToBottom();
  // Scrolling made the first picture stale, so a new one is taken, and the rectangle of row 5 is
  // computed afterwards to fit it.
  const QImage bottom = shot(host.get(), QStringLiteral("cards_desk_phone"));
  const QRect desk = rowRect(5).adjusted(250, 70, 0, 0);
  EXPECT_GT(inked(bottom, desk), 100);
  EXPECT_GT(near(bottom, desk, purple), 20);
  EXPECT_GT(near(bottom, desk, QColor(0x40, 0x41, 0x52)), 20);  // the desk-phone mark's ink
}

TEST_F(LiveFeedScreens, DialogAndRefusalToast) {
  fill();
  graphql::GenericStringValueResult refused;
  refused.success = false;
  // The list needs one element before front() may be used in the next line.
  refused.errors = std::vector<graphql::ResultError>{graphql::ResultError{}};
  refused.errors->front().message = QStringLiteral("The call has already ended");
  // Set before the press, since the request it starts is answered from the World.
  world->mwbAnswer = refused;
  tab->press(1, LiveFeedCardDelegate::Button::monitor);
  // No events are processed between the press and this check, so the dialog has to open within
  // press() itself. The refusal arrives later, during the wait inside shot(), which is why one
  // picture holds both.
  ASSERT_EQ(modals.size(), 1u);
  const QImage img = shot(host.get(), QStringLiteral("dialog_and_toast"));
  EXPECT_TRUE(overlay->isVisible());
  const auto labels = overlay->findChildren<QLabel*>();
  bool found = false;
  for (auto* l : labels) found |= l->text().contains(QStringLiteral("help you listen to the call"));
  EXPECT_TRUE(found);
  bool toast = false;
  // Hidden labels are skipped, so text that exists but is not on show does not count as a toast.
  for (auto* l : host->findChildren<QLabel*>()) toast |= l->isVisible() && l->text() == QStringLiteral("The call has already ended");
  EXPECT_TRUE(toast);
}

}  // namespace
