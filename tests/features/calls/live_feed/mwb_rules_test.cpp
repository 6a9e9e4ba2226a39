// Who may monitor, whisper into or barge into a live-feed call: the button looks
// active exactly when its tap sends the request.

#include "features/calls/live_feed/domain/mwb_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace live_feed;

// Runs one table of viewers and calls through both the rule that colours the button and the rule
// that decides whether a tap sends, expecting the same answer from each. The helper below builds
// an in-progress call that varies only in owner, role, type and interaction id, the inputs these
// rules are tested on. A second test fixes the tracking names and dialog texts chosen by button
// label.
entities::LiveFeed call(const QString& userId, std::optional<QString> role, const QString& typeName,
                        std::optional<QString> interactionId = std::nullopt) {
  entities::LiveFeed f;
  f.callId = QStringLiteral("c1");
  f.status = QStringLiteral("IN_PROGRESS");
  f.userId = userId;
  f.userRole = role;
  f.typeName = typeName;
  f.interactionId = interactionId;
  return f;
}

TEST(MwbRules, LookAndTap) {
  const QString me = QStringLiteral("u-me");
  const QString agent = QStringLiteral("u-agent");
  // The flags are admin, supervisor, then after the user id whether the setting is on; with the
  // last one off, even an admin is refused.
  const MwbViewer admin{true, false, me, true};
  const MwbViewer supervisor{false, true, me, true};
  const MwbViewer agentViewer{false, false, me, true};
  const MwbViewer adminOff{true, false, me, false};
  struct Case {
    const char* what;
    MwbViewer viewer;
    entities::LiveFeed call;
    // One expected value serves both functions, so a row cannot describe a button that looks
    // active but does nothing.
    bool sends;
  };
  // An admin may join anyone's call but their own, and an internal one only with an interaction
  // id. A supervisor needs the role to be known and to be AGENT, and both "InternalCall" and
  // "internal" count as internal.
  const Case cases[] = {
      {"admin, an agent's external call", admin, call(agent, "AGENT", "ExternalCall"), true},
      {"admin, a supervisor's call", admin, call(agent, "SUPERVISOR", "ExternalCall"), true},
      {"admin, own call", admin, call(me, "ADMIN", "ExternalCall"), false},
      {"admin, internal call", admin, call(agent, "", "InternalCall"), false},
      {"admin, internal queue call", admin, call(agent, "", "InternalCall", QStringLiteral("i1")), true},
      {"admin, setting off", adminOff, call(agent, "AGENT", "ExternalCall"), false},
      {"supervisor, an agent's call", supervisor, call(agent, "AGENT", "ExternalCall"), true},
      {"supervisor, an admin's call", supervisor, call(agent, "ADMIN", "ExternalCall"), false},
      {"supervisor, another supervisor's call", supervisor, call(agent, "SUPERVISOR", "ExternalCall"), false},
      // The role is unknown: a tap would do nothing, so the button does not look active.
      {"supervisor, no role", supervisor, call(agent, std::nullopt, "ExternalCall"), false},
      {"supervisor, empty role", supervisor, call(agent, "", "ExternalCall"), false},
      {"supervisor, own call", supervisor, call(me, "AGENT", "ExternalCall"), false},
      {"supervisor, internal agent call", supervisor, call(agent, "AGENT", "internal"), false},
      {"agent", agentViewer, call(agent, "AGENT", "ExternalCall"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mwbTapSends(c.call, c.viewer), c.sends) << c.what;
    EXPECT_EQ(isMwbActive(c.call, c.viewer), c.sends) << c.what;
  }
}

TEST(MwbRules, EventNamesAndDialogTexts) {
  // The event name is "Click On" followed directly by the label, with no space between them.
  EXPECT_EQ(mwbClickEvent(QStringLiteral("Monitor")), QStringLiteral("Click OnMonitor"));
  EXPECT_EQ(mwbClickEvent(QStringLiteral("Whisper")), QStringLiteral("Click OnWhisper"));
  EXPECT_EQ(mwbClickEvent(QStringLiteral("Barge")), QStringLiteral("Click OnBarge"));
  EXPECT_EQ(mwbDialogText(QStringLiteral("Monitor")),
            QStringLiteral("You will receive an incoming call on Softphone to help you listen to the call."));
  EXPECT_EQ(mwbDialogText(QStringLiteral("Whisper")),
            QStringLiteral("You will receive an incoming call on Softphone to help you talk to the agent."));
  EXPECT_EQ(mwbDialogText(QStringLiteral("Barge")),
            QStringLiteral("You will receive an incoming call on Softphone to help you join this call."));
}

}  // namespace
