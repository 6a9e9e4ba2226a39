#pragma once
// The CRM entity names the contact filter panel offers. One holder per opening of the
// panel: ContactFilterBlocProvider makes it when the panel first reads it and ends it
// with the panel.

#include <QObject>
#include <QStringList>
#include <memory>

#include "core/bloc/bloc.h"
#include "features/contacts/data/contact_filter_repository.h"

namespace contacts {

// Sent once by the panel as it opens: whether the user has CRM access.
struct LoadEntity {
  bool crmAllowed = false;
  friend bool operator==(const LoadEntity&, const LoadEntity&) = default;
};

struct ContactFilterState {
  enum class Kind { ContactFilterInitial, ContactFilterLoading, ContactFilterLoaded };
  Kind kind = Kind::ContactFilterInitial;
  QStringList entities;  // ContactFilterLoaded

  static ContactFilterState initial() { return {}; }
  static ContactFilterState loading() { return {Kind::ContactFilterLoading, {}}; }
  static ContactFilterState loaded(QStringList entities) { return {Kind::ContactFilterLoaded, std::move(entities)}; }
  bool is(Kind k) const { return kind == k; }
  friend bool operator==(const ContactFilterState&, const ContactFilterState&) = default;
};

class ContactFilterBloc : public core::bloc::Bloc<ContactFilterState> {
 public:
  // Without use cases the chain over the back end.
  explicit ContactFilterBloc(std::shared_ptr<ContactFilterUseCases> useCases = nullptr);
  ~ContactFilterBloc() override { close(); }

  static std::shared_ptr<ContactFilterUseCases> createDefaultGetUseCase();

 private:
  QCoro::Task<> onLoadEntity(LoadEntity e);
  std::shared_ptr<ContactFilterUseCases> useCases_;
};

// Gives the filter panel of one opening its own holder, made on first read and ended
// with the provider (which the panel owns).
class ContactFilterBlocProvider : public QObject {
 public:
  using QObject::QObject;
  using Factory = std::function<std::unique_ptr<ContactFilterBloc>()>;
  explicit ContactFilterBlocProvider(Factory factory, QObject* parent = nullptr)
      : QObject(parent), factory_(std::move(factory)) {}

  ContactFilterBloc& bloc();
  bool made() const { return bloc_ != nullptr; }

 private:
  Factory factory_;
  std::unique_ptr<ContactFilterBloc> bloc_;
};

}  // namespace contacts
