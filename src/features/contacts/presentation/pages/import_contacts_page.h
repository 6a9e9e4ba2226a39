#pragma once
// The import page in the home screen's sliding panel: the computer's contacts with a
// search box and a column of letters A to Z for jumping, selected by tapping, and
// "Next", which opens the import-type sheet with the selection (at most 50) and closes
// the panel under it, and "Cancel".

#include <QPointer>
#include <QWidget>

#include "features/contacts/presentation/bloc/import_contacts_bloc.h"
#include "features/contacts/presentation/bloc/share_contacts_bloc.h"
#include "features/contacts/presentation/pages/import_share_ports.h"

class AppButton;
class QLabel;
class QStackedWidget;
class SearchBox;
class TextController;
#include "components/dialog_layer.h"

namespace contacts {

class SelectableContactList;

class ImportPage : public QWidget {
  Q_OBJECT
 public:
  ImportPage(ImportContactsBloc& bloc, ImportSharePorts& ports, QWidget* parent = nullptr);

  SearchBox* searchBox() const { return search_; }
  SelectableContactList* list() const { return list_; }
  QWidget* letterColumn() const { return letters_; }
  AppButton* nextButton() const { return next_; }
  AppButton* cancelButton() const { return cancel_; }
  QLabel* emptyText() const { return empty_; }
  QWidget* barrier() const { return barrier_; }
  // The import-type sheet "Next" opened last (tests).
  DialogLayer* openedSheet() const { return sheet_; }

  void jumpToLetter(const QString& letter);
  void next();

 private:
  void render(const ImportContactsState& state);

  ImportContactsBloc& bloc_;
  ImportSharePorts& ports_;
  TextController* text_ = nullptr;
  SearchBox* search_ = nullptr;
  QStackedWidget* body_ = nullptr;
  SelectableContactList* list_ = nullptr;
  QWidget* letters_ = nullptr;
  QWidget* barrier_ = nullptr;
  AppButton* next_ = nullptr;
  AppButton* cancel_ = nullptr;
  QLabel* empty_ = nullptr;
  QPointer<DialogLayer> sheet_;
  bool toldSkipped_ = false;
};

// Provides a new ImportContactsBloc over the store, loads it at once, and shows the page.
class ImportContactsPage : public QWidget {
  Q_OBJECT
 public:
  explicit ImportContactsPage(ImportSharePorts& ports, QWidget* parent = nullptr);
  ImportContactsBloc& bloc() const { return *bloc_; }
  ImportPage* page() const { return page_; }

 private:
  ImportContactsBloc* bloc_;
  ImportPage* page_;
};

}  // namespace contacts
