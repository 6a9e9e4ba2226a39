#pragma once
// The colleague filter panel under its own team holder: the holder is made with the
// panel and sent LoadTeams when it opens. What the panel shows is a progress indicator
// while teams load, "Error: " and the failure, the team drop-down when they are
// loaded; the choices it sends go to the shell's colleague list holder.

#include <QPointer>
#include <QWidget>
#include <memory>

#include "features/contacts/presentation/bloc/team_bloc.h"

class QVBoxLayout;

namespace contacts {

class TeammateBloc;

class TeamFilterSelectPanel : public QWidget {
  Q_OBJECT
 public:
  TeamFilterSelectPanel(TeamBloc& teams, TeammateBloc* teammates, QWidget* parent = nullptr);
  QWidget* content() const { return content_; }

 private:
  void render(const TeamState& s);
  TeamBloc& teams_;
  QPointer<TeammateBloc> teammates_;
  QVBoxLayout* body_ = nullptr;
  QWidget* content_ = nullptr;
};

class TeamFilterSelectPanelWithProvider : public QWidget {
  Q_OBJECT
 public:
  explicit TeamFilterSelectPanelWithProvider(TeammateBloc* teammates, QWidget* parent = nullptr,
                                             std::shared_ptr<TeamChain> chain = nullptr);
  ~TeamFilterSelectPanelWithProvider() override;
  TeamBloc& teamBloc() { return *bloc_; }
  TeamFilterSelectPanel* panel() const { return panel_; }

 private:
  std::unique_ptr<TeamBloc> bloc_;
  TeamFilterSelectPanel* panel_ = nullptr;
};

}  // namespace contacts
