#pragma once
// The colleague filter panel (FILTER COLLEAGUES) under its own team holder: teams and
// roles chosen on a private copy of the colleague list's filters, handed to the
// shell's colleague holder only on Apply (UpdateTeamFilters) or Reset (LoadTeammates).

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "features/contacts/presentation/bloc/team_bloc.h"

namespace contacts {

class TeammateBloc;
class FilterPanelFrame;

namespace teams {

class TeamFilterSelectPanel : public QWidget {
  Q_OBJECT
 public:
  static QStringList rolesOffered() {
    return {QStringLiteral("Admin"), QStringLiteral("Supervisor"), QStringLiteral("Agent")};
  }
  // `dismiss` closes the slide-up panel (AppDismissSlidingBoxEvent).
  TeamFilterSelectPanel(TeamBloc& teams, TeammateBloc* teammates, std::function<void()> dismiss,
                        QWidget* parent = nullptr);

  FilterPanelFrame* frame() const { return frame_; }
  const std::vector<Team>& pendingTeams() const { return pendingTeams_; }
  const QStringList& pendingRoles() const { return pendingRoles_; }
  // What the sections show now: the spinner, the error, the sections or nothing.
  enum class Shown { Nothing, Spinner, Error, Sections };
  Shown shown() const { return shown_; }

  void chooseTeam(const Team& t);
  void removeTeam(const QString& id);
  void chooseRole(const QString& role);
  void removeRole(const QString& role);
  void apply();
  void cancel();
  void resetAll();

 private:
  void render();
  TeamBloc& teams_;
  QPointer<TeammateBloc> teammates_;
  std::function<void()> dismiss_;
  std::vector<Team> pendingTeams_;
  QStringList pendingRoles_;
  Shown shown_ = Shown::Nothing;
  FilterPanelFrame* frame_ = nullptr;
};

}  // namespace teams

class TeamFilterSelectPanelWithProvider : public QWidget {
  Q_OBJECT
 public:
  explicit TeamFilterSelectPanelWithProvider(TeammateBloc* teammates, QWidget* parent = nullptr,
                                             std::shared_ptr<TeamChain> chain = nullptr,
                                             std::function<void()> dismiss = {});
  ~TeamFilterSelectPanelWithProvider() override;
  TeamBloc& teamBloc() { return *bloc_; }
  teams::TeamFilterSelectPanel* panel() const { return panel_; }

 private:
  std::unique_ptr<TeamBloc> bloc_;
  teams::TeamFilterSelectPanel* panel_ = nullptr;
};

}  // namespace contacts
