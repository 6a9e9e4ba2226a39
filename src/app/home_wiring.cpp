/*
 * Assembles the signed-in shell: it gives the router a frame builder and tab pages, answers the
 * ports of other parts, and puts the dial-link question on the modal layer. Most of what is
 * installed here is a callback, so the user, router and application holder are looked up when it
 * runs and may be missing then. Pages go in by location, real ones before placeholders, because a
 * placeholder is added only where no page is registered. installSignedInShell runs the whole
 * sequence, and its order decides which implementation a port ends up with.
 */
#include "app/home_wiring.h"

#include "app/contact_form_wiring.h"
#include "app/live_feed_wiring.h"
#include "app/add_to_call_wiring.h"
#include "app/in_call_wiring.h"
#include "features/dial/presentation/pages/dial_call_state.h"
#include "features/dial/presentation/widgets/call_keypad_panel.h"
#include "features/dial/presentation/widgets/dial_ports.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "app/app_router.h"
#include "app/call_details_wiring.h"
#include "app/later_feature.h"
#include "app/contact_wiring.h"
#include "app/contacts_page_wiring.h"
#include "app/import_share_wiring.h"
#include "app/teammate_wiring.h"
#include "app/history_wiring.h"
#include "app/voicemail_wiring.h"
#include "app/navigation_table.h"
#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/user_bloc.h"
#include "bloc/deeplink_handler.h"
#include "bloc/nav_manager.h"
#include "components/app_alert_dialog.h"
#include "components/app_bars.h"
#include "components/app_button.h"
#include "components/style.h"
#include "components/widget_view.h"
#include "core/navigation/navigator.h"
#include "features/campaigns/presentation/pages/campaign_detail_root.h"
#include "features/campaigns/presentation/pages/campaigns_page.h"
#include "app/sms_wiring.h"
#include "loggers/app_logger.h"
#include "features/home/presentation/pages/home_screen.h"
#include "platform/window/app_window.h"

namespace app {

namespace {

// One fallback row: the route key the router is asked for, and the app bar text shown while a
// placeholder stands there.
struct TabPage {
  const char* location;
  const char* title;
};
// The tab pages and what their bars say until their features fill them.
const TabPage kTabPages[] = {
    {"/contacts", "CONTACTS"}, {"/calls", "CALLS"}, {"/dialpad", "KEYPAD"}, {"/messages", "MESSAGES"}, {"/campaigns", "CAMPAIGNS"},
};

QLabel* label(const QString& text, const AppTextStyle& style, QWidget* parent) {
  auto* l = ui::styledLabel(text, style, parent, true);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

}  // namespace

// Builds a page that names itself. The page name is also kept as a property on the widget, so it
// can be read without looking for the label.
QWidget* placeholderTabPage(const QString& title, const QString& page) {
  auto* w = new QWidget;
  w->setObjectName(QStringLiteral("placeholderPage"));
  w->setProperty("kqPage", page);
  // Qt paints a widget's own background from the palette's Window colour when auto-fill is on, so
  // this flag and the palette change below work as a pair.
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, ui::color(AppColors::white));
  w->setPalette(pal);
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  KestrelioAppBar::Options o;
  o.title = title;
  col->addWidget(new KestrelioAppBar(o, w));
  // This stretch and the equal one after the hint share the free height, which keeps the two
  // labels vertically centred under the bar.
  col->addStretch(1);
  auto* name = label(page, AppHomeText::placeholderTitle(), w);
  name->setObjectName(QStringLiteral("placeholderTitle"));
  col->addWidget(name);
  col->addSpacing(8);
  auto* hint = label(QStringLiteral("This screen arrives with its feature."), AppHomeText::placeholderHint(), w);
  hint->setObjectName(QStringLiteral("placeholderHint"));
  col->addWidget(hint);
  col->addStretch(1);
  return w;
}

// Every way out of the dialog goes through one shared reply, so the caller hears a single answer.
// For example, pressing "Call" runs the callback with true and empties it; when the dialog is
// destroyed later, the reply with false finds nothing left to call.
QWidget* dialConfirmationDialog(const bloc::DialConfirmation& what, std::function<void(bool)> answer, QWidget* parent) {
  // Answered once: by a button, the cross, or (as "Cancel") when the dialog goes away.
  auto once = std::make_shared<std::function<void(bool)>>(std::move(answer));
  // The callback is swapped out before it runs, so a second reply made from inside it, or after
  // it, does nothing. The lambda holds the shared pointer by value, and its copies therefore empty
  // the same callback.
  auto reply = [once](bool call) {
    if (auto f = std::exchange(*once, {})) f(call);
  };
  auto dismiss = [] {
    if (auto* app = bloc::nav::appBloc()) app->add(bloc::AppDismissModalEvent{false});
  };
  auto* call = AppButton::primary([reply, dismiss] {
    // The reply must come before the dismissal: dismissing can destroy the dialog, and its
    // destruction answers false, which would then win over "Call".
    reply(true);
    dismiss();
  }, QStringLiteral("Call"));
  call->setObjectName(QStringLiteral("call"));
  auto* cancel = AppButton::secondaryDark([reply, dismiss] {
    reply(false);
    dismiss();
  }, QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancel"));
  AppAlertDialog::Options o;
  o.title = what.number;
  // The name is the link's claim, shown as such: the call itself takes only the names
  // the contact look-up confirms.
  o.message = what.contactName.isEmpty()
                  ? QStringLiteral("Place a call to this number?")
                  : QStringLiteral("The link names this number \u201c%1\u201d.\nPlace a call to this number?").arg(what.contactName);
  o.actions = {call, cancel};
  o.onClose = [reply, dismiss] {
    reply(false);
    dismiss();
  };
  auto* d = new AppAlertDialog(std::move(o), parent);
  d->setObjectName(QStringLiteral("dialConfirmation"));
  // Both texts come from whoever sent the link.
  for (auto* l : d->findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
  // Covers a dialog that goes away without a button or the cross. The lambda owns its share of the
  // callback and touches nothing of the dialog, which is already being torn down when this signal
  // is emitted.
  QObject::connect(d, &QObject::destroyed, [reply] { reply(false); });
  return d;
}

// Posts the question to the application holder and returns at once; the answer arrives later
// through the callback, or immediately as false when there is no holder to show it.
void confirmDialLink(const bloc::DialConfirmation& what, std::function<void(bool)> done) {
  bloc::AppBloc* app = bloc::nav::appBloc();
  if (!app) {
    done(false);
    return;
  }
  // One answer however often the view is built.
  auto shared = std::make_shared<std::function<void(bool)>>(std::move(done));
  // This guard spans all dialogs built from the view, while the one inside the dialog covers a
  // single instance. If the view is built twice and the first dialog is destroyed, that false is
  // the final answer and a later "Call" in the second is ignored.
  auto answer = [shared](bool call) {
    if (auto f = std::exchange(*shared, {})) f(call);
  };
  // The details are captured by value because the view function can run after this call has
  // returned, when the caller's reference may no longer be valid.
  app->add(bloc::AppShowModalEvent{ui::viewOf([what, answer](QWidget* parent) -> QWidget* {
    return dialConfirmationDialog(what, answer, parent);
  })});
}

void installDialConfirmation() { bloc::setDialConfirmation(confirmDialLink); }

// Each port returns a view that wraps a builder function, so the panel widget is created with the
// parent supplied at display time and not when the port is called.
void fillHomePorts(bloc::AppBlocPorts& ports) {
  using core::navigation::ViewRef;
  ports.contactFilterPanel = [] { return ui::viewOf(contactFilterPanel); };
  ports.teamFilterPanel = [] { return ui::viewOf(teamFilterPanel); };
  ports.importContactsPanel = [] { return ui::viewOf(importContactsPanel); };
  // The contact list is copied into the view, since the panel may be built after the caller's
  // vector is gone.
  ports.shareContactsPanel = [](const std::vector<entities::Contact>& contacts) {
    return ui::viewOf([contacts](QWidget* parent) { return shareContactsPanel(contacts, parent); });
  };
}

// Registers builders rather than building widgets, apart from the parts it installs directly.
// Locations that already have a page are left alone, so a page registered beforehand takes
// precedence over the ones below.
void installHome(platform::window::AppWindow* window) {
  // The frame builder outlives this call and may run after the window has been deleted; the
  // guarded pointer then reads null and the pause and resume connections are skipped.
  QPointer<platform::window::AppWindow> win(window);
  AppRouter::setShellFrame([win]() -> ShellFrame {
    auto* home = new HomeScreen(bloc::nav::appBloc(), bloc::nav::bottomNav(), &home::DrawerUserSource::instance(),
                               home::startPorts());
    if (win) {
      // The home screen is the receiver, so Qt drops both connections when it is destroyed, and a
      // newly built frame connects its own screen.
      QObject::connect(win, &platform::window::AppWindow::paused, home, &HomeScreen::appPaused);
      QObject::connect(win, &platform::window::AppWindow::resumed, home, &HomeScreen::appResumed);
    }
    return {home, home->contentArea()};
  });
  // The MESSAGES tab and the conversation route.
  installSms();
  // The KEYPAD tab.
  if (!AppRouter::hasPage(QStringLiteral("/dialpad")))
    AppRouter::registerPage(QStringLiteral("/dialpad"), [](const PageInput&) { return dial::makeProgramDialPadRoot(); });
  // The CAMPAIGNS tab: a list state holder of its own for every visit.
  if (!AppRouter::hasPage(QStringLiteral("/campaigns")))
    AppRouter::registerPage(QStringLiteral("/campaigns"), [](const PageInput&) -> QWidget* {
      auto* list = new campaigns::CampaignBloc();
      // Reads the roles afresh at each call and captures nothing, so the same function serves the
      // first build and later user changes. Without a user the viewer keeps its default values.
      const auto viewerNow = [] {
        campaigns::CampaignViewer viewer;
        if (auto* user = bloc::UserBloc::instance()) {
          viewer.isAgent = user->isAgent();
          viewer.isAdmin = user->isAdmin();
          viewer.isSupervisor = user->isSupervisor();
        }
        return viewer;
      };
      // The callback reports true only for a JSON boolean true from the details page. A result of
      // another type, such as null or a number, counts as false.
      auto* page = new campaigns::CampaignsPage(*list, viewerNow(), [](const entities::Campaign& c, std::function<void(bool)> done) {
        auto* r = core::navigation::router();
        if (!r) return;
        r->pushForResult(QStringLiteral("/campaigns/campaign-details"), c.toJson(),
                         [done = std::move(done)](const Json& result) { done(result.is_boolean() && result.get<bool>()); });
      });
      // The list holder is created first because the page needs a reference to it; parenting it
      // afterwards makes Qt delete it together with the page.
      list->setParent(page);
      // Roles can change while the page is open, so each user state passes a newly read viewer to
      // the page.
      if (auto* user = bloc::UserBloc::instance())
        user->listen(page, [page, viewerNow](const bloc::UserState&) { page->setViewer(viewerNow()); });
      return page;
    });
  // One campaign's calls, from the campaign the list row carried.
  if (!AppRouter::hasPage(QStringLiteral("/campaigns/campaign-details")))
    AppRouter::registerPage(QStringLiteral("/campaigns/campaign-details"), [](const PageInput& in) -> QWidget* {
      // Stays empty when parsing throws. The error is logged and an empty widget is returned, so
      // the route still yields a page.
      std::optional<entities::Campaign> campaign;
      try {
        campaign = entities::Campaign::fromJson(in.extra);
      } catch (const std::exception& e) {
        app_logger::Log::e(QStringLiteral("CampaignDetailRoot: unreadable campaign: ") + QString::fromUtf8(e.what()));
      }
      if (!campaign) return new QWidget;  // nothing of the campaign opens
      auto* user = bloc::UserBloc::instance();
      campaigns::CampaignDetailRoot::Viewer viewer;
      viewer.isAgent = user && user->isAgent();
      viewer.isMWBSettings = user && user->isMWBSettings();
      // The back control hands whether a stop was confirmed to the list that opened it.
      return new campaigns::CampaignDetailRoot(*campaign, viewer, {}, [](bool stopped) {
        // The flag is wrapped as a JSON boolean because the list's result handler checks for
        // exactly that type.
        if (auto* r = core::navigation::router()) r->popWithResult(Json(stopped));
      });
    });
  // Must stay after the registrations above, since it fills just the locations that are still
  // empty. "/campaigns" is already registered by now and is skipped; "/contacts" gets a
  // placeholder unless a page was registered for it earlier.
  for (const TabPage& t : kTabPages) {
    const QString location = QString::fromUtf8(t.location);
    if (AppRouter::hasPage(location)) continue;
    const RouteEntry* e = findRoute(location);
    // The label shows the page name from the navigation table, or the location itself when the
    // table has no entry for it.
    const QString page = e ? QString::fromUtf8(e->page) : location;
    const QString title = QString::fromUtf8(t.title);
    AppRouter::registerPage(location, [title, page](const PageInput&) { return placeholderTabPage(title, page); });
  }
  installDialConfirmation();
  dial::registerCallKeypadPanel();
  dial::installTouchTones();
  wireInCallViews();
  wireAddToCall();
}

namespace {
// A count of stored records; -1 while the files are not open.
template <typename Read>
int storedCount(Read read) {
  try {
    return int(read(app_storage::AppStorage::instance()).count());
  } catch (const std::exception&) {
    return -1;
  }
}
}  // namespace

namespace {
// The keypad's ports whose features come later: each says so once and does nothing.
class LaterCrmSheet final : public dial::CrmEntitySheetOpener {
 public:
  // Returns a label owned by the given parent in place of the sheet, so the caller still has a
  // widget to show.
  QWidget* content(QWidget* parent) override {
    laterFeatureUsed("CRM entity sheet");
    auto* hint = label(QStringLiteral("This screen arrives with its feature."), AppHomeText::placeholderHint(), parent);
    hint->setObjectName(QStringLiteral("placeholderHint"));
    return hint;
  }
};
// Until the live feed lands no agent's own call is shown above the keypad.
class NoLiveFeedPadding final : public dial::LiveFeedPaddingSource {
 public:
  bool isAdjustTopPadding() const override { return false; }
};
}  // namespace

void installDialStandIns() {
  // The ports keep plain pointers to these objects, so they are static and stay valid after this
  // function returns.
  static LaterCrmSheet sheet;
  static NoLiveFeedPadding padding;
  dial::DialPorts& ports = dial::DialPorts::program();
  if (!ports.contactForm) ports.contactForm = ContactFormWiring::program().contactForm();
  if (!ports.crmSheet) ports.crmSheet = &sheet;
  if (!ports.liveFeed) ports.liveFeed = &padding;
}

// The ports are functions, so counts and the user id are read when the home screen asks for them
// and not at installation, when storage may still be closed.
void installHomeStartPorts() {
  home::HomeStartPorts& ports = home::startPorts();
  ports.storedCalls = [] { return storedCount([](auto& s) { return s.getCalls(); }); };
  ports.storedQueueCalls = [] { return storedCount([](auto& s) { return s.getQueueCalls(); }); };
  ports.storedTeammates = [] { return storedCount([](auto& s) { return s.getTeammates(); }); };
  ports.storedUserId = [] {
    auto* user = bloc::UserBloc::instance();
    // A missing user and a user without a stored id both give an empty string.
    return user ? user->storedUserId().value_or(QString()) : QString();
  };
  ports.registerSmsThreadsController = [] { registerSmsThreadsController(); };
}

void installSignedInShell(platform::window::AppWindow* window) {
  installHome(window);
  installHomeStartPorts();
  installLiveFeed();
  installDialStandIns();
  installContactForm();
  installContactSync();
  installTeammates();
  installContactsPage();
  installImportShare();
  installHistory();
  installVoicemailInbox();
  installCallDetails();
}

}  // namespace app
