#pragma once
// What a pick in the colleague and contact tabs does: add the party to the call, or
// open the transfer choice for it.

#include <QString>

namespace dial {

enum class CallNavEnum { ADD_TO_CALL, TRANSFER_CALL };

// "CallNavEnum.ADD_TO_CALL", "CallNavEnum.TRANSFER_CALL".
inline QString callNavEnumText(CallNavEnum v) {
  return v == CallNavEnum::ADD_TO_CALL ? QStringLiteral("CallNavEnum.ADD_TO_CALL")
                                       : QStringLiteral("CallNavEnum.TRANSFER_CALL");
}

}  // namespace dial
