#pragma once
// The device click-to-call places outbound calls on, and the kinds of call forwarding.

#include <QString>

namespace entities {

// In this order: pages pick a device by its position.
enum class EC2CDefaultDevice { eDeskphone, eSoftphone, eNone };

enum class EForwardType { eNone, eExternalNumber };

struct EnumParse {
  // "DESKPHONE" is the desk phone; anything else, also nothing, the softphone.
  static EC2CDefaultDevice getC2CDefaultDevice(const QString& value) {
    return value == QStringLiteral("DESKPHONE") ? EC2CDefaultDevice::eDeskphone : EC2CDefaultDevice::eSoftphone;
  }
};

}  // namespace entities
