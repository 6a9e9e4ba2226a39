// The MESSAGES tab over 250 scripted conversations, no network: from the tab's creation
// to the first page of rows painted, and a pushed SMS (for the last loaded row) to its
// row painted at the top. Run on an X server (Xvfb) or with QT_QPA_PLATFORM=offscreen;
// the target for each is a frame, 16 ms.
#include <benchmark/benchmark.h>

#include "scripted_sms_client.h"

#include "components/app_fonts.h"
#include "controller_features/messages/sms_threads/widgets/sms_threads.h"
#include "controller_features/messages/sms_threads/widgets/thread_list_model.h"
#include "loggers/log_output.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPixmap>

using namespace messages;
using namespace messages::testing;

namespace {

struct World {
  loggers::ScopedConsoleSink quiet{[](const QString&) {}};
  controller_features::ScopedControllerRegistry registry;
  ScriptedSmsClient client;
  World() {
    const QString when = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (int i = 0; i < 250; ++i)
      client.threads.push_back(threadJson(QStringLiteral("t%1").arg(i), QStringLiteral("+1212555%1").arg(1000 + i), i % 13,
                                          when, QStringLiteral("A message of some length, number %1").arg(i),
                                          i % 4 ? QString() : QStringLiteral("Contact %1 Name").arg(i)));
  }
};

void BM_FirstPageToFirstPaint(benchmark::State& state) {
  AppFonts::load();
  World w;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    SmsThreads page;
    page.resize(400, 700);
    while (page.model()->rowCount() == 0) QCoreApplication::processEvents();
    (void)page.grab();  // the first screenful painted
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_FirstPageToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PushedSmsToItsRow(benchmark::State& state) {
  AppFonts::load();
  World w;
  SmsThreads page;
  page.resize(400, 700);
  while (page.model()->rowCount() == 0) QCoreApplication::processEvents();
  auto* c = SmsThreadsController::to();
  int n = 0;
  for (auto _ : state) {
    const auto& last = page.model()->at(page.model()->rowCount() - 1);
    legacy_models::QlSms sms;
    sms.direction = legacy_models::ESmsDirection::eInbound;
    sms.conversationId = last.id;
    sms.messageFrom = last.name;
    sms.message = QStringLiteral("pushed %1").arg(++n);
    sms.time = core::DateTime::now();
    QElapsedTimer t;
    t.start();
    c->onAddMessageToThread(sms);
    (void)page.grab();
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
    if (page.model()->at(0).id != sms.conversationId) state.SkipWithError("the row did not rise");
  }
}
BENCHMARK(BM_PushedSmsToItsRow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
