// The conversation over scripted messages, no network: createWidgetList over 5,000
// messages, a 100-message conversation from the screen's creation to its first paint,
// and scrolling through 5,000 items (one screenful per step, painted). Run on an X
// server (Xvfb) or with QT_QPA_PLATFORM=offscreen; the target for each is a frame, 16 ms.
#include <benchmark/benchmark.h>

#include "scripted_chat_client.h"

#include "components/app_fonts.h"
#include "controller_features/controller_registry.h"
#include "controller_features/messages/sms_messages/widgets/sms_chat_list_model.h"
#include "controller_features/messages/sms_messages/widgets/sms_messages.h"
#include "core/coro/lifetime.h"
#include "loggers/log_output.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>

using namespace messages;
using namespace messages::testing;

namespace {

// The benchmarks feed made-up messages to the controller and, in two of them, to a page shown on
// top of it. Two fill threadChats directly and call createWidgetList; the first-paint one loads
// through initMessages from the scripted client. Each sets up the scoped registry before its
// controller and swallows log output, which would otherwise be timed. chats spaces messages 9
// minutes apart, 160 a day, so a long list crosses many dates, and gives every third one the user
// id u1.
std::vector<legacy_models::QlThreadChat> chats(int n) {
  std::vector<legacy_models::QlThreadChat> out;
  const core::DateTime start = core::DateTime::now().subtract(std::chrono::hours(24 * 30));
  for (int i = 0; i < n; ++i) {
    legacy_models::QlThreadChat c;
    c.userId = i % 3 == 0 ? QStringLiteral("u1") : QString();
    c.message = QStringLiteral("A message of some length that wraps onto a second line, number %1").arg(i);
    c.messageId = QStringLiteral("m%1").arg(i);
    c.paginationId = c.messageId;
    c.messageTime = start.add(std::chrono::minutes(9 * i));
    const auto t = c.messageTime.toLocal();
    c.messageDate = core::DateTime::local(t.year(), t.month(), t.day());
    out.push_back(std::move(c));
  }
  return out;
}

legacy_models::QlThread thread() {
  legacy_models::QlThread t;
  t.id = QStringLiteral("t1");
  t.name = QStringLiteral("+14155552000");
  t.contactMapping.contactName = QStringLiteral("Avery Hughes");
  return t;
}

// Only the user port is filled. Its id u1 is the one chats puts on messages 0, 3, 6 and so on, so
// these match the signed-in user.
SmsMessagesController::Ports ports() {
  SmsMessagesController::Ports p;
  p.user = [] {
    auth::User u;
    u.id = QStringLiteral("u1");
    return std::optional<auth::User>(u);
  };
  return p;
}

void BM_CreateWidgetList5000(benchmark::State& state) {
  loggers::ScopedConsoleSink quiet{[](const QString&) {}};
  controller_features::ScopedControllerRegistry registry;
  SmsMessagesController c(ports());
  c.thread = thread();
  c.threadChats = chats(5000);
  // A first build before the loop keeps one-time costs out of the samples.
  c.createWidgetList();
  for (auto _ : state) {
    c.createWidgetList();  // rebuilds the whole list from the 5,000 messages
    benchmark::DoNotOptimize(c.chatWidgets().size());
  }
}
BENCHMARK(BM_CreateWidgetList5000)->Unit(benchmark::kMillisecond);

void BM_HundredMessagesToFirstPaint(benchmark::State& state) {
  AppFonts::load();
  loggers::ScopedConsoleSink quiet{[](const QString&) {}};
  controller_features::ScopedControllerRegistry registry;
  ScriptedChatClient client;
  const QDateTime start = QDateTime::currentDateTime().addDays(-3);
  // Steps of 2,600 s put the last message 257,400 s after the start, just under the three days it
  // lies back, so none is in the future.
  for (int i = 0; i < 100; ++i)
    client.items.push_back(chatJson(QStringLiteral("m%1").arg(i),
                                    QStringLiteral("A message of some length that wraps, number %1").arg(i),
                                    start.addSecs(qint64(i) * 2600), i % 3 == 0));
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    auto* c = controller_features::ControllerRegistry::instance().put(std::make_unique<SmsMessagesController>(ports()));
    c->autoMarkRead = false;
    // Loading starts before the page exists, so the time covers both the loading and the building
    // of the page.
    core::spawn(c->initMessages(thread()));
    {
      SmsMessages page(c);
      page.resize(400, 700);
      while (page.model()->rowCount() == 0) QCoreApplication::processEvents();
      (void)page.grab();  // the newest screenful painted
      // Read while the page is still alive, so its destruction at the closing brace is not
      // counted; 16,000,000 ns become 0.016 s.
      state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_HundredMessagesToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_Scroll5000(benchmark::State& state) {
  AppFonts::load();
  loggers::ScopedConsoleSink quiet{[](const QString&) {}};
  controller_features::ScopedControllerRegistry registry;
  auto* c = controller_features::ControllerRegistry::instance().put(std::make_unique<SmsMessagesController>(ports()));
  c->thread = thread();
  c->threadChats = chats(5000);
  c->pageOffset = 1000000;  // no older page is asked for
  c->createWidgetList();
  SmsMessages page(c);
  page.resize(400, 700);
  page.show();
  // Lets layout settle first, since the scroll bar's maximum read below depends on it.
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
  QScrollBar* bar = page.list()->verticalScrollBar();
  int value = bar->maximum();
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    value -= page.list()->viewport()->height();
    // Scrolling goes upwards from the newest message. At 300 with a viewport 650 high the value
    // would be -350, so it starts again from the bottom.
    if (value < 0) value = bar->maximum();
    bar->setValue(value);
    // repaint draws at once; update would only queue the painting for an event loop that does not
    // run here.
    page.list()->viewport()->repaint();
    state.SetIterationTime(t.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_Scroll5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
