/*
 * Holds the shell that the summary panels share: a header with title, copy and close icons, and
 * one body widget that is replaced when the summary state changes. Once start() has run, states
 * flow from the bloc into render(), which asks the subclass through copyShown() and bodyFor() what
 * to show. A copy tap goes back to the subclass with the bloc's state, a close tap to the dismiss
 * port. The static helpers build bodies for subclasses to return.
 */
#include "features/call_details/presentation/widgets/summary_panel_frame.h"

#include "components/icon.h"
#include "components/icon_tap.h"
#include "components/style.h"
#include "features/call_details/presentation/widgets/details_link.h"
#include "resources/call_details_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace call_details {

namespace S = AppCallDetailsStyle;

void PanelCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::color(S::paragraphGround));
  p.drawRoundedRect(QRectF(rect()), S::paragraphRadius, S::paragraphRadius);
}

SummaryPanelFrame::SummaryPanelFrame(const QString& title, CallSummaryBloc* bloc, SummaryPanelPorts ports, QWidget* parent)
    : QWidget(parent), ports_(std::move(ports)), bloc_(bloc) {
  // A plain child widget lets its parent show through; with this set it fills itself with the
  // palette's Window colour.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(AppColors::white));
  setPalette(pal);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(S::panelPadding, S::panelPadding, S::panelPadding, S::panelBottomStrip);
  column_->setSpacing(S::panelPadding);
  auto* head = new QHBoxLayout;
  head->setSpacing(4);
  QLabel* t = ui::styledLabel(title, AppCallDetailsText::panelTitle(), this);
  t->setObjectName(QStringLiteral("panelTitle"));
  head->addWidget(t);
  head->addStretch(1);
  copy_ = new IconTap(QStringLiteral("assets/images/ic_copy.svg"), QSize(S::panelIcon, S::panelIcon),
                      QSize(S::panelIconBox, S::panelIconBox), AppColors::black, this);
  copy_->setObjectName(QStringLiteral("panelCopy"));
  connect(copy_, &QAbstractButton::clicked, this, [this] { tapCopy(); });
  // Hidden until render() meets a state for which the subclass allows copying.
  copy_->hide();
  head->addWidget(copy_);
  close_ = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(S::panelIcon, S::panelIcon),
                       QSize(S::panelIconBox, S::panelIconBox), AppColors::black, this);
  close_->setObjectName(QStringLiteral("panelClose"));
  connect(close_, &QAbstractButton::clicked, this, [this] { tapClose(); });
  head->addWidget(close_);
  column_->addLayout(head);
}

// Not part of the constructor, because render() calls pure virtual methods that exist only once
// the subclass is constructed. Without a bloc the panel stays at the initial state.
void SummaryPanelFrame::start() {
  if (!bloc_) {
    render(CallSummaryInitial{});
    return;
  }
  bloc_->listen(this, [this](const CallSummaryState& s) { render(s); });
  // Fills the panel at once instead of waiting for the next change; if the same state arrives
  // again, render() keeps the body.
  render(bloc_->state());
}

void SummaryPanelFrame::render(const CallSummaryState& s) {
  copy_->setVisible(copyShown(s));
  // An equal state keeps the present body, and with it the scroll position and any selected text.
  // The copy icon is set before this return, so it follows each call.
  if (shown_ && *shown_ == s && body_) return;
  shown_ = s;
  if (body_) {
    column_->removeWidget(body_);
    body_->hide();
    body_->setParent(nullptr);
    // Deletion waits for the event loop, so a state change set off from inside the old body does
    // not destroy a widget whose handler is still running.
    body_->deleteLater();
    body_ = nullptr;
  }
  body_ = bodyFor(s, this);
  // An empty widget stands in for a missing body: it takes the stretch, so the header stays at the
  // top, and it lets the check above recognise an equal state.
  if (!body_) body_ = new QWidget(this);
  body_->setObjectName(body_->objectName().isEmpty() ? QStringLiteral("panelBody") : body_->objectName());
  column_->addWidget(body_, 1);
}

void SummaryPanelFrame::tapCopy() {
  // Asks the bloc for its present state, not the one last drawn. The QPointer turns null when the
  // bloc is destroyed, and the tap then does nothing.
  if (bloc_ && copyShown(bloc_->state())) copy(bloc_->state());
}

void SummaryPanelFrame::tapClose() {
  if (ports_.dismiss) ports_.dismiss();
}

QWidget* SummaryPanelFrame::centredText(const QString& text, QWidget* parent, const QString& picture) {
  auto* w = new QWidget(parent);
  auto* c = new QVBoxLayout(w);
  c->setContentsMargins(0, 0, 0, 0);
  c->addStretch(1);
  if (!picture.isEmpty()) {
    auto* image = new QLabel(w);
    image->setObjectName(QStringLiteral("panelPicture"));
    image->setPixmap(ui::icon(picture, S::emptyPicture, S::emptyPicture, S::emptyPictureInk, w->devicePixelRatioF()));
    c->addWidget(image, 0, Qt::AlignCenter);
  }
  QLabel* l = plainLabel(text, AppCallDetailsText::panelText(), w, true);
  l->setObjectName(QStringLiteral("panelText"));
  l->setAlignment(Qt::AlignCenter);
  c->addWidget(l);
  // With 1 part above and 2 below, 90 px of spare height split into 30 and 60, so the text sits
  // somewhat above the middle.
  c->addStretch(2);
  return w;
}

QWidget* SummaryPanelFrame::topText(const QString& text, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* c = new QVBoxLayout(w);
  c->setContentsMargins(0, 0, 0, 0);
  QLabel* l = plainLabel(text, AppCallDetailsText::panelText(), w, true);
  l->setObjectName(QStringLiteral("panelText"));
  c->addWidget(l);
  c->addStretch(1);
  return w;
}

QWidget* SummaryPanelFrame::list(const QList<QWidget*>& rows, int gap, QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setObjectName(QStringLiteral("panelList"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Needs no parent here: setWidget() below hands it to the scroll area, which then owns it and
  // the rows.
  auto* content = new QWidget;
  content->setAutoFillBackground(true);
  QPalette pal = content->palette();
  pal.setColor(QPalette::Window, ui::color(AppColors::white));
  content->setPalette(pal);
  auto* c = new QVBoxLayout(content);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(gap);
  for (QWidget* row : rows) {
    row->setParent(content);
    c->addWidget(row);
  }
  // Takes up the spare height, so a few short rows stay together at the top instead of being
  // spread out.
  c->addStretch(1);
  scroll->setWidget(content);
  return scroll;
}

}  // namespace call_details
