#pragma once
// Points the SIP stack's log outputs at the application's log files: every SIP
// message the transport carries to the SIP log, the transport's and the stack's
// trace and error lines to the APP log. Called once at start-up; until then the
// stack writes nothing, which keeps tests from touching the user's Documents.

namespace sip {

void useApplicationLogs();

}  // namespace sip
