#pragma once
// The SMS request layer's developer log: error texts of failed requests go here
// (the "kq.sms.developer" category), never to the APP log file.

#include <QLoggingCategory>

namespace legacy_graphql {
Q_DECLARE_LOGGING_CATEGORY(lcSmsDeveloper)
}
