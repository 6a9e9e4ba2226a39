// Calls between the program and an ordinary SIP phone on the local stack (baresip,
// registered over UDP as the stack's second account), whichever side calls and whichever
// hangs up: the call carries each side's tone to the other for its whole length, and the
// hang-up ends it on both sides. The program's requests travel over a secure WebSocket
// with sips: addresses, the phone's over UDP: the route the proxy records must serve both.
// A phone limited to one G.711 codec calls and is called the same way: the program
// offers PCMU and PCMA after Opus and answers a G.711 offer in its codec.

#include "call_audio_test.h"

namespace {

using kqtest::BaresipPhone;
using kqtest::waitUntil;

constexpr int kCallSeconds = 12;
// The media of a call through the relay take their ICE and DTLS round trips after the
// answer; on a busy machine the first audio may come more than a second later.
constexpr double kSettle = 2.0;

struct EndCase {
  const char* name;
  bool weCall;     // the program calls the phone (102), else the phone calls the demo user (101)
  bool weHangUp;   // the program hangs up, else the phone does
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class PhoneCallTest : public kqtest::CallAudioTest {
 protected:
  // One call with the phone (limited to `codecs` when given), the tones checked both ways;
  // the phone must have sent and decoded `codec` (as it names it: "opus", "PCMU 8000Hz").
  void callThePhone(const EndCase& c, const QString& codec, const QString& codecs = {}) {
    ASSERT_NO_FATAL_FAILURE(useHoppingMicrophone());
    BaresipPhone::Options options = baresipOptions();
    options.audioCodecs = codecs;
    BaresipPhone far(options);
    ASSERT_TRUE(waitUntil([&] { return far.registered(); }, 15000)) << far.output().toStdString();
    ASSERT_NO_FATAL_FAILURE(startPhone());
    kqtest::MonitorRecorder speakers(QStringLiteral("speakers"));
    ASSERT_TRUE(speakers.waitRunning());

    std::shared_ptr<sip::Call> call;
    if (c.weCall) {
      call = phone->dial(QStringLiteral("102"));
    } else {
      ASSERT_TRUE(far.command(QStringLiteral("dial"), QStringLiteral("101"))) << far.output().toStdString();
      call = phone->answerIncoming();
    }
    ASSERT_TRUE(call) << "no call came up\n" << far.output().right(3000).toStdString();
    ASSERT_TRUE(waitUntil([&] { return far.established() == 1; }, 5000)) << far.output().toStdString();

    const Result r = runCall(
        call, speakers, kCallSeconds,
        c.weHangUp ? std::function<void()>()
                   : [&] { EXPECT_TRUE(far.command(QStringLiteral("hangup"))) << far.output().toStdString(); },
        kSettle);
    if (c.weHangUp) {
      EXPECT_TRUE(waitUntil([&] { return far.ended() == 1; }, 10000))
          << "our BYE did not end the phone's call\n" << far.output().right(3000).toStdString();
    } else {
      EXPECT_TRUE(r.endedByFarEnd) << "the phone's BYE did not end our call\n" << far.output().right(3000).toStdString();
      EXPECT_EQ(far.ended(), 1) << far.output().right(3000).toStdString();
    }

    EXPECT_TRUE(weHearThePhone(r.heard, kCallSeconds - kSettle)) << "what our speakers played";
    expectIceStayedUp(r.iceStates);
    EXPECT_TRUE(thePhoneHearsUs(phoneHeard(far), kCallSeconds - kSettle - 1))
        << "what the phone decoded\n" << far.output().right(3000).toStdString();
    for (const char* way : {"encoder", "decoder"})
      EXPECT_TRUE(far.output().contains(QStringLiteral("Set audio %1: %2").arg(QLatin1String(way), codec)))
          << "the phone's " << way << " is not " << codec.toStdString() << "\n" << far.output().left(4000).toStdString();
  }
};

class PlainPhoneCall : public PhoneCallTest, public ::testing::WithParamInterface<EndCase> {};

// A phone with Opus and G.711 talks Opus with us.
TEST_P(PlainPhoneCall, CarriesEachSidesToneToTheOtherAndTheHangUpEndsItOnBoth) {
  callThePhone(GetParam(), QStringLiteral("opus 48000Hz"));
}

INSTANTIATE_TEST_SUITE_P(EitherSide, PlainPhoneCall,
                         ::testing::Values(EndCase{"WeCallWeHangUp", true, true}, EndCase{"WeCallTheyHangUp", true, false},
                                           EndCase{"TheyCallWeHangUp", false, true},
                                           EndCase{"TheyCallTheyHangUp", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct G711Case {
  const char* name;
  const char* codecs;  // the only one the phone has, in baresip's form
  const char* codec;   // as the phone names the one it sends and decodes
  bool weCall;
};

void PrintTo(const G711Case& c, std::ostream* os) { *os << c.name; }

class G711PhoneCall : public PhoneCallTest, public ::testing::WithParamInterface<G711Case> {};

TEST_P(G711PhoneCall, CarriesEachSidesToneInThePhonesCodec) {
  const G711Case c = GetParam();
  callThePhone(EndCase{c.name, c.weCall, true}, QString::fromLatin1(c.codec), QString::fromLatin1(c.codecs));
}

INSTANTIATE_TEST_SUITE_P(Codecs, G711PhoneCall,
                         ::testing::Values(G711Case{"WeCallAPcmuPhone", "PCMU/8000/1", "PCMU 8000Hz", true},
                                           G711Case{"APcmuPhoneCallsUs", "PCMU/8000/1", "PCMU 8000Hz", false},
                                           G711Case{"WeCallAPcmaPhone", "PCMA/8000/1", "PCMA 8000Hz", true},
                                           G711Case{"APcmaPhoneCallsUs", "PCMA/8000/1", "PCMA 8000Hz", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
