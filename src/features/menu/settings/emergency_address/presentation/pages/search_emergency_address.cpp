/*
 * Turns typed text into a place search and shows the bloc's answer under the search box. An edit
 * starts a short timer, and when it fires the text goes to the bloc. The states that come back
 * drive render: a spinner while searching, then a box of result rows, then a panel for the row
 * that was tapped. The panel's button sends the place's id on to the bloc. Other states leave the
 * space under the box empty.
 */
#include "features/menu/settings/emergency_address/presentation/pages/search_emergency_address.h"

#include "components/app_bars.h"
#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/icon.h"
#include "components/scroll_page.h"
#include "components/search_box.h"
#include "components/style.h"
#include "resources/settings_style.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace emergency {

namespace S = EmergencyStyle;

namespace {

// Widgets added while the page is being shown are not shown by their layout: show them.
void showAll(QLayout* layout) {
  // Showing a results box or a panel also shows the widgets inside it, so one level is enough.
  for (int i = 0; i < layout->count(); ++i)
    if (QWidget* w = layout->itemAt(i)->widget()) w->show();
}


QLabel* iconLabel(const char* asset, int size, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setPixmap(ui::icon(QString::fromLatin1(asset), size, size, S::iconInk));
  l->setFixedSize(size, size);
  return l;
}

class ResultRow : public QWidget {
 public:
  ResultRow(const QString& text, std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("result"));
    setCursor(Qt::PointingHandCursor);
    // The first two pieces make the upper line and the rest the lower one: of four pieces, 0 and 1
    // go above, 2 and 3 below. A text without a comma has one piece and gets no lower line.
    const QStringList p = SearchEmergencyAddress::parts(text);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(S::resultRowPadding, S::resultRowPadding, S::resultRowPadding, S::resultRowPadding);
    row->setSpacing(S::resultGap);
    row->addWidget(iconLabel(S::resultAsset, S::resultIcon, this));
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(ui::styledLabel(p.mid(0, 2).join(QLatin1Char(' ')), S::body(), this, true));
    if (p.size() > 1) col->addWidget(ui::styledLabel(p.mid(2).join(QStringLiteral(", ")), S::secondary(), this, true));
    row->addLayout(col, 1);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The position is relative to the row, so a press that is dragged off and released outside it
    // does nothing.
    if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

class ResultsBox : public QWidget {
 public:
  explicit ResultsBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("results"));
    // The widget takes ownership of the effect, so nothing has to delete it.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(S::resultsShadowBlur);
    shadow->setOffset(0, 2);
    shadow->setColor(ui::color(S::resultsShadow));
    setGraphicsEffect(shadow);
    column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
  }
  // Open to render, which adds the rows here.
  QVBoxLayout* column;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::color(S::resultsBorder), 1));
    p.setBrush(ui::color(AppColors::white));
    // The 1-pixel pen is centred on the path, so the path lies half a pixel inside. In a box 300
    // wide it runs from 0.5 to 299.5 and the stroke fills 0 to 300 without being cut.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), S::resultsRadius, S::resultsRadius);
  }
};

}  // namespace

// Empty pieces are kept, so the list has at least one entry even for an empty text.
QStringList SearchEmergencyAddress::parts(const QString& text) { return text.split(QLatin1Char(',')); }

SearchEmergencyAddress::SearchEmergencyAddress(EmergencyAddressBloc* bloc, EmergencyPagePorts ports, QWidget* parent)
    : QWidget(parent), bloc_(bloc), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("SearchEmergencyAddress"));
  KAppBar::Options bar;
  bar.title = kPageTitle;
  bar.backAction = [this] { back(); };
  QVBoxLayout* col = buildScrollPage(this, bar, S::pageBackground,
                                     QMargins(S::sidePadding, S::sectionGap, S::sidePadding, S::sectionGap), S::sectionGap)
                         .column;
  body_ = col->parentWidget();
  SearchBox::Options box;
  box.hint = QStringLiteral("Search address");
  box.controller = &search_;
  box.onChanged = [this](const QString&) {
    // The text is read when the timer fires, not when the edit is made, so the search uses what
    // the field holds by then.
    debounce_ = core::time::singleShot(std::chrono::milliseconds(S::searchDebounceMs), this, [this] {
      if (ports_.track) ports_.track(QStringLiteral("Search Address"));
      if (bloc_) bloc_->add(SearchEmergencyAddressEvent{search_.text()});
    });
  };
  col->addWidget(new SearchBox(box, body_));
  // Holds what render replaces. The search box stays outside it, so a new state doesn't rebuild
  // the field while the user is typing.
  below_ = new QVBoxLayout;
  below_->setSpacing(S::sectionGap);
  col->addLayout(below_);
  col->addStretch(1);
  if (bloc_) bloc_->listen(this, [this](const EmergencyAddressState&) { render(); });
  render();
}

// Adds the load event first, then pops. The pop comes last so that no member is used after the
// page may have been closed.
void SearchEmergencyAddress::back() {
  if (bloc_) bloc_->add(LoadEmergencyAddressesEvent{});
  if (ports_.pop) ports_.pop();
}

void SearchEmergencyAddress::render() {
  ui::clearLayout(below_);
  if (!bloc_) return;
  const EmergencyAddressState& s = bloc_->state();
  if (std::holds_alternative<SearchingPlacesState>(s)) {
    below_->addWidget(new LoaderSpinner(body_), 0, Qt::AlignHCenter);
  } else if (const auto* found = std::get_if<SearchedPlacesState>(&s)) {
    auto* box = new ResultsBox(body_);
    // Stops at the shorter of the list and the limit: with a limit of 3, five places give rows 0
    // to 2 and two places give rows 0 and 1.
    for (qsizetype i = 0; i < found->places.size() && i < S::maxResults; ++i) {
      box->column->addWidget(new ResultRow(
          found->places[i].text,
          [this, i] {
            // The row keeps an index, not the place, and the bloc's list may have changed since it
            // was drawn. The index is checked again at the tap: if row 2 is tapped when two places
            // are left, nothing is sent.
            if (bloc_ && i < bloc_->searchedPlaces().size()) bloc_->add(SelectSearchedPlaceEvent{bloc_->searchedPlaces()[i]});
          },
          box));
    }
    below_->addWidget(box);
  } else if (const auto* chosen = std::get_if<SelectedSearchedPlaceState>(&s)) {
    auto* panel = new QWidget(body_);
    panel->setObjectName(QStringLiteral("chosenPlace"));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(S::fieldGap);
    auto* head = new QHBoxLayout;
    head->addWidget(iconLabel(S::markerAsset, S::markerIcon, panel));
    head->addWidget(ui::styledLabel(QStringLiteral("Location"), S::heading(), panel), 1);
    col->addLayout(head);
    const QStringList p = parts(chosen->place.text);
    if (p.size() > 1) {
      col->addWidget(ui::styledLabel(p.mid(0, 2).join(QStringLiteral(", ")), S::body(), panel, true));
      QStringList rest = p.mid(2);
      // Splitting at the commas leaves the space that followed them. Here " IL" and " USA" become
      // "IL" and "USA", so the join gives "IL, USA". The reference makes the change in the list
      // itself.
      for (QString& r : rest) {
        while (r.startsWith(QLatin1Char(' '))) r.remove(0, 1);
      }
      col->addWidget(ui::styledLabel(rest.join(QStringLiteral(", ")), S::body(), panel, true));
    } else {
      col->addWidget(ui::styledLabel(chosen->place.text, S::body(), panel, true));
    }
    // Copied for the callback, because chosen points into the bloc's state, which a later event
    // may replace.
    const QString placeId = chosen->place.placeId;
    auto* add = AppButton::primary(
        [this, placeId] {
          if (ports_.track) ports_.track(QStringLiteral("Click OnAddAddressDetails"));
          if (bloc_) bloc_->add(AddSelectedPlaceEvent{placeId});
        },
        QStringLiteral("Add Address Details"));
    add->setObjectName(QStringLiteral("addDetails"));
    col->addWidget(add, 0, Qt::AlignHCenter);
    below_->addWidget(panel);
  }
  showAll(below_);
}

}  // namespace emergency
