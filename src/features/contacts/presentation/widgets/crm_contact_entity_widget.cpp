/*
 * Shows the entity types its bloc holds and passes the chosen one's web page to the browser port.
 * A state from the bloc goes to render(), which drops the old body and builds a new one: a
 * spinner, an empty text, or the list with "Continue". A tap on a row only adds an event; the
 * check mark and the enabled button come back with a later state. pressContinue() reads the bloc's
 * present state, not the widgets, and closes the sheet last, on a later turn of the event loop.
 */
#include "features/contacts/presentation/widgets/crm_contact_entity_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/dialog_layer.h"
#include "components/icon.h"
#include "components/plain_tool_tip.h"
#include "components/style.h"
#include "features/contacts/presentation/widgets/crm_redirecting_popup_widget.h"
#include "loggers/app_logger.h"
#include "platform/url_launcher/url_launcher.h"
#include "resources/contact_details_style.h"

namespace contacts {

namespace C = AppCrmEntityStyle;

namespace {

// One entity type: its name on one line (faded when too long) and the check when selected.
class EntityRow : public QWidget {
 public:
  // The row puts the name into its label and does not keep the entity; what a tap means is wholly
  // in onTap.
  EntityRow(const CrmEntity& entity, bool selected, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("crmEntityRow"));
    setMinimumHeight(C::rowMinHeight);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel* name = ui::styledLabel(QString(), AppCrmEntityText::row(), this);
    name->setObjectName(QStringLiteral("crmEntityName"));
    // Set while the label is still empty, so that tags in a name show as plain characters.
    name->setTextFormat(Qt::PlainText);
    // The name's own width does not count in the layout, so a long one cannot push out the check;
    // the tool tip has the full text.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QString text = entity.name.value_or(QString());
    name->setText(text);
    name->setToolTip(ui::plainToolTip(text));
    row->addWidget(name, 1);
    if (selected) {
      auto* check = new QLabel(this);
      check->setObjectName(QStringLiteral("crmEntityCheck"));
      check->setPixmap(ui::icon(QStringLiteral("assets/images/ic_check.svg"), C::checkIcon, C::checkIcon, C::checkInk,
                                devicePixelRatioF()));
      row->addWidget(check);
    }
  }

 protected:
  // The press is the row's: it must not reach the sheet's barrier behind it.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  // A tap counts on release. Qt sends the release to the widget that took the press even when the
  // pointer has left it, so pressing, dragging away and letting go must be ruled out by the
  // position.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// A null bloc is replaced by a default one, so bloc_ is set from here on; bloc() and the
// destructor use it without a check.
CrmContactEntityWidget::CrmContactEntityWidget(std::unique_ptr<CrmContactEntityBloc> bloc, CrmContactEntityPorts ports,
                                               QWidget* parent)
    : QWidget(parent), bloc_(bloc ? std::move(bloc) : std::make_unique<CrmContactEntityBloc>()), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("crmContactEntityWidget"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(C::padding, 0, C::padding, C::padding);
  column->setSpacing(C::padding / 2);
  column->addWidget(ui::styledLabel(QStringLiteral("Select entity type"), AppCrmEntityText::caption(), this));
  auto* holder = new QWidget(this);
  area_ = new QVBoxLayout(holder);
  area_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(holder, 1);
  // Listening comes before the load event, so that the states it leads to reach render(). The
  // direct call draws the state held now, so the sheet has a body from the start.
  bloc_->listen(this, [this](const CrmContactEntityState& s) { render(s); });
  render(bloc_->state());
  bloc_->add(LoadCrmContactEntityEvent{});
}

CrmContactEntityWidget::~CrmContactEntityWidget() { bloc_->close(); }

// Finds the rows by object name, so the name set in EntityRow must stay the same as here. Only the
// present body is searched, not an old one that still waits for its deletion.
QList<QWidget*> CrmContactEntityWidget::rows() const {
  return body_ ? body_->findChildren<QWidget*>(QStringLiteral("crmEntityRow")) : QList<QWidget*>{};
}

void CrmContactEntityWidget::render(const CrmContactEntityState& s) {
  if (body_) {
    area_->removeWidget(body_);
    body_->hide();
    // Deleted on a later turn: a tap may lead here while the tapped row's own handler is still
    // running. Until then the old body is out of the layout and hidden.
    body_->deleteLater();
  }
  // The old button goes with the old body. Cleared before the early returns below, so that
  // continueButton() gives none while there is a spinner or an empty list.
  continue_ = nullptr;
  body_ = new QWidget(area_->parentWidget());
  area_->addWidget(body_);
  auto* c = new QVBoxLayout(body_);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(0);
  if (std::holds_alternative<crm_entity::LoadingCrmEntitiesState>(s)) {
    c->addStretch(1);
    c->addWidget(new LoaderSpinner(body_), 0, Qt::AlignCenter);
    c->addStretch(1);
    return;
  }
  const auto* loaded = std::get_if<crm_entity::LoadedCrmEntitiesState>(&s);
  if (!loaded) return;
  if (loaded->entities.empty()) {
    QLabel* empty = ui::styledLabel(QStringLiteral("No entity found"), AppCrmEntityText::empty(), body_);
    empty->setObjectName(QStringLiteral("crmEntityEmpty"));
    empty->setAccessibleName(QStringLiteral("Empty crm entity text"));
    empty->setAlignment(Qt::AlignCenter);
    c->addStretch(1);
    c->addWidget(empty);
    c->addStretch(1);
    return;
  }
  auto* scroll = new QScrollArea(body_);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A scroll area makes its widget fill its own background. The longer selector steps over the
  // viewport to that widget and keeps it see-through.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* list = new QWidget(scroll);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (const CrmEntity& e : loaded->entities) {
    // Compared by value, so entities that are equal would all show the check.
    const bool selected = loaded->selectedEntity && *loaded->selectedEntity == e;
    // The tap holds a copy of the entity, because the state that e refers to may be replaced
    // before the user taps.
    rows->addWidget(new EntityRow(e, selected, [this, e] { bloc_->add(SelectEntityEvent{e}); }, list));
  }
  // Takes the height left over, so that a few rows stay together at the top.
  rows->addStretch(1);
  scroll->setWidget(list);
  c->addWidget(scroll, 1);
  // A selected entity whose name is missing or empty does not count; the button is then made with
  // an empty action.
  const bool enabled = loaded->selectedEntity && !loaded->selectedEntity->name.value_or(QString()).isEmpty();
  AppButton::PrimaryOptions o;
  o.size = ButtonSize::small;
  o.semanticsLabel = QStringLiteral("Continue button");
  continue_ = AppButton::primary(enabled ? ButtonAction([this] { pressContinue(); }) : ButtonAction(), QStringLiteral("Continue"), o);
  continue_->setParent(body_);
  continue_->setObjectName(QStringLiteral("crmEntityContinue"));
  c->addWidget(continue_);
}

void CrmContactEntityWidget::pressContinue() {
  const auto* loaded = std::get_if<crm_entity::LoadedCrmEntitiesState>(&bloc_->state());
  // The same test as for the button, made again because this method is public and may be called in
  // any state.
  if (!loaded || !loaded->selectedEntity || loaded->selectedEntity->name.value_or(QString()).isEmpty()) return;
  // A copy, as the state that loaded points into may change during the calls below.
  const QString url = loaded->selectedEntity->url.value_or(QString());
  CrmRedirectingPopupWidget::showPopUp(this);
  if (!url.isEmpty()) {
    if (launcher::UrlLauncher::isWebLink(url)) {
      if (ports_.openUrl) ports_.openUrl(url);
    } else {
      // An entity's URL comes from the company's settings: only web pages open.
      app_logger::Log::e(QStringLiteral("CrmContactEntityWidget: not opened, not an http(s) link: ") +
                         launcher::UrlLauncher::schemeAndHost(url));
    }
  }
  // After the press has been handled: closing ends the sheet and this button with it.
  QMetaObject::invokeMethod(this, [this] { close_(); }, Qt::QueuedConnection);
}

// Ends the nearest dialog layer among the parents, with no result. The port is called only when
// there is no such layer, so the sheet is not closed by both ways.
void CrmContactEntityWidget::close_() {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* layer = qobject_cast<DialogLayer*>(w)) {
      layer->finish(std::nullopt);
      return;
    }
  }
  if (ports_.closeSheet) ports_.closeSheet();
}

QWidget* CrmContactEntitySheet::content(QWidget* parent) {
  // Each call makes a new widget with a bloc of its own. Without a factory it passes null and the
  // widget makes the default bloc; the ports are copied, so the opener can be used again.
  return new CrmContactEntityWidget(factory_ ? factory_() : nullptr, ports_, parent);
}

}  // namespace contacts
