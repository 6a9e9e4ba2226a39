/*
 * Draws the page from the bloc's current state and sends the user's actions back to it as events.
 * Coming into view adds a load event; when a state is emitted, render empties the list and builds
 * it anew, with a spinner or with the location tiles. Choosing a tile changes nothing here until
 * the next state arrives. While a choice is being saved, the scroll area is blurred under a layer
 * that takes the mouse.
 */
#include "features/menu/settings/emergency_address/presentation/pages/emergency_addresses_screen.h"

#include "components/app_bars.h"
#include "components/app_button_loader.h"
#include "components/scroll_page.h"
#include "components/style.h"
#include "features/menu/settings/emergency_address/presentation/widgets/add_new_address_widget.h"
#include "features/menu/settings/emergency_address/presentation/widgets/location_tile.h"
#include "resources/settings_style.h"

#include <QGraphicsBlurEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace emergency {

namespace S = EmergencyStyle;

namespace {

// Over the content while a choice is saved: tinted, with a spinner, taking all input.
class BusyLayer : public QWidget {
 public:
  explicit BusyLayer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("busyLayer"));
    auto* l = new QVBoxLayout(this);
    l->addWidget(new LoaderSpinner(this), 0, Qt::AlignCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), ui::color(S::busyTint)); }
  // An accepted press stops here; an ignored one would go on to the parent page.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};

// Widgets added while the page is being shown are not shown by their layout: show them.
void showAll(QLayout* layout) {
  // Spacers and nested layouts have no widget and are passed over.
  for (int i = 0; i < layout->count(); ++i)
    if (QWidget* w = layout->itemAt(i)->widget()) w->show();
}


}  // namespace

EmergencyAddressesScreen::EmergencyAddressesScreen(EmergencyAddressBloc* bloc, EmergencyPagePorts ports, QWidget* parent)
    : QWidget(parent), bloc_(bloc), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("EmergencyAddressesScreen"));
  KAppBar::Options bar;
  bar.title = kPageTitle;
  bar.centreTitle = true;
  bar.backAction = [this] {
    if (ports_.pop) ports_.pop();
  };
  QVBoxLayout* col = buildScrollPage(this, bar, S::pageBackground,
                                     QMargins(S::sidePadding, S::sectionGap, S::sidePadding, S::sectionGap), S::sectionGap)
                         .column;
  content_ = col->parentWidget();
  col->addWidget(ui::styledLabel(QStringLiteral("Choose or Add address"), S::heading(), content_));
  // The tiles get a layout of their own, so render can clear them and leave the heading and the
  // stretch in place.
  list_ = new QVBoxLayout;
  list_->setSpacing(S::tileSpacing);
  col->addLayout(list_);
  col->addStretch(1);
  // Must exist before the first render below, which already hides or shows it.
  busy_ = new BusyLayer(this);
  busy_->hide();
  // The state passed in is ignored: render reads the bloc itself, so the same code also serves the
  // first draw.
  if (bloc_) bloc_->listen(this, [this](const EmergencyAddressState&) { render(); });
  render();
}

void EmergencyAddressesScreen::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Shown by the router (opened, or the page above it closed), not by a repaint.
  if (!e->spontaneous() && bloc_) bloc_->add(LoadEmergencyAddressesEvent{});
}

void EmergencyAddressesScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The layer is in no layout, so its geometry has to follow the scroll area by hand.
  if (auto* area = findChild<QScrollArea*>()) busy_->setGeometry(area->geometry());
}

void EmergencyAddressesScreen::render() {
  ui::clearLayout(list_);
  // A null bloc is treated like a state that isn't loaded, and the spinner is shown. Below, a
  // non-null loaded also means that bloc_ is set.
  const auto* loaded = bloc_ ? std::get_if<EmergencyAddressesLoadedState>(&bloc_->state()) : nullptr;
  const bool saving = loaded && loaded->isSaving;
  if (!loaded) {
    list_->addWidget(new LoaderSpinner(content_), 0, Qt::AlignHCenter);
  } else {
    for (const Location& l : loaded->locations) {
      const bool chosen = loaded->selectedLocation && loaded->selectedLocation->id == l.id;
      // The callbacks hold copies of the location or its id, because the state they came from may
      // be replaced before a tap.
      list_->addWidget(new LocationTile(
          l, chosen, [this, l] { if (bloc_) bloc_->add(SelectEmergencyAddressEvent{l}); },
          [this, l] {
            if (ports_.track) ports_.track(QStringLiteral("Click OnEditAddress"));
            if (bloc_) bloc_->add(EditEmergencyAddressEvent{l});
          },
          [this, id = l.id] {
            if (ports_.track) ports_.track(QStringLiteral("Click OnDeleteAddress"));
            if (bloc_) bloc_->add(DeleteEmergencyAddressEvent{id});
          },
          content_));
    }
    // With no phone number available, the box for adding an address is left out.
    if (!bloc_->availablePhoneNumbers().empty())
      list_->addWidget(new AddNewAddressWidget(
          [this] {
            if (ports_.track) ports_.track(QStringLiteral("Click OnAddNewAddress"));
            if (ports_.push) ports_.push(kSearchRoute);
          },
          content_));
  }
  showAll(list_);
  QWidget* area = findChild<QScrollArea*>();
  if (!area) return;
  if (saving) {
    // The area owns its effect: setting another one, or null as below, deletes the one before.
    auto* blur = new QGraphicsBlurEffect(area);
    blur->setBlurRadius(S::busyBlur);
    area->setGraphicsEffect(blur);
    busy_->setGeometry(area->geometry());
    busy_->show();
    busy_->raise();
  } else {
    area->setGraphicsEffect(nullptr);
    busy_->hide();
  }
}

}  // namespace emergency
