// Screenshots of COLLEAGUE DETAILS on a real X server at 400 by 700: another colleague
// with a picture (served over http on the loopback) and a presence, the signed-in
// user's own record with the grey call button, and a colleague with three numbers and
// initials instead of a picture.
#include "features/contacts/presentation/pages/teammate_details_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "components/app_fonts.h"
#include "features/contacts/presentation/widgets/teammate_info_block.h"

namespace contacts {
namespace {

using S = entities::TeammatePresenceStatus;

// One picture over http: every request gets the same PNG.
class PictureServer {
 public:
  // Paints a simple portrait, keeps it as PNG bytes in memory and serves it from the test's own
  // thread. Requests are answered only while the event loop runs, so a test has to wait with qWait
  // and must not block.
  PictureServer() {
    QImage img(256, 256, QImage::Format_ARGB32);
    img.fill(QColor(0xF4, 0xB4, 0x7A));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x5B, 0x3A, 0x29));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(78, 40, 100, 110));
    p.drawRoundedRect(QRectF(38, 160, 180, 140), 70, 70);
    // Painting has to end before the image is saved, because the painter still holds the image
    // until then.
    p.end();
    QBuffer buffer(&png_);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    // Port 0 lets the system pick a free port, so parallel runs do not collide. Binding to the
    // loopback keeps the server unreachable from other machines.
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          // Only data with the blank line that ends the HTTP headers is answered; the path is not
          // looked at.
          if (!s->readAll().contains("\r\n\r\n")) return;
          s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                   QByteArray::number(png_.size()) + "\r\n\r\n" + png_);
          // Closes only after the pending bytes are written, so the picture is not cut off.
          s->disconnectFromHost();
        });
      }
    });
  }
  // The port is known only once the constructor has called listen, so the address has to be asked
  // for at run time.
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/grace.png").arg(server_.serverPort()); }

 private:
  // Declared before the server, so it outlives it: the handlers read these bytes for each reply.
  QByteArray png_;
  QTcpServer server_;
};

// The number serves as its own id, so two entries are distinct only if their numbers are. The
// creation date is fixed to keep runs alike.
entities::TeammatePhoneNumber number(const char* n) {
  entities::TeammatePhoneNumber p;
  p.id = QString::fromLatin1(n);
  p.number = QString::fromLatin1(n);
  p.routingType = QStringLiteral("EXTENSION");
  p.createdAt = core::DateTime::utc(2024, 1, 1);
  return p;
}

class TeammateDetailsScreens : public ::testing::Test {
 protected:
  void SetUp() override { AppFonts::load(); }
  // Builds a new bloc and screen for each colleague, while presence is shared, so a status must be
  // set before the call. The record is handed over as already loaded, without a request. me is
  // captured by value because the port is called after this method has returned.
  void show(const entities::Teammate& t, std::optional<QString> me) {
    detail = std::make_unique<TeammateDetailBloc>();
    detail->add(TeammateDetailLoadedEvent{t});
    TeammateDetailsPorts ports;
    ports.signedInUserId = [me] { return me; };
    screen = std::make_unique<TeammateDetailsScreen>(*detail, nullptr, &presence, ports);
    screen->resize(400, 700);
    screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    QTest::qWait(100);
  }
  void save(const QString& name) {
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
    QDir().mkpath(dir);
    ASSERT_TRUE(screen->grab().save(dir + QStringLiteral("/teammate_details_") + name + QStringLiteral(".png")));
  }
  // Declared first and so destroyed last, since the screen keeps a pointer to it.
  InProcessPresenceSource presence;
  std::unique_ptr<TeammateDetailBloc> detail;
  std::unique_ptr<TeammateDetailsScreen> screen;
};

TEST_F(TeammateDetailsScreens, OtherColleagueOwnRecordAndThreeNumbers) {
  PictureServer pictures;
  entities::Teammate grace;
  grace.id = QStringLiteral("user-7");
  grace.firstName = QStringLiteral("Grace");
  grace.lastName = QStringLiteral("Hopper");
  grace.role = QStringLiteral("SUPERVISOR");
  grace.extension = QStringLiteral("1107");
  grace.email = QStringLiteral("grace.hopper@kestrelio.test");
  grace.imageUrl = pictures.url();
  grace.defaultPhoneNumber = number("+12125550142");
  grace.phoneNumbers = std::vector{number("+12125550142")};
  presence.setStatus(grace.id, S::AVAILABLE);
  show(grace, QStringLiteral("me"));
  auto* avatar = screen->findChild<TeammateAvatar*>();
  ASSERT_TRUE(avatar);
  // Waits up to 100 times 20 ms, two seconds in all, and stops as soon as the picture is there.
  // The waiting also runs the event loop that the server needs to answer.
  for (int i = 0; i < 100 && !avatar->hasPicture(); ++i) QTest::qWait(20);
  EXPECT_TRUE(avatar->hasPicture());
  save(QStringLiteral("colleague"));

  // A copy of the first record whose id equals the signed-in user's, which is what makes it the
  // own record. Without an image address the avatar has no picture to load.
  entities::Teammate own = grace;
  own.id = QStringLiteral("me");
  own.firstName = QStringLiteral("Robin");
  own.lastName = QStringLiteral("Demo");
  own.imageUrl.reset();
  own.role = QStringLiteral("ADMIN");
  presence.setStatus(own.id, S::BUSY);
  show(own, QStringLiteral("me"));
  EXPECT_TRUE(screen->isOwnRecord());
  save(QStringLiteral("own_record"));

  entities::Teammate three = grace;
  three.id = QStringLiteral("user-9");
  three.firstName = QStringLiteral("Alan");
  three.lastName = QStringLiteral("Turing");
  three.imageUrl.reset();
  // Replaces the single number of the copied record; the default number stays the first of the
  // three.
  three.phoneNumbers = std::vector{number("+12125550142"), number("+442079460018"), number("+12125550199")};
  show(three, QStringLiteral("me"));
  save(QStringLiteral("three_numbers"));
}

}  // namespace
}  // namespace contacts
