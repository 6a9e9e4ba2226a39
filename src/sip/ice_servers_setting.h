#pragma once
// The ICE servers setting: the STUN servers every call's media asks for its public
// address, as the call options carry them ([{"url": "stun:host:port"}, ...]).

#include "core/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sip {

// The servers of a comma-separated list of STUN URIs (RFC 7064: "stun:" host [":" port],
// port 3478 when none is given). An entry that is no such URI is left out, and `problems`
// gets one line for it naming its place in the list, never its text (a TURN URI may carry a
// password). An empty list means no server: the media gathers host candidates only.
Json parseIceServers(const QString& list, QStringList* problems = nullptr);

// $KQ_ICE_SERVERS read by parseIceServers, each problem logged; nothing when it is unset
// (the call manager keeps its default list).
std::optional<Json> iceServersSetting();

}  // namespace sip
