/*
 * Holds the home tab index as cubit state, starting on KEYPAD by default.
 */
#pragma once
// The selected home tab.

#include "core/bloc/cubit.h"

namespace bloc {

enum HomeTab : int { CONTACTS = 0, CALLS = 1, KEYPAD = 2, MESSAGES = 3, CAMPAIGNS = 4 };

class BottomNavCubit : public core::bloc::Cubit<int> {
 public:
  explicit BottomNavCubit(int initialTab = KEYPAD) : Cubit(initialTab) {}
  void setIndex(int tab) {
    // 0 and 4 pass; -1 and 5 leave the state unchanged.
    if (tab < CONTACTS || tab > CAMPAIGNS) return;
    emit(tab);
  }
  int index() const { return state(); }
};

}  // namespace bloc
