#pragma once

namespace sip::grammar {

// Thrown by a rule action that must end the whole parse as a non-match (a user
// part whose escapes are not UTF-8); the front door turns it into -1.
struct ParseAbort {};

}  // namespace sip::grammar
