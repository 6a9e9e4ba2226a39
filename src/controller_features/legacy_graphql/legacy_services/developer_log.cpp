/*
 * Defines the logging category that the header declares, so the program must hold this definition
 * exactly once.
 */
#include "controller_features/legacy_graphql/legacy_services/developer_log.h"

namespace legacy_graphql {
Q_LOGGING_CATEGORY(lcSmsDeveloper, "kq.sms.developer")
}
