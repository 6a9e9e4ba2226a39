// What our stack makes of requests that SIPp sends it through Kamailio: a bare
// absolute URI as the To of an OPTIONS and of a call (parsed and answered), and a
// malformed Via after the sender's own (refused with 400, the call never rings).

#include "sipp_far_end.h"

#include <gtest/gtest.h>

namespace {

using kqtest::waitUntil;

using SippReceive = kqtest::SippFarEnd;

TEST_F(SippReceive, BareTelUriInToIsAnsweredAndTheCallRuns) {
  startSipp("uac_bare_absolute_uri.xml", true);
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("ringing"); }, 15000)) << logs();
  ASSERT_TRUE(alice->session->remoteIdentity);
  EXPECT_EQ(alice->session->remoteIdentity->uri().user, QStringLiteral("sippcaller"));
  alice->answer();
  ASSERT_TRUE(waitUntil([&] { return alice->seen.contains("confirmed"); }, 15000)) << logs();
  alice->session->terminate();
  EXPECT_TRUE(farEndDone());
}

TEST_F(SippReceive, MalformedLaterViaGets400) {
  startSipp("uac_bad_later_via.xml", true);
  EXPECT_TRUE(farEndDone());
  EXPECT_FALSE(alice->seen.contains("ringing")) << alice->seen.join(", ").toStdString();
}

}  // namespace
