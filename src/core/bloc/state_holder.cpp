/*
 * Closes a holder once, ending its lifetime before onClose() and closed() run.
 */
#include "core/bloc/state_holder.h"

namespace core::bloc {

void StateHolderBase::close() {
  if (isClosed()) return;
  lifetime_.end();
  onClose();
  Q_EMIT closed();
}

}  // namespace core::bloc
