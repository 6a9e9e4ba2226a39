#pragma once
// Points the SIP transport's log outputs at the application's log files: every
// SIP message the transport carries (masked) to the SIP log, the transport's trace
// and error lines to the APP log. The stack's own log stays without output, so
// nothing the stack traces (whole received messages among them) reaches a file.
// Called once at start-up; until then the transport writes nothing, which keeps
// tests from touching the user's Documents.

namespace sip {

void useApplicationLogs();

}  // namespace sip
