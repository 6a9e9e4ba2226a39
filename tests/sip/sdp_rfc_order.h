#pragma once
// One description whose lines are out of order, and the same description as RFC 4566
// section 5 orders it: at session level v, o, s, i, u, e, p, c, b, t, r, z, k, a; inside
// a media section, after its m line, i, c, b, k, a. The encryption-key line has no rule
// of ours, so it is dropped; the rest keeps its place.

namespace kqtest {

inline constexpr const char* kSdpOutOfOrder =
    "v=0\r\n"
    "o=- 20518 0 IN IP4 203.0.113.1\r\n"
    "s=-\r\n"
    "a=ice-options:trickle\r\n"
    "t=0 0\r\n"
    "b=CT:128\r\n"
    "c=IN IP4 203.0.113.1\r\n"
    "i=A call of the tests\r\n"
    "m=audio 49170 RTP/AVP 0 101\r\n"
    "a=sendrecv\r\n"
    "b=AS:64\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "c=IN IP4 203.0.113.7\r\n"
    "k=prompt\r\n"
    "a=ptime:20\r\n"
    "i=The voice\r\n"
    "a=rtpmap:101 telephone-event/8000\r\n"
    "b=RR:800\r\n"
    "a=fmtp:101 0-16\r\n"
    "m=audio 49172 RTP/AVP 8\r\n"
    "a=rtpmap:8 PCMA/8000\r\n"
    "c=IN IP4 203.0.113.8\r\n"
    "i=The second voice\r\n";

// Written by hand from RFC 4566 section 5, not by the writer.
inline constexpr const char* kSdpInRfcOrder =
    "v=0\r\n"
    "o=- 20518 0 IN IP4 203.0.113.1\r\n"
    "s=-\r\n"
    "i=A call of the tests\r\n"
    "c=IN IP4 203.0.113.1\r\n"
    "b=CT:128\r\n"
    "t=0 0\r\n"
    "a=ice-options:trickle\r\n"
    "m=audio 49170 RTP/AVP 0 101\r\n"
    "i=The voice\r\n"
    "c=IN IP4 203.0.113.7\r\n"
    "b=AS:64\r\n"
    "b=RR:800\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:101 telephone-event/8000\r\n"
    "a=fmtp:101 0-16\r\n"
    "a=ptime:20\r\n"
    "a=sendrecv\r\n"
    "m=audio 49172 RTP/AVP 8\r\n"
    "i=The second voice\r\n"
    "c=IN IP4 203.0.113.8\r\n"
    "a=rtpmap:8 PCMA/8000\r\n";

}  // namespace kqtest
