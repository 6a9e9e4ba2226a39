#pragma once
// The contact filter panel (FILTER CONTACTS): type, CRM entity and creator chosen on a
// private copy of the contact list's filters, handed to the shell's contact holder only
// on Apply (UpdateContactFilters) or Reset (empty filters, then LoadEvent).

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "entities/teammate.h"
#include "entities/team.h"
#include "features/contacts/presentation/bloc/contact_filter_bloc.h"

namespace contacts {

class ContactBloc;
class TeammateBloc;
class FilterPanelFrame;

namespace contact_filter {

struct FilterRights {
  bool crmRestricted = true;  // FeatureRestrictions for "crmContacts"
  bool crmAccess = false;     // UserBloc.isAccessToCRMContacts
};

// The colleagues offered as creators: sorted by last name, then first name (lower case,
// a missing name as empty), each as {id, "Last, First"} or the one name or "Unknown".
std::vector<Team> creatorsOffered(const std::vector<entities::Teammate>& colleagues);

class TeamFilterSelectPanel : public QWidget {
  Q_OBJECT
 public:
  TeamFilterSelectPanel(ContactFilterBloc& entities, ContactBloc* contacts, TeammateBloc* teammates, FilterRights rights,
                        std::function<void()> dismiss, QWidget* parent = nullptr);

  enum class Shown { Nothing, Spinner, Sections };
  Shown shown() const { return shown_; }
  FilterPanelFrame* frame() const { return frame_; }
  const QStringList& typesOffered() const { return typesOffered_; }
  const std::vector<Team>& usersOffered() const { return usersOffered_; }
  const QStringList& selectedTypes() const { return types_; }
  const QStringList& selectedEntities() const { return entities_; }
  const std::vector<Team>& selectedUsers() const { return users_; }
  // The two switches as last drawn.
  bool entityFilterAllowed() const;
  bool userFilterAllowed() const;

  void chooseType(const QString& type);
  void removeType(const QString& type);
  void chooseEntity(const QString& entity);
  void removeEntity(const QString& entity);
  void chooseUser(const Team& user);
  void removeUser(const QString& id);
  void apply();
  void cancel();
  void resetAll();

 private:
  void render();
  bool any() const { return !types_.isEmpty() || !entities_.isEmpty() || !users_.empty(); }

  ContactFilterBloc& bloc_;
  QPointer<ContactBloc> contacts_;
  FilterRights rights_;
  std::function<void()> dismiss_;
  QStringList typesOffered_;
  std::vector<Team> usersOffered_;
  QStringList types_;
  QStringList entities_;
  std::vector<Team> users_;
  Shown shown_ = Shown::Nothing;
  FilterPanelFrame* frame_ = nullptr;
};

}  // namespace contact_filter

class ContactFilterSelectPanelWithProvider : public QWidget {
  Q_OBJECT
 public:
  ContactFilterSelectPanelWithProvider(ContactBloc* contacts, TeammateBloc* teammates, contact_filter::FilterRights rights,
                                       std::function<void()> dismiss, QWidget* parent = nullptr,
                                       ContactFilterBlocProvider::Factory factory = {});
  ~ContactFilterSelectPanelWithProvider() override;
  ContactFilterBloc& filterBloc() { return provider_->bloc(); }
  contact_filter::TeamFilterSelectPanel* panel() const { return panel_; }

 private:
  std::unique_ptr<ContactFilterBlocProvider> provider_;
  contact_filter::TeamFilterSelectPanel* panel_ = nullptr;
};

}  // namespace contacts
