#pragma once
// The KEYPAD tab on our call manager registered on Kamailio (with rtpengine): the real
// call state machine over it, the page following its states, the call button online,
// the call-kit plug-in scripted (it only records the local key tones), and numbers read
// as in the United States.

#include "../dial_test_support.h"
#include "bloc/call/call_bloc.h"
#include "components/number_input.h"
#include "features/dial/presentation/pages/dial.h"
#include "features/dial/presentation/pages/dial_call_state.h"
#include "features/dial/presentation/widgets/call_button/call_button.h"
#include "integration/call_manager_on_kamailio.h"
#include "kestrelio_kit/kestrelio_kit.h"
#include "scripted_call_kit.h"
#include "sip/connectivity_source.h"
#include "utils/user_locale_provider.h"
#include "widgets/keypad_widget.h"

namespace kqtest {

class DialOnKamailio : public CallManagerOnKamailio {
 protected:
  void SetUp() override {
    CallManagerOnKamailio::SetUp();
    if (HasFatalFailure()) return;
    online.setOnline(true);
    dial::CallButton::connectivityOverride() = &online;
    dial::CallButton::tracker() = {};
    callBloc = std::make_unique<bloc::CallBloc>(*cm, callBlocPorts(), nullptr, callFeeds());
    dial::sendTouchTonesTo(*callBloc);
  }
  void TearDown() override {
    delete page;
    page = nullptr;
    KeypadWidget::touchToneSender() = {};
    dial::CallButton::connectivityOverride() = nullptr;
    callBloc.reset();
    CallManagerOnKamailio::TearDown();
  }
  // The call state machine's ports (none by default).
  virtual bloc::CallBlocPorts callBlocPorts() { return {}; }
  // The back end's pushed calls the machine follows (none by default).
  virtual bloc::CallFeeds* callFeeds() { return nullptr; }
  dial::DialPadWidget* makePage() {
    page = new dial::DialPadWidget(dial::callBlocPorts(*callBloc));
    page->resize(400, 700);
    page->show();
    dial::followCallBloc(*page, *callBloc);
    pump(5);
    return page;
  }
  void type(const QString& digits) { typeDigits(page->numberField(), digits); }

  utils::FixedUserLocale us{QStringLiteral("en-US")};
  utils::ScopedUserLocaleProvider useUs{us};
  ScriptedCallKit kit;
  kit::ScopedChannels useKit{kit};
  std::unique_ptr<bloc::CallBloc> callBloc;
  sip::ManualConnectivitySource online;
  dial::DialPadWidget* page = nullptr;
};

}  // namespace kqtest
