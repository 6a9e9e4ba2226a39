#pragma once
// The badge under a connecting caller that names the CRM entity type of a known
// contact ("CANDIDATE"); an empty box of height 0 otherwise.

#include "models/participant.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace dial {

// The entity text to show, or none: no live call, a first party of type Contact
// whose contact record names a non-empty entity.
std::optional<QString> entityOf(bool hasCall, const std::vector<models::Participant>& participants);

QWidget* entityWidget(bool hasCall, const std::vector<models::Participant>& participants, QWidget* parent = nullptr);

}  // namespace dial
