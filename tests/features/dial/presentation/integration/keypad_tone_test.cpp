// The keypad's "5" with the real call-kit tones, heard on the monitor of a private
// PulseAudio server's null sink: 770 Hz and 1336 Hz while the key is held, silence
// (samples that are quiet, not missing) after it is released.

#include "kestrelio_kit/kestrelio_kit.h"
#include "monitor_recorder.h"
#include "platform/call_kit/desktop_call_kit_plugin.h"
#include "pulse_server.h"
#include "wait_until.h"
#include "widgets/keypad_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace {

using kqtest::MonitorRecorder;

void hold(int ms) {
  kqtest::waitUntil([] { return false; }, std::chrono::milliseconds(ms));
}

double level(const std::vector<float>& s, double frequency) {
  return kqtest::goertzelAmplitude(s, frequency, MonitorRecorder::kRate);
}

std::vector<float> slice(const std::vector<float>& s, int fromMs, int toMs) {
  const size_t a = size_t(fromMs) * MonitorRecorder::kRate / 1000, b = size_t(toMs) * MonitorRecorder::kRate / 1000;
  if (b > s.size() || a >= b) return {};
  return std::vector<float>(s.begin() + long(a), s.begin() + long(b));
}

TEST(KeypadTone, FiveSoundsWhileHeldAndIsSilentAfterRelease) {
  kqtest::PulseServer pulse;
  ASSERT_TRUE(pulse.started()) << pulse.log().toStdString();
  ASSERT_GE(pulse.addNullSink(QStringLiteral("dial_speakers"), QStringLiteral("Speakers (Dial Test)")), 0);
  ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("dial_speakers")}), 0);
  call_kit::DesktopCallKitPlugin plugin;
  kit::ScopedChannels use(plugin);

  QStringList reported;
  KeypadWidget keypad([&](const QString& key, bool) { reported << key; }, QSize(72, 70));
  keypad.show();
  QApplication::processEvents();

  MonitorRecorder rec(QStringLiteral("dial_speakers"));
  ASSERT_TRUE(rec.ok());
  ASSERT_TRUE(rec.waitRunning());
  hold(300);
  const size_t from = rec.size();
  QTest::mousePress(keypad.key(QStringLiteral("5")), Qt::LeftButton);
  hold(800);
  QTest::mouseRelease(keypad.key(QStringLiteral("5")), Qt::LeftButton);
  hold(900);
  const auto s = rec.samples(from);
  ASSERT_GT(s.size(), size_t(MonitorRecorder::kRate));  // audio was received all along

  // Well inside the press (the tone starts within tens of milliseconds).
  const auto held = slice(s, 250, 700);
  ASSERT_FALSE(held.empty());
  EXPECT_GT(level(held, 770), 0.08);
  EXPECT_GT(level(held, 1336), 0.08);
  for (double other : {697.0, 852.0, 941.0, 1209.0, 1477.0}) EXPECT_LT(level(held, other), 0.02) << other;

  // Well after the release: received, and quiet.
  const auto after = slice(s, 1300, 1650);
  ASSERT_FALSE(after.empty());
  EXPECT_LT(level(after, 770), 0.005);
  EXPECT_LT(level(after, 1336), 0.005);
  EXPECT_EQ(reported, QStringList{"5"});
}

}  // namespace
