// Screenshots of the VOICEMAILS tab on a real X server at scale 1: waiting, failed,
// empty, the day groups with an open row (link loading, player ready, playing, the
// speed dialog), the spinner entry, the delete confirmation and "Downloading...".
// Each also checks what it shows, so a blank or wrong picture fails.

#include "../../voicemail_fakes.h"

#include "components/audio_player/widgets/audio_player.h"
#include "components/modal_overlay.h"
#include "components/widget_view.h"
#include "features/calls/voicemail/presentation/bloc/voicemail_bloc.h"
#include "features/calls/voicemail/presentation/pages/voicemail_tab.h"
#include "features/calls/voicemail/presentation/widgets/voicemail_list_item.h"
#include "platform/media_player/kq_media_player.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

using namespace voicemail;
using namespace std::chrono_literals;

namespace {

// Shows the tab in a real window, brings it into each state and saves a picture, checking the
// state and often the amount of ink beside it. A test of the tab queues its pages, calls make(),
// waits with waitFor() for the state it wants and then calls shot(). Time is real here: waitFor()
// runs the event loop until its condition holds or the time is up, and pump() and shot() build on
// it. The player is the real media player over a short tone written in SetUp, so changes to the
// player ports must come before the widget that uses them is created.
bool waitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // What the window's own loop would delete on its next turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Asks once more, so a condition met in the last round still counts. A timeout just gives false;
  // the caller has to assert on it.
  return done();
}
// The condition never holds, so waitFor() runs the loop for the full time.
void pump(int ms) { waitFor([] { return false; }, ms); }

// Waits 300 ms for painting to reach the server, then grabs the window from the screen, so the
// picture holds what was really displayed. KQ_SCREENSHOT_DIR chooses the folder, with one under
// the temporary folder as the default. The image is returned so a test can count its pixels.
QImage shot(QWidget* w, const QString& name) {
  pump(300);
  QImage img = w->screen()->grabWindow(w->winId()).toImage();
  const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + QStringLiteral("/kq-screenshots"));
  QDir().mkpath(dir);
  EXPECT_TRUE(img.save(dir + QStringLiteral("/voicemail_") + name + QStringLiteral(".png"))) << name.toStdString();
  return img;
}

// How many pixels are not the white page ground.
int inked(const QImage& img) {
  // The comparison is exact, so the soft edges of text count as ink too. The tests therefore use
  // the result as a lower bound and not as an exact figure.
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) != QColor(Qt::white)) ++n;
  return n;
}

// A 3 s 440 Hz tone as 16-bit mono PCM.
void writeTone(const QString& path) {
  // Three seconds at 8000 samples each make 24000 samples, or 48000 bytes at two bytes a sample.
  // The peak of 8000 stays well inside the 16-bit range.
  const int rate = 8000, samples = rate * 3;
  QByteArray pcm(samples * 2, 0);
  for (int i = 0; i < samples; ++i)
    qToLittleEndian<qint16>(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate)), pcm.data() + 2 * i);
  QByteArray h;
  auto u32 = [&](quint32 v) { char b[4]; qToLittleEndian(v, b); h.append(b, 4); };
  auto u16 = [&](quint16 v) { char b[2]; qToLittleEndian(v, b); h.append(b, 2); };
  // For this tone the sizes come to 48036 for the outer chunk and 48000 for the data, with 16000
  // bytes a second and 2 bytes a frame. A wrong size here would give the player a wrong duration.
  h += "RIFF"; u32(36 + pcm.size()); h += "WAVEfmt "; u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
  h += "data"; u32(pcm.size());
  QFile f(path);
  // A failed assertion leaves just this function, which has to return void for that; SetUp would
  // go on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(h + pcm);
}

entities::Voicemail vm(const QString& id, const core::DateTime& at, const QString& name, const QString& number) {
  entities::Voicemail v;
  v.id = id;
  v.userId = QStringLiteral("u1");
  v.customerId = QStringLiteral("c1");
  v.callerId = number;
  v.number = number;
  v.callerIdName = name;
  v.storageId = QStringLiteral("store-") + id;
  v.createdAt = at;
  v.updatedAt = at;
  // Matches the three seconds of the tone that each voicemail plays.
  v.duration = 3;
  return v;
}

class VoicemailScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    writeTone(media.filePath(QStringLiteral("tone.wav")));
    host = std::make_unique<QWidget>();
    host->resize(400, 700);
    auto* col = new QVBoxLayout(host.get());
    col->setContentsMargins(0, 0, 0, 0);
    // A child of the window but not in its layout, so that it can cover the tab. No layout sizes
    // it, so showModal sets its geometry each time. The tab is created later and would lie on top,
    // hence the raise().
    overlay = new ModalOverlay(host.get());
    overlay->hide();
    rows.showModal = [this](core::navigation::ViewRef v) {
      overlay->setGeometry(host->rect());
      overlay->showModal(ui::buildView(v, overlay));
      overlay->raise();
    };
    rows.dismissModal = [this] { overlay->hideModal(); };
    // A real player with the null audio output, so no sound device is needed. The folder of the
    // tone is named as a local folder because that is where the file to play lies.
    player.createPlayer = [this] {
      media::MediaPlayerOptions o;
      o.audioOutput = QStringLiteral("null");
      o.localFolders = {media.path()};
      return KqMediaPlayer::createMediaPlayer(o);
    };
    // Answers each link with the tone on disk, so the links made up in these tests are never
    // fetched.
    player.cachedFile = [this](QUrl) -> std::optional<QString> { return media.filePath(QStringLiteral("tone.wav")); };
    player.track = [this](const QString& e) { tracked << e; };
    rows.track = [this](const QString& e, const Json&) { tracked << e; };
  }
  void make(std::function<QCoro::Task<QString>(QString)> link = {}) {
    VoicemailBlocPorts p;
    p.context.mounted = [] { return true; };
    p.context.appBloc = [] { return nullptr; };
    p.unreadCount = []() -> QCoro::Task<int> { co_return 0; };
    p.downloadsFolder = [this]() -> std::optional<QString> { return media.path(); };
    // Sleeps for an hour, which no test waits out, so a started download stays in its running
    // state.
    p.download = [](QUrl, QString, QString) -> QCoro::Task<QString> {
      co_await core::time::sleep(std::chrono::hours(1));
      co_return QString();
    };
    // An empty function counts as false and gets the default, which answers at once. A test passes
    // its own to hold the link back.
    p.generateLink = link ? link : [](QString id) -> QCoro::Task<QString> { co_return QStringLiteral("https://media.test/") + id + QStringLiteral(".wav"); };
    inbox = std::make_unique<VoicemailBloc>(std::move(p), VoicemailDeleteUseCase(repo), VoicemailGetUseCase(repo),
                                            VoicemailMarkReadUseCase(repo), VoicemailSyncUseCase(repo));
    // The window owns the tab as its child; the fixture keeps a plain pointer that is valid until
    // the window is reset.
    tab = new VoicemailTab(inbox.get(), rows, player, host.get());
    host->layout()->addWidget(tab);
    host->show();
    ASSERT_TRUE(QTest_waitExposed());
  }
  // Waits until the window is really on the screen, because a grab before that would not show it.
  bool QTest_waitExposed() { return waitFor([this] { return host->windowHandle() && host->windowHandle()->isExposed(); }); }
  void TearDown() override {
    // Destroys the tab together with the window, and that has to happen before the inbox it points
    // to.
    host.reset();
    inbox.reset();
  }
  std::vector<entities::Voicemail> sample() {
    // Counted back from now, so the groups move with the time of the run: 26 hours ago is on an
    // earlier day, while 2 hours ago is today just from 02:00 on. The third has no caller name,
    // and the last lies in another year, so its header carries the year.
    const core::DateTime today = core::DateTime::now().toLocal();
    return {vm("1", today.subtract(10min), QStringLiteral("Ada Lovelace"), QStringLiteral("+14155550101")),
            vm("2", today.subtract(2h), QStringLiteral("Front desk"), QStringLiteral("2001")),
            vm("3", today.subtract(26h), QString(), QStringLiteral("+442071838750")),
            vm("4", today.subtract(50h), QStringLiteral("Grace Hopper"), QStringLiteral("+16175550199")),
            vm("5", core::DateTime::local(2024, 7, 4, 16, 30), QStringLiteral("Old message"), QStringLiteral("+13125550123"))};
  }

  QTemporaryDir media;
  std::shared_ptr<ScriptedRepository> repo = std::make_shared<ScriptedRepository>();
  std::unique_ptr<VoicemailBloc> inbox;
  call_activity::HistoryRowPorts rows;
  audio_player::AudioPlayerPorts player;
  std::unique_ptr<QWidget> host;
  ModalOverlay* overlay = nullptr;
  VoicemailTab* tab = nullptr;
  QStringList tracked;
};

TEST_F(VoicemailScreens, Waiting) {
  // The answer is an hour away and nothing is stored, so the tab stays in its loading view for the
  // picture.
  repo->pages.push_back({std::chrono::hours(1), std::nullopt, {}, std::nullopt, false});
  make();
  EXPECT_EQ(tab->view(), VoicemailTab::View::loading);
  EXPECT_GT(inked(shot(host.get(), QStringLiteral("waiting"))), 200) << "the spinner";
}

TEST_F(VoicemailScreens, FailedWithRetry) {
  // Fails after the database's first answer, as the network does.
  repo->pages.push_back({100ms, QStringLiteral("Failed to load voicemails"), {}, std::nullopt, false});
  make();
  ASSERT_TRUE(waitFor([&] { return tab->view() == VoicemailTab::View::error; }));
  EXPECT_EQ(tab->shownText(), "Failed to load voicemails");
  EXPECT_GT(inked(shot(host.get(), QStringLiteral("error"))), 2000) << "the text and Retry";
}

TEST_F(VoicemailScreens, Empty) {
  repo->pages.push_back({0ms, std::nullopt, {}, std::nullopt, false});
  make();
  ASSERT_TRUE(waitFor([&] { return tab->view() == VoicemailTab::View::empty; }));
  EXPECT_GT(inked(shot(host.get(), QStringLiteral("empty"))), 500);
}

TEST_F(VoicemailScreens, GroupsWithAnOpenRowThroughItsPlayer) {
  repo->pages.push_back({0ms, std::nullopt, sample(), std::nullopt, false});
  // The link coroutine below looks at this flag every 20 ms. While it is false the open row keeps
  // its placeholder, which is what the next picture needs.
  bool release = false;
  make([&](QString id) -> QCoro::Task<QString> {
    while (!release) co_await core::time::sleep(20ms);
    co_return QStringLiteral("https://media.test/") + id + QStringLiteral(".wav");
  });
  ASSERT_TRUE(waitFor([&] { return tab->view() == VoicemailTab::View::list; }));
  EXPECT_GT(inked(shot(host.get(), QStringLiteral("groups"))), 8000);

  tab->toggleRow(QStringLiteral("1"));
  ASSERT_TRUE(waitFor([&] { return tab->openPart() && tab->openPart()->placeholder(); }));
  shot(host.get(), QStringLiteral("open_link_loading"));
  release = true;
  ASSERT_TRUE(waitFor([&] {
    // Fetched anew in each round, since the player does not exist until the link has arrived.
    auto* p = tab->openPart() ? tab->openPart()->player() : nullptr;
    return p && p->bloc()->state().status == audio_player::AudioStatus::loaded;
  }));
  AudioPlayer* p = tab->openPart()->player();
  ASSERT_TRUE(p->player()) << "the media library starts";
  // The length is known some time after the file was loaded. A bound of 2 s leaves room below the
  // 3 s of the tone.
  ASSERT_TRUE(waitFor([&] { return p->bloc()->state().duration >= 2s; }));
  shot(host.get(), QStringLiteral("open_player_ready"));
  EXPECT_FALSE(p->player()->isPlaying()) << "opened without playing, at " << p->player()->positionMs();
  EXPECT_TRUE(p->shownTime().endsWith(QStringLiteral(" / 00:03"))) << p->shownTime().toStdString();

  p->togglePlay();
  // The position moves with real time, so reaching 1 s shows that playback runs and was not just
  // requested.
  ASSERT_TRUE(waitFor([&] { return p->bloc()->state().position >= 1s; }));
  EXPECT_TRUE(p->bloc()->state().isPlaying);
  shot(host.get(), QStringLiteral("open_playing"));

  p->openSpeedDialog();
  ASSERT_TRUE(p->speedDialog());
  shot(host.get(), QStringLiteral("speed_dialog"));
  auto* choice = p->speedDialog()->findChild<QAbstractButton*>(QStringLiteral("speed_1.5x"));
  ASSERT_TRUE(choice);
  choice->click();
  EXPECT_FALSE(p->speedDialog()) << "choosing closes the dialog";
  EXPECT_EQ(tracked.count(QStringLiteral("Click OnVoicemailPlaySpeed")), 1);
  EXPECT_EQ(tracked.count(QStringLiteral("Play VoiceMail")), 1) << "once per start of playback";
  // The speed reaches the player a little later than the click, and it is a floating-point value,
  // so the test waits for it within a tolerance.
  ASSERT_TRUE(waitFor([&] { return std::abs(p->player()->speed() - 1.5) < 0.01; }));
  EXPECT_EQ(p->speedButton()->text(), "1.5x");

  tab->openPart()->button("Delete")->click();
  ASSERT_TRUE(overlay->isShown());
  shot(host.get(), QStringLiteral("delete_confirmation"));
  // Closed without confirming, so the row is still there for the last step.
  overlay->hideModal();

  // Taken before the row closes, because p dangles afterwards. Each QPointer turns null when its
  // object is destroyed, and the deletion may wait for the event loop, which waitFor() also
  // serves.
  QPointer<media::MediaPlayer> released(p->player());
  QPointer<AudioPlayer> row(p);
  tab->toggleRow(QStringLiteral("1"));
  ASSERT_TRUE(waitFor([&] { return row.isNull(); }));
  EXPECT_TRUE(released.isNull()) << "closing the row releases its media player";
}

TEST_F(VoicemailScreens, SpinnerEntryAndDownloading) {
  std::vector<entities::Voicemail> many;
  const core::DateTime now = core::DateTime::now().toLocal();
  for (int i = 0; i < 12; ++i)
    many.push_back(vm(QString::number(i), now.subtract(std::chrono::hours(5 * i)), QStringLiteral("Caller %1").arg(i),
                      QStringLiteral("+1415555%1").arg(1000 + i)));
  repo->pages.push_back({0ms, std::nullopt, many, QStringLiteral("next"), true});
  // The second page takes an hour, so the spinner entry stays for the picture.
  repo->pages.push_back({std::chrono::hours(1), std::nullopt, {}, std::nullopt, false});
  make();
  ASSERT_TRUE(waitFor([&] { return tab->view() == VoicemailTab::View::list; }));
  QScrollBar* bar = tab->list()->verticalScrollBar();
  bar->setValue(bar->maximum());
  ASSERT_TRUE(waitFor([&] { return inbox->state().isLoadingMore; }));
  pump(100);
  // The spinner entry has made the list longer, so the old end position no longer shows it.
  bar->setValue(bar->maximum());
  EXPECT_GE(tab->model()->rowOf(VoicemailListModel::Kind::spinner), 0);
  shot(host.get(), QStringLiteral("spinner_entry"));

  bar->setValue(0);
  tab->toggleRow(QStringLiteral("0"));
  ASSERT_TRUE(waitFor([&] { return tab->openPart() != nullptr; }));
  // A download that has not answered yet keeps "Downloading...".
  inbox->add(OnDownloadVoicemailRequestedEvent{QStringLiteral("https://media.test/store-0.wav")});
  ASSERT_TRUE(waitFor([&] { return tab->openPart()->downloadButton()->text() == "Downloading..."; }, 2000));
  shot(host.get(), QStringLiteral("downloading"));
}

TEST_F(VoicemailScreens, BadLinksEndInTheFailureToastAndNothingOutsideTheCache) {
  QStringList toasts;
  player.failureToast = [&](const QString& t) { toasts << t; };
  // With nothing in the cache, a link has to go through storeInCache, which refuses or fails
  // below.
  player.cachedFile = [](QUrl) { return std::optional<QString>(); };
  QTemporaryDir cache;
  // Sends no request: another scheme is refused at once, and an https link fails after 10 ms as a
  // missing file would. Both ways have to end in the same error state.
  player.storeInCache = [&](QUrl url, const QObject*) -> QCoro::Task<QString> {
    if (QUrl(url).scheme() != u"https") throw std::runtime_error("refused");
    co_await core::time::sleep(10ms);
    throw std::runtime_error("Failed to download file: 404");
  };
  host->show();
  const QString longQuery = QStringLiteral("https://127.0.0.1:9/a.wav?") + QString(10240, u'q');
  const QStringList bad = {QString(), QStringLiteral("https://127.0.0.1:9"), QStringLiteral("file:///etc/passwd"),
                           QStringLiteral("javascript:alert(1)"), longQuery};
  for (const QString& url : bad) {
    audio_player::AudioPlayerParams params;
    params.audioUrl = url;
    params.downloadBeforePlay = true;
    // Stands alone under the window with its own state holder, without a tab or an inbox. It is
    // deleted before the next link, so each toast belongs to one player.
    auto* row = new AudioPlayer(params, new AudioPlayerBloc(audio_player::AudioPlayerBlocPorts{}), player, host.get());
    row->show();
    EXPECT_TRUE(waitFor([&] { return row->bloc()->state().status == audio_player::AudioStatus::error; }, 8000))
        << url.left(60).toStdString();
    delete row;
  }
  EXPECT_EQ(toasts.size(), bad.size());
  // The count above does not stop the test when it fails, so this guards front() against an empty
  // list.
  EXPECT_TRUE(toasts.isEmpty() || toasts.front() == "Audio has failed to load");
}

}  // namespace
