/*
 * Connects the in-call keypad to its surroundings through two hooks: a panel builder run for the
 * ShowKeyboardCall state, and a static sender that passes a keypad's tones to the call's session.
 */
#include "features/dial/presentation/widgets/call_keypad_panel.h"

#include "components/call_keypad.h"
#include "widgets/keypad_widget.h"
#include "features/home/presentation/widgets/panel_registry.h"
#include "loggers/app_logger.h"
#include "sip/call_manager.h"
#include "sip/rtc_session.h"

#include <exception>

namespace dial {

void registerCallKeypadPanel() {
  home::PanelRegistry::registerContent(bloc::AppStateKind::ShowKeyboardCall,
                                       [](const bloc::AppState& state, QWidget* parent) -> QWidget* {
                                         std::shared_ptr<sip::Call> call;
                                         // The state gives only an id; the call itself is looked
                                         // up when the panel is built. Without one, the keypad is
                                         // still created, with a null call.
                                         if (state.call) call = sip::callManager().findCall(state.call->id);
                                         return new CallKeypad(std::move(call), parent);
                                       });
}

}  // namespace dial

namespace dial {

void installTouchTones() {
  KeypadWidget::touchToneSender() = [](const std::shared_ptr<sip::Call>& call, const QString& tone) {
    // A keypad without a call, or a call without a session, has nowhere to send the tone, so it is
    // dropped quietly.
    if (!call || !call->session) return;
    try {
      call->session->sendDTMF(tone);
    } catch (const std::exception& e) {
      // "+" and a call not yet answered are refused; the local tone has played.
      app_logger::Log::d(QStringLiteral("CallKeypad: touch tone not sent: ") + QString::fromUtf8(e.what()));
    }
  };
}

}  // namespace dial
