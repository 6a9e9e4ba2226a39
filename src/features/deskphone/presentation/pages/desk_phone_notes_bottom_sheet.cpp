/*
 * Builds the notes panel and keeps it in step with DeskPhoneBloc, which holds the category, note
 * text and draft. User edits go to the holder as events, and its states come back through listen
 * to rebuild the category box and the buttons. Live feed changes rebuild the buttons alone. Once
 * the CRM name is loaded, the panel claims the holder with panelLoaded and then requests the
 * categories. Session, contact and progress are read through ruling, so a newer tracked call takes
 * precedence over the one the panel was opened with.
 */
#include "features/deskphone/presentation/pages/desk_phone_notes_bottom_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "components/app_bars.h"
#include "components/app_button.h"
#include "features/dial/presentation/pages/notes_bottom_sheet.h"
#include "components/app_button_loader.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/style.h"
#include "components/text_area.h"
#include "components/text_controller.h"
#include "resources/desk_phone_style.h"
#include "services/service_support.h"
#include "utils/phone_number_formatter.h"

namespace deskphone {

namespace S = AppDeskPhoneStyle;
namespace N = NotesPanelStyle;
using categories::Category;

namespace {

// The box's column, emptied for a new rendering.
QVBoxLayout* emptied(QWidget* box) {
  // The cast holds because the boxes passed here come from column(), which gives each a
  // QVBoxLayout.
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

QString number(const QString& n) {
  return n.isEmpty() ? QString() : utils::PhoneNumberFormatter::cleanNumberAndProcessNumberForDestination(n);
}

struct Piece {
  QString text;
  bool name;
};

// The caller is the subject in both directions; only the verb and the preposition change. An
// inbound call with caller Ann and callee Bob reads "Ann received a call via", her number, "from
// Bob (", his number and " )". A missing name leaves an empty piece.
std::vector<Piece> callPieces(const entities::LiveFeed& c) {
  const bool out = c.isOutbound();
  return {{c.callerName.value_or(QString()), true},
          {out ? QStringLiteral(" made a call via ") : QStringLiteral(" received a call via "), false},
          {number(c.callerPhoneNumber), false},
          {out ? QStringLiteral(" to ") : QStringLiteral(" from "), false},
          {c.calleeName.value_or(QString()), true},
          {QStringLiteral(" ("), false},
          {number(c.calleePhoneNumber), false},
          {QStringLiteral(" )"), false}};
}

// The mask drops the top eight bits and the padding keeps six digits: 0xFF00A1B2 gives "#00a1b2".
QString colourHex(Argb c) { return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QChar(u'0')); }

}  // namespace

// Joins the same pieces the constructor colours, so the plain text and the label cannot drift
// apart.
QString DeskPhoneNotesBottomSheet::callLine(const entities::LiveFeed& call) {
  QString out;
  for (const Piece& p : callPieces(call)) out += p.text;
  return out;
}

DeskPhoneNotesBottomSheet::DeskPhoneNotesBottomSheet(DeskPhoneBloc* bloc, entities::LiveFeed call,
                                                     std::optional<QString> entity, DeskPhoneNotesPorts ports,
                                                     QWidget* parent)
    : QWidget(parent),
      bloc_(bloc),
      call_(std::move(call)),
      entity_(std::move(entity)),
      ports_(std::move(ports)),
      controller_(new TextController(this)) {
  setObjectName(QStringLiteral("DeskPhoneNotesBottomSheet"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ui::color(N::background));
  setPalette(pal);
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  page->addWidget(new KAppBarClose(QStringLiteral("SELECT CATEGORY AND ADD NOTES"), QString(), QStringLiteral("Notes"),
                                   true, this));
  auto* body = new QVBoxLayout;
  body->setContentsMargins(N::padding, 0, N::padding, N::padding);
  body->setSpacing(0);
  page->addLayout(body, 1);

  // The call line: the names dark, the rest grey; the texts escaped, never markup.
  QString rich;
  for (const Piece& p : callPieces(call_))
    rich += QStringLiteral("<span style=\"color:%1\">%2</span>")
                .arg(colourHex(p.name ? S::callLineName : S::callLineRest), p.text.toHtmlEscaped());
  auto* line = new QLabel(rich, this);
  line->setObjectName(QStringLiteral("callLine"));
  line->setTextFormat(Qt::RichText);
  line->setWordWrap(true);
  line->setFont(ui::font(InterMed(S::callLineName, S::callLineFont)));
  body->addWidget(line);
  body->addSpacing(S::callLineGap);

  categoryBox_ = column(this, N::labelSpacing);
  body->addWidget(categoryBox_);
  body->addSpacing(S::noteGap);

  // Set before the TextArea and its callbacks exist, from the text the holder kept; with no holder
  // or no note the field starts empty.
  controller_->setText(bloc_ && bloc_->noteText() ? bloc_->noteText()->trimmed() : QString());
  auto* noteBox = column(this, N::labelSpacing);
  auto* noteLabel = ui::styledLabel(QStringLiteral("Notes"), N::labelText(), noteBox);
  noteLabel->setTextFormat(Qt::PlainText);
  noteBox->layout()->addWidget(noteLabel);
  field_ = new TextArea(
      controller_,
      [this](const QString& text) {
        // currentNote reads the holder's text, which does not have this edit yet, so the new text
        // travels beside the note as an argument of its own.
        if (bloc_) bloc_->add(OnNoteChangeEvent{text, currentNote()});
      },
      [this] {
        if (bloc_) bloc_->add(OnNoteChangeEvent{QString(), currentNote()});
      },
      noteBox);
  field_->setAccessibleName(QStringLiteral("Notes input text"));
  noteBox->layout()->addWidget(field_);
  body->addWidget(noteBox);
  body->addStretch(1);
  buttonBox_ = column(this, N::buttonSpacing);
  body->addWidget(buttonBox_);

  if (bloc_) {
    bloc_->listen(this, [this](const DeskPhoneState&) {
      renderCategory();
      renderButtons();
    });
    const QString interaction = call_.interactionId.value_or(QString());
    // A call counts as a queue call when its interaction id is present and not empty.
    bloc_->checkIfCurrentCallIsQueueCall(!interaction.isEmpty(), interaction);
  }
  // A call can end without any change in DeskPhoneBloc, so the button's label also has to follow
  // the live feed.
  if (ports_.liveFeed) connect(ports_.liveFeed, &core::bloc::StateHolderBase::stateChanged, this, [this] { renderButtons(); });
  renderCategory();
  renderButtons();
  (void)loadCrmConfiguration();
}

QCoro::Task<> DeskPhoneNotesBottomSheet::loadCrmConfiguration() {
  // The constructor starts this coroutine without waiting for it, so the panel may be closed
  // before the name arrives. After the wait, self is tested before any member is read.
  QPointer<DeskPhoneNotesBottomSheet> self(this);
  if (!ports_.crmIntegrationName) co_return;
  std::optional<QString> name;
  try {
    auto load = ports_.crmIntegrationName;
    name = co_await load();
  } catch (const std::exception& e) {
    services::console(QStringLiteral("Error loading CRM configuration: ") + services::errorText(e));
    co_return;
  }
  if (!self || !bloc_) co_return;
  // Read before panelLoaded overwrites it. With no entity of the panel's own and "CANDIDATE" in
  // the holder, panelLoaded clears the holder's entity, yet the fetch event below still carries
  // "CANDIDATE".
  const std::optional<QString> previous = bloc_->entityType();
  bloc_->panelLoaded(entity_, name);
  isVincereCrm_ = name && name->toLower() == u"vincere";
  // The heading and hint depend on isVincereCrm_, so they are rebuilt here without waiting for the
  // holder's next state.
  renderCategory();
  // Added after panelLoaded, which has already overtaken older fetches; this one then takes a
  // newer number of its own.
  bloc_->add(DeskPhoneCategoryFetchEvent{entity_ ? entity_ : previous, name});
}

entities::LiveFeed DeskPhoneNotesBottomSheet::ruling() const {
  if (ports_.trackedCall)
    if (auto tracked = ports_.trackedCall()) return *tracked;
  return call_;
}

bool DeskPhoneNotesBottomSheet::callInProgress() const { return ruling().isInProgress(); }

entities::Note DeskPhoneNotesBottomSheet::currentNote() const {
  const entities::LiveFeed c = ruling();
  entities::Note n;
  n.sessionId = c.callId;
  // Taken from the holder, not from the text field; missing text or category becomes an empty
  // string.
  n.notes = bloc_ ? bloc_->noteText().value_or(QString()) : QString();
  n.callCategory = bloc_ && bloc_->chosenCategory() ? bloc_->chosenCategory()->name : QString();
  n.participantPhoneNumber = c.calleePhoneNumber;
  n.contactId = c.contactId;
  n.subject = QStringLiteral("Call Note");
  n.interactionType = QStringLiteral("CallNotes");
  return n;
}

entities::Note DeskPhoneNotesBottomSheet::noteToApply() const {
  const entities::LiveFeed c = ruling();
  const QString category = bloc_ && bloc_->chosenCategory() ? bloc_->chosenCategory()->name : QString();
  // A draft keeps the session, number and subject it was saved with, even if another call is
  // tracked now; text and category are refreshed from the holder. The contact is only filled in
  // when the draft has none: a draft with contact "7" keeps it although the ruling call has "9".
  if (bloc_ && bloc_->draftNote()) {
    entities::Note n = *bloc_->draftNote();
    n.notes = bloc_->noteText().value_or(QString());
    n.callCategory = category;
    if (!n.contactId || n.contactId->isEmpty()) n.contactId = c.contactId;
    return n;
  }
  entities::Note n;
  n.sessionId = c.callId;
  // Without a draft the text comes from the field itself, trimmed, so "  hi " is sent as "hi".
  n.notes = controller_->text().trimmed();
  n.callCategory = category;
  n.contactId = c.contactId;
  n.participantPhoneNumber = c.calleePhoneNumber;
  n.subject = QStringLiteral("Call Note");
  n.interactionType = QStringLiteral("CallNotes");
  return n;
}

QWidget* DeskPhoneNotesBottomSheet::primaryButton() const {
  // Looked up anew on each call, because renderButtons empties the box and builds new buttons; a
  // pointer kept from earlier would go stale.
  return buttonBox_->findChild<QWidget*>(QStringLiteral("notesApply"));
}

void DeskPhoneNotesBottomSheet::renderCategory() {
  QVBoxLayout* col = emptied(categoryBox_);
  // With no holder the box stays in its loading form, with a spinner and no items.
  const bool loading = !bloc_ || std::holds_alternative<CategoryInitial>(bloc_->state());
  auto* row = new QHBoxLayout;
  row->setSpacing(N::labelSpacing);
  const QString heading = loading        ? QString()
                          : isVincereCrm_ ? QStringLiteral("Vincere Goals")
                                          : QStringLiteral("Select category for notes and call *");
  auto* label = ui::styledLabel(heading, N::labelText(), categoryBox_);
  label->setObjectName(QStringLiteral("categoryLabel"));
  label->setTextFormat(Qt::PlainText);
  row->addWidget(label);
  if (loading) {
    auto* spinner = new AppButtonLoader(S::headingSpinner, AppColors::purple, AppSizes::spinnerStroke, categoryBox_);
    spinner->setObjectName(QStringLiteral("categorySpinner"));
    row->addWidget(spinner);
  }
  row->addStretch(1);
  col->addLayout(row);

  AppDropdown::Options o;
  o.hint = loading ? QString() : isVincereCrm_ ? QStringLiteral("Select a Goal") : QStringLiteral("Select a category");
  o.value = bloc_ && bloc_->chosenCategory() ? bloc_->chosenCategory()->name : QString();
  o.menuWidth = S::dropdownWidth;
  o.semanticsLabel = QStringLiteral("Category select");
  o.menuSemanticsLabel = QStringLiteral("Categories list");
  o.itemSemanticsLabel = QStringLiteral("Categories list item");
  o.menuMaxHeight = N::menuMaxHeight;
  const std::vector<Category> shown = bloc_ ? bloc_->shownCategories() : std::vector<Category>{};
  for (const Category& c : shown) o.items.append(DropdownItemModel{c.name, c.name});
  // The lambda keeps its own copy of the list the menu was built from, so an index still means the
  // entry the user saw if the holder's categories change meanwhile.
  o.onChanged = [this, shown](int i) {
    if (!bloc_ || i < 0 || i >= int(shown.size())) return;
    const Category chosen = shown[size_t(i)];
    entities::Note note = currentNote();
    // currentNote still carries the category chosen before, so the new one is written over it.
    note.callCategory = chosen.name;
    bloc_->add(CategorySelectedEvent{chosen, note});
  };
  auto* dropdown = new AppDropdown(o, categoryBox_);
  dropdown->setObjectName(QStringLiteral("categoryDropdown"));
  dropdown->setFixedWidth(S::dropdownWidth);
  col->addWidget(dropdown);
}

void DeskPhoneNotesBottomSheet::renderButtons() {
  QVBoxLayout* col = emptied(buttonBox_);
  // Saving needs both a chosen category and note text that is not empty, for a draft as well as
  // for applying.
  const bool enabled = bloc_ && bloc_->chosenCategory() && bloc_->noteText() && !bloc_->noteText()->isEmpty();
  dial::addNotesButtons(buttonBox_, col, enabled, callInProgress(), [this] { handleSave(); }, [this] { cancel(); });
}

void DeskPhoneNotesBottomSheet::handleSave() {
  if (!bloc_) return;
  // One rule for the label and the action: "Apply" always applies.
  if (callInProgress()) {
    bloc_->add(OnSaveDraftClickedEvent{currentNote()});
  } else {
    // The note is built before the live feed is reset, since noteToApply reads the tracked call
    // through ruling and the reset may take that call away.
    bloc_->add(OnApplyClickedEvent{noteToApply()});
    if (ports_.liveFeedReset) ports_.liveFeedReset();
  }
  if (ports_.close) ports_.close();
}

void DeskPhoneNotesBottomSheet::cancel() {
  if (ports_.close) ports_.close();
  // Cancelling clears the note in the holder along with its entity, whereas Save Draft leaves them
  // there for the next opening.
  if (bloc_) bloc_->add(ResetDeskphoneNote{});
}

}  // namespace deskphone
