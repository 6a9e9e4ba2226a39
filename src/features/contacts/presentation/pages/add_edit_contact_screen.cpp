/*
 * Builds the contact form and ties it to an AddContactBloc, which holds the field values and
 * decides on saving. Typing goes through edited() into the bloc; states come back through onState,
 * which renews the phone inputs, covers the form during a save, and then shows a toast, opens a
 * dialog or closes the page. A partial match can lead on to the review page, whose result closes
 * this one too. Every way of leaving goes through closeWith, which lets only the first through.
 */
#include "features/contacts/presentation/pages/add_edit_contact_screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "components/app_bars.h"
#include "components/app_button.h"
#include "components/app_phone_number_field.h"
#include "components/blur_layer.h"
#include "components/dialog_layer.h"
#include "components/non_crm_country_dropdown.h"
#include "components/root_host.h"
#include "components/scroll_page.h"
#include "components/style.h"
#include "components/text_controller.h"
#include "core/coro/lifetime.h"
#include "features/contacts/presentation/pages/review_similar_contacts_opener.h"
#include "features/contacts/presentation/widgets/contact_form_inputs.h"
#include "loggers/app_logger.h"
#include "resources/contact_form_style.h"

namespace non_crm_contact {

namespace S = ContactFormStyle;

namespace {

// One row drives several steps: build() creates the input from it, edited() looks up its
// changeName, and refreshFromHolder() walks the same table. The order of the rows is the order on
// screen.
struct FieldRow {
  ContactField field;
  const char* label;
  const char* changeName;  // the name TextFieldChangedEvent carries, or none
};

// The fields in the form's order (the sharing choice above them, the country below).
constexpr FieldRow kRows[] = {
    {ContactField::title, "Title", nullptr},
    {ContactField::firstName, "First Name*", "FirstName"},
    {ContactField::lastName, "Last Name*", "LastName"},
    {ContactField::primaryPhone, "Primary phone*", "PrimaryNumber"},
    {ContactField::mobilePhone, "Mobile phone", nullptr},
    {ContactField::otherPhone, "Other phone", nullptr},
    {ContactField::emailAddress, "Email address", nullptr},
    {ContactField::companyName, "Company name", nullptr},
    {ContactField::department, "Department", nullptr},
    {ContactField::address1, "Address 1", nullptr},
    {ContactField::address2, "Address 2", nullptr},
    {ContactField::city, "City", nullptr},
    {ContactField::zipCode, "Zip Code", nullptr},
};

// Phone fields are treated apart from the rest: their input is replaced when the country or
// formatters change, so inputs_ keeps a holder widget for them and not the input itself.
bool isPhone(ContactField f) {
  return f == ContactField::primaryPhone || f == ContactField::mobilePhone || f == ContactField::otherPhone;
}

// Tells onState whether the phone inputs must be replaced. Rebuilding on every state would take
// the input away from under the user's cursor, so only a changed country or formatter list counts,
// and typed text does not.
bool samePhoneSetup(const AddContactState& a, const AddContactState& b) {
  const auto same = [](const CountryCodeModel& x, const CountryCodeModel& y) {
    return x.code == y.code && x.dialCode == y.dialCode && x.name == y.name;
  };
  return same(a.primaryCode, b.primaryCode) && same(a.mobileCode, b.mobileCode) &&
         same(a.otherMobileCode, b.otherMobileCode) && a.primaryFormatters == b.primaryFormatters &&
         a.mobileFormatters == b.mobileFormatters && a.otherMobileFormatters == b.otherMobileFormatters;
}

QLabel* dialogText(const QString& text, const AppTextStyle& style, QWidget* parent, const char* name) {
  QLabel* l = ui::styledLabel(text, style, parent, true);
  // Keeps Qt from guessing the format and reading markup into the text.
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignCenter);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

}  // namespace

// What the country drop-down needs of the form.
class AddEditContactScreen::CountryForm final : public CountryFieldForm {
 public:
  explicit CountryForm(AddEditContactScreen* screen) : screen_(screen) {}
  std::optional<entities::Contact> editedContact() const override { return screen_->bloc_->openedContact(); }
  // The code is written to both the bloc, which is what gets saved, and the field's controller, so
  // that the two stay in step.
  void setCountryCode(const QString& code) override {
    screen_->bloc_->setField(ContactField::countryCode, code);
    screen_->controllers_[size_t(ContactField::countryCode)]->setText(code);
  }

 private:
  AddEditContactScreen* screen_;
};

// Without a contact the title is the one for adding, whatever addToExisting says. With a contact,
// an absent addToExisting counts as false and gives EDIT CONTACT.
QString AddEditContactScreen::titleFor(bool hasContact, std::optional<bool> addToExisting) {
  if (!hasContact) return QStringLiteral("ADD NEW CONTACT");
  return addToExisting.value_or(false) ? QStringLiteral("ADD EXISTING CONTACT") : QStringLiteral("EDIT CONTACT");
}

// The order matters. The title is worked out before the contact is moved into the bloc, the
// controllers exist before build() puts text into them, and listening starts only after build(),
// because onState works on the finished widgets.
AddEditContactScreen::AddEditContactScreen(std::optional<bool> addToExisting, std::optional<entities::Contact> contact,
                                           std::optional<QString> phoneNumber, AddEditContactPorts ports, QWidget* parent)
    : QWidget(parent), ports_(std::move(ports)), title_(titleFor(contact.has_value(), addToExisting)) {
  setObjectName(QStringLiteral("AddEditContactScreen"));
  std::shared_ptr<AddContactUseCase> useCase = ports_.useCase ? ports_.useCase : AddContactUseCase::overBackEnd();
  bloc_ = new AddContactBloc(std::move(useCase), std::move(contact), std::move(phoneNumber), ports_.userLocale);
  bloc_->setParent(this);
  countryForm_ = std::make_unique<CountryForm>(this);
  for (auto& c : controllers_) c = new TextController(this);
  bloc_->add(InitAddContactEvent{});
  build();
  bloc_->listen(this, [this](const AddContactState& s) { onState(s); });
}

AddEditContactScreen::~AddEditContactScreen() {
  // A save still running reaches the service; its outcome is no longer shown.
  bloc_->close();
  // The dialog layer is placed in the root host or the window and not under this page, so it has
  // to be ended here or it would stay after the page is gone.
  if (dialog_) dialog_->finish(std::nullopt);
}

void AddEditContactScreen::build() {
  fillBackground(this, S::background);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  KAppBar::Options bar;
  bar.title = title_;
  bar.backAction = [this] { closeWith(std::nullopt); };
  bar.backButtonLabel = QStringLiteral("Back button");
  outer->addWidget(new KAppBar(bar, this));

  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("body"));
  fillBackground(body_, S::background);
  auto* bodyCol = new QVBoxLayout(body_);
  bodyCol->setContentsMargins(0, 0, 0, 0);
  bodyCol->setSpacing(0);
  auto* scroll = new QScrollArea(body_);
  scroll->setObjectName(QStringLiteral("formScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  fillBackground(content, S::background);
  fields_ = new QVBoxLayout(content);
  fields_->setContentsMargins(S::sideMargin, S::sideMargin, S::sideMargin, S::sideMargin);
  fields_->setSpacing(S::fieldGap);
  scroll->setWidget(content);
  bodyCol->addWidget(scroll, 1);

  // The sharing choice.
  const bool sharing = ports_.sharedContactSetting && ports_.sharedContactSetting();
  // Only the heading depends on the setting directly. The radio widget is created in both cases
  // and is told the setting through its first argument.
  if (sharing) {
    QLabel* heading = ui::styledLabel(QStringLiteral("Sharing*"), S::heading(), content);
    heading->setObjectName(QStringLiteral("sharingHeading"));
    fields_->addWidget(heading);
  }
  radios_ = new RadioButtonsWidget(sharing, bloc_->state().selectedValue, bloc_->isShared(),
                                   [this](int v) { bloc_->add(RadioButtonChanged{v}); }, content);
  fields_->addWidget(radios_);

  for (const FieldRow& row : kRows) {
    const ContactField f = row.field;
    // The text is taken from the bloc before the input is created, so an edited contact's values
    // are there from the start.
    controllers_[size_t(f)]->setText(bloc_->field(f));
    if (isPhone(f)) {
      inputs_[size_t(f)] = new QWidget(content);  // filled by rebuildPhones
      auto* holder = new QVBoxLayout(inputs_[size_t(f)]);
      holder->setContentsMargins(0, 0, 0, 0);
      fields_->addWidget(inputs_[size_t(f)]);
      continue;
    }
    auto* w = new TextFieldInputWidget(QString::fromLatin1(row.label), controllers_[size_t(f)],
                                       [this, f](const QString& t) { edited(f, t); }, content);
    w->setObjectName(QStringLiteral("field_%1").arg(int(f)));
    inputs_[size_t(f)] = w;
    fields_->addWidget(w);
  }
  QLabel* countryLabel = ui::styledLabel(QStringLiteral("Country"), S::label(), content);
  countryLabel->setObjectName(QStringLiteral("countryLabel"));
  fields_->addWidget(countryLabel);
  // The layout already puts fieldGap between two widgets. Adding labelGap minus fieldGap leaves
  // labelGap, which brings the drop-down as close to its label as the other inputs are to theirs.
  fields_->addSpacing(-S::fieldGap + S::labelGap);
  country_ = new CountryDropdown(countryForm_.get(), [this](const QString& code) {
    bloc_->setField(ContactField::countryCode, code);
    controllers_[size_t(ContactField::countryCode)]->setText(code);
  }, content);
  fields_->addWidget(country_);
  fields_->addStretch(1);
  // Has to follow the loop above, since it fills the holders made there and skips a field that has
  // none. It also sets shownPhones_, which onState compares against.
  rebuildPhones();

  // The button row.
  auto* line = new QWidget(body_);
  line->setFixedHeight(1);
  fillBackground(line, S::divider);
  bodyCol->addWidget(line);
  auto* buttons = new QWidget(body_);
  buttons->setObjectName(QStringLiteral("buttonRow"));
  buttons->setFixedHeight(S::buttonRowHeight);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(S::sideMargin, 0, S::sideMargin, 0);
  row->setSpacing(S::buttonGap);
  AppButton::PrimaryOptions po;
  po.size = ButtonSize::small;
  po.semanticsLabel = QStringLiteral("Save button");
  save_ = AppButton::primary([this] { pressSave(); }, QStringLiteral("Save"), po);
  save_->setObjectName(QStringLiteral("Save"));
  AppButton::SecondaryOptions so;
  so.size = ButtonSize::small;
  so.semanticsLabel = QStringLiteral("Cancel button");
  cancel_ = AppButton::secondary([this] { closeWith(std::nullopt); }, QStringLiteral("Cancel"), so);
  cancel_->setObjectName(QStringLiteral("Cancel"));
  row->addStretch(1);
  row->addWidget(save_);
  row->addWidget(cancel_);
  row->addStretch(1);
  bodyCol->addWidget(buttons);
  outer->addWidget(body_, 1);
  // Gives the button its first enabled state; the earlier steps ran before save_ existed.
  updateSave();
}

// Replaces the input in each phone holder with one made for the current country and formatters.
// The text is read back from the bloc, where edited() stored it, so what the user typed survives
// the exchange.
void AddEditContactScreen::rebuildPhones() {
  const AddContactState& s = bloc_->state();
  struct Phone {
    ContactField field;
    const char* label;
    CountryCodeModel country;
    QStringList formatters;
  };
  const Phone phones[] = {{ContactField::primaryPhone, "Primary phone*", s.primaryCode, s.primaryFormatters},
                          {ContactField::mobilePhone, "Mobile phone", s.mobileCode, s.mobileFormatters},
                          {ContactField::otherPhone, "Other phone", s.otherMobileCode, s.otherMobileFormatters}};
  for (const Phone& p : phones) {
    QWidget* holder = inputs_[size_t(p.field)];
    if (!holder) continue;
    // The old input may be the very one whose country choice led to this call, so it is not
    // deleted on the spot. It is hidden at once, which also lets phoneField() tell it from its
    // replacement until the event loop removes it.
    for (auto* old : holder->findChildren<PhoneInputWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      old->hide();
      old->deleteLater();
    }
    const ContactField f = p.field;
    PhoneInputWidget::Options o;
    o.label = QString::fromLatin1(p.label);
    o.text = bloc_->field(f);
    o.country = p.country;
    o.inputFormatters = p.formatters;
    // The chosen country goes to the bloc as an event, a different one for each phone. The new
    // input appears when the resulting state differs from shownPhones_.
    o.onCountrySelected = [this, f](const CountryCodeModel& c) {
      if (f == ContactField::primaryPhone) bloc_->add(PrimaryPhoneNumberChangedEvent{c});
      else if (f == ContactField::mobilePhone) bloc_->add(MobileNumberChangedEvent{c});
      else bloc_->add(OtherMobileNumberChangedEvent{c});
    };
    o.onChanged = [this, f](const QString& t) { edited(f, t); };
    auto* w = new PhoneInputWidget(o, holder);
    w->setObjectName(QStringLiteral("field_%1").arg(int(f)));
    holder->layout()->addWidget(w);
  }
  // Remembered so that later states with the same phone setup leave these inputs alone.
  shownPhones_ = s;
}

// Gives null for the phone fields, whose entry is a plain holder, and for the country, which has
// no entry in inputs_.
TextFieldInputWidget* AddEditContactScreen::textField(ContactField f) const {
  return qobject_cast<TextFieldInputWidget*>(inputs_[size_t(f)].data());
}

PhoneInputWidget* AddEditContactScreen::phoneField(ContactField f) const {
  QWidget* holder = inputs_[size_t(f)];
  if (!holder) return nullptr;
  // A replaced input can still be a child here while it waits for deletion. It was hidden
  // explicitly and is passed over. An input on a page not yet shown also reports itself as hidden,
  // but without the explicit mark, so it is accepted.
  for (auto* w : holder->findChildren<PhoneInputWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (!w->isHidden() || !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) return w;
  return nullptr;
}

// Enters text from code as if the user had typed it. QLineEdit does not send textEdited on
// setText, so for a phone the signal is emitted by hand; for the other fields edited() is called
// directly. A phone field without a current input is left unchanged.
void AddEditContactScreen::edit(ContactField f, const QString& text) {
  if (isPhone(f)) {
    if (PhoneInputWidget* w = phoneField(f)) {
      w->field()->field()->setFocus();
      w->field()->field()->setText(text);
      Q_EMIT w->field()->field()->textEdited(text);
    }
    return;
  }
  controllers_[size_t(f)]->setText(text);
  edited(f, text);
}

// The value is stored first, so both the event's handler and canSave() see the new text. Only rows
// with a changeName send an event: a first name sends FirstName, a city sends nothing. Save is
// therefore updated here and not left to a returning state.
void AddEditContactScreen::edited(ContactField f, const QString& text) {
  bloc_->setField(f, text);
  for (const FieldRow& row : kRows)
    if (row.field == f && row.changeName) bloc_->add(TextFieldChangedEvent{text, QString::fromLatin1(row.changeName)});
  updateSave();
}

void AddEditContactScreen::updateSave() {
  if (save_) save_->setEnabled(bloc_->canSave());
}

// Checks canSave() again and does nothing while the cover is up, so a second press cannot submit
// twice during a save. The email is judged only at this point, and a bad one leaves the form open
// with a toast.
void AddEditContactScreen::pressSave() {
  if (!bloc_->canSave() || cover_) return;
  if (!AddContactBloc::isValidEmail(bloc_->field(ContactField::emailAddress))) {
    if (ports_.toast) ports_.toast(QStringLiteral("Please enter a valid email address"));
    return;
  }
  // A missing port counts as no access. The event carries the opposite of the answer: access gives
  // false, no access or no port gives true.
  const bool crm = ports_.accessToCrmContacts && ports_.accessToCrmContacts();
  bloc_->add(SubmitContactEvent{!crm});
}

// Phone rows are left out because their inputs take their text from the bloc in rebuildPhones().
// The country is not in kRows, so its text is not touched either.
void AddEditContactScreen::refreshFromHolder() {
  for (const FieldRow& row : kRows)
    if (!isPhone(row.field)) controllers_[size_t(row.field)]->setText(bloc_->field(row.field));
}

// The form is brought up to date first, and the outcome is handled after that, so the cover is
// already gone when a toast or dialog appears. Once closing has begun, later states are ignored
// and cannot open a dialog over a page that is leaving.
void AddEditContactScreen::onState(const AddContactState& s) {
  if (closing_) return;
  if (!samePhoneSetup(s, shownPhones_)) rebuildPhones();
  if (radios_) radios_->setSelected(s.selectedValue);
  setCovered(s.callState == EAddContactStatus::eInProgress);
  updateSave();
  switch (s.callState) {
    case EAddContactStatus::eFailure:
      if (ports_.toast) ports_.toast(s.responseText);
      break;
    case EAddContactStatus::eExactMatch:
      showExactMatch();
      break;
    case EAddContactStatus::ePartialMatch:
      // A match reported without its data still opens the dialog, with an empty contact and an
      // empty list.
      showPartialMatch(s.contact.value_or(entities::Contact{}), s.partialContacts.value_or(std::vector<entities::Contact>{}));
      break;
    case EAddContactStatus::eSuccess:
      closeWith(s.responseText);
      break;
    case EAddContactStatus::eInitial:
    case EAddContactStatus::eInProgress:
      break;
  }
}

// Can be called on every state: when the cover already matches the request, nothing happens, so
// repeated in-progress states do not stack layers.
void AddEditContactScreen::setCovered(bool covered) {
  if (covered == bool(cover_)) return;
  if (!covered) {
    cover_->hide();
    cover_->deleteLater();
    // deleteLater leaves the object alive for a while. Clearing the pointer now lets a save that
    // starts before the deletion get a new cover and not be taken as already covered.
    cover_.clear();
    return;
  }
  // The form as it stands, blurred, under a spinner that takes every tap; the app bar stays usable.
  cover_ = new BlurLayer(body_, S::coverBlurSigma);
  cover_->show();
  cover_->raise();
  // Takes the keyboard focus away from the form, so typing does not go on into a field beneath the
  // cover.
  cover_->setFocus();
}

void AddEditContactScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The cover is not part of the body's layout, so its size has to be set by hand.
  if (cover_) cover_->setGeometry(body_->rect());
}

// Shows one dialog at a time: an earlier one is finished before the new layer goes up. Without a
// root host the layer is laid over the whole window by hand. The layer is kept in dialog_ so that
// the destructor can end it.
DialogLayer* AddEditContactScreen::showDialog(QWidget* card) {
  if (dialog_) dialog_->finish(std::nullopt);
  DialogLayer::Options o;
  o.kind = QStringLiteral("alert");
  o.barrierDismissible = true;
  auto* layer = new DialogLayer(card, o);
  if (RootHost* host = RootHost::of(this)) {
    host->pushLayer(layer);
  } else {
    layer->setParent(window());
    layer->setGeometry(window()->rect());
    layer->show();
    layer->raise();
  }
  dialog_ = layer;
  return layer;
}

void AddEditContactScreen::showExactMatch() {
  auto* card = new FormDialogCard;
  card->setObjectName(QStringLiteral("exactMatchDialog"));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(S::dialogPadding, S::dialogPadding, S::dialogPadding, S::dialogPadding);
  col->setSpacing(S::dialogGap);
  col->addWidget(dialogText(QStringLiteral("A contact with same First Name, Last Name and phone number already exists. "
                                           "Cannot create duplicate contact."),
                            S::dialogText(), card, "message"));
  // The button must exist before the layer that holds its card, so its handler reads the layer
  // through this shared slot, which is filled once showDialog() returns. The QPointer inside turns
  // null if the layer is deleted first.
  auto layer = std::make_shared<QPointer<DialogLayer>>();
  auto* ok = AppButton::primaryPurple([layer] {
    if (*layer) (*layer)->finish(std::nullopt);
  }, ButtonSize::small);
  ok->setObjectName(QStringLiteral("Ok"));
  col->addWidget(ok, 0, Qt::AlignHCenter);
  *layer = showDialog(card);
}

void AddEditContactScreen::showPartialMatch(entities::Contact candidate, std::vector<entities::Contact> similar) {
  auto* card = new FormDialogCard;
  card->setObjectName(QStringLiteral("partialMatchDialog"));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(S::dialogPadding, S::dialogPadding, S::dialogPadding, S::dialogPadding);
  col->setSpacing(S::dialogGap);
  col->addWidget(dialogText(QStringLiteral("Similar contacts exist..."), S::dialogTitle(), card, "title"));
  QPointer<AddEditContactScreen> self(this);
  auto layer = std::make_shared<QPointer<DialogLayer>>();
  // The dialog is finished before the review starts, and the review starts only if the page still
  // exists. The contacts are passed by value, so the coroutine has its own copies once the button
  // and its captures are gone.
  auto* reviewButton = AppButton::primary(
      [layer, self, candidate = std::move(candidate), similar = std::move(similar)] {
        if (*layer) (*layer)->finish(std::nullopt);
        if (self) core::spawn(self->review(candidate, similar), "contact form review");
      },
      QStringLiteral("Review similar contacts"));
  reviewButton->setObjectName(QStringLiteral("Review similar contacts"));
  auto* cancel = AppButton::secondary([layer] {
    if (*layer) (*layer)->finish(std::nullopt);
  }, QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("Cancel"));
  col->addWidget(reviewButton);
  col->addWidget(cancel);
  *layer = showDialog(card);
}

// Opens the review page and waits for its result, which then closes this form as a successful save
// would. Without an opener nothing happens, and a failure is logged while the form stays open for
// another try.
QCoro::Task<> AddEditContactScreen::review(entities::Contact candidate, std::vector<entities::Contact> similar) {
  QPointer<AddEditContactScreen> self(this);
  contacts::ReviewSimilarContactsOpener* opener = ports_.review;
  if (!opener) co_return;
  std::optional<QString> result;
  try {
    result = co_await opener->open(std::move(candidate), std::move(similar));
  } catch (const std::exception& e) {
    app_logger::Log::e(QStringLiteral("AddEditContactScreen: the review failed: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  // Left without a result: the form stays as it was.
  if (!self || !result) co_return;
  self->closeWith(*result);
}

// An empty result means the user left by Back or Cancel; a text comes from a successful save or
// from the review. The flag is set before the delayed close, so a second call in between, such as
// Cancel just after a success, is dropped and the port is called once at most.
void AddEditContactScreen::closeWith(std::optional<QString> result) {
  if (closing_) return;
  closing_ = true;
  // After the holder has finished emitting: closing may delete this page.
  QPointer<AddEditContactScreen> self(this);
  QTimer::singleShot(0, this, [self, result] {
    if (self && self->ports_.close) self->ports_.close(result);
  });
}

}  // namespace non_crm_contact
