#pragma once
// The CALL PARTICIPANT card (the other party of a direct call with contact selection,
// call back and SMS), its call-back button that wakes up after 3.5 s, and the CALL
// INFORMATION section (length, direction, the caller or handling user with call and
// SMS, and the queue and desk-phone lines). Each card ignores a second tap of its
// buttons within 5 s.

#include "components/tap_guard.h"
#include "core/json.h"
#include "core/time/clock.h"
#include "entities/call.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class IconTap;
class QLabel;

namespace call_activity {
class SmsThreadOpener;
}

namespace call_details {

struct CallCardPorts {
  std::function<void()> resetCall;      // CallInitialEvent to the call holder
  std::function<bool()> hasActiveCall;  // a call is up (then the call state is left alone)
  std::function<void(const Json& participant)> makeCall;  // OnMakeCallEvent
  std::function<void()> navigateToKeypad;
  std::function<void(const QString& event, const QString& pageSource)> track;
  std::function<bool()> smsEnabled;     // the user's "sms" setting
  std::function<std::optional<QString>()> currentUserId;  // the stored user's id
  std::function<void(const QString& phone, const QString& contactId)> selectDefaultContact;
  call_activity::SmsThreadOpener* sms = nullptr;
};

inline constexpr int kTapGuardMs = 5000;
inline constexpr std::chrono::milliseconds kCallButtonDelay{3500};

// Places a call back with a participant map: the call state is reset first only when
// no call is up, and nothing happens without a record.
void startCallBack(const CallCardPorts& ports, const std::optional<Json>& participant);

// A rounded, light-bordered box.
class CallCard : public QFrame {
 public:
  explicit CallCard(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* e) override;
};

class DelayedCallButton : public QWidget {
  Q_OBJECT
 public:
  DelayedCallButton(entities::Call call, QString calleePhone, QString name, CallCardPorts ports,
                    std::function<void()> resetSummary, QWidget* parent = nullptr);
  bool isActive() const { return enabled_; }
  IconTap* button() const { return button_; }
  void tap();

 private:
  entities::Call call_;
  QString calleePhone_;
  QString name_;
  CallCardPorts ports_;
  std::function<void()> resetSummary_;
  IconTap* button_ = nullptr;
  bool enabled_ = false;
  TapGuard guard_{kTapGuardMs};
  core::time::Timer wake_;
};

class CallParticipantWidget : public QWidget {
  Q_OBJECT
 public:
  CallParticipantWidget(const entities::Call& call, std::optional<QString> contactType, CallCardPorts ports,
                        std::function<void()> resetSummary, QWidget* parent = nullptr);
  IconTap* contactButton() const { return contact_; }
  IconTap* smsButton() const { return sms_; }
  DelayedCallButton* callButton() const { return call_; }
  void tapContact();
  void tapSms();

 private:
  entities::Call record_;
  CallCardPorts ports_;
  QString calleePhone_;
  IconTap* contact_ = nullptr;
  IconTap* sms_ = nullptr;
  DelayedCallButton* call_ = nullptr;
  TapGuard guard_{kTapGuardMs};
};

class CallInformationWidget : public QWidget {
  Q_OBJECT
 public:
  CallInformationWidget(const entities::Call& call, CallCardPorts ports, QWidget* parent = nullptr);
  IconTap* callButton() const { return call_; }
  IconTap* smsButton() const { return sms_; }
  void tapCall();
  void tapSms();

 private:
  entities::Call record_;
  CallCardPorts ports_;
  QString callBack_;
  IconTap* call_ = nullptr;
  IconTap* sms_ = nullptr;
  TapGuard guard_{kTapGuardMs};
};

}  // namespace call_details
