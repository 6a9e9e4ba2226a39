#pragma once
// The network's connectivity as the SIP core and its callers name it; the interface
// lives in core/ so that the platform's connection manager implements it without
// depending on SIP.

#include "core/lifecycle/connectivity_source.h"

namespace sip {

using ConnectivitySource = core::lifecycle::ConnectivitySource;
using ManualConnectivitySource = core::lifecycle::ManualConnectivitySource;

}  // namespace sip
