#pragma once
// The selected tab of the CONTACTS page: 0 the contact list, 1 the colleagues. Made
// by the route with 0; the page sets it on every tab change.

#include "core/bloc/cubit.h"

namespace contacts {

class TabCubit : public core::bloc::Cubit<int> {
 public:
  explicit TabCubit(QObject* parent = nullptr) : core::bloc::Cubit<int>(0, parent) {}
  void setIndex(int index) { emit(index); }
};

}  // namespace contacts
