#pragma once
// The CRM entity types the company's integration offers, from the back end's CRM
// settings, always asked afresh.

#include <QCoro/QCoroTask>
#include <vector>

#include "features/contacts/domain/crm_entity.h"

namespace contacts {

class CrmContactEntityService {
 public:
  virtual ~CrmContactEntityService() = default;
  // In the answer's order; empty without an answer or its list. Request errors reach
  // the caller.
  virtual QCoro::Task<std::vector<CrmEntity>> getCrmEntities();
};

}  // namespace contacts
