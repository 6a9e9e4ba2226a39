#pragma once
// A state holder driven by method calls: public methods compute and emit states.

#include "core/bloc/state_holder.h"

namespace core::bloc {

template <typename S>
class Cubit : public StateHolder<S> {
 public:
  using StateHolder<S>::StateHolder;
};

}  // namespace core::bloc
