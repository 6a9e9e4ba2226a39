/*
 * Checks the parsing of link texts on its own, then the manager that turns accepted links into
 * events. The parser returns one of several event types, or nothing for a link it does not
 * recognise. The manager brings up the window, drops links that follow an accepted one too
 * closely, reports dial and SMS links to analytics and emits the event. Links reach it through
 * openAppLink or from a link source, whose launch link is taken first and whose later links arrive
 * by signal.
 */
#include "bloc/deeplink_manager.h"

#include <gtest/gtest.h>

#include "core/time/virtual_clock.h"
#include "platform/url_scheme/link_source.h"

namespace {

using namespace std::chrono_literals;
using namespace bloc;

TEST(ParseDeepLink, LinkTable) {
  using Opt = std::optional<QString>;
  {
    // Values are percent-decoded, so %2B44%2020 becomes +44 20. The unknown key x is ignored, and
    // a key that is missing gives an unset value, not an empty string.
    auto e = parseDeepLink(QStringLiteral("kestrelio://dial?number=%2B44%2020&contactId=7&extensionC2cMode=desk&x=1"));
    ASSERT_TRUE(e && std::holds_alternative<AppRouteDeepLinkDialEvent>(*e));
    const auto& d = std::get<AppRouteDeepLinkDialEvent>(*e);
    EXPECT_EQ(d.number, Opt("+44 20"));
    EXPECT_EQ(d.contactId, Opt("7"));
    EXPECT_EQ(d.extensionC2cMode, Opt("desk"));
    EXPECT_EQ(d.contactFullName, std::nullopt);
  }
  {
    auto e = parseDeepLink(QStringLiteral("kestrelio://call_details?id=X&call_summary=TRUE&autoplay=1"));
    const auto& c = std::get<AppRouteDeepLinkCallDetailsEvent>(*e);
    EXPECT_EQ(c.id, Opt("X"));
    EXPECT_FALSE(c.loadSummary) << "the comparison is exact";
    EXPECT_TRUE(c.autoplay);
    EXPECT_FALSE(c.loadTranscription);
    // Autoplay accepts both 1 and true but not yes, whereas the summary flag accepts only the
    // exact text true.
    auto t = std::get<AppRouteDeepLinkCallDetailsEvent>(*parseDeepLink(
        QStringLiteral("kestrelio://call_details?id=X&call_summary=true&autoplay=true&call_recording=r")));
    EXPECT_TRUE(t.loadSummary);
    EXPECT_TRUE(t.autoplay);
    EXPECT_EQ(t.callRecording, Opt("r"));
    EXPECT_FALSE(std::get<AppRouteDeepLinkCallDetailsEvent>(*parseDeepLink(QStringLiteral("kestrelio://call_details?autoplay=yes"))).autoplay);
  }
  {
    auto c = std::get<AppRouteDeepLinkConversationEvent>(
        *parseDeepLink(QStringLiteral("kestrelio://conversations?channelId=C&conversationId=V&startDateInMs=1")));
    EXPECT_EQ(c.channelId, Opt("C"));
    EXPECT_EQ(c.startDateInMs, Opt("1"));
    EXPECT_EQ(c.conversationId, std::nullopt) << "the channel form ignores the conversation id";
    auto v = std::get<AppRouteDeepLinkConversationEvent>(
        *parseDeepLink(QStringLiteral("kestrelio://conversations?conversationId=V&messageFrom=%2B1&paginationId=p")));
    EXPECT_EQ(v.conversationId, Opt("V"));
    EXPECT_EQ(v.messageFrom, Opt("+1"));
    EXPECT_EQ(v.channelId, std::nullopt);
  }
  // The expected event is filled by position: number comes first and crmContactId ninth.
  // Reordering the struct's fields would break this line without any change in parsing.
  EXPECT_EQ(std::get<AppRouteDeepLinkSmsEvent>(*parseDeepLink(QStringLiteral("kestrelio://sms?number=5&crmContactId=c"))),
            (AppRouteDeepLinkSmsEvent{Opt("5"), {}, {}, {}, {}, {}, {}, {}, Opt("c")}));
  // Whatever path follows the host is ignored.
  EXPECT_TRUE(std::holds_alternative<AppRouteDeepLinkVoicemailEvent>(*parseDeepLink(QStringLiteral("kestrelio://voicemail/any/path"))));
  EXPECT_TRUE(std::holds_alternative<AppRouteDeepLinkMissedCallsEvent>(*parseDeepLink(QStringLiteral("kestrelio://missed_calls"))));
  for (const char* bad : {"kestrelio://unknown", "https://dial?number=1", "not a url", "", "kestrelio:", "kestrelio://"})
    EXPECT_FALSE(parseDeepLink(QString::fromUtf8(bad))) << bad;
  // Control characters go, in the link and in decoded values.
  auto d = std::get<AppRouteDeepLinkDialEvent>(*parseDeepLink(QStringLiteral("kestrelio://di\nal?number=12%0A3%1B4")));
  EXPECT_EQ(d.number, Opt("1234"));
}

class DeeplinkManagerTest : public ::testing::Test {
 protected:
  DeeplinkManagerTest() {
    // This listener is connected before any that a test adds, and Qt calls direct connections in
    // connection order, so an event is recorded here even if a later listener throws.
    QObject::connect(&manager, &DeeplinkManager::deepLinkEvents, [this](const DeepLinkEvent& e) { events.push_back(e); });
    manager.setShowWindow([this] { ++shown; });
    manager.setAnalytics([this](const QString& name, const QVariantMap& props) {
      // An event without a pageSource property leaves nothing after the slash, as in ClicktoCall/.
      tracked.append(name + u'/' + props.value(QStringLiteral("pageSource")).toString());
    });
  }
  core::time::VirtualClock clock;
  core::time::ScopedClock scoped{clock};
  DeeplinkManager manager;
  std::vector<DeepLinkEvent> events;
  int shown = 0;
  QStringList tracked;
};

TEST_F(DeeplinkManagerTest, RepeatsWithinFiveWholeSecondsOfTheLastAcceptedAreDropped) {
  manager.openAppLink(QStringLiteral("kestrelio://voicemail"));
  // The link at 4.9 s is dropped and the one at 5.0 s accepted. The dropped link must not restart
  // the interval: measured from it, the third link would come only 0.1 s later and be lost as
  // well.
  clock.advance(4900ms);
  manager.openAppLink(QStringLiteral("kestrelio://missed_calls"));
  clock.advance(100ms);
  manager.openAppLink(QStringLiteral("kestrelio://dial?number=1"));  // 5.0 s after the first
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<AppRouteDeepLinkVoicemailEvent>(events[0]));
  EXPECT_TRUE(std::holds_alternative<AppRouteDeepLinkDialEvent>(events[1]));
  EXPECT_EQ(shown, 3) << "the window is shown for a dropped link too";
  EXPECT_EQ(tracked, QStringList{"ClicktoCall/"});
}

TEST_F(DeeplinkManagerTest, BadLinksShowTheWindowAndLeaveTheWindowOpen) {
  manager.openAppLink(QStringLiteral("kestrelio://unknown"));
  manager.openAppLink(QStringLiteral("mailto:a@b"));
  // No time has passed since the two bad links, so this one gets through only because they did not
  // start the five-second interval.
  manager.openAppLink(QStringLiteral("kestrelio://sms?number=2"));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(shown, 3);
  EXPECT_EQ(tracked, QStringList{"ClicktoSMS/click2smsPageSource"});
}

class ListSource : public url_scheme::LinkSource {
 public:
  // The exchange hands the link over and leaves the member unset, so a second call returns nothing
  // and the launch link cannot be opened twice.
  std::optional<QString> takeLaunchLink() override { return std::exchange(launch, std::nullopt); }
  void send(const QString& l) { Q_EMIT linkReceived(l); }
  std::optional<QString> launch;
};

TEST_F(DeeplinkManagerTest, LaunchLinkThenLaterLinksAndAFailingListenerDoesNotStopThem) {
  ListSource source;
  source.launch = QStringLiteral("kestrelio://voicemail");
  bool thrown = false;
  QObject::connect(&manager, &DeeplinkManager::deepLinkEvents, [&](const DeepLinkEvent&) {
    // It throws on the first event only, so the second link shows whether delivery goes on after a
    // failure.
    if (!thrown) {
      thrown = true;
      throw std::runtime_error("listener failed");
    }
  });
  // The exception is raised while the launch link is being delivered. It must not escape from this
  // call or keep the manager from listening to the source.
  manager.initDeepLinks(&source);
  EXPECT_EQ(events.size(), 1u);
  // Six seconds put the next link outside the five-second interval, so it is not dropped as a
  // repeat.
  clock.advance(6s);
  source.send(QStringLiteral("kestrelio://missed_calls"));
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(shown, 2);
  EXPECT_FALSE(source.takeLaunchLink());
}

}  // namespace
