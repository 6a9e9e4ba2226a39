#include "app/probe_actions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>

#include <QCoro/QCoroFuture>

#include "app/call_wiring.h"
#include "app/contact_wiring.h"
#include "app/stall_probe.h"
#include "bloc/app_bloc.h"
#include "bloc/app_event.h"
#include "bloc/call/call_bloc.h"
#include "bloc/nav_manager.h"
#include "core/coro/lifetime.h"
#include "components/audio_player/widgets/audio_player.h"
#include "features/auth/presentation/login_screen.h"
#include "features/call_details/presentation/pages/call_details_screen.h"
#include "features/call_details/presentation/widgets/call_cards.h"
#include "features/calls/call_activity/presentation/pages/calls_page.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_activity_tab.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/call_row_texts.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_model.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_view.h"
#include "features/calls/voicemail/presentation/pages/voicemail_tab.h"
#include "features/calls/voicemail/presentation/widgets/voicemail_list_item.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/home/presentation/widgets/home_tab_bar.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "graphql/operations.h"
#include "platform/process_memory/process_memory.h"
#include "sip/call.h"
#include "sip/call_manager.h"

namespace app {

namespace {

// A bulk import as the import from the computer's contacts would send it; the records
// are made off the event loop, so only the request itself is measured there.
graphql::InputNonCrmBulkImportContactsInput bulkImport(int count) {
  std::vector<graphql::InputNonCrmCreateContactInput> contacts;
  contacts.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    const QString number = QStringLiteral("+1555%1").arg(i, 7, 10, QLatin1Char('0'));
    contacts.push_back(graphql::InputNonCrmCreateContactInput(
        {.countryCode = QStringLiteral("US"),
         .firstName = QStringLiteral("Imported %1").arg(i),
         .lastName = QStringLiteral("Contact %1").arg(i),
         .phones = std::vector{graphql::InputNonCrmPhoneNumbersInput(
             {.name = QStringLiteral("mobile"), .number = number, .e164number = number})},
         .type = QStringLiteral("Private"),
         .entity = QStringLiteral("Local"),
         .company = QStringLiteral("Imported"),
         .emailAddress = QStringLiteral("imported%1@example.com").arg(i)}));
  }
  return graphql::InputNonCrmBulkImportContactsInput({.contacts = contacts});
}

QCoro::Task<> sendBulk(int count) {
  // Handed over whole, not copied: a copy of 5,000 records would be measured as the request's.
  using Input = graphql::InputNonCrmBulkImportContactsInput;
  QFuture<std::shared_ptr<Input>> made = QtConcurrent::run([count] { return std::make_shared<Input>(bulkImport(count)); });
  const std::shared_ptr<Input> built = co_await made;
  std::optional<Input> input(std::move(*built));
  QElapsedTimer t;
  t.start();
  try {
    graphql::MutationNonCrmUpsertContactResult r = co_await graphql::Mutation::nonCrmBulkImportContact(std::move(input));
    const qint64 ms = t.elapsed();
    const bool success = r.success;
    // The answer can list thousands of duplicates: freed off the loop, as the import page
    // does, so that the probe does not measure its own clean-up.
    QThreadPool::globalInstance()->start([held = std::move(r)] { (void)held; });
    stall_probe::answer(QStringLiteral("bulk answered in %1 ms, success %2").arg(ms).arg(success ? 1 : 0));
  } catch (const std::exception& e) {
    stall_probe::answer(QStringLiteral("bulk failed in %1 ms: %2").arg(t.elapsed()).arg(QString::fromUtf8(e.what())));
  }
}

// The sign-in page on screen, if one is.
auth::LoginScreen* shownLoginPage() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* page = qobject_cast<auth::LoginScreen*>(w); page && page->isVisible()) return page;
  return nullptr;
}

// The call history's list on screen, if one is.
call_activity::HistoryListView* shownHistoryList() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* list = qobject_cast<call_activity::HistoryListView*>(w); list && list->isVisible()) return list;
  return nullptr;
}

// Opens the call history and scrolls its list down a wheel notch (three rows) a frame,
// `notches` times, as a user's steady scroll would; the answer says how far it got.
void scrollHistory(int notches) {
  bloc::nav::navigateToCalls();
  auto* timer = new QTimer(qApp);
  timer->setInterval(16);
  auto done = std::make_shared<int>(0);
  QElapsedTimer waited;
  waited.start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, done, notches, waited] {
    call_activity::HistoryListView* list = shownHistoryList();
    if (!list || list->model()->rowCount() == 0) {
      if (waited.elapsed() > 10000) {
        stall_probe::answer(QStringLiteral("history not shown"));
        timer->deleteLater();
      }
      return;
    }
    QScrollBar* bar = list->verticalScrollBar();
    bar->setValue(bar->value() + 3 * bar->singleStep());
    if (++*done < notches) return;
    stall_probe::answer(QStringLiteral("history scrolled to %1 of %2, %3 rows").arg(bar->value()).arg(bar->maximum()).arg(list->model()->rowCount()));
    timer->deleteLater();
  });
  timer->start();
}

// The first shown widget of a type, if one is.
template <class W>
W* shown() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) return found;
  return nullptr;
}

// Checks `ready` every 50 ms until it holds, then runs `then`; after `ms` without it,
// answers `failure` instead. A user's action waits for its screen the same way.
void whenReady(std::function<bool()> ready, qint64 ms, std::function<void()> then, const QString& failure) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(50);
  QElapsedTimer waited;
  waited.start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, ready, then, failure, waited, ms] {
    if (ready()) {
      timer->deleteLater();
      then();
    } else if (waited.hasExpired(ms)) {
      timer->deleteLater();
      stall_probe::answer(failure);
    }
  });
  timer->start();
}

sip::CallManager* programCalls() {
  auto* s = CallSession::current();
  return s ? &s->callManager() : nullptr;
}

// Dials `number` from the KEYPAD tab as its call button does; answers once the call is
// confirmed (the far end answered) or has failed.
void dialNumber(const QString& number) {
  bloc::nav::navigateToKeypad();
  whenReady([] { return shown<dial::DialPadWidget>() != nullptr && CallSession::current(); }, 10000,
            [number] {
              auto* pad = shown<dial::DialPadWidget>();
              CallSession::current()->callBloc().add(bloc::OnMakeCallEvent(pad->participantFor(number)));
              whenReady(
                  [] {
                    auto* calls = programCalls();
                    return calls && !calls->callList.empty() && calls->callList.front()->isConfirmed;
                  },
                  20000, [] { stall_probe::answer(QStringLiteral("call confirmed")); }, QStringLiteral("call failed"));
            },
            QStringLiteral("call failed: no keypad"));
}

// Ends every call as its red button does; answers once none is left.
void hangUp() {
  auto* calls = programCalls();
  if (calls)
    for (const auto& call : std::vector(calls->callList)) CallSession::current()->callBloc().add(bloc::OnHangupCallEvent(call));
  whenReady([] {
    auto* c = programCalls();
    return !c || c->callList.empty();
  }, 10000, [] { stall_probe::answer(QStringLiteral("hung up")); }, QStringLiteral("hang-up failed"));
}

// A tab of the home screen by its label, or VOICEMAILS (the CALLS tab's second page).
void openTab(const QString& label) {
  if (label == QStringLiteral("VOICEMAILS")) {
    bloc::nav::navigateToCalls();
    whenReady([] { return shown<call_activity::CallsTabBar>() != nullptr; }, 10000,
              [] {
                auto* tabs = shown<call_activity::CallsTabBar>();
                for (int i = 0; i < tabs->count(); ++i)
                  if (tabs->label(i) == QStringLiteral("VOICEMAILS")) tabs->setCurrentIndex(i);
                stall_probe::answer(QStringLiteral("tab VOICEMAILS"));
              },
              QStringLiteral("tab VOICEMAILS not shown"));
    return;
  }
  const auto& tabs = HomeTabBar::tabs();
  for (size_t i = 0; i < tabs.size(); ++i)
    if (label == QLatin1String(tabs[i].label)) {
      bloc::nav::changeTab(int(i), QString::fromUtf8(tabs[i].location));
      stall_probe::answer(QStringLiteral("tab ") + label);
      return;
    }
  stall_probe::answer(QStringLiteral("no tab ") + label);
}

// The call history's newest call opened in CALL DETAILS (its row's "View Call Details"),
// shown, then left by the back arrow's route.
void callDetails() {
  bloc::nav::navigateToCalls();
  auto history = [] {
    auto* page = shown<call_activity::CallsPage>();
    auto* tab = page ? page->callActivityTab() : nullptr;
    return tab && tab->callsView() ? tab->callsView()->model() : nullptr;
  };
  whenReady([history] {
    auto* rows = history();
    return rows && rows->itemCount() > 0;
  }, 15000, [history] {
    auto* rows = history();
    for (int i = 0; i < rows->rowCount(); ++i) {
      if (rows->kindAt(i) != call_activity::HistoryListModel::Kind::call) continue;
      bloc::nav::navigateToCallDetails(call_activity::rows::detailsArguments(rows->callAt(i), QStringLiteral("Shared")));
      whenReady([] {
        auto* screen = shown<call_details::CallDetailsScreen>();
        return screen && screen->findChild<call_details::CallParticipantWidget*>();
      }, 10000, [] {
        bloc::nav::navigateToCalls();
        stall_probe::answer(QStringLiteral("details shown"));
      }, QStringLiteral("details not shown"));
      return;
    }
    stall_probe::answer(QStringLiteral("details: no call in the history"));
  }, QStringLiteral("details: history not shown"));
}

// The newest voicemail opened and played for `ms`, then closed.
void playVoicemail(qint64 ms) {
  openTab(QStringLiteral("VOICEMAILS"));
  auto firstId = []() -> QString {
    auto* tab = shown<voicemail::VoicemailTab>();
    if (!tab) return {};
    for (const auto& e : tab->model()->entries())
      if (e.kind == voicemail::VoicemailListModel::Kind::row) return e.voicemail.id;
    return {};
  };
  whenReady([firstId] { return !firstId().isEmpty(); }, 20000, [firstId, ms] {
    auto* tab = shown<voicemail::VoicemailTab>();
    const QString id = firstId();
    if (tab->expandedVoicemailId() != id) tab->toggleRow(id);
    auto player = [] {
      auto* t = shown<voicemail::VoicemailTab>();
      return t && t->openPart() ? t->openPart()->player() : nullptr;
    };
    whenReady([player] { return player() && player()->bloc()->state().status == audio_player::AudioStatus::loaded; }, 20000,
              [player, id, ms] {
                player()->togglePlay();
                QElapsedTimer played;
                played.start();
                whenReady([played, ms] { return played.hasExpired(ms); }, ms + 5000, [player, id] {
                  const qint64 at = player() ? qint64(player()->bloc()->state().position.count()) : -1;
                  if (auto* t = shown<voicemail::VoicemailTab>(); t && t->expandedVoicemailId() == id) t->toggleRow(id);
                  stall_probe::answer(QStringLiteral("voicemail played to %1 ms").arg(at));
                }, QStringLiteral("voicemail: not played"));
              },
              QStringLiteral("voicemail: no player"));
  }, QStringLiteral("voicemail: no row"));
}

// The process's memory as the benchmark samples it: VmRSS, and the allocator's view
// (mallinfo2 over every arena: in use, free inside the arenas, mapped blocks; and the
// number of arenas), beside the threads and the widgets alive, to tell live objects from freed space.
QString memory() {
  qint64 rssKiB = -1, threads = -1;
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly))
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmRSS:")) rssKiB = line.mid(6).trimmed().split(' ').value(0).toLongLong();
      if (line.startsWith("Threads:")) threads = line.mid(8).trimmed().toLongLong();
    }
  const process_memory::Usage m = process_memory::usage();
  return QStringLiteral("memory rss-kib %1 heap-used-kib %2 heap-free-kib %3 mmapped-kib %4 arenas %5 threads %6 widgets %7")
      .arg(rssKiB)
      .arg(qint64(m.inArenas / 1024))
      .arg(qint64(m.freeInArenas / 1024))
      .arg(qint64(m.mapped / 1024))
      .arg(m.arenas)
      .arg(threads)
      .arg(QApplication::allWidgets().size());
}

}  // namespace

void registerProbeActions() {
  if (!stall_probe::requested()) return;
  // A keystroke of the contact search, as the contacts page sends it after its pause.
  stall_probe::registerAction(QStringLiteral("search"), [](const QString& text) {
    if (auto* holder = shellContactBloc()) holder->add(contacts::SearchEvent{text});
  });
  stall_probe::registerAction(QStringLiteral("bulk"), [](const QString& count) {
    core::spawn(sendBulk(std::max(1, count.toInt())), "probe bulk import");
  });
  // The provider's form is filled by a script in the sign-in page's web view, as a user
  // would type it; the answer is the script's result ("script " and nothing when no
  // page or view is shown).
  stall_probe::registerAction(QStringLiteral("page-script"), [](const QString& script) {
    auth::LoginScreen* page = shownLoginPage();
    web_view::WebView* view = page && page->flow() ? page->flow()->webView() : nullptr;
    if (!view) {
      stall_probe::answer(QStringLiteral("script "));
      return;
    }
    view->runJavaScript(script, [](const QString& result) { stall_probe::answer(QStringLiteral("script ") + result); });
  });
  stall_probe::registerAction(QStringLiteral("history"), [](const QString& notches) { scrollHistory(std::max(1, notches.toInt())); });
  // The drawer's "Log out", confirmed.
  stall_probe::registerAction(QStringLiteral("sign-out"), [](const QString&) {
    if (bloc::AppBloc* app = bloc::nav::appBloc()) app->add(bloc::AppLogoutEvent{});
  });
  // A long session's steps (bench_long_session): a call placed and ended, the tabs, a
  // call's details, a voicemail played, and the memory sampled ("trim" first gives the
  // allocator's free space back, to tell what could be returned from what is in use).
  stall_probe::registerAction(QStringLiteral("dial"), [](const QString& number) { dialNumber(number); });
  stall_probe::registerAction(QStringLiteral("hangup"), [](const QString&) { hangUp(); });
  stall_probe::registerAction(QStringLiteral("tab"), [](const QString& label) { openTab(label); });
  stall_probe::registerAction(QStringLiteral("details"), [](const QString&) { callDetails(); });
  stall_probe::registerAction(QStringLiteral("voicemail"), [](const QString& ms) { playVoicemail(std::max(500, ms.toInt())); });
  stall_probe::registerAction(QStringLiteral("memory"), [](const QString& how) {
    if (how == QStringLiteral("trim")) ::malloc_trim(0);
    stall_probe::answer(memory());
  });
}

}  // namespace app
