/*
 * Lets the user edit a pending set of teams and roles, rebuilding the panel's sections from
 * scratch after each edit or team state change. The choices start as a copy of the teammate
 * holder's filters, if that is loaded, and go back to it as an event on apply. The provider widget
 * at the end owns the team holder that the panel refers to, and so controls the order in which
 * both are destroyed.
 */
#include "features/contacts/presentation/widgets/team_filter_select_panel.h"

#include <QLabel>
#include <QVBoxLayout>

#include "components/app_button_loader.h"
#include "components/style.h"
#include "features/contacts/presentation/bloc/teammate_bloc.h"
#include "features/contacts/presentation/widgets/filter_panel_frame.h"
#include "resources/contacts_style.h"

namespace contacts {
namespace teams {

using Kind = TeamState::Kind;

TeamFilterSelectPanel::TeamFilterSelectPanel(TeamBloc& teams, TeammateBloc* teammates, std::function<void()> dismiss,
                                             QWidget* parent)
    : QWidget(parent), teams_(teams), teammates_(teammates), dismiss_(std::move(dismiss)) {
  setObjectName(QStringLiteral("teamFilterSelectPanel"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  frame_ = new FilterPanelFrame(QStringLiteral("FILTER COLLEAGUES"),
                                {[this] { resetAll(); }, [this] { apply(); }, [this] { cancel(); }}, this);
  l->addWidget(frame_);
  // Seeds the choices once, at construction; later changes to the teammate state do not reach an
  // open panel. With no holder, or one not yet loaded, both lists start empty.
  if (teammates_ && teammates_->state().isLoaded()) {
    pendingTeams_ = teammates_->state().selectedTeams;
    pendingRoles_ = teammates_->state().selectedRoles;
  }
  // Listening comes before the load request so that no resulting state is missed, and the direct
  // render() covers the state the holder is already in.
  teams_.listen(this, [this](const TeamState&) { render(); });
  teams_.add(LoadTeams{});
  render();
}

// Clears the sections, then fills them for the current state. The selection flag is set before the
// switch, so it stays right while teams are loading or have failed, when pending choices may still
// exist.
void TeamFilterSelectPanel::render() {
  frame_->clearSections();
  frame_->setHasSelection(!pendingTeams_.empty() || !pendingRoles_.isEmpty());
  QVBoxLayout* at = frame_->sectionsLayout();
  const TeamState& s = teams_.state();
  switch (s.kind) {
    case Kind::TeamInitial:
      shown_ = Shown::Nothing;
      return;
    case Kind::TeamLoading: {
      shown_ = Shown::Spinner;
      auto* spinner = new LoaderSpinner(frame_->sections());
      spinner->setObjectName(QStringLiteral("filterSpinner"));
      // Inserting at count() - 1 places the widget ahead of the layout's last item, which thereby
      // stays last; the other sections do the same.
      at->insertWidget(at->count() - 1, spinner, 0, Qt::AlignHCenter);
      return;
    }
    case Kind::TeamError: {
      shown_ = Shown::Error;
      QLabel* label = ui::styledLabel(QStringLiteral("Error: ") + s.message, AppContactsText::error(), frame_->sections(), true);
      label->setObjectName(QStringLiteral("filterError"));
      // The message is shown literally, even if it contains something that looks like markup.
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignCenter);
      at->insertWidget(at->count() - 1, label);
      return;
    }
    case Kind::TeamLoaded:
      break;
  }
  shown_ = Shown::Sections;
  std::vector<Team> offered;
  // Offers the teams not yet pending: with A, B and C loaded and B pending, the list is A, C.
  for (const Team& t : s.teams)
    if (std::find(pendingTeams_.begin(), pendingTeams_.end(), t) == pendingTeams_.end()) offered.push_back(t);
  FilterSectionSpec team;
  team.objectName = QStringLiteral("teamSection");
  team.caption = QStringLiteral("Filter by Team");
  team.hint = QStringLiteral("Select a team");
  for (const Team& t : offered) team.offered << t.name;
  for (const Team& t : pendingTeams_) team.chips << t.name;
  // The index refers to the list as displayed, so the callback keeps its own copy of it. With A, C
  // offered, index 1 means C, although C is third in the loaded teams. Indexes outside the list
  // are ignored.
  team.onChoose = [this, offered](int i) {
    if (i >= 0 && i < int(offered.size())) chooseTeam(offered[size_t(i)]);
  };
  // Copied for the same reason as the offered list: chip positions must match the teams drawn,
  // whatever happens to pendingTeams_ later.
  const std::vector<Team> chosen = pendingTeams_;
  team.onRemove = [this, chosen](int i) {
    if (i >= 0 && i < int(chosen.size())) removeTeam(chosen[size_t(i)].id);
  };
  at->insertWidget(at->count() - 1, filterSection(team, frame_->sections()));

  FilterSectionSpec role;
  role.objectName = QStringLiteral("roleSection");
  role.caption = QStringLiteral("Filter by Role");
  role.hint = QStringLiteral("Select a role");
  QStringList roles;
  // Roles come from the fixed list, not from the team state, yet they appear only once teams have
  // loaded.
  for (const QString& r : rolesOffered())
    if (!pendingRoles_.contains(r)) roles << r;
  role.offered = roles;
  role.chips = pendingRoles_;
  role.onChoose = [this, roles](int i) {
    if (i >= 0 && i < roles.size()) chooseRole(roles[i]);
  };
  const QStringList chosenRoles = pendingRoles_;
  role.onRemove = [this, chosenRoles](int i) {
    if (i >= 0 && i < chosenRoles.size()) removeRole(chosenRoles[i]);
  };
  at->insertWidget(at->count() - 1, filterSection(role, frame_->sections()));
}

// The team is copied before render() runs, since the reference may point into the list held by a
// callback of the sections being rebuilt. The other edit methods likewise finish with their
// argument first.
void TeamFilterSelectPanel::chooseTeam(const Team& t) {
  std::vector<Team> next = pendingTeams_;
  next.push_back(t);
  pendingTeams_ = std::move(next);
  render();
}

void TeamFilterSelectPanel::removeTeam(const QString& id) {
  std::vector<Team> next;
  for (const Team& t : pendingTeams_)
    if (t.id != id) next.push_back(t);
  pendingTeams_ = std::move(next);
  render();
}

void TeamFilterSelectPanel::chooseRole(const QString& role) {
  QStringList next = pendingRoles_;
  next << role;
  pendingRoles_ = next;
  render();
}

void TeamFilterSelectPanel::removeRole(const QString& role) {
  QStringList next = pendingRoles_;
  next.removeAll(role);
  pendingRoles_ = next;
  render();
}

// Does nothing when no choice is pending, and the panel stays open; clearing the filters goes
// through resetAll(). Otherwise the event is queued before the dismissal.
void TeamFilterSelectPanel::apply() {
  if (pendingTeams_.empty() && pendingRoles_.isEmpty()) return;
  if (teammates_) teammates_->add(UpdateTeamFilters{pendingTeams_, pendingRoles_});
  if (dismiss_) dismiss_();
}

void TeamFilterSelectPanel::cancel() {
  if (dismiss_) dismiss_();
}

// Empties the choices and asks the holder to load teammates again, but leaves the panel open,
// unlike apply() and cancel().
void TeamFilterSelectPanel::resetAll() {
  pendingTeams_ = {};
  pendingRoles_ = {};
  if (teammates_) teammates_->add(LoadTeammates{});
  render();
}

}  // namespace teams

// The team holder is created in the initializer list because the panel takes a reference to it and
// uses it in its constructor.
TeamFilterSelectPanelWithProvider::TeamFilterSelectPanelWithProvider(TeammateBloc* teammates, QWidget* parent,
                                                                     std::shared_ptr<TeamChain> chain,
                                                                     std::function<void()> dismiss)
    : QWidget(parent), bloc_(std::make_unique<TeamBloc>(std::move(chain))) {
  setObjectName(QStringLiteral("TeamFilterSelectPanelWithProvider"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  panel_ = new teams::TeamFilterSelectPanel(*bloc_, teammates, std::move(dismiss), this);
  l->addWidget(panel_);
}

// The panel must go first. Left to Qt it would be deleted as a child after the members, when the
// holder it refers to is already gone.
TeamFilterSelectPanelWithProvider::~TeamFilterSelectPanelWithProvider() {
  delete panel_;
  bloc_->close();
}

}  // namespace contacts
