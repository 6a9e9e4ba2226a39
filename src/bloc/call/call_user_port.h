#pragma once
// The user port of the call state machine over the session's own state holder.

#include "bloc/call/call_bloc_ports.h"

namespace bloc {

class UserBloc;

// Reads the stored user, its settings and rights from the holder on every call; the
// holder must outlive the machine.
CallUserPort callUserPortOf(const UserBloc& userBloc);

}  // namespace bloc
