/*
 * Shows the category drop-down, note field and two buttons of a call's notes, with the bloc
 * holding the draft and the chosen category. Edits and choices go to the bloc as events, and its
 * state changes come back through render(), which rebuilds the category row and the buttons but
 * not the text field. Construction and each later showing first drop a draft that belongs to
 * another call, then load the held text and start open(), which reads the integration's name and
 * asks for the categories. Saving and cancelling both depend on inCall() at the moment of the
 * press, and both end by closing the panel.
 */
#include "features/dial/presentation/pages/notes_bottom_sheet.h"

#include "components/app_bars.h"
#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/style.h"
#include "components/text_area.h"
#include "components/text_controller.h"
#include "resources/notes_panel_style.h"
#include "services/service_support.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <utility>

namespace dial {

namespace S = NotesPanelStyle;
using namespace notes_category;

namespace {

// Out of the panel at once (a press may be running in it), deleted later.
QVBoxLayout* emptiedColumn(QWidget* box) {
  // The cast is valid because the boxes passed in come from column(), which installs a
  // QVBoxLayout. The layout itself stays and is filled again by the caller.
  auto* column = static_cast<QVBoxLayout*>(box->layout());
  ui::clearLayout(column, true);
  return column;
}

QWidget* column(QWidget* parent, int spacing) {
  auto* w = new QWidget(parent);
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  return w;
}

}  // namespace

NotesBottomSheet::NotesBottomSheet(NotesCategoryBloc* bloc, NotesPanelInputs inputs, NotesPanelPorts ports,
                                   QWidget* parent)
    : QWidget(parent), bloc_(bloc), inputs_(std::move(inputs)), ports_(std::move(ports)),
      controller_(new TextController(this)) {
  setObjectName(QStringLiteral("NotesBottomSheet"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(S::background));
  setPalette(pal);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addWidget(new KAppBarClose(QStringLiteral("SELECT CATEGORY AND ADD NOTES"), QString(), QStringLiteral("Notes"),
                                   false, this));
  auto* body = new QVBoxLayout;
  body->setContentsMargins(S::padding, 0, S::padding, S::padding);
  body->setSpacing(S::blockSpacing);
  page->addLayout(body, 1);

  categoryBox_ = column(this, S::labelSpacing);
  body->addWidget(categoryBox_);

  // The draft of another call is never shown with this one.
  const QString session = !inputs_.sessionId.isEmpty() ? inputs_.sessionId : call().platformCallId;
  // This has to precede the read of noteText() below, or the other call's draft would be copied
  // into the field. The session falls back to the call's platform id when the inputs carry none.
  if (bloc_) bloc_->dropDraftOfOtherCall(session);
  // The text is set before the TextArea exists, so its edit callback can't report this loading as
  // a change by the user.
  controller_->setText(bloc_ && bloc_->noteText() ? bloc_->noteText()->trimmed() : QString());

  auto* noteBox = column(this, S::labelSpacing);
  auto* noteLabel = ui::styledLabel(QStringLiteral("Notes"), S::labelText(), noteBox);
  noteLabel->setTextFormat(Qt::PlainText);
  noteBox->layout()->addWidget(noteLabel);
  field_ = new TextArea(
      controller_,
      [this](const QString& text) {
        // The event carries the text as typed and a note built from the trimmed text. Typing " hi
        // " sends " hi " beside a note made with "hi", so the spaces in the field survive while
        // typing.
        if (bloc_) bloc_->add(OnNoteChangeEvent{text, noteFromCall(call(), chosenName(), text.trimmed())});
      },
      [this] {
        if (bloc_) bloc_->add(OnNoteChangeEvent{QString(), noteFromCall(call(), chosenName(), QString())});
      },
      noteBox);
  field_->setAccessibleName(QStringLiteral("Notes input text"));
  noteBox->layout()->addWidget(field_);
  body->addWidget(noteBox);
  body->addStretch(1);

  buttonBox_ = column(this, S::buttonSpacing);
  body->addWidget(buttonBox_);

  // The field lies outside both rebuilt boxes, so a state change caused by typing does not destroy
  // the widget being typed in.
  if (bloc_) bloc_->listen(this, [this](const NotesCategoryState&) { render(); });
  render();
  (void)open();
}

void NotesBottomSheet::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The exchange returns false on the first showing, for which the constructor has already called
  // open(), and true on later ones, which reopen.
  if (std::exchange(shownOnce_, true)) reopen();
}

void NotesBottomSheet::reopen() {
  const QString session = !inputs_.sessionId.isEmpty() ? inputs_.sessionId : call().platformCallId;
  if (bloc_) bloc_->dropDraftOfOtherCall(session);
  const QString held = bloc_ && bloc_->noteText() ? bloc_->noteText()->trimmed() : QString();
  // An equal text is left untouched. The comparison is against the trimmed draft, so a field
  // holding "hi " with a draft of "hi " is set to "hi".
  if (controller_->text() != held) controller_->setText(held);
  render();
  (void)open();
}

NotesCall NotesBottomSheet::call() const { return ports_.currentCall ? ports_.currentCall() : NotesCall{}; }

// A call that is present but not confirmed yet counts as not in call, so it gets the "Apply"
// wording and the apply path.
bool NotesBottomSheet::inCall() const {
  const NotesCall c = call();
  return c.present && c.confirmed;
}

std::optional<QString> NotesBottomSheet::chosenName() const {
  if (!bloc_ || !bloc_->chosenCategory()) return std::nullopt;
  return bloc_->chosenCategory()->name;
}

QCoro::Task<> NotesBottomSheet::open() {
  // The panel may be destroyed while the coroutine waits for the name. The weak pointer is checked
  // after the wait, before a member is touched again.
  QPointer<NotesBottomSheet> self(this);
  if (!ports_.crmIntegrationName) co_return;
  std::optional<QString> name;
  try {
    name = co_await ports_.crmIntegrationName();
  } catch (const std::exception& e) {
    services::console(QStringLiteral("Error loading CRM configuration: ") + services::errorText(e));
    // Without a readable name no fetch is sent; the error is logged and the panel stays as it is.
    co_return;
  }
  if (!self || !bloc_) co_return;
  // The comparison ignores case, and a missing name gives false, which selects the ordinary
  // category wording.
  goals_ = name && name->toLower() == u"vincere";
  const NotesCall c = call();
  std::optional<QString> entity = inputs_.contactEntityType;
  // The entity type comes from the inputs, then the call's contact, then its participant, and an
  // empty string counts as missing at each step. With inputs "" and contact "", a participant
  // value of "contact" is used. The last step turns a remaining empty string into no value, so the
  // event never carries one.
  if (!entity || entity->isEmpty()) entity = c.present && c.contactEntity ? c.contactEntity : std::nullopt;
  if (!entity || entity->isEmpty()) entity = c.present ? c.participantEntity : std::nullopt;
  if (entity && entity->isEmpty()) entity.reset();
  bloc_->add(CategoryFetchEvent{entity, name});
  // goals_ may have changed without a new bloc state, so the labels are redrawn here.
  render();
}

void NotesBottomSheet::render() {
  renderCategory();
  renderButtons();
}

void NotesBottomSheet::renderCategory() {
  QVBoxLayout* col = emptiedColumn(categoryBox_);
  // A missing bloc is shown like a bloc still in its initial state: no label or hint text, and a
  // spinner.
  const bool loading = !bloc_ || std::holds_alternative<CategoryInitial>(bloc_->state());
  auto* row = new QHBoxLayout;
  row->setSpacing(S::labelSpacing);
  const QString labelText = loading ? QString()
                            : goals_ ? QStringLiteral("Vincere Goals")
                                     : QStringLiteral("Select category for notes and call *");
  auto* label = ui::styledLabel(labelText, S::labelText(), categoryBox_);
  label->setObjectName(QStringLiteral("categoryLabel"));
  label->setTextFormat(Qt::PlainText);
  row->addWidget(label);
  if (loading) row->addWidget(new LoaderSpinner(categoryBox_));
  row->addStretch(1);
  col->addLayout(row);

  AppDropdown::Options o;
  o.hint = loading ? QString() : goals_ ? QStringLiteral("Select a Goal") : QStringLiteral("Select a category");
  o.value = chosenName().value_or(QString());
  o.semanticsLabel = QStringLiteral("Category select");
  o.menuSemanticsLabel = QStringLiteral("Categories list");
  o.itemSemanticsLabel = QStringLiteral("Categories list item");
  o.menuMaxHeight = S::menuMaxHeight;
  const std::vector<categories::Category> shown = bloc_ ? bloc_->shownCategories() : std::vector<categories::Category>{};
  for (const categories::Category& c : shown) o.items.append(DropdownItemModel{c.name, c.name});
  // The list is captured by copy, so the index from the menu refers to the entries it was drawn
  // with, even if the bloc's list has changed since.
  o.onChanged = [this, shown](int i) {
    if (!bloc_ || i < 0 || i >= int(shown.size())) return;
    const categories::Category chosen = shown[size_t(i)];
    // The note takes the name just picked, because chosenName() reads the bloc, which learns of
    // the choice through this very event.
    bloc_->add(CategorySelectedEvent{chosen, noteFromCall(call(), chosen.name, bloc_->noteText().value_or(QString()))});
    if (ports_.track) ports_.track(QStringLiteral("Select Notes Category"));
  };
  auto* dropdown = new AppDropdown(o, categoryBox_);
  dropdown->setObjectName(QStringLiteral("categoryDropdown"));
  col->addWidget(dropdown);
}

void addNotesButtons(QWidget* box, QVBoxLayout* column, bool enabled, bool callInProgress, std::function<void()> save,
                     std::function<void()> cancel) {
  AppButton::PrimaryOptions po;
  po.semanticsLabel = QStringLiteral("Notes apply button");
  // When the button is not enabled it receives an empty action and the save function is dropped.
  auto* main = AppButton::primary(enabled ? ButtonAction(std::move(save)) : ButtonAction(),
                                  callInProgress ? QStringLiteral("Save Draft") : QStringLiteral("Apply"), po);
  main->setObjectName(QStringLiteral("notesApply"));
  // The buttons are made without a parent; this gives them to the box, which then owns them.
  main->setParent(box);
  column->addWidget(main);
  AppButton::SecondaryOptions so;
  so.semanticsLabel = QStringLiteral("Notes cancel button");
  auto* cancelButton = AppButton::secondary(std::move(cancel), QStringLiteral("Cancel"), so);
  cancelButton->setObjectName(QStringLiteral("notesCancel"));
  cancelButton->setParent(box);
  column->addWidget(cancelButton);
}

void NotesBottomSheet::renderButtons() {
  QVBoxLayout* col = emptiedColumn(buttonBox_);
  // The bloc's note is tested, not the field's text, so the button follows the draft as the bloc
  // has it.
  const bool enabled = bloc_ && bloc_->chosenCategory() && bloc_->noteText() && !bloc_->noteText()->isEmpty();
  addNotesButtons(buttonBox_, col, enabled, inCall(), [this] { save(); }, [this] { cancel(); });
}

void NotesBottomSheet::save() {
  if (!bloc_) return;
  // During the call the bloc's text is kept as a draft. Otherwise the field's trimmed text is
  // handed to noteToApply with the inputs and the own live feed entry, which is absent when that
  // port is not set.
  if (inCall()) {
    bloc_->add(OnSaveDraftClickedEvent{noteFromCall(call(), chosenName(), bloc_->noteText().value_or(QString()))});
  } else {
    const std::optional<OwnLiveFeedEntry> feed = ports_.ownLiveFeed ? ports_.ownLiveFeed() : std::nullopt;
    bloc_->add(OnApplyClickedEvent{bloc_->noteToApply(inputs_, controller_->text().trimmed(), feed)});
  }
  if (ports_.close) ports_.close();
}

void NotesBottomSheet::cancel() {
  if (ports_.track) ports_.track(QStringLiteral("Cancel Notes"));
  // Cancelling during a call keeps the draft in the bloc; outside one the note is reset.
  if (!inCall() && bloc_) bloc_->add(ResetNoteEvent{});
  if (ports_.close) ports_.close();
}

}  // namespace dial
