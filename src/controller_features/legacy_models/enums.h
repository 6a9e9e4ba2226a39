#pragma once
// The SMS feature's own enumerations. Their text form is the type name, a full stop
// and the member's name ("ESmsDirection.eInbound").

#include <QString>

namespace legacy_models {

enum class ESmsDirection { eNone, eInbound, eOutbound };
enum class eContactType { eContact, eTeammate };
enum class EC2CDefaultDevice { eDeskphone, eSoftphone };
enum class EForwardType { eNone, eExternalNumber };

QString toText(ESmsDirection v);
QString toText(eContactType v);
QString toText(EC2CDefaultDevice v);
QString toText(EForwardType v);

}  // namespace legacy_models
