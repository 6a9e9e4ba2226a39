/*
 * Typed text goes to the configured lookup, whose answer fills a popup list. Picking a row or
 * committing a number ends in addChip(), while removal goes through deleteChip() or the Backspace
 * branch of the event filter. chips_ is the source of truth: each change to it rebuilds the chip
 * widgets and then reports to the owner. Lookups are asynchronous, so query_ marks the newest one
 * and alive_ tells whether the field still exists.
 */
#include "controller_features/messages/widgets/text_input_chips.h"

#include "components/icon_tap.h"
#include "components/style.h"
#include "controller_features/messages/sms_messages/sms_recipient.h"
#include "core/coro/lifetime.h"
#include "resources/recipient_chips_style.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace messages {

namespace S = AppRecipientChipsStyle;

namespace {

// The mask drops the alpha byte and the padding keeps six digits: 0xFF00AB12 becomes "#00ab12".
QString css(Argb c) { return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

// One suggestion row: initials, the title and the first e-mail address, a chevron.
QWidget* suggestionRow(const legacy_models::InputChipModel& s, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(S::rowPaddingX, 0, S::rowPaddingX, 0);
  legacy_models::QlContact c;
  c.firstName = s.firstName.value_or(QString());
  c.lastName = s.lastName.value_or(QString());
  auto* avatar = new QLabel(c.initials(), w);
  avatar->setFixedSize(S::avatar, S::avatar);
  avatar->setAlignment(Qt::AlignCenter);
  avatar->setStyleSheet(QStringLiteral("background:%1;border-radius:%2px;").arg(css(S::chipFill)).arg(S::avatar / 2));
  row->addWidget(avatar);
  auto* col = new QVBoxLayout;
  auto* title = new QLabel(s.title, w);
  // Plain text keeps markup in a contact's name from being rendered as rich text.
  title->setTextFormat(Qt::PlainText);
  title->setFont(ui::font(S::rowTitle()));
  title->setObjectName(QStringLiteral("suggestionTitle"));
  col->addWidget(title);
  if (!s.extraFields.isEmpty()) {
    auto* mail = new QLabel(s.extraFields.front(), w);
    mail->setTextFormat(Qt::PlainText);
    mail->setFont(ui::font(S::rowEmail()));
    col->addWidget(mail);
  }
  row->addLayout(col, 1);
  auto* chevron = new IconTap(QStringLiteral("assets/images/ic_right.svg"), QSize(16, 16), QSize(24, 24), AppColors::grey, w);
  // Clicks pass through the icon, so pressing the chevron selects the row like the rest of it.
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(chevron);
  return w;
}

}  // namespace

TextInputChips::TextInputChips(Config config, QWidget* parent) : QWidget(parent), config_(std::move(config)) {
  setObjectName(QStringLiteral("recipientField"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 5, 16, 5);
  row->setSpacing(S::spacing);
  prefix_ = new QLabel(config_.prefix, this);
  prefix_->setFixedWidth(S::prefixWidth);
  prefix_->setFont(ui::font(S::field()));
  row->addWidget(prefix_);
  chipRow_ = new QHBoxLayout;
  chipRow_->setSpacing(S::spacing);
  row->addLayout(chipRow_);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("recipientInput"));
  field_->setFrame(false);
  field_->setFont(ui::font(S::field()));
  field_->setPlaceholderText(config_.hint);
  field_->installEventFilter(this);
  row->addWidget(field_, 1);
  // This also fires when code changes the text, which is why the places that clear the field block
  // its signals first.
  connect(field_, &QLineEdit::textChanged, this, &TextInputChips::textChanged);
  connect(field_, &QLineEdit::returnPressed, this, [this] {
    // The callback runs before the commit, so at that point chips() does not yet hold the typed
    // number.
    if (config_.onEditingComplete) config_.onEditingComplete();
    commitTypedNumber();
  });
}

TextInputChips::~TextInputChips() {
  *alive_ = false;
  // The list is a child of the window, not of this widget, so it has to be deleted here; the
  // QPointer is already null if the window destroyed it first.
  if (list_) delete list_.data();
}

void TextInputChips::setEnabledInput(bool enabled) {
  enabled_ = enabled;
  field_->setReadOnly(!enabled);
  field_->setPlaceholderText(chips_.empty() ? config_.hint : QString());
  rebuildChips();
}

void TextInputChips::report() {
  if (config_.onChanged) config_.onChanged(chips_);
}

void TextInputChips::addChip(const Chip& chip) {
  chips_.push_back(chip);
  rebuildChips();
  hideSuggestions();
  // Reporting comes last, so an owner that calls back into the field from onChanged finds the
  // chips and their widgets in step.
  report();
}

void TextInputChips::deleteChip(int index) {
  if (!enabled_ || index < 0 || index >= int(chips_.size())) return;
  chips_.erase(chips_.begin() + index);
  rebuildChips();
  report();
}

void TextInputChips::rebuildChips() {
  while (QLayoutItem* item = chipRow_->takeAt(0)) {
    // A clear control may be the sender of the signal being handled here, so its chip is deleted
    // later, from the event loop, and not under its own click handler.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  for (int i = 0; i < int(chips_.size()); ++i) {
    auto* chip = new QWidget(this);
    chip->setObjectName(QStringLiteral("recipientChip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setFixedHeight(S::chipHeight);
    chip->setStyleSheet(QStringLiteral("#recipientChip{background:%1;border-radius:%2px;}").arg(css(S::chipFill)).arg(S::chipRadius));
    auto* r = new QHBoxLayout(chip);
    r->setContentsMargins(8, 0, 4, 0);
    auto* title = new QLabel(chips_[size_t(i)].title, chip);
    title->setTextFormat(Qt::PlainText);
    title->setFont(ui::font(S::chip()));
    r->addWidget(title);
    auto* clear = new IconTap(QStringLiteral("assets/images/ic_close.svg"), QSize(S::clearIcon, S::clearIcon),
                              QSize(S::clearIcon + 4, S::clearIcon + 4), AppColors::grey, chip);
    clear->setObjectName(QStringLiteral("recipientChipClear"));
    // The owner enables the field first (the recipient is no longer chosen), then the
    // chip goes.
    connect(clear, &IconTap::clicked, this, [this, i] {
      setEnabledInput(true);
      deleteChip(i);
    });
    r->addWidget(clear);
    chipRow_->addWidget(chip);
  }
  // With maxChips at 1, a single chip makes the field read-only, and removing it opens the field
  // again if it is enabled.
  const bool full = int(chips_.size()) >= config_.maxChips;
  field_->setReadOnly(full || !enabled_);
  field_->setPlaceholderText(chips_.empty() ? config_.hint : QString());
}

void TextInputChips::textChanged(const QString& text) {
  if (int(chips_.size()) >= config_.maxChips || !config_.findSuggestions) {
    hideSuggestions();
    return;
  }
  QString query = text;
  query.remove(QChar(0x200B));
  // Each lookup takes a number, and only the newest may show its result: if "a" gets 1 and "ab"
  // gets 2, a late answer to 1 is dropped because query_ is already 2.
  const quint64 ticket = ++query_;
  auto alive = alive_;
  // The lambda captures nothing because it is gone once textChanged() returns, while its arguments
  // live on in the coroutine frame. After the await, alive is tested before self is touched.
  auto run = [](TextInputChips* self, std::shared_ptr<bool> alive, QString q, quint64 ticket) -> QCoro::Task<> {
    std::vector<Chip> found = co_await self->config_.findSuggestions(q);
    if (!*alive || ticket != self->query_) co_return;  // a newer text asked since
    self->suggestions_.clear();
    for (const Chip& c : found) {
      bool present = false;
      for (const Chip& have : self->chips_) present = present || have == c;
      if (!present) self->suggestions_.push_back(c);
    }
    self->showSuggestions();
  };
  core::spawn(run(this, alive, query, ticket), "TextInputChips::findSuggestions");
}

void TextInputChips::showSuggestions() {
  if (suggestions_.empty() || int(chips_.size()) >= config_.maxChips) {
    hideSuggestions();
    return;
  }
  // Parented to the window, the list can extend below the field without being clipped to it.
  QWidget* host = window();
  if (!list_) {
    list_ = new QListWidget(host);
    list_->setObjectName(QStringLiteral("recipientSuggestions"));
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setStyleSheet(QStringLiteral("QListWidget{background:white;border:1px solid %1;border-radius:%2px;}")
                             .arg(css(S::listBorder))
                             .arg(S::listRadius));
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { selectSuggestion(list_->row(item)); });
  }
  list_->clear();
  for (const Chip& s : suggestions_) {
    auto* item = new QListWidgetItem(list_);
    item->setSizeHint(QSize(0, S::rowHeight));
    list_->setItemWidget(item, suggestionRow(s, list_));
  }
  placeSuggestions();
  list_->show();
  list_->raise();
}

void TextInputChips::placeSuggestions() {
  if (!list_) return;
  QWidget* host = window();
  // The field's bottom edge is converted to window coordinates, because the list's geometry is
  // relative to the window.
  const QPoint below = mapTo(host, QPoint(0, height()));
  list_->setGeometry(S::listInset, below.y(), host->width() - 2 * S::listInset, S::listHeight);
}

void TextInputChips::hideSuggestions() {
  if (list_) list_->hide();
}

void TextInputChips::selectSuggestion(int row) {
  if (row < 0 || row >= int(suggestions_.size())) return;
  // A copy is needed, as the next line empties the vector that holds the chip.
  const Chip chip = suggestions_[size_t(row)];
  suggestions_.clear();
  // Without the block, clearing the text would start a new lookup for an empty query.
  QSignalBlocker block(field_);
  field_->clear();
  addChip(chip);
}

void TextInputChips::commitTypedNumber() {
  const QString text = field_->text();
  if (text.isEmpty()) return;
  const std::optional<Chip> chip = numberChipFromText(text);
  // Text that yields no number chip stays in the field for further editing.
  if (!chip) return;
  {
    QSignalBlocker block(field_);
    field_->clear();
  }
  addChip(*chip);
}

bool TextInputChips::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_) {
    if (event->type() == QEvent::FocusOut) {
      // A click on a suggestion row takes no focus, so the row still gets its click.
      commitTypedNumber();
    } else if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // Backspace removes the last chip only when there is no text left to delete. The filter sees
      // the key before the line edit does, so this works even while a full field is read-only.
      if (key->key() == Qt::Key_Backspace && field_->text().isEmpty() && !chips_.empty() && enabled_) {
        chips_.pop_back();
        rebuildChips();
        report();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace messages
