#pragma once
// The fields of a forwarding rule, the company's and the user's alike: both name them
// the same and write them by the same rules; they differ only in the waiting time's
// type, and a rule that always forwards has none.

#include "entities/declared_entity.h"

#include <QString>
#include <optional>

#define KQ_AUTH_FORWARD_HEAD_(F) \
  F(ALWAYS, bool, enabled)       \
  F(IF, std::optional<QString>, type)
#define KQ_AUTH_FORWARD_TAIL_(F)                     \
  F(IF, std::optional<QString>, externalPhoneNumber) \
  F(IF, std::optional<QString>, teamId)              \
  F(IF, std::optional<QString>, teammateId)
// A rule that forwards after `Waiting` (the waiting time's type) and one that always
// forwards.
#define KQ_AUTH_FORWARD_FIELDS(F, Waiting) \
  KQ_AUTH_FORWARD_HEAD_(F) F(IF, std::optional<Waiting>, waitingTime) KQ_AUTH_FORWARD_TAIL_(F)
#define KQ_AUTH_ALWAYS_FORWARD_FIELDS(F) KQ_AUTH_FORWARD_HEAD_(F) KQ_AUTH_FORWARD_TAIL_(F)
