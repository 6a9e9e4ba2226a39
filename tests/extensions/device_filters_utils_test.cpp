// The device-list rules: what the user is offered, in which order, what counts as junk
// when devices come and go, how microphones pair with outputs, and the wait for a
// settled microphone list on the virtual clock.

#include "extensions/device_filters_utils.h"

#include "await_task.h"
#include "core/time/virtual_clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace device_filters;

namespace {

// Reducing devices to their texts lets a whole list, order included, be compared and printed at
// once.
QStringList descriptions(const QList<AudioOutputDevice>& l) {
  QStringList out;
  for (const auto& d : l) out << d.description;
  return out;
}
QStringList labels(const QList<AudioInputDevice>& l) {
  QStringList out;
  for (const auto& d : l) out << d.label;
  return out;
}
AudioOutputDevice out(const QString& name, const QString& description) { return {name, description}; }
AudioInputDevice in(const QString& id, const QString& label) { return {id, label}; }

}  // namespace

// The ends and one inner entry are pinned along with the sizes, so a keyword put at the front or
// moved off the end is noticed even when the count still fits.
TEST(DeviceKeywordLists, HaveTheirFullLengthAndOrder) {
  EXPECT_EQ(systemOutputKeywords().size(), 23);
  EXPECT_EQ(systemOutputKeywords().front(), "realtek(r)");
  EXPECT_EQ(systemOutputKeywords().back(), "surface omnisonic speakers");
  EXPECT_EQ(inputExcludeKeywords().size(), 12);
  EXPECT_EQ(builtInMicKeywords().size(), 33);
  EXPECT_EQ(builtInMicKeywords()[6], "microphone array");
  EXPECT_EQ(preferredMicKeywords().size(), 8);
  EXPECT_EQ(preferredMicKeywords().front(), "microphone array");
}

struct OutputCase {
  const char* what;
  QList<AudioOutputDevice> raw;
  QStringList expected;
};

TEST(FilterOutputDevices, Cases) {
  // In the first case four devices shrink to two: the "Default - " alias goes, and the second "a"
  // goes because its name repeats, though its description differs. Sorting works in groups,
  // built-in speakers, then other Realtek audio, then the rest, and within a group such as HDMI
  // Output and USB Headphones the given order holds.
  const std::vector<OutputCase> cases = {
      {"realtek first, default alias and repeat gone",
       {out("a", "Speakers (Realtek(R) Audio)"), out("b", "Headphones (USB Headset)"),
        out("c", "Default - Speakers (Realtek(R) Audio)"), out("a", "Speakers (Realtek(R) Audio) again")},
       {"Speakers (Realtek(R) Audio)", "Headphones (USB Headset)"}},
      {"built-in speaker moves ahead of a headset listed first",
       {out("h", "Headset Earphone (Jabra Evolve2 65)"), out("s", "Speakers (Realtek(R) Audio)")},
       {"Speakers (Realtek(R) Audio)", "Headset Earphone (Jabra Evolve2 65)"}},
      {"a microphone output is dropped, a headset with speakers kept",
       {out("m", "Microphone Array (Realtek)"), out("h", "Headset Microphone and Speakers")},
       {"Headset Microphone and Speakers"}},
      {"no built-in speaker keeps the order",
       {out("z", "Zoom Audio Device"), out("x", "HDMI Output"), out("y", "USB Headphones")},
       {"HDMI Output", "USB Headphones"}},
      {"other speakers before realtek audio without a speakers prefix",
       {out("1", "Realtek(R) Audio Line"), out("2", "Speakers (Intel SST)"), out("3", "Dock")},
       {"Speakers (Intel SST)", "Realtek(R) Audio Line", "Dock"}},
      {"teams, krisp and autoselect go",
       {out("1", "Microsoft Teams Audio"), out("2", "Krisp Speaker"), out("3", "AutoSelect"), out("4", "Dock")},
       {"Dock"}},
  };
  for (const auto& c : cases) EXPECT_EQ(descriptions(filterOutputDevices(c.raw)), c.expected) << c.what;
}

struct InputCase {
  const char* what;
  QList<AudioInputDevice> raw;
  QStringList expected;
};

TEST(FilterInputDevices, Cases) {
  // Labels are compared without case or outer blanks, and the first spelling is the one kept.
  // Among built-ins a preferred keyword decides who leads, so "Microphone (Realtek HD)" overtakes
  // "Internal Microphone" listed before it, and the plain headset falls to the end.
  const std::vector<InputCase> cases = {
      {"stereo mix dropped and the array first",
       {in("1", "Microphone (Jabra Evolve)"), in("2", "Microphone Array (Intel Smart Sound Technology)"),
        in("3", "Stereo Mix (Realtek)")},
       {"Microphone Array (Intel Smart Sound Technology)", "Microphone (Jabra Evolve)"}},
      {"repeats differing in case and blanks",
       {in("1", "USB Mic"), in("2", "  usb mic ")},
       {"USB Mic"}},
      {"no built-in keeps the order",
       {in("1", "Webcam Mic"), in("2", "Headset Mic"), in("3", "Monitor of Speakers")},
       {"Webcam Mic", "Headset Mic"}},
      {"built-ins before others, the preferred keyword decides the first",
       {in("1", "Headset"), in("2", "Internal Microphone"), in("3", "Microphone (Realtek HD)")},
       {"Microphone (Realtek HD)", "Internal Microphone", "Headset"}},
      {"empty", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(labels(filterInputDevices(c.raw)), c.expected) << c.what;
}

// Junk and valid are not opposites, so each row states both. A device such as "Default Device
// Speakers", or one without a description, is neither.
TEST(DeviceTests, JunkAndValidity) {
  struct Case {
    AudioOutputDevice d;
    bool junk;
    bool valid;
  };
  // The alias test needs the dash: "Default - Speakers" is junk but "Default Device Speakers" is
  // not.
  const std::vector<Case> cases = {
      {out("openal", "OpenAL Soft"), true, false},
      {out("auto", "Autoselect device"), true, false},
      {out("x", "Default - Speakers"), true, false},
      {out("x", "Default Device Speakers"), false, false},
      {out("pulse/headset", "Headset Earphone (Jabra Evolve2 65)"), false, true},
      {out("pulse/system-out", "Speakers"), false, false},
      {out("pulse/x", ""), false, false},
      {out("pulse/iphone", "iPhone Speaker"), false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isJunkDevice(c.d), c.junk) << c.d.description.toStdString();
    EXPECT_EQ(isValidOutputDevice(c.d), c.valid) << c.d.description.toStdString();
  }
  // Only the names count here, without regard to case, order or description, so A and b match B
  // and a. A different length or one unmatched name makes the lists unequal.
  EXPECT_TRUE(listsEqualByName({out("A", "1"), out("b", "2")}, {out("B", "x"), out("a", "y")}));
  EXPECT_FALSE(listsEqualByName({out("a", "1")}, {out("a", "1"), out("b", "2")}));
  EXPECT_FALSE(listsEqualByName({out("a", "1"), out("b", "2")}, {out("a", "1"), out("c", "2")}));
}

TEST(DeviceNames, NormaliseAndPair) {
  // The name is taken from the first opening bracket to the first closing one, then lower-cased.
  // For "Speakers (Realtek(R) Audio)" that stops inside the inner pair and gives "realtek(r", and
  // the microphone of the same card gives the same text.
  EXPECT_EQ(extractExactDeviceName(QStringLiteral("Speakers (Realtek(R) Audio)")), "realtek(r");
  EXPECT_EQ(extractExactDeviceName(QStringLiteral("Microphone (Realtek(R) Audio)")), "realtek(r");
  // Several bracketed parts are joined by a space and the underscore is dropped, so A_B and C give
  // "ab c". Text outside the brackets is lost.
  EXPECT_EQ(extractExactDeviceName(QStringLiteral("  Mic\u00ae  Pro\u2122 (A_B)  (C) ")), "ab c");
  // Without a closing bracket nothing can be cut out, so the whole text is kept in lower case.
  EXPECT_EQ(extractExactDeviceName(QStringLiteral("Unbalanced (open")), "unbalanced (open");
  EXPECT_EQ(extractExactDeviceName(QString()), "");
  EXPECT_EQ(extractExactDeviceName(QString(200, u'x')), QString(200, u'x'));
  struct Case {
    const char* input;
    const char* output;
    bool match;
  };
  // An empty microphone name matches an output, so a missing label does not count as a mismatch.
  // Names without brackets can still pair, as the Jabra Link 380 rows do in mono and stereo.
  const std::vector<Case> cases = {
      {"Microphone (Realtek(R) Audio)", "Speakers (Realtek(R) Audio)", true},
      {"Headset Microphone (Jabra Evolve2 65)", "Headset Earphone (Jabra Evolve2 65)", true},
      {"Microphone (Logitech Webcam)", "Speakers (USB Audio)", false},
      {"", "Speakers (USB Audio)", true},
      {"Jabra Link 380 Mono", "Jabra Link 380 Stereo", true},
      {"Jabra Mono", "Plantronics Blackwire Stereo", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isMatchingDevice(QString::fromUtf8(c.input), QString::fromUtf8(c.output)), c.match) << c.input;
}

TEST(DeviceLogs, ListDumps) {
  // The two dumps differ in form: outputs print label and id bare, inputs put both in quotes.
  // Neither ends in a line break.
  EXPECT_EQ(buildOutputDeviceListLog("T", {out("n1", "Desc 1")}), "T -> length = 1\n[0]: label=Desc 1, id=n1");
  EXPECT_EQ(buildInputDeviceListLog("T", {in("i", "Mic"), in("j", "Other")}),
            "T -> length = 2\n[0]: label=\"Mic\", id=\"i\"\n[1]: label=\"Other\", id=\"j\"");
}

// The settle poll: answers are scripted per poll; the clock is virtual.
class SettlePoll : public ::testing::Test {
 protected:
  core::time::VirtualClock clock;
  // This must be declared after the clock it refers to, since members are destroyed in reverse and
  // the scope has to end while the clock still exists.
  core::time::ScopedClock scoped{clock};
  std::vector<QList<AudioInputDevice>> answers;  // one per poll; the last repeats
  int polls = 0;
  std::vector<qint64> pollTimes;

  // Runs the wait, moving the clock in 50 ms steps; its result and the end time.
  std::pair<QList<AudioInputDevice>, qint64> run() {
    // The optional tells a wait that ended with an empty list from one that has not ended yet.
    std::optional<QList<AudioInputDevice>> result;
    // Named closures: a coroutine lambda's captures live in its closure.
    auto lister = [this]() -> QCoro::Task<QList<AudioInputDevice>> {
        pollTimes.push_back(clock.monotonicMillis());
        // The index stops at the last answer, which is how that one repeats. A test must script at
        // least one answer, because size() - 1 would wrap round on an empty vector.
        const auto& a = answers[std::min<size_t>(polls, answers.size() - 1)];
        ++polls;
        // The id "throw" scripts a failed enumeration. The poll has been counted by then, so
        // failures show up in polls as well.
        if (a.size() == 1 && a[0].id == "throw") throw std::runtime_error("enumeration failed");
        co_return a;
    };
    auto body = [&]() -> QCoro::Task<> { result = co_await waitForInputDevices(lister); };
    // A QCoro task starts running at once, so the wait begins before the clock is first moved.
    auto task = body();
    // The limit is in virtual time and ends the loop if the wait never finishes; the longest wait
    // expected below is 7200 ms. Events are processed after each step so that a wake-up queued by
    // the clock can run before the next one.
    while (!result && clock.monotonicMillis() < 20000) {
      clock.advance(std::chrono::milliseconds(50));
      QCoreApplication::processEvents();
    }
    EXPECT_TRUE(result.has_value());
    return {result.value_or(QList<AudioInputDevice>{}), clock.monotonicMillis()};
  }
};

// The polls fall at 1200, 1350 and 1500 ms, and the third equal answer ends the wait with no
// further delay.
TEST_F(SettlePoll, ThreeEqualAnswersReturnAt1500ms) {
  answers = {{in("a", "A"), in("b", "B")}};
  auto [devices, at] = run();
  EXPECT_EQ(devices.size(), 2);
  EXPECT_EQ(at, 1500);
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(pollTimes.front(), 1200);
}

// The fortieth poll comes at 1200 + 39 * 150 = 7050 ms, and one more pause of 150 ms passes before
// the wait gives up with an empty list.
TEST_F(SettlePoll, FortyEmptyAnswersGiveEmptyAt7200ms) {
  answers = {{}};
  auto [devices, at] = run();
  EXPECT_TRUE(devices.isEmpty());
  EXPECT_EQ(polls, 40);
  EXPECT_EQ(at, 7200);
}

// Device a is seen only twice and so never settles. The first b, on poll 5, starts a new count
// that reaches three on poll 7, at 1200 + 900 = 2100 ms.
TEST_F(SettlePoll, ChangedIdResetsAndEmptyOrFailedAnswersCountForNothing) {
  answers = {{in("a", "A")}, {in("a", "A")}, {}, {in("throw", "")}, {in("b", "B")}, {in("b", "B")},
             {in("b", "B")}};
  auto [devices, at] = run();
  ASSERT_EQ(devices.size(), 1);
  EXPECT_EQ(devices[0].id, "b");
  EXPECT_EQ(polls, 7);
  EXPECT_EQ(at, 1200 + 6 * 150);
}
