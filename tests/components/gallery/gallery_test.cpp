// Screenshots of every shared control in its main states, on a real X server at
// scale 1, written to build/screenshots/controls/ for people to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "components/app_button.h"
#include "components/app_button_loader.h"
#include "components/app_dropdown.h"
#include "components/app_input.h"
#include "components/app_message.h"
#include "components/app_pages.h"
#include "components/app_switch.h"
#include "components/dialog_layer.h"
#include "components/paste_dropdown.h"
#include "components/search_box.h"
#include "components/snack_bars.h"
#include "components/text_area.h"
#include "components/text_controller.h"
#include "components/tween.h"
#include "ui_fixture.h"
#include "widgets/app_avatar.h"
#include "widgets/app_image.h"
#include "widgets/app_image_picker.h"
#include "widgets/k_dashed.h"
#include "widgets/labels.h"

namespace {

// Lays out controls in a 400 by 700 window and saves a picture of each arrangement. The tests fill
// a column through add and addRow, or open toasts and dialogs over it, and then call shoot, which
// settles the window, grabs it and writes a PNG. The pictures are not compared with anything: a
// test fails only on a wrong image size, a failed save or a paste bubble that does not appear.
// Anything that opens over the window has to be closed before the next one, or both would be in
// the picture.
class Gallery : public kqtest::UiTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, since the lines below already use its window.
    UiTest::SetUp();
    // A field gets keyboard focus only in the active window, and the input pictures depend on that
    // focus.
    QApplication::setActiveWindow(window.get());
    window->activateWindow();
    column = new QVBoxLayout(window.get());
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
  }
  // The column belongs to the window's layout, so an added widget becomes the window's child and
  // is freed with it.
  void add(QWidget* w) { column->addWidget(w); }
  void addRow(std::initializer_list<QWidget*> ws) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (QWidget* w : ws) row->addWidget(w);
    // The stretch takes up the spare width, so the widgets stay together at the left instead of
    // spreading over the row.
    row->addStretch(1);
    column->addLayout(row);
  }
  // Writes the window as it stands and checks the file is there.
  void shoot(const QString& name) {
    settle();
    // Delivers events that are still queued, so the picture shows the finished layout.
    QApplication::processEvents();
    // KQ_SCREENSHOT_DIR chooses the folder; when it is unset, the pictures go to kq-screenshots
    // under the system's temporary folder.
    const QString dir = qEnvironmentVariable("KQ_SCREENSHOT_DIR", QDir::tempPath() + "/kq-screenshots");
    // Creates missing parent folders too and accepts a folder that is already there; QImage::save
    // does not create folders.
    QDir().mkpath(dir);
    const QString file = dir + "/" + name + ".png";
    const QImage img = window->grab().toImage();
    // Checks size in pixels, so it also holds the scale at 1: at scale 2 the grab would be 800 by
    // 1400. A failed ASSERT leaves only this method, and the calling test carries on.
    ASSERT_EQ(img.size(), QSize(400, 700));
    ASSERT_TRUE(img.save(file));
  }
  QVBoxLayout* column = nullptr;
};

TEST_F(Gallery, Buttons) {
  // A null callback gives the disabled look, here and in the rows below, without a separate flag.
  addRow({AppButton::primary([] {}, "Primary"), AppButton::primary(nullptr, "Disabled")});
  addRow({AppButton::primary([] {}, "Send", {.isLoading = true}),
          AppButton::primary([] {}, "Small", {.size = ButtonSize::small})});
  // This grey state is set with isEnabled while the callback is present, unlike the null callbacks
  // elsewhere.
  addRow({AppButton::secondary([] {}, "Secondary"), AppButton::secondary([] {}, "Greyed", {.isEnabled = false})});
  addRow({AppButton::secondaryDark([] {}, "No"), AppButton::secondaryDark(nullptr, "Off"),
          AppButton::primaryRed([] {}, "Yes"), AppButton::primaryRed(nullptr, "Off")});
  auto* longDark = AppButton::secondaryDark([] {}, "Delete greeting");
  longDark->setFixedWidth(170);
  addRow({longDark, AppButton::primaryOrange([] {})});
  addRow({AppButton::primaryOrange(nullptr)});
  addRow({AppButton::primaryPurple([] {}), AppButton::primaryPurple(nullptr), AppButton::tertiary([] {}),
          AppButton::tertiary(nullptr)});
  addRow({AppButton::iconButton("assets/images/ic_link.svg", [] {}, "Record"),
          AppButton::iconButton("assets/images/ic_link.svg", nullptr, "Record"),
          roundedButton("assets/images/ic_close.svg", AppColors::red, [] {}, "Hang up")});
  add(filterButtons(true, [] {}, [] {}));
  add(filterButtons(false, nullptr, [] {}));
  column->addStretch(1);
  shoot("buttons");
}

TEST_F(Gallery, Inputs) {
  // The two texts sit on either side of the limit of 50 used below: 49 characters leave room for
  // one more, 50 fill the field.
  auto* nearly = new TextController(QString(49, 'a'), window.get());
  auto* full = new TextController(QString(50, 'b'), window.get());
  add(AppInput::general(true, {.hint = "First name"}));
  add(AppInput::general(true, {.controller = nearly, .maxLength = 50}));
  add(AppInput::general(true, {.controller = full, .maxLength = 50}));
  add(AppInput::general(false, {.controller = new TextController("Disabled", window.get()), .maxLength = 50}));
  add(new SearchBox({.hint = "Search by number or contact", .onFilterTap = [] {}}));
  auto* focused = new SearchBox({.hint = "Search", .controller = new TextController("Ada", window.get()),
                                 .onFilterTap = [] {}, .isFilterActive = true});
  add(focused);
  auto* area = new TextArea(new TextController("Call notes\nsecond line", window.get()), [](const QString&) {}, [] {});
  add(area);
  add(new SearchBox({.hint = "Search disabled", .isEnabled = false}));
  column->addStretch(1);
  settle();
  // Only one widget has focus at a time, so the search box and the text area each need their own
  // picture.
  focused->field()->setFocus();
  shoot("inputs");
  area->field()->setFocus();
  shoot("inputs_text_area_focused");
}

TEST_F(Gallery, DropdownsAndSwitches) {
  const QList<DropdownItemModel> items = {{"Deskphone", 0}, {"Softphone", 1}, {"External number", 2}};
  // Without a value the dropdown has only its hint to show; the next two show a chosen value,
  // enabled and disabled.
  add(new AppDropdown({.hint = "Select", .items = items}));
  add(new AppDropdown({.value = "Softphone", .items = items}));
  add(new AppDropdown({.value = "Softphone", .items = items, .isEnabled = false}));
  auto* open = new AppDropdown({.value = "Softphone", .hint = "Select", .items = items});
  add(open);
  // The four combinations of the two flags, so each position is seen in both states.
  addRow({new AppSwitch(true, true, {}), new AppSwitch(true, false, {}), new AppSwitch(false, true, {}),
          new AppSwitch(false, false, {})});
  add(new ToggleItem("Open CRM deeplink when calling", true, [](bool) {}));
  add(new ToggleItem("Notes and Categories", false, [](bool) {}));
  column->addStretch(1);
  shoot("dropdowns_switches");
  settle();
  // Opened only after the closed picture has been taken, since the open list would lie over the
  // controls around it.
  open->open();
  shoot("dropdown_open");
}

TEST_F(Gallery, PasteBubble) {
  auto* field = new QLineEdit;
  field->setFont(QFont("Inter", 24));
  field->setPlaceholderText("Enter a number");
  field->setFixedHeight(48);
  add(field);
  column->addStretch(1);
  settle();
  // Set before the bubble is asked for, and written with a plus, brackets, spaces and a dash so
  // that the dialableOnly filter has something to work on.
  QApplication::clipboard()->setText("+44 (20) 7946-0000");
  ASSERT_NE(PasteDropdown::show(field, &PasteDropdown::dialableOnly, [](const QString&) {}), nullptr);
  shoot("paste_bubble");
}

TEST_F(Gallery, Toasts) {
  column->addStretch(1);
  AppMessage::showToast("Contact saved", {.btnTitle = "Undo", .showProgressIndicator = true});
  // Moves the clock on before the picture, so the toast is seen some time after it appeared and
  // not in its first moment.
  advance(1600);
  shoot("toast_button_progress");
  // Takes the first toast away, so that the next picture holds only the centred one.
  AppMessage::hideCurrentToast();
  AppMessage::showToast("Centred message that runs over two lines of the toast", {.centerVertically = true});
  shoot("toast_centred");
  AppMessage::hideCurrentToast();
  showToast(window.get(), "3 Messages Deleted!", "OK");
  shoot("snackbar_plain");
}

TEST_F(Gallery, Dialogs) {
  column->addStretch(1);
  AppPages::alert({AppButton::primary([] {}, "Retry", {.size = ButtonSize::small})}, window.get(),
                  "The greeting could not be uploaded.");
  shoot("alert");
  // Closes the top layer without a result. The same call follows each picture below, so that no
  // dialog is left under the next one.
  host->topLayer()->finish(std::nullopt);
  openWarningDialog(window.get(), "Do you want to remove this campaign?");
  shoot("warning_dialog");
  host->topLayer()->finish(std::nullopt);
  openWarningDialog(window.get(), "Done.", {.buttonCancelLabel = "", .buttonOkLabel = "OK"});
  shoot("warning_dialog_ok_only");
  host->topLayer()->finish(std::nullopt);
  auto* body = new QLabel("Sheet content");
  // A single line of text would make a very low sheet; the minimum height gives it a body worth
  // looking at.
  body->setMinimumHeight(160);
  AppPages::openBottomSheet(body, window.get(), "INFORMATION", 210);
  // The sheet and the image picker are given 300 on the clock before their pictures, so they are
  // not caught while still opening.
  advance(300);
  shoot("bottom_sheet");
  host->topLayer()->finish(std::nullopt);
  AppPages::loader(window.get(), "Creating contact...");
  shoot("loader");
  host->topLayer()->finish(std::nullopt);
  AppImagePicker::dialog(window.get(), [](const QString&) {});
  advance(300);
  shoot("image_picker");
  host->topLayer()->finish(std::nullopt);
}

TEST_F(Gallery, Banners) {
  // The first banner has a callback and the second has none, which shows the control with and
  // without its action.
  add(new ConnectionStatusSnackBar(true, [] {}));
  add(new ConnectionStatusSnackBar(false));
  add(new OverlayStatusSnackBar(true, "Default number updated successfully", ""));
  add(new OverlayStatusSnackBar(false, "", "Default number failed to update, try again later"));
  column->addStretch(1);
  shoot("banners");
}

TEST_F(Gallery, Display) {
  auto* avatar = new AppAvatar(new AppImage("", "assets/images/ic_avatar.svg"),
                               {.size = {40, 40}, .indicatorSize = {10, 10}, .indicatorPadding = {0, 0, 1, 1},
                                .indicator = new IndicatorDot(AppColors::presenceAvailable)});
  // The dot's size is given separately and does not follow the avatar's scale: 10 on 40 is a
  // quarter, 12.8 on 80 is about a sixth.
  auto* big = new AppAvatar(new AppImageInitials("", "Ada", "Lovelace"),
                            {.size = {80, 80}, .indicatorSize = {12.8, 12.8}, .backgroundColor = AppColors::lavender,
                             .indicatorPadding = {0, 0, 4, 4}, .indicator = new IndicatorDot(AppColors::presenceBusy)});
  // A participant with a first name but an empty last name, to see what the avatar draws when the
  // name is incomplete.
  models::Participant noInitials("100", "Ada", "", "100", std::nullopt, models::ParticipantTypeEnum::Contact);
  addRow({avatar, big, contactAvatar("JD", 40), contactAvatar("", 40), appAvatarContact(noInitials, 40)});
  auto* ring = new AvatarLoader(new Tween(1000, QEasingCurve::Linear, window.get()));
  ring->setFixedSize(140, 140);
  // Sets the tween to a fixed point, so the ring is drawn 0.7 of the way round rather than
  // wherever an animation happened to be. The lookup works because the window was made the tween's
  // parent.
  static_cast<Tween*>(window->findChild<Tween*>())->setProgress(0.7);
  auto* slotChild = new QWidget;
  slotChild->setFixedSize(120, 120);
  // The radius is half of the 120 side, which turns the dashed square into a circle.
  auto* dashed = new KDashed(slotChild, {.width = 120, .height = 120, .borderRadius = 60});
  dashed->setFixedSize(120, 120);
  addRow({ring, dashed});
  // The pills differ only in their trailing flags: the first sets one, the second sets the other,
  // and the third has neither.
  addRow({new FilterPill("All", [] {}, true), new FilterPill("Missed", [] {}, false, true),
          new FilterPill("Abandoned", [] {}, false)});
  addRow({new TabItem("VOICEMAILS", true, "Voicemails tab"), tab("COLLEAGUES"), new TabWidget("VOICEMAIL"),
          new LoaderSpinner});
  // Longer than the 368 left between the 16 margins of the 400 window, to show how the link is
  // drawn when it does not fit.
  add(new LinkItem("https://example.test/a/very/long/link/that/does/not/fit/on/one/line", "assets/images/ic_link.svg"));
  add(new Separator(10));
  add(noContactAvailable("No contacts found"));
  column->addStretch(1);
  shoot("display");
}

}  // namespace
