#include "app/probe_actions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

#include <QCoro/QCoroFuture>

#include "app/contact_wiring.h"
#include "app/stall_probe.h"
#include "bloc/app_bloc.h"
#include "bloc/app_event.h"
#include "bloc/nav_manager.h"
#include "core/coro/lifetime.h"
#include "features/auth/presentation/login_screen.h"
#include "features/calls/call_activity/presentation/widgets/call_activity/history_list_view.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "graphql/operations.h"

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
    const graphql::MutationNonCrmUpsertContactResult r = co_await graphql::Mutation::nonCrmBulkImportContact(std::move(input));
    stall_probe::answer(QStringLiteral("bulk answered in %1 ms, success %2").arg(t.elapsed()).arg(r.success ? 1 : 0));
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
}

}  // namespace app
