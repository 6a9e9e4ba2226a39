/*
 * Lets a test drive the call views without a real call manager. SetUp fills a table of callbacks:
 * the reading ones answer from the fixture's fields when asked, and the acting ones append to
 * lists or raise counters that the test inspects afterwards. A test makes calls, builds a state
 * from them, stores it in the current field, shows a view, taps a control found by its label, then
 * checks what was sent or tracked. The facts about a call live in a map keyed by the call's
 * address, so they can change between reads.
 */
#pragma once
// What the call views' tests share: ports that record every event and analytics
// report, calls whose flags a test sets, states of the call state machine built
// from them, and finding a control by its accessibility label.

#include "../../../components/ui_fixture.h"
#include "bloc/call/call_state.h"
#include "core/bloc/cubit.h"
#include "features/dial/presentation/widgets/in_call/in_call_ports.h"
#include "utils/user_locale_provider.h"

#include <QAbstractButton>
#include <QTest>
#include <map>

namespace kqtest {

// A holder whose state a test sets.
template <typename S>
class Holder : public core::bloc::Cubit<S> {
 public:
  explicit Holder(S s) : core::bloc::Cubit<S>(std::move(s)) {}
  void set(S s) { this->emit(std::move(s)); }
};

inline models::Participant party(const QString& first, const QString& last, const QString& formatted,
                                 models::ParticipantTypeEnum type = models::ParticipantTypeEnum::Anonymous,
                                 const QString& number = {}) {
  // Without a number the formatted text fills that field too, so party("A", "B", "555") carries
  // "555" twice.
  return models::Participant(number.isEmpty() ? formatted : number, first, last, formatted, std::nullopt, type);
}

class FakeRecording final : public dial::CallRecordingSource {
 public:
  dial::CallRecordingStatus now = dial::CallRecordingStatus::INITIAL;
  bool allowed = true;
  bool pauseResume = true;
  QStringList asked;
  dial::CallRecordingStatus status() const override { return now; }
  bool recordingAllowed() const override { return allowed; }
  bool pauseResumePermitted() const override { return pauseResume; }
  void pause(const bloc::CallPtr&) override { asked << QStringLiteral("pause"); }
  void resume(const bloc::CallPtr&) override { asked << QStringLiteral("resume"); }
  // The status is stored before the signal goes out, so a directly connected slot that calls
  // status() reads the new value. Assigning the field alone notifies nobody.
  void set(dial::CallRecordingStatus s) {
    now = s;
    Q_EMIT changed();
  }
};

class InCallTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ports.sendCall = [this](dial::InCallEvent e) { sent.push_back(std::move(e)); };
    ports.callState = [this] { return current; };
    ports.timerStreams = [this] { return &streams; };
    // Hands out a copy. A call with no entry gets default facts, and the call pointer is filled in
    // either way.
    ports.readCall = [this](const bloc::CallPtr& c) {
      auto it = facts.find(c.get());
      dial::CallFacts f = it != facts.end() ? it->second : dial::CallFacts{};
      f.call = c;
      return f;
    };
    ports.track = [this](const QString& event, const Json& properties) { tracked.push_back({event, properties}); };
    ports.openAudioSettings = [this] { ++audioOpened; };
    ports.showModal = [this](core::navigation::ViewRef v) { modals.push_back(std::move(v)); };
    ports.dismissModal = [this] { ++dismissed; };
    ports.isConnected = [this] { return online; };
    ports.queueNameByCallId = [this](const QString& id) { return queueNames.value(id); };
    ports.addToContact = [this](QWidget*, const QString& number) { addedNumbers << number; };
    ports.navigateToKeypad = [this] { ++toKeypad; };
  }

  // A call with the flags given; the record itself carries none.
  bloc::CallPtr call(const char* id, dial::CallFacts f = {}) {
    auto c = std::make_shared<sip::Call>(QString::fromLatin1(id), nullptr, true);
    f.call = c;
    // Ids are made up only when the test left them empty: call("a") yields "session-a" and
    // "cdr-a", distinct for distinct ids.
    if (f.sessionId.isEmpty()) f.sessionId = QStringLiteral("session-") + QString::fromLatin1(id);
    if (f.cdrCallId.isEmpty()) f.cdrCallId = QStringLiteral("cdr-") + QString::fromLatin1(id);
    facts[c.get()] = f;
    return c;
  }
  // Changes through this reference show at the next readCall. An unknown call gains a default
  // entry.
  dial::CallFacts& factsOf(const bloc::CallPtr& c) { return facts[c.get()]; }

  // S can't be deduced and must be named by the caller. The result is only returned; the callState
  // port sees it once the test assigns it to current.
  template <typename S>
  bloc::CallBlocState state(const bloc::CallPtr& c, std::vector<bloc::CallPtr> calls,
                            std::vector<models::Participant> parties, sip::CallStateEnum cs = sip::CallStateEnum::CONFIRMED) {
    return S(c, cs, std::move(calls), Json::object(), std::move(parties));
  }

  template <typename W>
  W* show(W* w) {
    // Reparenting hides a widget and gives the window ownership of it, so show() has to come
    // after.
    w->setParent(window.get());
    w->setGeometry(0, 0, 400, 580);
    w->show();
    settle();
    return w;
  }

  // Searches all descendants but not root itself. Visibility is judged relative to root, so a
  // control inside a hidden panel is skipped.
  static QWidget* labelled(QWidget* root, const QString& name) {
    for (QWidget* w : root->findChildren<QWidget*>())
      if (w->accessibleName() == name && w->isVisibleTo(root)) return w;
    return nullptr;
  }
  static int countLabelled(QWidget* root, const QString& name) {
    int n = 0;
    for (QWidget* w : root->findChildren<QWidget*>())
      if (w->accessibleName() == name && w->isVisibleTo(root)) ++n;
    return n;
  }
  void tap(QWidget* w) {
    // A null widget records a failure and leaves only this helper; the calling test runs on.
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
  }
  QStringList sentNames() const {
    QStringList out;
    for (const auto& e : sent) out << dial::inCallEventName(e);
    return out;
  }
  // An index past the end gives null, so a missing event fails a comparison instead of reading out
  // of bounds.
  bloc::CallPtr sentCall(size_t i) const { return i < sent.size() ? dial::inCallEventCall(sent[i]) : nullptr; }
  QStringList trackedNames() const {
    QStringList out;
    for (const auto& t : tracked) out << t.first;
    return out;
  }

  // Must stay declared before useUs, which refers to it and is destroyed first.
  utils::FixedUserLocale us{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider useUs{us};
  dial::InCallPorts ports;
  bloc::CallBlocStreams streams;
  bloc::CallBlocState current;
  std::map<const sip::Call*, dial::CallFacts> facts;
  std::vector<dial::InCallEvent> sent;
  std::vector<std::pair<QString, Json>> tracked;
  std::vector<core::navigation::ViewRef> modals;
  QHash<QString, QString> queueNames;
  QStringList addedNumbers;
  int audioOpened = 0;
  int dismissed = 0;
  int toKeypad = 0;
  bool online = true;
};

}  // namespace kqtest
