// Screenshots of the supervisor's monitoring leg, started from the live feed, on a real
// X server at scale 1: the amber banner above the MWB grid in each of the three modes
// (MONITOR, WHISPER, BARGE), with the current mode's tile dim.

#include "components/style.h"
#include "features/dial/presentation/blocs/mwb/mwb_bloc.h"
#include "features/dial/presentation/widgets/in_call/mwb_views.h"
#include "resources/app_mwb_style.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using Mode = sip::MonitorWhisperBargeMode;

// Runs the event loop for the whole time, with no early exit; the pictures rely on it for layout
// and painting.
void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Both requests answer with no value. The test presses no button and takes the mode from the
// call's participant, so the bloc needs a repository to be built but no useful reply.
class NoBackend final : public mwb::MWBRepository {
 public:
  QCoro::Task<std::optional<graphql::GenericStringValueResult>> modifyMWB(sip::MwbParticipant) override {
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<graphql::GenericStringValueResult>> hangUpMWB(sip::MwbParticipant) override {
    co_return std::nullopt;
  }
};

// The tolerance is below 30 per channel. The dim tile colour (96, 98, 123) and the light one (248,
// 249, 252) are more than 100 apart in each channel, so no pixel can count for both.
int near(const QImage& img, const QRect& area, QColor c) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom() && y < img.height(); ++y)
    for (int x = area.left(); x <= area.right() && x < img.width(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) < 30 && std::abs(p.green() - c.green()) < 30 && std::abs(p.blue() - c.blue()) < 30) ++n;
    }
  return n;
}

TEST(MwbScreens, TheThreeModes) {
  mwb::MWBPorts p;
  p.useCase = [] { return std::make_shared<mwb::MWBUseCase>(std::make_shared<NoBackend>()); };
  p.hangUpLeg = [](std::shared_ptr<sip::Call>) {};
  // Declared outside the loop because the banner and grid of each round keep a pointer to it.
  mwb::MWBBloc holder(std::move(p));
  dial::InCallPorts ports;
  ports.sendCall = [](dial::InCallEvent) {};
  struct Case {
    Mode mode;
    const char* name;
    const char* banner;
  };
  // The name is used twice: in the file name and, in capitals, as the label of the tile expected
  // to be current. It must therefore match a label of the grid.
  const Case cases[] = {{Mode::MONITOR, "monitor", "You are monitoring this call"},
                        {Mode::WHISPER, "whisper", "You are speaking to the agent"},
                        {Mode::BARGE, "barge", "You joined this call"}};
  for (const auto& c : cases) {
    auto call = std::make_shared<sip::Call>(QStringLiteral("leg"), nullptr, true);
    // The single participant's mode is the only thing that differs between the rounds; banner text
    // and current tile both follow from it.
    call->mwbParticipants = {sip::MwbParticipant{QStringLiteral("m1"), QStringLiteral("d1"), c.mode}};
    QWidget host;
    host.resize(400, 700);
    // Makes the plain widget paint its Window colour, set below to the in-call card colour, as the
    // ground behind banner and grid.
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, ui::color(AppInCallStyle::card));
    host.setPalette(pal);
    auto* col = new QVBoxLayout(&host);
    // The host owns the banner and the grid. It stands on the stack after call, so each round
    // destroys the widgets before releasing the call.
    auto* banner = new dial::MwbBanner(&holder, call, &host);
    col->addWidget(banner);
    col->addStretch(1);
    auto* grid = new dial::MwbGrid(&holder, ports, call, {}, &host);
    col->addWidget(grid);
    col->addStretch(1);
    host.show();
    pump(400);
    const QImage img = host.screen()->grabWindow(host.winId()).toImage();
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    EXPECT_TRUE(img.save(dir + QStringLiteral("/mwb_") + QString::fromUtf8(c.name) + QStringLiteral(".png")));
    EXPECT_EQ(banner->text(), QString::fromUtf8(c.banner));
    // The strip of 400 by 60 has 24,000 pixels, so about a fifth must be amber; text and margins
    // may take the rest.
    EXPECT_GT(near(img, QRect(0, 0, 400, 60), QColor(0xFB, 0xB3, 0x50)), 5000) << c.name;  // the amber strip
    // The current mode's tile is dim, the two others light.
    for (const char* label : {"MONITOR", "WHISPER", "BARGE"}) {
      // The tile is looked up by its label, and the cast relies on the grid's buttons being
      // MwbTile objects. A label the grid does not know should end the test at the next line.
      auto* tile = static_cast<dial::MwbTile*>(grid->button(QString::fromUtf8(label)));
      ASSERT_TRUE(tile);
      // The tile's place is converted to host coordinates, which are those of the image at scale
      // 1.
      const QRect r(tile->mapTo(&host, QPoint()), tile->size());
      const bool current = QString::fromUtf8(label) == QString::fromUtf8(c.name).toUpper();
      EXPECT_EQ(tile->isCurrent(), current) << label;
      // The two inks are compared with each other instead of with fixed counts, so the check does
      // not depend on the size of the tile.
      const int dimInk = near(img, r, QColor(0x60, 0x62, 0x7B));
      const int lightInk = near(img, r, QColor(0xF8, 0xF9, 0xFC));
      if (current) {
        EXPECT_GT(dimInk, lightInk) << c.name << " " << label;
      } else {
        EXPECT_GT(lightInk, dimInk) << c.name << " " << label;
      }
    }
  }
}

}  // namespace
