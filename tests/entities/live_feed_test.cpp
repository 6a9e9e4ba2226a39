// The live-feed record: initials of a card's parties, the desk-phone and call-kind
// getters, copyWith and value equality over all 34 fields.

#include "entities/live_feed.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <unordered_set>
#include <utility>

namespace {

using entities::LiveFeed;

// Both name functions run over the same table, so a rule changed for callers alone, or callees
// alone, fails here. Names carrying a phone number or an extension give N/A instead of letters.
TEST(LiveFeedShortName, FollowsTheNameRule) {
  struct Case {
    QString name;
    QString initials;
  };
  // At most two words count, so "ada lovelace byron" gives AL and drops the third. Letters are
  // upper-cased beyond ASCII too, as "élise ünal" giving ÉÜ shows.
  const Case cases[] = {
      {QStringLiteral("Queue Member"), QStringLiteral("QM")},
      {QStringLiteral("+44 20 7946 0000"), QStringLiteral("N/A")},
      {QStringLiteral("Reception Ext: 204"), QStringLiteral("N/A")},
      {QStringLiteral("Desk +1"), QStringLiteral("N/A")},
      {QString(), QStringLiteral("U")},
      {QStringLiteral("Unavailable"), QStringLiteral("U")},
      {QStringLiteral("ada"), QStringLiteral("A")},
      {QStringLiteral("ada lovelace byron"), QStringLiteral("AL")},
      {QStringLiteral("Ada  Lovelace"), QStringLiteral("A")},  // the second word is empty
      {QStringLiteral("élise ünal"), QStringLiteral("ÉÜ")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(entities::formatCallerShortName(c.name), c.initials) << c.name.toStdString();
    EXPECT_EQ(entities::formatCalleeShortName(c.name), c.initials) << c.name.toStdString();
  }
}

// A missing name can come about in two ways, a fresh record and a later assignment of a null
// QString, and both must read as U. Setting the caller alone must leave the callee's initials as
// they were.
TEST(LiveFeedShortName, AbsentNamesReadAsUnavailable) {
  LiveFeed f;
  EXPECT_EQ(f.callerInitials(), QStringLiteral("U"));
  EXPECT_EQ(f.calleeInitials(), QStringLiteral("U"));
  f.callerName = QStringLiteral("Grace Hopper");
  f.calleeName = QString();
  EXPECT_EQ(f.callerInitials(), QStringLiteral("GH"));
  EXPECT_EQ(f.calleeInitials(), QStringLiteral("U"));
}

// Two separate routes lead to true. Certain makes are enough whatever the other fields say, while
// for another make the device must be a desk phone and the call outbound.
TEST(LiveFeedGetters, DeskPhoneCallsByMakeOrByOutboundDeskDevice) {
  struct Case {
    std::optional<QString> phoneType;
    std::optional<QString> deviceType;
    QString direction;
    bool deskPhone;
  };
  // YeaLink wins even with a softphone on an inbound call, whereas cisco with a desk phone turns
  // from true to false once the direction is INBOUND. The mixed spellings show that letter case
  // does not matter for the make or the device type.
  const Case cases[] = {
      {QStringLiteral("YeaLink"), QStringLiteral("softphone"), QStringLiteral("INBOUND"), true},
      {QStringLiteral("POLYCOM"), std::nullopt, QString(), true},
      {QStringLiteral("cisco"), QStringLiteral("DeskPhone"), QStringLiteral("OUTBOUND"), true},
      {QStringLiteral("cisco"), QStringLiteral("deskphone"), QStringLiteral("INBOUND"), false},
      {std::nullopt, QStringLiteral("softphone"), QStringLiteral("OUTBOUND"), false},
      {std::nullopt, std::nullopt, QStringLiteral("OUTBOUND"), false},
  };
  for (const auto& c : cases) {
    LiveFeed f;
    f.phoneType = c.phoneType;
    f.deviceType = c.deviceType;
    f.direction = c.direction;
    EXPECT_EQ(f.isDeviceTypeDeskPhone(), c.deskPhone)
        << c.phoneType.value_or("-").toStdString() << "/" << c.deviceType.value_or("-").toStdString();
  }
}

// One record is carried through the whole test, so each check sees the values set before it.
TEST(LiveFeedGetters, KindsOfCall) {
  LiveFeed f;
  f.interactionId = QString();
  EXPECT_FALSE(f.isQueueCall());
  f.interactionId = QStringLiteral("i-1");
  EXPECT_TRUE(f.isQueueCall());
  // Two type names count as internal, and a test for just one of them would miss calls of the
  // other kind.
  for (const char* t : {"internal", "InternalCall"}) {
    f.typeName = QString::fromUtf8(t);
    EXPECT_TRUE(f.isInternalCall()) << t;
  }
  f.typeName = QStringLiteral("ExternalCall");
  EXPECT_FALSE(f.isInternalCall());
  f.deviceType = QStringLiteral("SoftPhone");
  EXPECT_TRUE(f.isC2COriginSoftPhone());
  f.userRole = QStringLiteral("SUPERVISOR");
  EXPECT_TRUE(f.isSupervisor());
  EXPECT_FALSE(f.isAdmin());
  f.userRole = QStringLiteral("admin");
  EXPECT_FALSE(f.isAdmin());  // exact comparison
}

TEST(LiveFeedRecord, CopyWithReplacesOnlyWhatItIsGiven) {
  LiveFeed f;
  f.callId = QStringLiteral("c1");
  f.status = QStringLiteral("PENDING");
  f.callerName = QStringLiteral("Ada");
  f.contactId = QStringLiteral("k1");
  f.queueName = QStringLiteral("Sales");
  // C++20 wants designated initializers in the order the members are declared, so callerName must
  // stay before status.
  const LiveFeed g = f.copyWith({.callerName = QStringLiteral("Queue Member"), .status = QStringLiteral("IN_PROGRESS")});
  EXPECT_EQ(g.callerName, QStringLiteral("Queue Member"));
  EXPECT_EQ(g.status, QStringLiteral("IN_PROGRESS"));
  EXPECT_EQ(g.contactId, QStringLiteral("k1"));
  EXPECT_EQ(g.queueName, QStringLiteral("Sales"));
  EXPECT_EQ(g.callId, QStringLiteral("c1"));
  EXPECT_EQ(f.copyWith({}), f);
}

// A value unlike the one given, for each kind of field the record holds.
void changeValue(QString& v) { v += u'x'; }
void changeValue(bool& v) { v = !v; }
void changeValue(qint64& v) { v += 7; }
void changeValue(double& v) { v += 1.5; }
void changeValue(core::DateTime& v) { v = v.add(std::chrono::seconds(90)); }
// Emplacing first discards any earlier mode and leaves an empty string, which the QString overload
// then turns into "x".
void changeValue(entities::MonitorWhisperBarge& v) { changeValue(v.mode.emplace()); }
void changeValue(std::vector<std::optional<QString>>& v) { v.push_back(QStringLiteral("u1")); }
// The overloads for plain types must stay above this template: argument-dependent lookup finds
// nothing for bool, qint64 or double, so a later declaration would not be seen.
template <typename T>
void changeValue(std::optional<T>& v) {
  // An absent value is filled before it is changed, so an empty optional bool goes from absent to
  // false to true and differs from the original in presence as well.
  if (!v) v.emplace();
  changeValue(*v);
}

// Changes the I-th field of `b` alone and expects it told apart from `a`.
template <std::size_t... I>
void expectEachFieldCounts(const LiveFeed& a, std::index_sequence<I...>) {
  (
      [&] {
        // A new copy for each index keeps the changes from piling up, so a failure points at a
        // single field.
        LiveFeed b = a;
        // The cast only strips const from a reference into b, which is itself not const, so
        // writing through it is allowed. It relies on props() handing out references to the
        // fields; the temporary tuple may then go while the reference stays good.
        auto& field = const_cast<std::remove_cvref_t<decltype(std::get<I>(b.props()))>&>(std::get<I>(b.props()));
        changeValue(field);
        EXPECT_NE(a, b) << "field " << I << " is left out of the comparison";
        EXPECT_NE(a.hash(), b.hash()) << "field " << I << " is left out of the hash";
      }(),
      ...);
}

TEST(LiveFeedRecord, EqualityAndHashCoverEveryField) {
  // The record holds the 34 fields of a live-feed entry.
  constexpr std::size_t kFields = std::tuple_size_v<decltype(LiveFeed{}.props())>;
  // A field added to props() stops the build here until the count is raised. A member never listed
  // in props() escapes this check and the loop below.
  static_assert(kFields == 34);
  LiveFeed a;
  a.callId = QStringLiteral("c1");
  a.callerName = QStringLiteral("Ada");
  expectEachFieldCounts(a, std::make_index_sequence<kFields>{});
  LiveFeed b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  b.monitorWhisperBarge = entities::MonitorWhisperBarge{.mode = QStringLiteral("MONITOR")};
  // The second a is equal to the first and hashes alike, so three values leave two entries.
  std::unordered_set<LiveFeed> set{a, b, a};
  EXPECT_EQ(set.size(), 2u);
}

}  // namespace
