// One binding per kind of control. MakeBinding picks the one that fits a control and
// the Qt object laid out under its name.
#pragma once

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <memory>
#include <vector>

#include "form/Buttons.h"
#include "form/Display.h"
#include "form/Edits.h"
#include "form/Lists.h"
#include "form/Menus.h"
#include "form/Pages.h"
#include "widgets/Binding.h"

class QAbstractButton;
class QAbstractItemDelegate;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QTableWidget;
class QToolButton;

namespace qv::widgets {

class ListBoxModel;

// The Qt input mask for a model mask such as "!99/99/00;1; ".
QString QtInputMask(const QString& model_mask);

// The binding for a control and a view, or null when the two kinds do not fit.
std::unique_ptr<Binding> MakeBinding(form::Control& control, QObject& view, FormBinder& binder);

// ---- Buttons ----

class CheckBoxBinding : public Binding {
 public:
  CheckBoxBinding(form::CheckBox& box, QCheckBox& view, FormBinder& binder);

 protected:
  void Apply() override;

 private:
  form::CheckBox& box_;
  QCheckBox& view_;
};

class RadioButtonBinding : public Binding {
 public:
  RadioButtonBinding(form::RadioButton& button, QRadioButton& view, FormBinder& binder);

 protected:
  void Apply() override;

 private:
  form::RadioButton& button_;
  QRadioButton& view_;
};

// A radio group shows its items as radio buttons it makes inside the group box.
class RadioGroupBinding : public Binding {
 public:
  RadioGroupBinding(form::RadioGroup& group, QGroupBox& view, FormBinder& binder);

 protected:
  void Apply() override;

 private:
  form::RadioGroup& group_;
  QGroupBox& view_;
  std::vector<QRadioButton*> items_;
  QStringList shown_items_;
};

class ButtonBinding : public Binding {
 public:
  ButtonBinding(form::Button& button, QPushButton& view, FormBinder& binder);

 protected:
  void Apply() override;

 private:
  form::Button& button_;
  QPushButton& view_;
};

// A two-state button with a picture: a checkable tool button.
class SpeedButtonBinding : public Binding {
 public:
  SpeedButtonBinding(form::SpeedButton& button, QToolButton& view, FormBinder& binder);

 protected:
  void Apply() override;

 private:
  form::SpeedButton& button_;
  QToolButton& view_;
};

// ---- Text boxes ----

class EditBinding : public Binding {
 public:
  EditBinding(form::Edit& edit, QLineEdit& view, FormBinder& binder);

 protected:
  void Apply() override;

 private:
  form::Edit& edit_;
  QLineEdit& view_;
  form::MaskEdit* mask_;
  QString applied_mask_;
};

class ComboBoxBinding : public Binding {
 public:
  ComboBoxBinding(form::ComboBox& box, QComboBox& view, FormBinder& binder);

 protected:
  void Apply() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  form::ComboBox& box_;
  QComboBox& view_;
  QPointer<QWidget> popup_;
};

class DriveComboBoxBinding : public Binding {
 public:
  DriveComboBoxBinding(form::DriveComboBox& box, QComboBox& view, FormBinder& binder);

 protected:
  void Apply() override;

 private:
  form::DriveComboBox& box_;
  QComboBox& view_;
};

// ---- Lists ----

class ListBoxBinding : public Binding {
 public:
  ListBoxBinding(form::ListBox& list, QListView& view, FormBinder& binder);
  ~ListBoxBinding() override;
  ListBoxModel& ItemModel() const { return *model_; }

 protected:
  void Apply() override;
  bool OnMousePress(QMouseEvent* event) override;
  void OnMouseRelease(QMouseEvent* event) override;
  bool OnMouseDoubleClick(QMouseEvent* event) override;
  bool OnNavigationKey(int qt_key, Qt::KeyboardModifiers modifiers) override;

 private:
  void SyncSelection();
  void ScheduleSelectionSync();
  // While the program is busy the view is brought up to date later (true); see DisplayPacer.
  bool HeldBack();
  void ShowHeldBack();

  // A press on an entry that is already selected may start dragging the whole selection:
  // its click waits for the release, and a drag in between drops it.
  int pending_row_ = -1;
  form::ShiftState pending_shift_ = form::kShiftNone;
  QPoint pressed_at_;

  form::ListBox& list_;
  QListView& view_;
  std::unique_ptr<ListBoxModel> model_;
  QAbstractItemDelegate* delegate_ = nullptr;
  bool sync_pending_ = false;
  int shown_item_index_ = -2;
  QFont measured_font_;
  std::vector<int> measured_stops_;
};

class DirectoryListBinding : public Binding {
 public:
  DirectoryListBinding(form::DirectoryListBox& list, QListWidget& view, FormBinder& binder);

 protected:
  void Apply() override;
  bool OnMousePress(QMouseEvent* event) override;
  bool OnMouseDoubleClick(QMouseEvent* event) override;
  bool OnNavigationKey(int qt_key, Qt::KeyboardModifiers modifiers) override;

 private:
  form::DirectoryListBox& list_;
  QListWidget& view_;
  QStringList shown_items_;
  int shown_sub_start_ = -1;
  QIcon open_icon_;
  QIcon closed_icon_;
};

// A string grid: the fixed first row and column are the table's headers. In row mode
// whole rows are selected and rows can be dragged by their heading; with editing on
// the cells take typing.
class StringGridBinding : public Binding {
 public:
  StringGridBinding(form::StringGrid& grid, QTableWidget& view, FormBinder& binder);

 protected:
  void Apply() override;
  void OnShown() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Rebuild();
  // The columns the layout names in "growColumns" share the room the grid has beyond the
  // model's column widths (a grid made wider shows longer folders).
  void FitColumns();

  form::StringGrid& grid_;
  QTableWidget& view_;
  bool dirty_ = true;
  std::vector<int> grow_columns_;
};

// ---- Display ----

class LabelBinding : public Binding {
 public:
  LabelBinding(form::Control& label, QLabel& view, FormBinder& binder);

 protected:
  void Apply() override;

 private:
  QLabel& view_;
};

// A framed panel: a group box shows its caption as the title; a plain frame shows nothing.
class PanelBinding : public Binding {
 public:
  PanelBinding(form::Panel& panel, QWidget& view, FormBinder& binder);

 protected:
  void Apply() override;

 private:
  form::Panel& panel_;
  QWidget& view_;
};

class GaugeBinding : public Binding {
 public:
  GaugeBinding(form::Gauge& gauge, QProgressBar& view, FormBinder& binder);

 protected:
  void Apply() override;

 private:
  form::Gauge& gauge_;
  QProgressBar& view_;
};

// ---- Menus ----

// A menu item is an action; an item with sub-items is a menu whose action it drives.
class MenuItemBinding : public Binding {
 public:
  MenuItemBinding(form::MenuItem& item, QAction& action, QObject& view, FormBinder& binder);

 protected:
  void Apply() override;

 private:
  form::MenuItem& item_;
  QPointer<QAction> action_;
  QMenu* menu_;
};

// A menu bar or a pop-up menu.
class MenuBinding : public Binding {
 public:
  MenuBinding(form::Menu& menu, QWidget& view, FormBinder& binder);
  // Opens the pop-up menu at a screen position, as the model allows.
  void Popup(const QPoint& global_pos);

 protected:
  void Apply() override;

 private:
  form::Menu& menu_;
  QWidget& view_;
};

// ---- Pages ----

// A tab set; a "pageStack" property names a stacked widget whose page follows the tab.
class TabSetBinding : public Binding {
 public:
  TabSetBinding(form::TabSet& tabs, QTabBar& view, FormBinder& binder);

 protected:
  void Apply() override;
  bool OnMousePress(QMouseEvent* event) override;

 private:
  form::TabSet& tabs_;
  QTabBar& view_;
};

class NotebookBinding : public Binding {
 public:
  NotebookBinding(form::Notebook& book, QStackedWidget& view, FormBinder& binder);

 protected:
  void Apply() override;

 private:
  form::Notebook& book_;
  QStackedWidget& view_;
};

// A divider: the model's sizes show in the splitter, and a drag by the user goes to the
// model. Sizes the splitter takes on by itself (the window grew) stay the view's.
class SplitterBinding : public Binding {
 public:
  SplitterBinding(form::Splitter& splitter, QSplitter& view, FormBinder& binder);

 protected:
  void Apply() override;

 private:
  form::Splitter& splitter_;
  QSplitter& view_;
  QList<int> applied_;
};

}  // namespace qv::widgets
