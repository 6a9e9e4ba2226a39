// The ICE servers setting ($KQ_ICE_SERVERS): comma-separated STUN URIs of RFC 7064;
// an entry that is none is skipped with one line that never repeats its text (a TURN
// URI may carry a password), and the others stand. Empty means no server at all,
// unset leaves the call manager's default.

#include "sip/ice_servers_setting.h"

#include "qstring_printer.h"

#include <gtest/gtest.h>

namespace {

Json servers(std::initializer_list<const char*> urls) {
  Json out = Json::array();
  for (const char* u : urls) out.push_back(Json{{"url", u}});
  return out;
}

TEST(IceServersSetting, StunUrisStandMalformedEntriesAreSkippedWithOneLineEach) {
  struct Case {
    const char* setting;
    Json expected;
    int problems;
  };
  const Case cases[] = {
      {"", servers({}), 0},
      {" , ,", servers({}), 0},
      {"stun:127.0.0.1:3478", servers({"stun:127.0.0.1:3478"}), 0},
      {"STUN:Stun.Example.COM", servers({"stun:stun.example.com:3478"}), 0},
      {"stun:[2001:db8::1]:19302 , stun:192.0.2.7", servers({"stun:[2001:db8::1]:19302", "stun:192.0.2.7:3478"}), 0},
      {"stun:", servers({}), 1},
      {"turn://x", servers({}), 1},
      {"stun:host:99999", servers({}), 1},
      {"stun:host:0", servers({}), 1},
      {"text", servers({}), 1},
      {"stun:[not-an-address]:3478", servers({}), 1},
      {"stun:-host:3478", servers({}), 1},
      {"stun:host:3478;transport=udp", servers({}), 1},
      {"stun:", servers({}), 1},
      {"stun:a.example:3478,turn://x,stun:,stun:b.example:19302,text",
       servers({"stun:a.example:3478", "stun:b.example:19302"}), 3},
  };
  for (const Case& c : cases) {
    QStringList problems;
    EXPECT_EQ(sip::parseIceServers(QString::fromLatin1(c.setting), &problems), c.expected) << c.setting;
    EXPECT_EQ(problems.size(), c.problems) << c.setting << ": " << problems.join(" | ").toStdString();
    for (const QString& p : problems) EXPECT_TRUE(p.startsWith("KQ_ICE_SERVERS: entry ")) << p.toStdString();
  }
  // The line names the entry by its place, never by its text.
  QStringList problems;
  sip::parseIceServers(QStringLiteral("stun:ok.example, turn:user:s3cr3t@relay.example"), &problems);
  ASSERT_EQ(problems.size(), 1);
  EXPECT_TRUE(problems[0].startsWith("KQ_ICE_SERVERS: entry 2 ")) << problems[0].toStdString();
  EXPECT_FALSE(problems[0].contains("s3cr3t")) << problems[0].toStdString();
}

TEST(IceServersSetting, UnsetLeavesTheDefaultEmptyMeansNone) {
  const bool was = qEnvironmentVariableIsSet("KQ_ICE_SERVERS");
  const QByteArray old = qgetenv("KQ_ICE_SERVERS");
  qunsetenv("KQ_ICE_SERVERS");
  EXPECT_FALSE(sip::iceServersSetting().has_value());
  qputenv("KQ_ICE_SERVERS", "");
  EXPECT_EQ(sip::iceServersSetting(), std::optional<Json>(Json::array()));
  qputenv("KQ_ICE_SERVERS", "stun:127.0.0.1:3478,text");
  EXPECT_EQ(sip::iceServersSetting(), std::optional<Json>(servers({"stun:127.0.0.1:3478"})));
  if (was) qputenv("KQ_ICE_SERVERS", old);
  else qunsetenv("KQ_ICE_SERVERS");
}

}  // namespace
