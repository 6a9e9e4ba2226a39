#pragma once
// The dial page over the call state machine: what the page reads of each of its
// states, and the events the page sends it.

#include "bloc/call/call_bloc.h"
#include "features/dial/presentation/pages/dial.h"

namespace dial {

DialStateKind dialStateKindOf(const bloc::CallBlocState& state);
DialViewFacts dialViewFactsOf(const bloc::CallBlocState& state);
DialPageState dialPageStateOf(const bloc::CallBlocState& state);

// Ports that send OnMakeCallEvent and OnContactNameSearchEvent to the holder.
DialPagePorts callBlocPorts(bloc::CallBloc& callBloc, DialPagePorts base = {});
// The page follows the holder's states from now on (starting with the current one).
void followCallBloc(DialPadWidget& page, bloc::CallBloc& callBloc);
// A bound keypad's keys go to the holder as OnSendTouchToneEvent.
void sendTouchTonesTo(bloc::CallBloc& callBloc);

// The program's call state machine, once the root view has made it (none before).
void setProgramCallBloc(bloc::CallBloc* callBloc);
bloc::CallBloc* programCallBloc();
// The KEYPAD tab as the router builds it: the stored user, the user's numbers and
// the program's call state machine when there is one.
DialPadRoot* makeProgramDialPadRoot(QWidget* parent = nullptr);
// The ports the program's keypad page is built with (the program's check reads them too).
DialPagePorts programDialPagePorts();

}  // namespace dial
