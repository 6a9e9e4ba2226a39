#include "features/contacts/presentation/widgets/team_filter_select_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

#include "components/app_button_loader.h"
#include "components/style.h"
#include "features/contacts/presentation/bloc/teammate_bloc.h"
#include "resources/teammate_style.h"

namespace contacts {

using Kind = TeamState::Kind;

TeamFilterSelectPanel::TeamFilterSelectPanel(TeamBloc& teams, TeammateBloc* teammates, QWidget* parent)
    : QWidget(parent), teams_(teams), teammates_(teammates) {
  setObjectName(QStringLiteral("teamFilterSelectPanel"));
  body_ = new QVBoxLayout(this);
  body_->setContentsMargins(AppTeammateStyle::panelPadding, AppTeammateStyle::panelPadding,
                            AppTeammateStyle::panelPadding, AppTeammateStyle::panelPadding);
  teams_.listen(this, [this](const TeamState& s) { render(s); });
  render(teams_.state());
  teams_.add(teams::LoadTeams{});
}

void TeamFilterSelectPanel::render(const TeamState& s) {
  if (content_) {
    body_->removeWidget(content_);
    content_->deleteLater();
    content_ = nullptr;
  }
  switch (s.kind) {
    case Kind::TeamInitial: return;
    case Kind::TeamLoading: content_ = new LoaderSpinner(this); break;
    case Kind::TeamError: {
      QLabel* label = ui::styledLabel(QStringLiteral("Error: ") + s.message, AppTeammateText::panelMessage(), this, true);
      label->setTextFormat(Qt::PlainText);
      content_ = label;
      break;
    }
    case Kind::TeamLoaded: {
      auto* box = new QComboBox(this);
      box->setPlaceholderText(QStringLiteral("Select a team"));
      for (const Team& t : s.teams) box->addItem(t.name, t.id);
      box->setCurrentIndex(-1);
      content_ = box;
      break;
    }
  }
  content_->setObjectName(QStringLiteral("teamFilterContent"));
  body_->addWidget(content_, 0, Qt::AlignTop);
}

TeamFilterSelectPanelWithProvider::TeamFilterSelectPanelWithProvider(TeammateBloc* teammates, QWidget* parent,
                                                                     std::shared_ptr<TeamChain> chain)
    : QWidget(parent), bloc_(std::make_unique<TeamBloc>(std::move(chain))) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  panel_ = new TeamFilterSelectPanel(*bloc_, teammates, this);
  l->addWidget(panel_);
}

TeamFilterSelectPanelWithProvider::~TeamFilterSelectPanelWithProvider() { bloc_->close(); }

}  // namespace contacts
