/*
 * Exercises the picture, avatar, outline, pill and picker widgets by placing them in the fixture's
 * window and checking both their state and the pixels they paint. Two kinds of time are in play:
 * advance() steps the time that fades and time limits run on, while realWait() turns the actual
 * event loop for network and camera work. Pictures come from a local HTTP server that lives inside
 * the test, and the shared picture cache is emptied before a test starts. Tests that replace
 * process-wide hooks, such as the image source or the load time limit, put them back before they
 * end.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QLabel>
#include <QPainter>
#include <QtMath>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "components/app_button.h"
#include "components/dialog_layer.h"
#include "components/tween.h"
#include "platform/image_source/camera_capture.h"
#include "platform/image_source/image_source.h"
#include "temp_home.h"
#include "ui_fixture.h"
#include "widgets/app_avatar.h"
#include "widgets/app_image.h"
#include "widgets/app_image_picker.h"
#include "widgets/image_loader.h"
#include "widgets/k_dashed.h"
#include "widgets/labels.h"

namespace {

using kqtest::countNear;
using kqtest::grabImage;

// Runs the real event loop (the network is real) until done or 10 s pass.
template <typename F>
bool realWait(F done, int ms = 10000) {
  // QElapsedTimer measures real time, so calls to advance() do not shorten this limit.
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents() does not deliver deferred deletes when called outside a running loop, so
    // they are sent by hand. Without this, objects released with deleteLater() would stay alive
    // for the whole wait.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The condition is evaluated once more, so one that became true on the last turn still counts.
  // It must therefore bear being called again after it has returned true.
  return done();
}

QByteArray png(QColor fill, QSize size = {16, 16}) {
  QImage img(size, QImage::Format_ARGB32);
  img.fill(fill);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

// Bitwise CRC-32 in the reflected form that PNG chunks use: start from all ones, feed the bytes
// low bit first and invert the result. It serves to re-sign a header that the test has altered.
quint32 crc32(const QByteArray& data) {
  quint32 c = 0xFFFFFFFFu;
  for (const char ch : data) {
    c ^= static_cast<quint8>(ch);
    // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Pictures served on 127.0.0.1: a good PNG, a 404, a body that is not an image,
// one whose header claims a picture far over the allocation limit, and a server
// that accepts and never answers.
class PictureServer {
 public:
  PictureServer() {
    server.route("/good.png", [] { return QHttpServerResponse("image/png", png(QColor(0xE7, 0x23, 0x49))); });
    server.route("/text.png", [] { return QHttpServerResponse("image/png", QByteArray("this is not a picture")); });
    server.route("/huge.png", [] {
      QByteArray b = png(Qt::blue, {1, 1});
      // A valid header for 60000 × 60000 pixels: far over the allocation limit.
      const char dims[8] = {0, 0, char(0xEA), 0x60, 0, 0, char(0xEA), 0x60};
      // In a PNG, 8 signature bytes, a 4-byte length and the 4-byte chunk type come before the
      // width, hence offset 16. Width and height are big-endian: 0x0000EA60 is 60000.
      b.replace(16, 8, QByteArray(dims, 8));
      // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is
      // stored right behind them at 12 + 17 = 29. With the old checksum a decoder could reject the
      // picture as corrupt before its size mattered.
      const quint32 crc = crc32(b.mid(12, 17));
      const char crcBytes[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
      b.replace(29, 4, QByteArray(crcBytes, 4));
      return QHttpServerResponse("image/png", b);
    });
    // Port 0 lets the system pick a free port, so parallel runs do not collide. The result stays 0
    // if listening fails, which a test can check before it builds addresses.
    port = server.listen(QHostAddress::LocalHost, 0);
    silent.listen(QHostAddress::LocalHost, 0);
  }
  QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }
  QString slowUrl() const { return QStringLiteral("http://127.0.0.1:%1/slow.png").arg(silent.serverPort()); }

  QHttpServer server;
  QTcpServer silent;
  quint16 port = 0;
};

class DisplayTest : public kqtest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The cache outlives a single test. A picture left over from an earlier one would appear at
    // once, and the fade and loading checks would have nothing to observe.
    ImageLoader::clearCache();
  }
};

TEST_F(DisplayTest, AppImageCases) {
  PictureServer server;
  ASSERT_NE(server.port, 0);
  QTemporaryDir dir;
  const QString file = dir.filePath("me.png");
  {
    // The inner block closes the file, and so flushes it, before a widget tries to read it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png(QColor(0x00, 0x96, 0x67)));
  }
  struct Case {
    const char* name;
    QString url;
    AppImage::Shown expected;
  };
  // Just two sources can produce a picture, the local file and the good network PNG. The rest
  // cover the ways to fail: nothing to load, an unreadable path, an HTTP error, undecodable data,
  // a size over the limit, and addresses whose scheme is other than file or http.
  const std::vector<Case> cases = {
      {"empty", "", AppImage::Shown::placeholder},
      {"local file", "file://" + file, AppImage::Shown::image},
      {"missing file", "file://" + dir.filePath("none.png"), AppImage::Shown::placeholder},
      {"directory", "file://" + dir.path(), AppImage::Shown::placeholder},
      {"network", server.url("/good.png"), AppImage::Shown::image},
      {"404", server.url("/missing.png"), AppImage::Shown::placeholder},
      {"not an image", server.url("/text.png"), AppImage::Shown::placeholder},
      {"oversized", server.url("/huge.png"), AppImage::Shown::placeholder},
      {"ftp", "ftp://127.0.0.1/x.png", AppImage::Shown::placeholder},
      {"no scheme", "/etc/passwd", AppImage::Shown::placeholder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For an empty address the test does not wait for loaded(), and the placeholder is expected
    // straight away.
    bool finished = c.url.isEmpty();
    auto* image = new AppImage(c.url, "assets/images/ic_avatar.svg");
    QObject::connect(image, &AppImage::loaded, [&] { finished = true; });
    place(image, 10, 10, 80, 80);
    ASSERT_TRUE(realWait([&] { return finished; }));
    EXPECT_EQ(image->shown(), c.expected);
    const QImage shot = grabImage(image);
    if (c.expected == AppImage::Shown::placeholder) {
      // The SVG placeholder's light purple.
      EXPECT_EQ(shot.pixel(2, 2), 0xFFE2DBFEu);
    }
    // The connected lambda refers to this round's finished flag, so the widget has to go before
    // the flag leaves scope. It also clears the spot for the next case.
    delete image;
  }
}

TEST_F(DisplayTest, NetworkPictureFadesInAndACachedOneDoesNot) {
  PictureServer server;
  auto* image = place(new AppImage(server.url("/good.png"), "assets/images/ic_avatar.svg"), 10, 10, 80, 80);
  bool finished = false;
  QObject::connect(image, &AppImage::loaded, [&] { finished = true; });
  ASSERT_TRUE(realWait([&] { return finished; }));
  ASSERT_EQ(image->shown(), AppImage::Shown::image);
  // The fade begins when the picture arrives, and its time moves with advance(), so the opacity is
  // still close to 0 here. The two steps of 500 then cover the full fade of 1000 ms.
  EXPECT_TRUE(image->isFading());
  EXPECT_LT(image->imageOpacity(), 0.1);
  advance(500);
  EXPECT_GT(image->imageOpacity(), 0.5);  // ease-out: more than half way at half time
  EXPECT_LT(image->imageOpacity(), 1.0);
  advance(500);
  EXPECT_FALSE(image->isFading());
  EXPECT_DOUBLE_EQ(image->imageOpacity(), 1.0);
  // The centre pixel equals the server's fill colour with full alpha, which shows that nothing of
  // the placeholder is still blended in.
  EXPECT_EQ(grabImage(image).pixel(40, 40), 0xFFE72349u);

  // The same address is now cached: the picture is there right after placing, with no wait for
  // loaded() and no fade.
  auto* again = place(new AppImage(server.url("/good.png"), "assets/images/ic_avatar.svg"), 100, 10, 80, 80);
  EXPECT_EQ(again->shown(), AppImage::Shown::image);
  EXPECT_FALSE(again->isFading());
}

TEST_F(DisplayTest, SlowServerLeavesThePlaceholderWithoutFreezing) {
  PictureServer server;
  // This limit is shared by all loads in the process, so the last line of the test sets the
  // default again.
  ImageLoader::setTimeoutMs(3000);
  auto* image = place(new AppImage(server.slowUrl(), "assets/images/ic_avatar.svg"), 10, 10, 80, 80);
  bool finished = false;
  QObject::connect(image, &AppImage::loaded, [&](bool ok) {
    finished = true;
    EXPECT_FALSE(ok);
  });
  // The loop keeps turning while the server says nothing.
  int turns = 0;
  // Ends after 21 turns or 300 ms of real time, whichever comes first. Neither moves the loader's
  // own time limit, so the request must still be pending afterwards.
  realWait([&] { return ++turns > 20; }, 300);
  EXPECT_TRUE(image->isLoading());
  EXPECT_EQ(image->shown(), AppImage::Shown::placeholder);
  advance(3000);  // the time limit on the seam
  ASSERT_TRUE(realWait([&] { return finished; }));
  EXPECT_EQ(image->shown(), AppImage::Shown::placeholder);
  ImageLoader::setTimeoutMs(AppTimes::imageTimeout);
}

TEST_F(DisplayTest, InitialsTakeWholeCharacters) {
  struct Case {
    QString first, last, fallback;
    bool useFallback;
    QString expected;
  };
  // The fallback gives its first and last characters in capitals: "Acme Ltd" becomes "AD". It
  // counts only when useFallback is set, and a first name without a last name gives nothing. The
  // emoji rows need whole user-visible characters: the thumb with its skin tone is two code points
  // and four UTF-16 units, and cutting between them would change or break it.
  const std::vector<Case> cases = {
      {"ada", "lovelace", "", false, "AL"},
      {"", "", "Acme Ltd", true, "AD"},
      {"ada", "", "Acme", false, ""},
      {"", "", "", true, ""},
      {QString::fromUtf8("😀mily"), "lovelace", "", false, QString::fromUtf8("😀L")},
      {"", "", QString::fromUtf8("Café 👍🏽"), true, QString::fromUtf8("C👍🏽")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    EXPECT_EQ(AppImageInitials::initialsFor(c.first, c.last, c.fallback, c.useFallback), c.expected);
  }
  auto* initials = place(new AppImageInitials("", "ada", "lovelace"), 10, 10, 80, 80);
  EXPECT_EQ(initials->initials(), "AL");
  // Smoothed glyph edges blend with the background, so the letters are counted with a wide colour
  // tolerance instead of an exact match.
  EXPECT_GT(countNear(grabImage(initials), 0xFF202129, 60), 10);
}

TEST_F(DisplayTest, ContactAvatarsAndDefaultPictures) {
  QWidget* withInitials = place(contactAvatar("JD", 40), 10, 10);
  EXPECT_EQ(withInitials->size(), QSize(44, 44));
  EXPECT_NE(withInitials->findChild<QWidget*>("initials"), nullptr);
  EXPECT_EQ(grabImage(withInitials).pixel(22, 6), 0xFFF2F1F8u);

  QWidget* empty = place(contactAvatar("", 40), 100, 10);
  auto* picture = empty->findChild<QLabel*>("defaultAvatar");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->property("asset").toString(), "assets/images/im_avatar.png");
  EXPECT_FALSE(picture->pixmap().isNull());

  // A contact with a first name alone has no initials, in line with the "ada" row of the initials
  // test, and so falls back to the default picture.
  models::Participant firstOnly("100", "Ada", "", "100", std::nullopt, models::ParticipantTypeEnum::Contact);
  QWidget* party = place(appAvatarContact(firstOnly, 40), 200, 10);
  EXPECT_NE(party->findChild<QLabel*>("defaultAvatar"), nullptr);
  models::Participant named("100", "Ada", "Lovelace", "100", std::nullopt, models::ParticipantTypeEnum::Contact);
  EXPECT_NE(appAvatarContact(named, 40)->findChild<QWidget*>("initials"), nullptr);
  models::Participant pictured("100", "Ada", "Lovelace", "100", std::nullopt, models::ParticipantTypeEnum::Contact,
                               QString("http://127.0.0.1:1/p.png"));
  QWidget* withPicture = place(appAvatarContact(pictured, 40), 300, 10);
  ASSERT_NE(withPicture->findChild<AppImage*>("picture"), nullptr);
  EXPECT_EQ(grabImage(withPicture).pixel(22, 22), 0xFF4E342Eu);  // brown until the picture comes
}

TEST_F(DisplayTest, AppAvatarClipsToACircleAndPlacesItsIndicator) {
  auto* dot = new IndicatorDot(AppColors::presenceAvailable);
  auto* avatar = place(new AppAvatar(new AppImage("", "assets/images/ic_avatar.svg"),
                                     {.userId = "u1", .size = {40, 40}, .indicatorSize = {10, 10},
                                      .indicatorPadding = {0, 0, 1, 1}, .indicator = dot}),
                       10, 10);
  EXPECT_EQ(avatar->size(), QSize(40, 40));
  // The indicator sits in the bottom right corner, inside its padding: 40 - 10 - 1 = 29 on both
  // axes. Its centre is therefore near (34, 34), the point sampled below.
  EXPECT_EQ(dot->geometry(), QRect(29, 29, 10, 10));
  const QImage shot = shown(avatar);
  // The circle has its centre at (20, 20) and radius 20. The point (1, 1) is about 27 away and so
  // clipped, while (20, 2) is 18 away and still inside.
  EXPECT_EQ(shot.pixel(1, 1), 0xFFFFFFFFu);    // outside the circle: the window
  EXPECT_EQ(shot.pixel(20, 2), 0xFFE2DBFEu);   // inside: the picture
  EXPECT_EQ(shot.pixel(34, 34), 0xFF009667u);  // the dot
}

TEST_F(DisplayTest, KDashedDrawsAnOutlineOrNothing) {
  auto* child = new QWidget;
  child->setFixedSize(150, 150);
  auto* dashed = place(new KDashed(child, {.borderRadius = 75}), 10, 10, 150, 150);
  ASSERT_TRUE(dashed->measured().has_value());
  EXPECT_EQ(*dashed->measured(), QSize(150, 150));
  const QImage shot = shown(dashed);
  const int dashedPixels = countNear(shot, 0xFFCFD0D7, 12);
  EXPECT_GT(dashedPixels, 200);
  // Dashes, not a solid ring: along the circle some stretches are bare.
  int bare = 0;
  // Walks the circle in 180 steps at radius 74, just inside the edge: 0 degrees gives (149, 75)
  // and 90 degrees gives (75, 149). A 3 by 3 patch with a loose tolerance absorbs rounding and
  // smoothing, so a point counts as bare only where no dash is near.
  for (int deg = 0; deg < 360; deg += 2) {
    const double a = qDegreesToRadians(double(deg));
    const QPoint p(75 + qRound(74 * std::cos(a)), 75 + qRound(74 * std::sin(a)));
    if (countNear(shot.copy(p.x() - 1, p.y() - 1, 3, 3), 0xFFCFD0D7, 60) == 0) ++bare;
  }
  EXPECT_GT(bare, 30);

  DottedLinePainter line;
  line.isShape = false;
  for (QSizeF size : {QSizeF(15, 2), QSizeF(30, 2)}) {
    QImage img(size.toSize(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    line.paint(p, size);
    // The painter has to finish before the image is read or destroyed.
    p.end();
    EXPECT_EQ(countNear(img, 0xFFCFD0D7, 12), 0) << size.width();  // fewer than 2 dashes fit
  }
  QImage img(60, 4, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  line.paint(p, QSizeF(60, 4));
  p.end();
  EXPECT_EQ(line.lineDashCount(60), 3);
  EXPECT_GT(qAlpha(img.pixel(5, 2)), 0);
  EXPECT_EQ(qAlpha(img.pixel(15, 2)), 0);  // the gap

  auto* flat = new QWidget;
  flat->setFixedSize(15, 0);
  // The requested height of 0 wins over the 10 pixels the widget is placed in: the measured size
  // is 15 by 0 and no outline is drawn.
  auto* none = place(new KDashed(flat, {.width = 15, .height = 0}), 200, 10, 15, 10);
  EXPECT_EQ(*none->measured(), QSize(15, 0));
  EXPECT_EQ(countNear(shown(none), 0xFFCFD0D7, 12), 0);
}

TEST_F(DisplayTest, PillsTabsAndSmallViews) {
  int taps = 0;
  auto* pill = place(new FilterPill("Missed", [&] { ++taps; }, true, true), 10, 10);
  const QRect dot = pill->dotRect();
  EXPECT_TRUE(pill->rect().contains(dot));  // inside the widget: not clipped
  // The dot sticks out 3 pixels to the right of the inner pill and 3 above it. The outer widget
  // must keep that margin, or the dot would be cut off at its edge.
  EXPECT_EQ(dot.right(), pill->pill()->geometry().right() + 3);
  EXPECT_EQ(dot.top(), pill->pill()->geometry().top() - 3);
  const QImage shot = grabImage(pill);
  EXPECT_EQ(shot.pixel(dot.center()), 0xFFE72349u);
  EXPECT_GT(countNear(shot, 0xFFE72349, 20), 30);
  EXPECT_EQ(shot.pixel(pill->pill()->geometry().center() + QPoint(0, 8)), 0xFF6E4AFCu);
  QTest::mouseClick(pill->pill(), Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  auto* plain = place(new PillView({}, false, "All"), 10, 60);
  EXPECT_EQ(grabImage(plain).pixel(3, plain->height() / 2 + 5), 0xFFFFFFFFu);

  auto* tabDot = new TabItem("VOICEMAILS", true, "Voicemails tab");
  EXPECT_TRUE(tabDot->showsDot());
  EXPECT_EQ(tabDot->accessibleName(), "Voicemails tab");
  auto* sheetTab = tab("COLLEAGUES");
  EXPECT_FALSE(sheetTab->showsDot());
  EXPECT_TRUE(sheetTab->accessibleName().isEmpty());
  // These two tabs were not placed in the window, so nothing else deletes them.
  delete tabDot;
  delete sheetTab;

  auto* sep = place(new Separator(25), 0, 100, 400, -1);
  // 25 pixels of space, the 1-pixel line and 20 pixels below it. The line is thus at y = 25, where
  // the next check samples it.
  EXPECT_EQ(sep->height(), 25 + 1 + 20);
  EXPECT_EQ(grabImage(sep).pixel(200, 25), 0xFFD9D9D9u);

  QWidget* empty = place(noContactAvailable("No contacts found"), 0, 200, 400, 200);
  EXPECT_EQ(empty->findChild<QLabel*>("message")->accessibleName(), "Empty list text");
  EXPECT_EQ(empty->findChild<QLabel*>("hint")->text(), "Please try another search");
}

TEST_F(DisplayTest, AvatarLoaderArcGrowsWithTheAnimation) {
  // Paints the arc on a fresh white canvas and counts the purple pixels, so the arc's length can
  // be compared between angles without a widget or an animation.
  auto ringPixels = [](double degrees) {
    QImage img(140, 140, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    AvatarLoader::paint(p, QSizeF(140, 140), degrees);
    p.end();
    return countNear(img, 0xFF6E4AFC, 30);
  };
  EXPECT_LT(ringPixels(0), 40);  // the round caps only
  EXPECT_GT(ringPixels(180), ringPixels(90));
  EXPECT_GT(ringPixels(360), ringPixels(180));
  // The loader keeps a pointer to the animation. Declared first, the animation is destroyed last.
  Tween anim(1000);
  AvatarLoader loader(&anim);
  anim.loop();
  advance(500);
  EXPECT_NEAR(anim.progress(), 0.5, 0.02);
}

class FakeSource : public platform::ImageSource {
 public:
  // Stays empty until a test sets it, and an empty answer stands for a user who cancelled.
  std::optional<QString> answer;
  std::vector<platform::ImageSourceKind> asked;
  QCoro::Task<std::optional<QString>> pickImage(platform::ImageSourceKind kind, bool) override {
    asked.push_back(kind);
    co_return answer;
  }
};

TEST_F(DisplayTest, PickerKeepsItsSheetOnCancelAndReturnsAChosenPath) {
  FakeSource source;
  // The source and the analytics lambda live on, or refer to, this test's stack, so both hooks are
  // cleared at the end of the test.
  platform::setImageSource(&source);
  std::vector<std::pair<QString, QVariantMap>> tracked;
  AppImagePicker::setAnalytics([&](const QString& e, const QVariantMap& p) { tracked.emplace_back(e, p); });
  QStringList chosen;
  // QPointer turns null when the sheet is destroyed, which is how the test tells a closed sheet
  // from an open one.
  QPointer<DialogLayer> sheet = AppImagePicker::dialog(window.get(), [&](const QString& p) { chosen << p; });
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0].first, "Click OnEditProfileAvatar");
  EXPECT_TRUE(tracked[0].second.isEmpty());

  sheet->findChild<AppButton*>("gallery")->click();
  for (int i = 0; i < 3; ++i) settle();
  EXPECT_TRUE(sheet);  // cancelled: still open, nothing called
  EXPECT_TRUE(chosen.isEmpty());

  source.answer = "/tmp/picked.png";
  sheet->findChild<AppButton*>("camera")->click();
  for (int i = 0; i < 3; ++i) settle();
  EXPECT_EQ(chosen, QStringList({"/tmp/picked.png"}));
  EXPECT_FALSE(sheet);
  EXPECT_EQ(source.asked, (std::vector{platform::ImageSourceKind::gallery, platform::ImageSourceKind::camera}));

  QPointer<DialogLayer> again = AppImagePicker::dialog(window.get(), [](const QString&) {});
  again->findChild<AppButton*>("cancel")->click();
  settle();
  EXPECT_FALSE(again);
  platform::setImageSource(nullptr);
  AppImagePicker::setAnalytics({});
}

TEST_F(DisplayTest, CameraPathReturnsAFileAndAMissingCameraCancels) {
  QTemporaryDir dir;
  platform::CameraCapture camera(QStringLiteral("videotestsrc"));
  // Two levels: the outer value is empty while the task is running, the inner one is empty when
  // the task finished without a picture.
  std::optional<std::optional<QString>> result;
  // The lambda captures nothing and gets its data as parameters. Parameters are copied into the
  // coroutine's frame, whereas captures would belong to the temporary lambda, which is gone before
  // the task resumes.
  core::spawn([](platform::CameraCapture* c, QString folder, std::optional<std::optional<QString>>* out) -> QCoro::Task<> {
    auto capture = c->captureFrame(folder);
    *out = co_await std::move(capture);
  }(&camera, dir.path(), &result));
  ASSERT_TRUE(realWait([&] { return result.has_value(); }, 20000));
  ASSERT_TRUE(result->has_value());
  QImage frame(**result);
  EXPECT_FALSE(frame.isNull());
  EXPECT_TRUE((*result)->startsWith(dir.path()));

  // The device does not exist. The task must still finish, with an empty inner value, instead of
  // leaving its caller waiting.
  platform::CameraCapture missing(QStringLiteral("v4l2src"), QStringLiteral("/dev/video-none"));
  std::optional<std::optional<QString>> none;
  core::spawn([](platform::CameraCapture* c, QString folder, std::optional<std::optional<QString>>* out) -> QCoro::Task<> {
    auto capture = c->captureFrame(folder);
    *out = co_await std::move(capture);
  }(&missing, dir.path(), &none));
  ASSERT_TRUE(realWait([&] { return none.has_value(); }));
  EXPECT_FALSE(none->has_value());
}

// A camera picture is the user's face: it goes to a folder only the user can enter,
// never to a fixed name in the shared temporary folder that another user can make first.
TEST_F(DisplayTest, CameraPicturesGoToAPrivateFolderOnly) {
  kqtest::TempHome home;
  auto camera = std::make_shared<platform::CameraCapture>(QStringLiteral("videotestsrc"));
  platform::DesktopImageSource source(camera);
  std::optional<std::optional<QString>> result;
  core::spawn([](platform::DesktopImageSource* s, std::optional<std::optional<QString>>* out) -> QCoro::Task<> {
    auto pick = s->pickImage(platform::ImageSourceKind::camera, true);
    *out = co_await std::move(pick);
  }(&source, &result));
  ASSERT_TRUE(realWait([&] { return result.has_value(); }, 20000));
  ASSERT_TRUE(result->has_value());
  const QString folder = QFileInfo(**result).absolutePath();
  EXPECT_TRUE(folder.startsWith(home.root() + QStringLiteral("/runtime/"))) << folder.toStdString();
  struct stat st {};
  // lstat() looks at the entry itself and does not follow a link, so a link in place of the folder
  // would not pass for a private folder.
  ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  ASSERT_EQ(::stat(QFile::encodeName(**result).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A folder someone else made in its place (or a link there) is refused, nothing written.
  if (::geteuid() == 0) {
    QTemporaryDir dir;
    const QString theirs = dir.filePath(QStringLiteral("theirs"));
    ASSERT_EQ(::mkdir(QFile::encodeName(theirs).constData(), 0777), 0);
    // Giving a folder to another user needs root, hence the condition on the whole block. The mode
    // 0777 leaves it open to all, so a refusal has to come from who owns it, not from a lack of
    // write permission.
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
    const QString linked = dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(theirs, linked));
    for (const QString& folder : {theirs, linked}) {
      std::optional<std::optional<QString>> refused;
      core::spawn([](platform::CameraCapture* c, QString f, std::optional<std::optional<QString>>* out) -> QCoro::Task<> {
        auto capture = c->captureFrame(f);
        *out = co_await std::move(capture);
      }(camera.get(), folder, &refused));
      ASSERT_TRUE(realWait([&] { return refused.has_value(); }, 20000));
      EXPECT_FALSE(refused->has_value()) << folder.toStdString();
    }
    // The link points at the same folder, so this one listing covers both attempts.
    EXPECT_TRUE(QDir(theirs).entryList(QDir::Files).isEmpty());
  }
}

}  // namespace
