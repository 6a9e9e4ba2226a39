/*
 * Builds the add/edit form and keeps it in step with the drop holder. Input travels one way:
 * fields and buttons add events to the holder, whose stateChanged signal calls render(), which
 * compares the new state with the last one shown and rebuilds only the parts that differ. The
 * shown copies are therefore the key shared state: they must be updated with each rebuild and
 * reset when a part is emptied. Fixed slots are created once in the constructor, and their
 * contents are replaced later. The holder outlives single visits, so leaving the page also ends
 * its edit.
 */
#include "features/menu/voicemail/voicemail_drop/presentation/pages/add_edit_voicemail_drop_details.h"

#include "components/app_bars.h"
#include "components/app_button.h"
#include "components/app_dropdown.h"
#include "components/dialog_layer.h"
#include "components/app_input.h"
#include "components/recorder/recorder.h"
#include "components/scroll_page.h"
#include "components/style.h"
#include "components/text_controller.h"
#include "resources/voicemail_drop_style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace voicemail_drop {

namespace S = VoicemailPageStyle;

namespace {

// buildSection() and buildPreview() cast the layouts of their containers to QVBoxLayout without a
// check, so those containers must get their layout here.
QVBoxLayout* slotLayout(QWidget* w) {
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(S::fieldGap);
  return l;
}

// Hiding takes effect at once, so old and new contents are never visible together. Deletion waits
// for the event loop, because the call may come from a handler of one of these very children. The
// layout is no widget and stays for the next contents.
void clear(QWidget* w) {
  for (QWidget* c : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    c->hide();
    c->deleteLater();
  }
}

QLabel* text(const QString& t, const AppTextStyle& style, QWidget* parent, const char* name) {
  auto* l = ui::styledLabel(t, style, parent, true);
  // Keeps Qt from detecting markup in the text and rendering it as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

}  // namespace

// An item's position is the index sent in SelectVariantEvent, so the order must match
// onSelectVariant() and EVoicemailVariant. The leading :: selects the dropdown component's item
// type, not the type of the same name in this namespace.
const QList<::DropdownItemModel>& AddEditVoicemailDropDetails::variantItems() {
  static const QList<::DropdownItemModel> items = {{QStringLiteral("Text to speech"), QStringLiteral("0")},
                                                 {QStringLiteral("Upload voicemail"), QStringLiteral("1")},
                                                 {QStringLiteral("Record voicemail"), QStringLiteral("2")}};
  return items;
}

AddEditVoicemailDropDetails::AddEditVoicemailDropDetails(VoicemailDropBloc* bloc, VoicemailPagePorts ports, QWidget* parent)
    : QWidget(parent), bloc_(bloc), ports_(std::move(ports)) {
  setObjectName(QStringLiteral("AddEditVoicemailDropDetails"));
  KAppBar::Options bar;
  bar.title = QStringLiteral("ADD VOICEMAIL DROP");
  bar.backAction = [this] { cancel(); };
  const ScrollPage frame = buildScrollPage(this, bar, S::pageBackground,
                                           QMargins(S::sidePadding, S::sectionGap, S::sidePadding, S::sectionGap), S::fieldGap);
  QVBoxLayout* col = frame.column;
  QWidget* body = col->parentWidget();
  col->addWidget(text(QStringLiteral("Voicemail Drop Name*"), S::label(), body, "nameLabel"));
  // Starts with the holder's text, so an edited drop's name is there from the first paint.
  nameText_ = new TextController(bloc_ ? bloc_->nameText() : QString(), this);
  BaseInput::Options nameOptions;
  nameOptions.controller = nameText_;
  nameOptions.onChanged = [this](const QString& t) {
    if (bloc_) bloc_->add(NameChangedEvent{t});
  };
  name_ = AppInput::general(true, nameOptions);
  name_->setParent(body);
  name_->setObjectName(QStringLiteral("nameField"));
  // The same 30 characters as the holder's own cut, so the field does not accept text that the
  // holder would shorten.
  if (auto* line = qobject_cast<QLineEdit*>(name_->field())) line->setMaxLength(kMaxNameLength);
  col->addWidget(name_);
  col->addWidget(text(QStringLiteral("Max 30 characters"), S::note(), body, "nameNote"));
  col->addSpacing(S::fieldGap);
  col->addWidget(text(QStringLiteral("VOICEMAIL DROP SETUP"), S::heading(), body, "setupHeading"));
  dropdownSlot_ = new QWidget(body);
  slotLayout(dropdownSlot_);
  col->addWidget(dropdownSlot_);
  // Owned by the page and not by the section, so the typed message survives when another kind's
  // section replaces the field.
  messageText_ = new TextController(bloc_ ? bloc_->messageText() : QString(), this);
  section_ = new QWidget(body);
  section_->setObjectName(QStringLiteral("section"));
  slotLayout(section_);
  col->addWidget(section_);
  preview_ = new QWidget(body);
  preview_->setObjectName(QStringLiteral("preview"));
  slotLayout(preview_);
  col->addWidget(preview_);
  col->addStretch(1);

  auto* line = new QFrame(this);
  line->setFixedHeight(1);
  fillBackground(line, S::divider);
  frame.outer->addWidget(line);
  auto* bottom = new QWidget(this);
  auto* buttons = new QHBoxLayout(bottom);
  buttons->setContentsMargins(S::sidePadding, S::sectionGap, S::sidePadding, S::sectionGap);
  buttons->setSpacing(S::buttonGap);
  buttons->addStretch(1);
  // A slot of its own keeps Save's place to the left of Cancel while buildSave() replaces or
  // removes the button.
  saveSlot_ = new QWidget(bottom);
  auto* saveRow = new QHBoxLayout(saveSlot_);
  saveRow->setContentsMargins(0, 0, 0, 0);
  buttons->addWidget(saveSlot_);
  AppButton::SecondaryOptions small;
  small.size = ButtonSize::small;
  auto* cancelButton = AppButton::secondary([this] { cancel(); }, QStringLiteral("Cancel"), small);
  cancelButton->setObjectName(QStringLiteral("cancel"));
  buttons->addWidget(cancelButton);
  buttons->addStretch(1);
  frame.outer->addWidget(bottom);

  // With the page as receiver, Qt drops the connection when the page is destroyed, though the
  // holder lives on. The direct call after it shows a state emitted before the page was connected.
  if (bloc_) connect(bloc_, &VoicemailDropBloc::stateChanged, this, &AddEditVoicemailDropDetails::render);
  render();
}

AddEditVoicemailDropDetails::~AddEditVoicemailDropDetails() {
  // Every way out (a save, Cancel, the back arrow, the router's pop) ends the edit.
  if (bloc_) bloc_->clearEditedVoicemailDrop();
}

void AddEditVoicemailDropDetails::cancel() {
  // A second press before the page is gone would otherwise close the route beneath it as well. The
  // flag is never reset, so a page can be cancelled once.
  if (left_) return;
  left_ = true;
  if (bloc_) {
    bloc_->clearEditedVoicemailDrop();
    bloc_->add(LoadVoicemailDropEvent{false});
  }
  if (ports_.pop) ports_.pop();
}

void AddEditVoicemailDropDetails::deletePreview() {
  if (!bloc_) return;
  // Taken before the event is added, because its handler clears the holder's path and the cached
  // copy could then no longer be named.
  const QString path = bloc_->previewPath();
  // The cached copy of a remote preview goes too, so a later preview is fetched anew.
  if (bloc_->isRemotePreview() && ports_.removeCachedCopy)
    ports_.removeCachedCopy(QStringLiteral("AddEditVoicemailDropDetails"), path);
  bloc_->add(DeletePreviewAudioEvent{});
}

// Each part has its own test for change. Typing a name thus usually touches only Save, while the
// message field keeps its focus and the player is not replaced.
void AddEditVoicemailDropDetails::render() {
  if (!bloc_) return;
  // Text is written back only when the holder's differs, for example after a cut to the limit, so
  // ordinary typing is not fed back into the field.
  if (nameText_->text() != bloc_->nameText()) nameText_->setText(bloc_->nameText());
  if (messageText_->text() != bloc_->messageText()) messageText_->setText(bloc_->messageText());
  // Compares with the holder's kind rather than the state's, so the dropdown is also built when
  // the holder is not in an add/edit state.
  if (!shownVariant_ || *shownVariant_ != bloc_->selectedVariant()) {
    shownVariant_ = bloc_->selectedVariant();
    clear(dropdownSlot_);
    AppDropdown::Options o;
    o.hint = QStringLiteral("Text to speech");
    o.items = variantItems();
    o.value = VoicemailDropBloc::getDropdownDisplayValue(bloc_->selectedVariant());
    o.onChanged = [this](int i) {
      static const EVoicemailVariant order[] = {EVoicemailVariant::eMessage, EVoicemailVariant::eUpload,
                                                EVoicemailVariant::eRecord, EVoicemailVariant::eNone};
      // Choosing the kind already shown sends nothing. For a recording this matters: the event
      // would renew the recorder while the section on show still used the old one.
      if (bloc_ && i >= 0 && i < 4 && order[i] != bloc_->selectedVariant()) bloc_->add(SelectVariantEvent{i});
    };
    auto* dd = new AppDropdown(o, dropdownSlot_);
    dd->setObjectName(QStringLiteral("variantDropdown"));
    dropdownSlot_->layout()->addWidget(dd);
  }
  const auto* s = std::get_if<AddOrEditVoicemailDropState>(&bloc_->state());
  if (s) {
    if (!shownSection_ || shownSection_->variant != s->variant || shownSection_->canGeneratePreview != s->canGeneratePreview)
      buildSection(*s);
    if (!shownPreview_ || shownPreview_->previewPath != s->previewPath || shownPreview_->isRemotePreview != s->isRemotePreview)
      buildPreview(*s);
  } else if (shownSection_ || shownPreview_) {
    // The holder has moved to another state, such as the loaded list. Resetting the shown copies
    // makes the next add/edit state build both parts again, even if it equals the last one.
    clear(section_);
    clear(preview_);
    shownSection_.reset();
    shownPreview_.reset();
  }
  buildSave(s);
}

// A new kind replaces the whole section; a change of canGeneratePreview alone only switches the
// existing button. Typing the first letter of a message turns the flag from false to true, and a
// full rebuild at that point would take the field away from the user.
void AddEditVoicemailDropDetails::buildSection(const AddOrEditVoicemailDropState& s) {
  // Worked out before shownSection_ is overwritten on the next line; afterwards the two kinds
  // would always be equal.
  const bool rebuild = !shownSection_ || shownSection_->variant != s.variant;
  shownSection_ = s;
  if (!rebuild) {
    if (auto* b = section_->findChild<AppButton*>(QStringLiteral("generatePreview"))) b->setEnabled(s.canGeneratePreview);
    return;
  }
  clear(section_);
  // The field is about to be deleted, and messageInput() would otherwise hand out a dangling
  // pointer. It stays null for the other kinds.
  message_ = nullptr;
  auto* l = static_cast<QVBoxLayout*>(section_->layout());
  switch (s.variant) {
    case EVoicemailVariant::eMessage: {
      l->addWidget(text(QStringLiteral("MESSAGE CONTENT"), S::heading(), section_, "sectionHeading"));
      BaseInput::Options o;
      o.controller = messageText_;
      o.maxLength = kMaxMessageLength;
      o.maxLines = 3;
      o.onChanged = [this](const QString& t) {
        if (bloc_) bloc_->add(TTSMessageChangedEvent{t});
      };
      message_ = AppInput::general(true, o);
      message_->setParent(section_);
      message_->setObjectName(QStringLiteral("messageField"));
      l->addWidget(message_);
      auto* generate = AppButton::iconButton(
          QString::fromLatin1(S::uploadIcon),
          [this] {
            if (!bloc_) return;
            // Reads the state at the moment of the press. The button outlives changes of
            // canGeneratePreview, so a value captured when it was built could be out of date.
            const auto* now = std::get_if<AddOrEditVoicemailDropState>(&bloc_->state());
            if (!now || !now->canGeneratePreview) return;
            if (ports_.track) ports_.track(QStringLiteral("Click OnGeneratePreview Voicemail"), Json::object());
            bloc_->add(GenerateTTSPreviewEvent{});
          },
          QStringLiteral("Generate Preview"));
      generate->setObjectName(QStringLiteral("generatePreview"));
      generate->setParent(section_);
      generate->setEnabled(s.canGeneratePreview);
      l->addWidget(generate, 0, Qt::AlignLeft);
      break;
    }
    case EVoicemailVariant::eUpload: {
      l->addWidget(text(QStringLiteral("VOICEMAIL CONTENT"), S::heading(), section_, "sectionHeading"));
      auto* upload = AppButton::iconButton(
          QString::fromLatin1(S::uploadIcon),
          [this] {
            if (bloc_) bloc_->add(PickAudioFileEvent{});
          },
          QStringLiteral("Upload"));
      upload->setObjectName(QStringLiteral("upload"));
      upload->setParent(section_);
      l->addWidget(upload, 0, Qt::AlignLeft);
      break;
    }
    case EVoicemailVariant::eRecord: {
      l->addWidget(text(QStringLiteral("VOICEMAIL RECORDING"), S::heading(), section_, "sectionHeading"));
      recorder::RecorderBloc* rec = bloc_ ? bloc_->recorderBloc() : nullptr;
      if (rec) {
        // The holder can replace its recorder while this view still exists, so the callback holds
        // a pointer that becomes null on deletion.
        QPointer<recorder::RecorderBloc> r = rec;
        auto* view = new recorder::Recorder(
            rec,
            [this, r] {
              // Stop has to come first: the holder's handler for the second event waits 500 ms and
              // then reads the file path from the recorder.
              if (r) r->add(recorder::RecorderStopEvent{});
              if (bloc_) bloc_->add(AudioRecordedEvent{});
            },
            [track = ports_.track](const QString& e) {
              // The tracking function was copied into the lambda, so this callback does not depend
              // on the page.
              if (track) track(e, Json::object());
            },
            section_);
        view->setObjectName(QStringLiteral("recorder"));
        l->addWidget(view);
      }
      break;
    }
    case EVoicemailVariant::eNone: break;
  }
}

// The old player is removed even when the new path is empty; the area then stays blank, without a
// "Delete" button.
void AddEditVoicemailDropDetails::buildPreview(const AddOrEditVoicemailDropState& s) {
  shownPreview_ = s;
  clear(preview_);
  if (s.previewPath.isEmpty()) return;
  auto* l = static_cast<QVBoxLayout*>(preview_->layout());
  l->addWidget(makeDropPlayer(ports_, s.previewPath, s.isRemotePreview, preview_));
  auto* del = new QPushButton(QStringLiteral("Delete"), preview_);
  del->setObjectName(QStringLiteral("deletePreview"));
  del->setFlat(true);
  del->setCursor(Qt::PointingHandCursor);
  ui::applyTextStyle(del, S::deleteAction());
  del->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 4px 0; color: %1; }")
                         .arg(ui::color(S::deleteInk).name()));
  connect(del, &QPushButton::clicked, this, [this] { deletePreview(); });
  l->addWidget(del, 0, Qt::AlignLeft);
}

// A null state means the holder is outside add/edit: the button is removed and saveButton()
// returns null.
void AddEditVoicemailDropDetails::buildSave(const AddOrEditVoicemailDropState* s) {
  const std::optional<AddOrEditVoicemailDropState> now = s ? std::optional(*s) : std::nullopt;
  // Only these two flags affect the button, so a new name or preview that changes neither keeps
  // the existing one. The press action is fixed when the button is built, which is why a change of
  // either flag needs a new button.
  if (save_ && shownSave_ && now && shownSave_->canSave == now->canSave && shownSave_->isSaving == now->isSaving) return;
  shownSave_ = now;
  if (save_) {
    // Hidden now and deleted later, since this can run as a result of the button's own press.
    save_->hide();
    save_->deleteLater();
    save_ = nullptr;
  }
  if (!s) return;
  AppButton::PrimaryOptions o;
  o.size = ButtonSize::small;
  o.isLoading = s->isSaving;
  ButtonAction press;
  // Otherwise the action stays empty, so a button shown while saving is not possible or already
  // running carries no save event.
  if (s->canSave && !s->isSaving) press = [this] {
    if (bloc_) bloc_->add(SaveVoicemailDropEvent{});
  };
  save_ = AppButton::primary(press, QStringLiteral("Save"), o);
  save_->setObjectName(QStringLiteral("save"));
  save_->setParent(saveSlot_);
  saveSlot_->layout()->addWidget(save_);
}

}  // namespace voicemail_drop
