// The manager's debounce and ding gate on the virtual clock.

#include "core/time/virtual_clock.h"
#include "loggers/log_output.h"
#include "managers/subscription/push_filters.h"

#include <gtest/gtest.h>

using managers::NotificationGate;
using managers::PushDebouncer;
using std::chrono::milliseconds;

namespace {

// One event to feed in; atMs counts from the start of the case, so a case lists its pushes in time
// order.
struct Push {
  int atMs;
  const char* key;
  int value;
};
struct DebounceCase {
  const char* name;
  std::vector<Push> pushes;
  std::vector<std::pair<int, int>> delivered;  // (time ms, value)
};

TEST(PushDebouncer, MergesOnlyRepeatsOfOneEvent) {
  const DebounceCase cases[] = {
      {"three repeats 100 ms apart: only the third, 200 ms after it", {{0, "m1", 1}, {100, "m1", 2}, {200, "m1", 3}},
       {{400, 3}}},
      {"three distinct events: all, in order", {{0, "m1", 1}, {100, "m2", 2}, {200, "m3", 3}},
       {{200, 1}, {300, 2}, {400, 3}}},
      {"repeats more than 200 ms apart: both", {{0, "m1", 1}, {250, "m1", 2}}, {{200, 1}, {450, 2}}},
      {"events without a key are never merged", {{0, "", 1}, {50, "", 2}}, {{200, 1}, {250, 2}}},
      {"a repeat among others replaces only its own", {{0, "a", 1}, {50, "b", 2}, {100, "a", 3}},
       {{250, 2}, {300, 3}}},
  };
  for (const DebounceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh clock for each case makes its times start at 0, and it is installed before the
    // debouncer is built.
    core::time::VirtualClock clock;
    core::time::ScopedClock scoped(clock);
    std::vector<std::pair<int, int>> got;
    PushDebouncer d(milliseconds(200),
                    [&](const Json& e) { got.emplace_back(static_cast<int>(clock.monotonicMillis()), e.get<int>()); });
    int now = 0;
    for (const Push& p : c.pushes) {
      // Moves by the gap since the last push, which lets deliveries due in between happen first.
      // With pushes at 0 and 250, the advance of 250 passes 200 and delivers value 1 before value
      // 2 is pushed.
      clock.advance(milliseconds(p.atMs - now));
      now = p.atMs;
      d.push(QString::fromLatin1(p.key), p.value);
    }
    // Far longer than the 200 ms delay, so whatever is still held goes out before the comparison.
    clock.advance(milliseconds(1000));
    EXPECT_EQ(got, c.delivered);
    EXPECT_EQ(d.held(), 0);
  }
}

TEST(NotificationGate, OneDingPerIdUntilCleared) {
  QStringList console;
  loggers::ScopedConsoleSink sink{[&](const QString& l) { console.append(l); }};
  NotificationGate gate;
  // One voicemail delivered twice within one 10-second window plays once.
  const qint64 t0 = 1'700'000'003'000;
  // The last part of the id is the time divided by 10,000 ms and rounded down. t0 gives 170000000,
  // and t0 + 6,000 ends in 009,000 and gives the same number; t0 + 7,000 ends in 010,000 and gives
  // 170000001.
  const QString a = NotificationGate::voicemailNotificationId(QStringLiteral("u1"), QStringLiteral("+1555"), 12, t0);
  const QString b = NotificationGate::voicemailNotificationId(QStringLiteral("u1"), QStringLiteral("+1555"), 12, t0 + 6'000);
  EXPECT_EQ(a, "u1|+1555|12|170000000");
  EXPECT_EQ(a, b);
  EXPECT_TRUE(gate.admit(a));
  EXPECT_FALSE(gate.admit(b));
  EXPECT_TRUE(console.join(u'\n').contains(
      QStringLiteral("[ SubscriptionManager ] Skipping ding — already played for notificationId: u1|+1555|12|170000000")));
  // The next window is another notification.
  EXPECT_TRUE(gate.admit(NotificationGate::voicemailNotificationId(QStringLiteral("u1"), QStringLiteral("+1555"), 12,
                                                                   t0 + 7'000)));
  // A missing user or caller is written as the word null, so the id is still not empty and does
  // not fall under the empty-id rule below.
  EXPECT_EQ(NotificationGate::voicemailNotificationId(std::nullopt, std::nullopt, 0, 0), "null|null|0|0");
  // An empty id (an SMS without messageId) plays nothing and logs no "Skipping".
  console.clear();
  EXPECT_FALSE(gate.admit(QString()));
  EXPECT_TRUE(console.isEmpty());
  gate.clear();
  // The id was admitted at the start and refused once since, so admitting it now shows that clear
  // forgot it.
  EXPECT_TRUE(gate.admit(a));
}

}  // namespace
