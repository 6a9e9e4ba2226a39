/*
 * Lets the user pick contact types, entities and creators, and hands the picks to the contact
 * holder. The picks live in three lists, seeded from the holder's current filters; each edit
 * replaces a list and then redraws every section from scratch. Two switches computed from the
 * chosen types decide whether the entity and creator sections are active. The entities on offer
 * come from a separate filter holder, whose state also decides between spinner, sections and
 * nothing. An outer widget owns that filter holder and must outlive the panel's use of it.
 */
#include "features/contacts/presentation/widgets/contact_filter_select_panel.h"

#include <QVBoxLayout>
#include <algorithm>

#include "components/app_button_loader.h"
#include "features/contacts/presentation/bloc/contact_bloc.h"
#include "features/contacts/presentation/bloc/teammate_bloc.h"
#include "features/contacts/presentation/widgets/filter_panel_frame.h"

namespace contacts {
namespace contact_filter {

namespace {
const QString kCrm = QStringLiteral("CRM");
const QString kLocal = QStringLiteral("Local");
}  // namespace

// Sorts small keys that carry each colleague's index, so the lower-cased names are built once and
// no colleague is copied or moved.
std::vector<Team> creatorsOffered(const std::vector<entities::Teammate>& colleagues) {
  struct Key {
    QString last, first;
    size_t at;
  };
  std::vector<Key> keys;
  keys.reserve(colleagues.size());
  for (size_t i = 0; i < colleagues.size(); ++i)
    keys.push_back({colleagues[i].lastName.value_or(QString()).toLower(),
                    colleagues[i].firstName.value_or(QString()).toLower(), i});
  // Stable, so colleagues with equal names keep the order they came in. An empty last name sorts
  // before the others.
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.last != b.last) return a.last < b.last;
    return a.first < b.first;
  });
  std::vector<Team> out;
  out.reserve(keys.size());
  for (const Key& k : keys) {
    const entities::Teammate& t = colleagues[k.at];
    const QString last = t.lastName.value_or(QString());
    const QString first = t.firstName.value_or(QString());
    QString name;
    // Last "Smith" and first "Ann" give "Smith, Ann"; a single name stands without the comma.
    if (!last.isEmpty() && !first.isEmpty())
      name = last + QStringLiteral(", ") + first;
    else if (!last.isEmpty() || !first.isEmpty())
      name = last.isEmpty() ? first : last;
    else
      name = QStringLiteral("Unknown");
    out.push_back({t.id, name});
  }
  return out;
}

TeamFilterSelectPanel::TeamFilterSelectPanel(ContactFilterBloc& entities, ContactBloc* contacts, TeammateBloc* teammates,
                                             FilterRights rights, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), bloc_(entities), contacts_(contacts), rights_(rights), dismiss_(std::move(dismiss)) {
  setObjectName(QStringLiteral("contactFilterSelectPanel"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  frame_ = new FilterPanelFrame(QStringLiteral("FILTER CONTACTS"),
                                {[this] { resetAll(); }, [this] { apply(); }, [this] { cancel(); }}, this);
  l->addWidget(frame_);
  typesOffered_ = rights_.crmRestricted ? QStringList{QStringLiteral("Private"), QStringLiteral("Shared")}
                                        : QStringList{QStringLiteral("Private"), QStringLiteral("Shared"), kCrm};
  if (teammates) usersOffered_ = creatorsOffered(teammates->allTeammates());
  // In any other state there are no filters to take over, and the panel starts with nothing
  // chosen.
  if (contacts_ && contacts_->state().is(ContactState::Kind::ContactsInitial)) {
    types_ = contacts_->state().types;
    entities_ = contacts_->state().entities;
    users_ = contacts_->state().users;
  }
  // Listening starts before the load is requested, so no state change from it is missed. The
  // render() below draws the current state without waiting for one.
  bloc_.listen(this, [this](const ContactFilterState&) { render(); });
  bloc_.add(LoadEntity{!rights_.crmRestricted});
  render();
}

// No type chosen leaves the filter open. Otherwise CRM must be among the types and the user must
// have CRM access: Private alone gives false.
bool TeamFilterSelectPanel::entityFilterAllowed() const {
  return types_.isEmpty() || (types_.contains(kCrm) && rights_.crmAccess);
}

// One Private or CRM among the types, in either letter case, closes the creator filter; Shared
// alone leaves it open.
bool TeamFilterSelectPanel::userFilterAllowed() const {
  if (types_.isEmpty()) return true;
  return std::none_of(types_.begin(), types_.end(), [](const QString& t) {
    const QString up = t.toUpper();
    return up == QLatin1String("PRIVATE") || up == QLatin1String("CRM");
  });
}

// Rebuilds the sections from the pick lists and the filter holder's state. Every edit must end
// here, because the callbacks of the drawn sections hold the lists as they were at the last
// drawing.
void TeamFilterSelectPanel::render() {
  frame_->clearSections();
  frame_->setHasSelection(any());
  QVBoxLayout* at = frame_->sectionsLayout();
  QWidget* host = frame_->sections();
  const ContactFilterState& s = bloc_.state();
  if (s.is(ContactFilterState::Kind::ContactFilterLoading)) {
    shown_ = Shown::Spinner;
    auto* spinner = new LoaderSpinner(host);
    spinner->setObjectName(QStringLiteral("filterSpinner"));
    // Inserting at count() - 1 keeps the layout's last item last, so sections stack above it in
    // the order they are added.
    at->insertWidget(at->count() - 1, spinner, 0, Qt::AlignHCenter);
    return;
  }
  if (!s.is(ContactFilterState::Kind::ContactFilterLoaded)) {
    shown_ = Shown::Nothing;
    return;
  }
  shown_ = Shown::Sections;
  const bool entityOk = entityFilterAllowed();
  const bool userOk = userFilterAllowed();

  FilterSectionSpec type;
  type.objectName = QStringLiteral("typeSection");
  type.caption = QStringLiteral("Filter by Type");
  type.hint = QStringLiteral("Select a Type");
  type.offered = typesOffered_;
  type.chips = types_;
  // The callbacks get their own copies, so an index means the entry that was drawn at that
  // position even after the members change.
  const QStringList offeredTypes = typesOffered_;
  type.onChoose = [this, offeredTypes](int i) {
    if (i >= 0 && i < offeredTypes.size()) chooseType(offeredTypes[i]);
  };
  const QStringList chosenTypes = types_;
  type.onRemove = [this, chosenTypes](int i) {
    if (i >= 0 && i < chosenTypes.size()) removeType(chosenTypes[i]);
  };
  at->insertWidget(at->count() - 1, filterSection(type, host));

  if (!rights_.crmRestricted) {
    FilterSectionSpec entity;
    entity.objectName = QStringLiteral("entitySection");
    entity.caption = QStringLiteral("Filter by Entity");
    entity.hint = QStringLiteral("Select a entity");
    // With CRM as the first type, "Local" is withheld from the offer; chooseType() also strikes it
    // from the picks, so the two must stay in step.
    const bool crmFirst = !types_.isEmpty() && types_.front() == kCrm;
    QStringList offered;
    for (const QString& e : s.entities)
      if (!entities_.contains(e) && !(crmFirst && e == kLocal)) offered << e;
    entity.offered = offered;
    entity.chips = entities_;
    entity.active = entityOk;
    entity.inactiveNote = QStringLiteral("Entity filter not allowed for type Private or Shared");
    entity.onChoose = [this, offered](int i) {
      if (i >= 0 && i < offered.size()) chooseEntity(offered[i]);
    };
    const QStringList chosen = entities_;
    entity.onRemove = [this, chosen](int i) {
      if (i >= 0 && i < chosen.size()) removeEntity(chosen[i]);
    };
    at->insertWidget(at->count() - 1, filterSection(entity, host));
  }

  FilterSectionSpec user;
  user.objectName = QStringLiteral("userSection");
  user.caption = QStringLiteral("Filter by Created by User");
  user.hint = QStringLiteral("Select a user");
  // Built in the same order as the names shown, so a chosen index leads back to the full Team with
  // its id. Colleagues already picked are left out.
  std::vector<Team> offeredUsers;
  for (const Team& u : usersOffered_)
    if (std::find(users_.begin(), users_.end(), u) == users_.end()) offeredUsers.push_back(u);
  for (const Team& u : offeredUsers) user.offered << u.name;
  for (const Team& u : users_) user.chips << u.name;
  user.active = userOk;
  // The note is for a closed switch, which takes Private or CRM among the types; without Private
  // the reason must therefore be CRM.
  const bool privateChosen = std::any_of(types_.begin(), types_.end(),
                                         [](const QString& t) { return t.toUpper() == QLatin1String("PRIVATE"); });
  user.inactiveNote = privateChosen ? QStringLiteral("User filter not allowed for type PRIVATE")
                                    : QStringLiteral("User filter not allowed for type CRM");
  user.onChoose = [this, offeredUsers](int i) {
    if (i >= 0 && i < int(offeredUsers.size())) chooseUser(offeredUsers[size_t(i)]);
  };
  const std::vector<Team> chosenUsers = users_;
  // Removal goes by id, since two colleagues may show the same name.
  user.onRemove = [this, chosenUsers](int i) {
    if (i >= 0 && i < int(chosenUsers.size())) removeUser(chosenUsers[size_t(i)].id);
  };
  at->insertWidget(at->count() - 1, filterSection(user, host));
}

void TeamFilterSelectPanel::chooseType(const QString& type) {
  // The switches as last drawn, before the choice changes them.
  const bool entityWas = entityFilterAllowed();
  // Both switches must be read before types_ is replaced, because they are computed from it.
  const bool userWas = userFilterAllowed();
  // A choice replaces the former type instead of adding to it. With no type, entities {Local, X}
  // and one user picked, choosing CRM leaves types {CRM}, entities {X} and no user.
  types_ = QStringList{type};
  if (entityWas && type != kCrm) entities_ = QStringList{};
  if (userWas && type == kCrm) users_ = std::vector<Team>{};
  // Runs whatever the switches said, so "Local" never stays picked under CRM.
  if (type == kCrm) {
    QStringList next = entities_;
    next.removeAll(kLocal);
    entities_ = next;
  }
  render();
}

// Entity and user picks are untouched. Once the last type is gone, both switches are open again.
void TeamFilterSelectPanel::removeType(const QString& type) {
  QStringList next = types_;
  next.removeAll(type);
  types_ = next;
  render();
}

// Makes no check for duplicates: it relies on render() offering only entities that are not yet
// picked.
void TeamFilterSelectPanel::chooseEntity(const QString& entity) {
  QStringList next = entities_;
  next << entity;
  // The argument may refer into a drawn section's callback, so it is used up before render()
  // clears the sections.
  entities_ = next;
  render();
}

void TeamFilterSelectPanel::removeEntity(const QString& entity) {
  QStringList next = entities_;
  next.removeAll(entity);
  entities_ = next;
  render();
}

void TeamFilterSelectPanel::chooseUser(const Team& user) {
  std::vector<Team> next = users_;
  next.push_back(user);
  users_ = std::move(next);
  render();
}

// Drops every pick with this id; an unknown id changes nothing but still redraws.
void TeamFilterSelectPanel::removeUser(const QString& id) {
  std::vector<Team> next;
  for (const Team& u : users_)
    if (u.id != id) next.push_back(u);
  users_ = std::move(next);
  render();
}

// With nothing picked it does nothing and the panel stays open; emptying the filters is the task
// of resetAll(). If the contact holder is gone, the panel is still dismissed.
void TeamFilterSelectPanel::apply() {
  if (!any()) return;
  if (contacts_) contacts_->add(UpdateContactFilters{types_, entities_, users_});
  if (dismiss_) dismiss_();
}

void TeamFilterSelectPanel::cancel() {
  if (dismiss_) dismiss_();
}

// The holder gets the empty filters before the load request, so the order of the two events
// matters. Unlike apply(), this keeps the panel open and redraws it.
void TeamFilterSelectPanel::resetAll() {
  types_ = QStringList{};
  entities_ = QStringList{};
  users_ = std::vector<Team>{};
  if (contacts_) {
    contacts_->add(UpdateContactFilters{});
    contacts_->add(LoadEvent{});
  }
  render();
}

}  // namespace contact_filter

ContactFilterSelectPanelWithProvider::ContactFilterSelectPanelWithProvider(ContactBloc* contacts, TeammateBloc* teammates,
                                                                           contact_filter::FilterRights rights,
                                                                           std::function<void()> dismiss, QWidget* parent,
                                                                           ContactFilterBlocProvider::Factory factory)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ContactFilterSelectPanelWithProvider"));
  // An empty factory falls back to a plain filter holder; a caller can pass its own to supply a
  // different one.
  if (!factory) factory = [] { return std::make_unique<ContactFilterBloc>(); };
  // Must exist before the panel, which keeps a reference to the holder it provides.
  provider_ = std::make_unique<ContactFilterBlocProvider>(std::move(factory));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  panel_ = new contact_filter::TeamFilterSelectPanel(provider_->bloc(), contacts, teammates, rights, std::move(dismiss), this);
  l->addWidget(panel_);
}

// Members are destroyed after this body but before the QWidget base deletes its children. Left to
// the base, the panel would outlive the holder it refers to. Deleting it here also detaches it
// from its parent, so it is not deleted twice.
ContactFilterSelectPanelWithProvider::~ContactFilterSelectPanelWithProvider() {
  // The panel listens to the holder: it goes first.
  delete panel_;
}

}  // namespace contacts
