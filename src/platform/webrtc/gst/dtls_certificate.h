#pragma once
// A DTLS certificate of our own for one transport.
//
// Every webrtcbin of the process shares one certificate unless told otherwise, so
// a transport made anew for an ICE restart would offer the fingerprint of the old
// one. A far end that keeps its DTLS association while the fingerprint stays the
// same (as media relays do) then never starts the handshake the new transport
// waits for, and the call stays mute. A fresh fingerprint says "new association".

#include <QByteArray>
#include <QString>

namespace webrtc::gst {

struct DtlsCertificate {
  // The certificate followed by its private key, both PEM, as the DTLS elements take them.
  QByteArray pem;
  // Its SHA-256 fingerprint as a description names it ("AB:CD:…").
  QString fingerprint;
};

// A self-signed ECDSA P-256 certificate; empty when the key could not be made.
DtlsCertificate freshDtlsCertificate();

}  // namespace webrtc::gst
