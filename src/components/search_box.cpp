/*
 * Joins a line edit, a text controller and the caller's callbacks into one search field. Typing
 * goes from the field to the controller and then to onChanged; a change made on the controller
 * comes back into the field and takes the same path. Focus changes arrive through an event filter
 * and lead to refresh(), which updates the outline, the icon colour and the cross. Clearing runs
 * with a flag raised, so that it reports to the caller once.
 */
#include "components/search_box.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "components/icon.h"
#include "components/icon_tap.h"
#include "components/style.h"
#include "components/text_controller.h"

namespace {
// The field's own box: light fill, and the focus outline while focused.
class SearchField : public QWidget {
 public:
  explicit SearchField(QWidget* parent) : QWidget(parent) {}
  bool focused = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a pixel in, so the 1 pixel outline falls on whole pixels and is not cut at the widget's
    // edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = focused ? AppSizes::searchFocusRadius : AppSizes::inputRadius;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, ui::color(AppColors::lavender));
    if (focused) {
      p.setPen(QPen(ui::color(AppColors::searchBorder), 1));
      p.drawPath(path);
    }
  }
};
}  // namespace

SearchBox::SearchBox(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), controller_(options_.controller) {
  // Without a controller from the caller the box makes its own, which is deleted with it.
  if (!controller_) controller_ = new TextController(this);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(options_.margin);
  outer->setSpacing(AppSizes::searchGap);

  box_ = new SearchField(this);
  box_->setFixedHeight(AppSizes::searchHeight);
  auto* row = new QHBoxLayout(box_);
  row->setContentsMargins(0, 0, 8, 0);
  row->setSpacing(0);
  icon_ = new QLabel(box_);
  icon_->setFixedSize(AppSizes::searchHeight, AppSizes::searchHeight);
  icon_->setAlignment(Qt::AlignCenter);
  row->addWidget(icon_);
  field_ = new QLineEdit(box_);
  field_->setFrame(false);
  field_->setFont(ui::font(AppStyles::input(AppColors::black)));
  field_->setPlaceholderText(options_.hint);
  // Set before the signals are connected, so the starting text does not reach onChanged.
  field_->setText(controller_->text());
  field_->setEnabled(options_.isEnabled);
  field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                            .arg(ui::color(AppColors::black).name()));
  QPalette pal = field_->palette();
  pal.setColor(QPalette::PlaceholderText, ui::color(AppColors::slate));
  field_->setPalette(pal);
  field_->installEventFilter(this);
  row->addWidget(field_, 1);
  clear_ = new IconTap(QStringLiteral("assets/images/ic_closeSearchbox.svg"), QSize(20, 20), QSize(32, 32), {}, box_);
  // Screen readers skip the cross: the field itself can be cleared by keyboard.
  clear_->setAccessibleName(QString());
  clear_->hide();
  row->addWidget(clear_);
  outer->addWidget(box_, 1);

  if (options_.onFilterTap) {
    filter_ = new IconTap(QStringLiteral("assets/images/ic_filter.svg"), QSize(AppSizes::searchIcon, AppSizes::searchIcon),
                          QSize(AppSizes::searchHeight, AppSizes::searchHeight),
                          options_.isFilterActive ? AppColors::green : AppColors::black, this);
    filter_->setAccessibleName(QStringLiteral("Filter"));
    filter_->setAutoFillBackground(true);
    QPalette fp = filter_->palette();
    fp.setColor(QPalette::Button, Qt::white);
    fp.setColor(QPalette::Window, Qt::white);
    filter_->setPalette(fp);
    connect(filter_, &QAbstractButton::clicked, this, [this] {
      if (options_.onFilterTap) options_.onFilterTap();
    });
    outer->addWidget(filter_);
  }

  connect(field_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (clearing_) return;
    controller_->setText(t);
    refresh();
    if (options_.onChanged) options_.onChanged(t);
  });
  // Return reports the text again even if it has not changed since the last report.
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    if (options_.onChanged) options_.onChanged(field_->text());
  });
  connect(controller_, &TextController::textChanged, this, [this](const QString& t) {
    // The comparison ends the loop: setText() here fires the field's textChanged, which writes the
    // same text to the controller, and by then both sides agree.
    if (field_->text() != t) field_->setText(t);
  });
  connect(clear_, &QAbstractButton::clicked, this, &SearchBox::clearText);
  refresh();
}

bool SearchBox::isFocused() const { return field_->hasFocus(); }

void SearchBox::clearText() {
  field_->clearFocus();
  // Emptying the field would fire textChanged and so onChanged; with the flag up that handler
  // returns early, and the single report below is the one the caller gets, even when the field was
  // already empty.
  clearing_ = true;
  field_->clear();
  controller_->clear();
  clearing_ = false;
  refresh();
  if (options_.onChanged) options_.onChanged(QString());
}

void SearchBox::refresh() {
  const bool focused = field_->hasFocus();
  // The constructor makes box_ a SearchField, which is what allows this cast.
  static_cast<SearchField*>(box_)->focused = focused;
  icon_->setPixmap(ui::icon(QStringLiteral("assets/images/Search.svg"), AppSizes::searchIcon, AppSizes::searchIcon,
                            focused ? AppColors::black : AppColors::slate));
  clear_->setVisible(focused);
  box_->update();
}

bool SearchBox::eventFilter(QObject* watched, QEvent* event) {
  // Qt moves the focus before it sends these events, so hasFocus() already gives the new state in
  // refresh().
  if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) refresh();
  return QWidget::eventFilter(watched, event);
}

void SearchBox::paintEvent(QPaintEvent*) {}
