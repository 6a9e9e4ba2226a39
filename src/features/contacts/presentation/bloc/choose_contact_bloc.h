#pragma once
// The import-type sheet's state holder: the chosen type (Private or shared with the
// organisation) and the bulk import of the selected store contacts with what the back
// end reports back as not imported.

#include <memory>
#include <optional>
#include <vector>

#include "core/bloc/bloc.h"
#include "entities/contact.h"
#include "features/contacts/data/import_contacts_chain.h"
#include "features/contacts/domain/import_request.h"

namespace contacts {

enum class EImportContactStatus { eInitial, eInProgress, eSuccess, eFailure, eExactMatch };

struct ChooseContactTypeChanged {
  EContactImportType importType = EContactImportType::ePrivate;
  friend bool operator==(const ChooseContactTypeChanged&, const ChooseContactTypeChanged&) = default;
};
struct ImportSelectedContactsEvent {
  std::vector<contacts_store::StoreContact> contacts;
  EContactImportType importType = EContactImportType::ePrivate;
  friend bool operator==(const ImportSelectedContactsEvent&, const ImportSelectedContactsEvent&) = default;
};

struct ChooseContactState {
  std::optional<EImportContactStatus> status;
  std::vector<entities::Contact> contacts;  // reported back as not imported
  EContactImportType importType = EContactImportType::ePrivate;
  std::optional<QString> responseText;

  ChooseContactState copyWith(EImportContactStatus s, std::optional<std::vector<entities::Contact>> c = std::nullopt,
                              std::optional<QString> text = std::nullopt) const;
  // An absent status counts as eInitial, an absent text as the empty text.
  friend bool operator==(const ChooseContactState& a, const ChooseContactState& b);
};

// The texts of the outcomes.
QString importedText();
QString importFailedText(int n);
QString importDuplicateText(int n);
QString nothingImportedText();

class ChooseContactBloc : public core::bloc::Bloc<ChooseContactState> {
 public:
  // Without a use case, the one over the back end.
  explicit ChooseContactBloc(std::shared_ptr<ImportContactsUseCase> useCase = nullptr, QObject* parent = nullptr);
  ~ChooseContactBloc() override { close(); }

  static std::vector<graphql::InputNonCrmCreateContactInput> getSelectedContacts(
      const std::vector<contacts_store::StoreContact>& contacts, EContactImportType type) {
    return importInputs(contacts, type);
  }

  // The states that follow an outcome of the request (none for one reporting nothing).
  static std::vector<ChooseContactState> statesFor(const ChooseContactState& from, const NonCrmValues& values);

 private:
  static std::shared_ptr<ImportContactsUseCase> createDefaultSyncUseCase();
  QCoro::Task<> onImportContacts(ImportSelectedContactsEvent e);

  std::shared_ptr<ImportContactsUseCase> useCase_;
};

}  // namespace contacts
