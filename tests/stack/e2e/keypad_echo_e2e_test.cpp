// A new user of ./run.sh, end to end on a real X server: the local stack started
// through its script, the demo account signed in through the provider's form, and
// then nothing but the program and clicks: the fetched user's SIP credentials register
// the call side by themselves, the echo extension is typed on the KEYPAD tab's keys,
// the call button is pressed, "CONNECTING..." gives way to the connected call with its
// timer, our tone comes back, MUTE silences it and unmuting brings it back, hold and
// resume keep the call up, KEYPAD opens the in-call keypad, the call's card on the
// CONTACTS tab leads back to the KEYPAD tab, the red button hangs up (the echo
// extension receives the BYE), and sign-out stops the call manager. Twice: with a
// collected microphone and speaker, and with the program's own media engine on a private
// PulseAudio.

#include "app/call_wiring.h"
#include "app/config_file.h"
#include "app/entry.h"
#include "app/home_wiring.h"
#include "app/platform_wiring.h"
#include "app/root_view.h"
#include "app/services_wiring.h"
#include "app/sign_in_wiring.h"
#include "app/user_wiring.h"
#include "app_storage/app_storage.h"
#include "bloc/app_bloc.h"
#include "bloc/call/call_bloc.h"
#include "bloc/user_bloc.h"
#include "features/auth/presentation/login_screen.h"
#include "features/contacts/presentation/pages/contacts_page.h"
#include "features/dial/presentation/pages/dial.h"
#include "components/call_keypad.h"
#include "features/dial/presentation/widgets/badges/call_badge_overlay.h"
#include "features/dial/presentation/widgets/badges/call_badges.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "features/dial/presentation/widgets/in_call/call_control_grid.h"
#include "features/dial/presentation/widgets/in_call/in_call_controls.h"
#include "features/home/presentation/widgets/home_tab_bar.h"
#include "loggers/log_output.h"
#include "platform/web_view/web_view.h"
#include "platform/window/qt_app_window.h"
#include "secret_service_peer.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"
#include "sip/ua.h"
#include "temp_home.h"
#include "widgets/keypad_widget.h"
#include "echo_free_engine.h"
#include "monitor_recorder.h"
#include "pulse_server.h"
#include "../pipe_microphone.h"
#include "../stack_run.h"
#include "e2e_support.h"
#include "../../platform/webrtc/tools/playback_sink.h"
#include "../../platform/webrtc/tools/tone_analysis.h"
#include "../../platform/webrtc/tools/tone_source.h"

#include <gtest/gtest.h>

#include <functional>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTabBar>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QAbstractButton>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace {

using kqtest::waitUntil;

using kqtest::kDemoPassword;
using kqtest::screenshot;
const QString kEchoExtension = QStringLiteral("600");

// What the call heard in about 500 ms, and our tone's level in it.
using Heard = std::function<void(std::vector<float>&)>;
using Level = std::function<double(const std::vector<float>&)>;

class KeypadEchoEndToEnd : public kqtest::StackClientTest {
 protected:
  // `piece`: the span of what comes back that each check covers (4800 samples: every 100 ms).
  // `back`: the level of ours that counts as come back (quiet is below 0.005).
  void typeCallAndHearTheToneBack(const Heard& heard, const Level& ours, size_t piece, double back = 0.02);
};

TEST_F(KeypadEchoEndToEnd, ASignedInUserTypesTheEchoExtensionCallsAndHearsTheToneBack) {
  // The program's microphone and speaker: our 440 Hz tone in, what comes back collected.
  kqtest::Playback playback;
  kqtest::useToneInCollectedOut(playback);
  auto heard = [&](std::vector<float>& out) {
    playback.start();
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= 500; }, 1500);
    out = playback.stop();
  };
  auto ours = [](const std::vector<float>& w) { return kqtest::goertzelAmplitude(w, 440, 48000.0); };
  typeCallAndHearTheToneBack(heard, ours, 4800);
}

TEST_F(KeypadEchoEndToEnd, TheProgramsOwnEngineOnASoundServerTypesTheEchoExtensionAndHearsTheToneBack) {
  const QString state = stack->state();
  // The program's own engine, echo canceller and all, on a private sound server whose
  // default output is a null sink and whose default microphone hears a hopping tone: a
  // steady one played back to us is rightly taken for an echo and cancelled.
  kqtest::PulseServer pulse;
  ASSERT_TRUE(pulse.started()) << pulse.log().toStdString();
  ASSERT_GE(pulse.addNullSink(QStringLiteral("speaker"), QStringLiteral("Speaker")), 0);
  kqtest::PipeMicrophone mic(pulse, QStringLiteral("microphone"), state + QStringLiteral("/../mic.fifo"));
  ASSERT_TRUE(mic.ok());
  // Its level in each 100 ms (a hop lasts 80 ms), averaged over what was heard.
  auto ours = [](const std::vector<float>& w) {
    constexpr size_t kPiece = 4800;
    double sum = 0;
    size_t n = 0;
    for (size_t at = 0; at + kPiece <= w.size(); at += kPiece, ++n)
      sum += kqtest::hopLevel(std::vector<float>(w.begin() + long(at), w.begin() + long(at + kPiece)));
    return n ? sum / double(n) : 0.0;
  };
  ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speaker")}), 0);
  ASSERT_EQ(pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("microphone")}), 0);
  kqtest::MonitorRecorder speaker(QStringLiteral("speaker"));
  ASSERT_TRUE(speaker.ok() && speaker.waitRunning());
  auto heard = [&](std::vector<float>& out) {
    const size_t from = speaker.size();
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() >= 500; }, 1500);
    out = speaker.samples(from);
  };
  // The echo canceller hears our own hops come back and takes part of some 100 ms for an
  // echo: each whole listen of 500 ms (its hops averaged) is checked over the span instead.
  // How much it takes grows with the machine's load: 0.06-0.08 come back alone, 0.0195
  // with a second whole suite beside it. Back means twice the quiet bound or more.
  typeCallAndHearTheToneBack(heard, ours, 24000, 0.01);
}

void KeypadEchoEndToEnd::typeCallAndHearTheToneBack(const Heard& heard, const Level& ours, size_t piece, double back) {
  const QString state = stack->state();

  // Each `piece` of `w` (which should be about 500 ms): `holds`; the first that does not is
  // kept in `tone` and `samples` for the message.
  double tone = 0, other = 0, samples = 0;
  auto everyTenth = [&](const std::vector<float>& w, const std::function<bool(const std::vector<float>&)>& holds) {
    if (w.size() < 20000) {
      samples = double(w.size());
      return false;
    }
    if (piece >= w.size()) {
      samples = double(w.size());
      tone = ours(w);
      return holds(w);
    }
    for (size_t i = 0; i + piece <= w.size(); i += piece) {
      const std::vector<float> part(w.begin() + long(i), w.begin() + long(i + piece));
      if (holds(part)) continue;
      samples = double(part.size());
      tone = ours(part);
      return false;
    }
    return true;
  };
  // Our tone in what comes back: up to eight windows of 500 ms, until one holds enough
  // audio with ours well above a frequency we do not send; then it stays in every piece
  // of the next 1.5 s.
  auto toneIn = [&](const std::vector<float>& w) {
    return ours(w) > back && ours(w) > 4 * kqtest::goertzelAmplitude(w, 1300, 48000.0);
  };
  auto toneBack = [&] {
    bool found = false;
    for (int i = 0; i < 8 && !found; ++i) {
      std::vector<float> window;
      heard(window);
      samples = double(window.size());
      tone = ours(window);
      other = kqtest::goertzelAmplitude(window, 1300, 48000.0);
      found = samples > 12000 && tone > back && tone > 4 * other;
    }
    if (!found) return false;
    for (int i = 0; i < 3; ++i) {
      std::vector<float> window;
      heard(window);
      if (!everyTenth(window, toneIn)) return false;
    }
    return true;
  };
  // Silence is audio received and quiet: after the muted microphone's last packets have
  // gone round (a first window), up to six windows until one holds enough audio with
  // no tone in it; then every 100 ms of the next 1.5 s stays so.
  auto quietBack = [&] {
    std::vector<float> flush;
    heard(flush);
    bool found = false;
    for (int i = 0; i < 6 && !found; ++i) {
      std::vector<float> window;
      heard(window);
      samples = double(window.size());
      tone = ours(window);
      found = samples > 12000 && tone < 0.005;
    }
    if (!found) return false;
    for (int i = 0; i < 3; ++i) {
      std::vector<float> window;
      heard(window);
      if (!everyTenth(window, [&](const std::vector<float>& w) { return ours(w) < 0.005; })) return false;
    }
    return true;
  };

  // On hold the far end sends nothing back (it may also send silence): once the last of
  // the echo has gone round (a first listen), every piece of the next 1 s holds no tone,
  // however little of it came (a hold may carry no audio at all).
  auto heldBack = [&] {
    std::vector<float> flush;
    heard(flush);
    for (int i = 0; i < 2; ++i) {
      std::vector<float> w;
      heard(w);
      for (size_t at = 0; at < w.size(); at += piece) {
        const std::vector<float> part(w.begin() + long(at), w.begin() + long(std::min(w.size(), at + piece)));
        if (ours(part) < 0.005) continue;
        samples = double(part.size());
        tone = ours(part);
        return false;
      }
    }
    return true;
  };

  {
    // Start-up as the program runs it.
    QWidget window;
    window.resize(420, 760);
    platform::window::QtAppWindow appWindow(&window);
    app::RootView* root = kqtest::startProgram(window, appWindow);
    auto location = [&] { return root->router()->location(); };
    auto* session = app::CallSession::current();
    ASSERT_TRUE(session);
    sip::CallManager& calls = kqtest::callSide(*session);
    int loggedOut = 0;
    int outbound = 0;
    QObject::connect(&root->holders().appBloc()->stream(), &bloc::AppEventStream::event, &window,
                     [&](const bloc::AppEventEnvelope& e) {
                       if (e.as<bloc::AppLoggedOutCompleteEvent>()) ++loggedOut;
                       if (e.as<bloc::AppOutboundCallEvent>()) ++outbound;
                     });

    // Sign-in with the README's demo account in the provider's form.
    web_view::WebView* view = kqtest::providerForm(root->router());
    ASSERT_TRUE(view) << location().toStdString() << "\n" << said();
    EXPECT_FALSE(calls.ua()) << "nothing registers before sign-in";
    kqtest::submitDemoAccount(view);
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/dialpad"); }, 45000)) << said();

    // The fetched user starts the call side with its own SIP credentials.
    ASSERT_TRUE(registered(calls));
    bloc::UserBloc* users = bloc::UserBloc::instance();
    ASSERT_TRUE(users && users->state().credentials);
    ASSERT_TRUE(calls.config);
    EXPECT_EQ(calls.config->authUser, users->state().credentials->username.value_or(QString()));

    // The KEYPAD tab: 6, 0, 0 on its keys, then the call button.
    auto* page = window.findChild<dial::DialPadWidget*>();
    ASSERT_TRUE(page);
    auto* keypad = page->findChild<KeypadWidget*>();
    ASSERT_TRUE(keypad);
    // What the echo extension received and sent (SIPp's message log).
    auto echoLog = [&] {
      QFile f(state + QStringLiteral("/logs/sipp_messages.log"));
      return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    // The re-INVITEs it took: in the dialog, they go to its Contact (echo@).
    auto reInvitesSeen = [&] {
      return echoLog().count(QRegularExpression(QStringLiteral("^INVITE sip:echo@"), QRegularExpression::MultilineOption));
    };
    // Its start lines and directions, for a failure's message.
    auto requestLines = [&] {
      QStringList out;
      static const QRegularExpression start(QStringLiteral("^([A-Z]+ sip:\\S+|SIP/2.0 \\d+.*|a=(sendonly|recvonly|sendrecv|inactive))"),
                                            QRegularExpression::MultilineOption);
      auto it = start.globalMatch(echoLog());
      while (it.hasNext()) out << it.next().captured(1).trimmed();
      QFile errors(state + QStringLiteral("/logs/sipp_errors.log"));
      const QString failed = errors.open(QIODevice::ReadOnly) ? QString::fromUtf8(errors.readAll()).right(3000) : QString();
      return out.join(u'\n').toStdString() + "\nSIPp errors:\n" + failed.toStdString() + "\n";
    };
    // A button of the control grid is highlighted (the call muted, held).
    auto highlighted = [&](const QString& label) {
      auto* grid = page->currentViewWidget() ? page->currentViewWidget()->findChild<dial::CallControlGrid*>() : nullptr;
      auto* button = grid ? grid->button(label) : nullptr;
      return button && button->isHighlighted();
    };
    // A control of the call view on screen, clicked as a user would.
    auto click = [&](const QString& name) {
      QWidget* v = page ? page->currentViewWidget() : nullptr;
      if (!v) return false;
      for (QWidget* w : v->findChildren<QWidget*>())
        if (w->accessibleName() == name && w->isVisible()) {
          QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
          return true;
        }
      return false;
    };
    // The view (and its header) after each state of the call state machine: the page
    // follows the states before this listener does.
    QStringList seen;
    session->callBloc().listen(&window, [&](const bloc::CallBlocState&) {
      QWidget* v = page->currentViewWidget();
      QString header;
      for (QWidget* w : v ? v->findChildren<QWidget*>() : QList<QWidget*>())
        if (w->accessibleName() == QStringLiteral("Connecting header")) header = w->property("text").toString();
      seen << dial::viewName(page->currentView()) + u':' + header;
    });
    ASSERT_TRUE(kqtest::pressKeys(keypad, kEchoExtension));
    EXPECT_EQ(page->numberController().text(), kEchoExtension);
    auto* button = page->findChild<dial::CallButton*>();
    ASSERT_TRUE(button);
    ASSERT_TRUE(waitUntil([&] { return button->bloc().state() == dial::CallButtonState::CallButtonEnabled; }, 10000));
    screenshot(&window, QStringLiteral("keypad-echo-typed"));
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());

    ASSERT_TRUE(established(calls));
    const bloc::CallPtr call = calls.callList.front();
    EXPECT_EQ(session->callBloc().dialledNumber(), kEchoExtension);
    // The application holder follows the call (the home screen's badges read it).
    EXPECT_GE(outbound, 1);
    ASSERT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::callConnected; }, 10000)) << said();
    EXPECT_TRUE(seen.contains(QStringLiteral("callConnecting:CONNECTING..."))) << seen.join(u',').toStdString();
    // The timer runs.
    auto timerText = [&] {
      auto* timer = page->currentViewWidget() ? page->currentViewWidget()->findChild<dial::CallTimerBadge*>() : nullptr;
      return timer ? timer->text() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !timerText().isEmpty() && timerText() != QStringLiteral("00:00"); }, 5000));
    const QString before = timerText();
    EXPECT_TRUE(waitUntil([&] { return timerText() != before; }, 3000)) << before.toStdString();
    screenshot(&window, QStringLiteral("keypad-echo-in-call"));
    // 600 is a colleague's extension ("Echo Colleague"): the call's party is named after
    // the colleague once the call is up, on the connected view as in the call's state.
    auto partyName = [&] {
      const auto& parties = session->callBloc().state().base().participants;
      return parties.empty() ? QString() : parties.front().fullName();
    };
    EXPECT_TRUE(waitUntil([&] { return partyName() == QStringLiteral("Echo Colleague"); }, 10000))
        << partyName().toStdString();
    EXPECT_TRUE(waitUntil([&] {
      for (auto* l : page->currentViewWidget() ? page->currentViewWidget()->findChildren<dial::ElidedLabel*>(QStringLiteral("name"))
                                               : QList<dial::ElidedLabel*>())
        if (l->text() == QStringLiteral("Echo Colleague")) return true;
      return false;
    }, 5000)) << "the connected view names the colleague";

    // Our tone comes back (against a frequency we do not send), not silence.
    EXPECT_TRUE(toneBack()) << "samples=" << samples << " ours=" << tone << " 1300 Hz=" << other;

    // MUTE: what comes back is quiet; unmuted, the tone returns.
    ASSERT_TRUE(click(QStringLiteral("Mute button")));
    ASSERT_TRUE(waitUntil([&] { return call->isMuted(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return highlighted(QStringLiteral("MUTE")); }, 5000)) << "the view shows the call muted";
    waitUntil([] { return false; }, 200);  // painted on the X server
    screenshot(&window, QStringLiteral("keypad-echo-muted"));
    EXPECT_TRUE(quietBack()) << "muted: samples=" << samples << " ours=" << tone;
    ASSERT_TRUE(click(QStringLiteral("Mute button")));
    ASSERT_TRUE(waitUntil([&] { return !call->isMuted(); }, 5000));
    EXPECT_TRUE(toneBack()) << "unmuted: samples=" << samples << " ours=" << tone << " 1300 Hz=" << other;

    // HOLD and resume by re-INVITE: the echo extension takes both (sendonly, then
    // sendrecv), the call stays up and the tone returns.
    ASSERT_TRUE(click(QStringLiteral("Hold button")));
    ASSERT_TRUE(waitUntil([&] { return call->isOnHold(); }, 10000)) << said();
    EXPECT_TRUE(waitUntil([&] { return reInvitesSeen() >= 1; }, 10000)) << requestLines() << said();
    EXPECT_TRUE(echoLog().contains(QStringLiteral("a=sendonly"))) << requestLines();
    EXPECT_TRUE(waitUntil([&] { return highlighted(QStringLiteral("HOLD")); }, 5000)) << "the view shows the call held";
    screenshot(&window, QStringLiteral("keypad-echo-held"));
    // Over the hold's span (which also takes it past the hold request's guard).
    EXPECT_TRUE(heldBack()) << "held: samples=" << samples << " ours=" << tone;
    ASSERT_TRUE(call->isOnHold()) << "the far end took the hold";
    ASSERT_TRUE(click(QStringLiteral("Hold button")));
    ASSERT_TRUE(waitUntil([&] { return !call->isOnHold(); }, 10000)) << said();
    EXPECT_TRUE(waitUntil([&] { return reInvitesSeen() >= 2; }, 10000)) << requestLines() << said();
    // The resume's offer and the echo's answer are both sendrecv.
    EXPECT_TRUE(waitUntil([&] { return echoLog().count(QStringLiteral("a=sendrecv")) >= 4; }, 5000)) << requestLines();
    EXPECT_TRUE(call->session->isEstablished());
    EXPECT_FALSE(call->isEnded);
    EXPECT_TRUE(toneBack()) << "resumed: samples=" << samples << " ours=" << tone;

    // KEYPAD opens the in-call keypad; its 5 goes to the call.
    ASSERT_TRUE(click(QStringLiteral("Keypad button")));
    CallKeypad* callKeypad = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      callKeypad = window.findChild<CallKeypad*>();
      return callKeypad && callKeypad->isVisible();
    }, 5000));
    waitUntil([] { return false; }, 500);  // the panel has slid up
    QWidget* five = callKeypad->keypad()->key(QStringLiteral("5"));
    QTest::mousePress(five, Qt::LeftButton);
    QTest::qWait(120);
    QTest::mouseRelease(five, Qt::LeftButton);
    screenshot(&window, QStringLiteral("keypad-echo-in-call-keypad"));
    waitUntil([] { return false; }, 1500);  // the tone leaves after its queue's pause

    // On the CONTACTS tab the call's card floats; a click on it comes back.
    auto* tabs = window.findChild<HomeTabBar*>();
    ASSERT_TRUE(tabs);
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(bloc::CONTACTS).center());
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/contacts"); }, 10000)) << location().toStdString();
    auto* badges = window.findChild<dial::CallBadgeOverlay*>();
    ASSERT_TRUE(badges);
    ASSERT_TRUE(waitUntil([&] { return badges->shownKind() == bloc::CallBadgeKind::outbound && badges->badge() &&
                                       badges->badge()->isVisible(); }, 5000));
    waitUntil([] { return false; }, 400);  // the page has slid in
    screenshot(&window, QStringLiteral("keypad-echo-badge"));
    // The page leaves room for the card: none of its controls (the CONTACT LIST and
    // COLLEAGUES tabs, the app bar's buttons, the list's rows) lies under it.
    {
      const QRect card(badges->badge()->mapTo(&window, QPoint(0, 0)), badges->badge()->size());
      auto* contactsPage = window.findChild<contacts::ContactsPage*>();
      ASSERT_TRUE(contactsPage);
      QStringList under;
      int controls = 0;
      for (QWidget* w : contactsPage->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->width() == 0 || w->height() == 0) continue;
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QTabBar*>(w) && !qobject_cast<QLineEdit*>(w) &&
            !qobject_cast<QAbstractItemView*>(w))
          continue;
        ++controls;
        const QRect at(w->mapTo(&window, QPoint(0, 0)), w->size());
        // Only what the window shows counts (a list's viewport is clipped to the page).
        if (at.intersected(window.rect()).intersects(card))
          under << (w->metaObject()->className() + QStringLiteral(" ") + w->objectName() + QStringLiteral(" ") + w->accessibleName());
      }
      EXPECT_GT(controls, 3);
      EXPECT_TRUE(under.isEmpty()) << under.join(QStringLiteral("; ")).toStdString();
    }
    {
      auto* card = dynamic_cast<dial::CallBadgeCard*>(badges->badge());
      ASSERT_TRUE(card);
      EXPECT_EQ(card->shownName(), QStringLiteral("Echo Colleague"));
    }
    QTest::mouseClick(badges->badge(), Qt::LeftButton, Qt::NoModifier, QPoint(120, 45));
    ASSERT_TRUE(waitUntil([&] { return location() == QStringLiteral("/dialpad"); }, 10000)) << location().toStdString();
    ASSERT_TRUE(waitUntil([&] {
      page = window.findChild<dial::DialPadWidget*>();
      return page && page->isVisible() && page->currentView() == dial::DialViewKind::callConnected;
    }, 10000));

    // The red button hangs up; the echo extension receives the BYE; the keypad returns.
    waitUntil([] { return false; }, 400);
    ASSERT_TRUE(click(QStringLiteral("End call button")));
    EXPECT_TRUE(waitUntil([&] { return call->session->isEnded() && calls.callList.empty(); }, 10000)) << said();
    EXPECT_TRUE(waitUntil([&] { return page->currentView() == dial::DialViewKind::dialPad; }, 5000));
    screenshot(&window, QStringLiteral("keypad-echo-ended"));
    EXPECT_TRUE(waitUntil([&] { return echoLog().contains(QRegularExpression(QStringLiteral("^BYE sip:"),
                                                                                QRegularExpression::MultilineOption)); },
                          10000))
        << requestLines();
    // It took the keypad tone too.
    EXPECT_TRUE(echoLog().contains(QStringLiteral("INFO sip:"))) << requestLines();
    EXPECT_TRUE(echoLog().contains(QStringLiteral("Signal=5")));

    // Sign-out stops the call side and comes back to "/login".
    root->holders().appBloc()->add(bloc::AppLogoutEvent{});
    EXPECT_TRUE(waitUntil([&] { return !calls.ua() || !calls.ua()->isRegistered(); }, 15000)) << said();
    EXPECT_FALSE(session->callBloc().hasStarted());
    ASSERT_TRUE(waitUntil([&] { return loggedOut >= 1; }, 30000)) << said();
    EXPECT_TRUE(waitUntil([&] { return location() == QStringLiteral("/login"); }, 30000)) << location().toStdString() << "\n" << said();
  }
  app::setCallEngineFactory({});

  EXPECT_FALSE(console.join(u'\n').contains(kDemoPassword));
  stack->stop();
  EXPECT_FALSE(stack->running());
}

}  // namespace
