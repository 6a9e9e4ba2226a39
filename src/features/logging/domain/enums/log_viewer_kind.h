#pragma once

namespace logging {

// The two log viewers: the SIP log's and the application log's.
enum class ViewerKind { Sip, App };

}  // namespace logging
