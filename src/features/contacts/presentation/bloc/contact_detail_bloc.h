#pragma once
// The contact details screen's state holder: the contact it shows.

#include <optional>

#include "core/bloc/bloc.h"
#include "entities/contact.h"

namespace contacts {

struct ContactDetailLoadedEvent {
  entities::Contact contactDetails;
  friend bool operator==(const ContactDetailLoadedEvent&, const ContactDetailLoadedEvent&) = default;
};

// ContactDetailInitial (no contact) or ContactDetailLoaded (the contact); a later
// event replaces the contact.
struct ContactDetailState {
  std::optional<entities::Contact> contact;
  bool isLoaded() const { return contact.has_value(); }
  friend bool operator==(const ContactDetailState&, const ContactDetailState&) = default;
};

class ContactDetailBloc : public core::bloc::Bloc<ContactDetailState> {
 public:
  explicit ContactDetailBloc(QObject* parent = nullptr) : Bloc(ContactDetailState{}, parent) {
    on<ContactDetailLoadedEvent>([this](const ContactDetailLoadedEvent& e) { emit(ContactDetailState{e.contactDetails}); });
  }
};

}  // namespace contacts
