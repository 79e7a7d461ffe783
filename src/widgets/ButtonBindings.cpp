// Check boxes, radio buttons, radio groups, push buttons and two-state buttons.
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/Bindings.h"

namespace qv::widgets {

namespace {
// Keeps Qt buttons and their model controls in step in both directions. A click passes through
// UserAction to the model's UserClick or UserSelect, and Apply carries state back from the model
// to the view. Apply compares each text or state with the view first and writes it only when they
// differ, so a pass with nothing new leaves the widget alone. The model's state wins: nothing here
// copies a view's state into it.
template <class W>
void SetText(W& widget, const QString& text) {
  if (widget.text() != text) widget.setText(text);
}
}  // namespace

CheckBoxBinding::CheckBoxBinding(form::CheckBox& box, QCheckBox& view, FormBinder& binder)
    : Binding(box, view, binder), box_(box), view_(view) {
  view.setTristate(false);
  // Qt emits clicked for a press but not for setChecked, so the mark that Apply sets is not taken
  // for another user click.
  connect(&view, &QCheckBox::clicked, this, [this] { UserAction([this] { box_.UserClick(); }); });
  Refresh();
}

void CheckBoxBinding::Apply() {
  ApplyCommon();
  SetText(view_, box_.Caption());
  // Qt has already flipped the box when clicked arrives. If the model stays unchecked after a
  // click, the view is on and Checked() is false, so this turns it off again.
  if (view_.isChecked() != box_.Checked()) view_.setChecked(box_.Checked());
}

RadioButtonBinding::RadioButtonBinding(form::RadioButton& button, QRadioButton& view,
                                       FormBinder& binder)
    : Binding(button, view, binder), button_(button), view_(view) {
  // The model keeps its group exclusive; Qt's own exclusivity would refuse to show a
  // button going off by program.
  view.setAutoExclusive(false);
  connect(&view, &QRadioButton::clicked, this,
          [this] { UserAction([this] { button_.UserClick(); }); });
  Refresh();
}

void RadioButtonBinding::Apply() {
  ApplyCommon();
  SetText(view_, button_.Caption());
  if (view_.isChecked() != button_.Checked()) view_.setChecked(button_.Checked());
}

RadioGroupBinding::RadioGroupBinding(form::RadioGroup& group, QGroupBox& view, FormBinder& binder)
    : Binding(group, view, binder), group_(group), view_(view) {
  // Apply adds the items to view_.layout() without a null check, so a layout must exist before
  // Refresh.
  if (!view.layout()) {
    auto* layout = new QVBoxLayout(&view);
    layout->setContentsMargins(8, 2, 4, 2);
    layout->setSpacing(0);
  }
  Refresh();
}

void RadioGroupBinding::Apply() {
  ApplyCommon();
  if (view_.title() != group_.Caption()) view_.setTitle(group_.Caption());
  const QStringList items = group_.Items();
  // A change of selection alone keeps the existing buttons; a change in the list, even of one
  // text, replaces them all.
  if (items != shown_items_) {
    // Items may go while one of them is being clicked: let them go after the event.
    for (QRadioButton* item : items_) {
      view_.layout()->removeWidget(item);
      item->hide();
      item->deleteLater();
    }
    items_.clear();
    for (int i = 0; i < items.size(); ++i) {
      auto* item = new QRadioButton(items[i], &view_);
      item->setObjectName(QStringLiteral("_item%1").arg(i));
      // With Qt's exclusivity the checked button could not be switched off, so an ItemIndex() that
      // matches no item could not be shown.
      item->setAutoExclusive(false);
      view_.layout()->addWidget(item);
      // The captured position stays right because a changed list makes new buttons with new
      // positions.
      connect(item, &QRadioButton::clicked, this,
              [this, i] { UserAction([this, i] { group_.UserSelect(i); }); });
      items_.push_back(item);
    }
    shown_items_ = items;
  }
  // Runs after a rebuild too, since new buttons start unchecked. With three items and ItemIndex()
  // 1 the states become off, on, off.
  for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
    const bool on = i == group_.ItemIndex();
    if (items_[i]->isChecked() != on) items_[i]->setChecked(on);
  }
}

ButtonBinding::ButtonBinding(form::Button& button, QPushButton& view, FormBinder& binder)
    : Binding(button, view, binder), button_(button), view_(view) {
  // Enter and Esc are the form's to route (see FormBinder::DialogKey).
  view.setAutoDefault(false);
  connect(&view, &QPushButton::clicked, this,
          [this] { UserAction([this] { button_.UserClick(); }); });
  Refresh();
}

void ButtonBinding::Apply() {
  ApplyCommon();
  SetText(view_, button_.Caption());
  if (view_.isDefault() != button_.Default()) view_.setDefault(button_.Default());
}

SpeedButtonBinding::SpeedButtonBinding(form::SpeedButton& button, QToolButton& view,
                                       FormBinder& binder)
    : Binding(button, view, binder), button_(button), view_(view) {
  // A button that is not checkable ignores setChecked, and Apply could not show Down().
  view.setCheckable(true);
  connect(&view, &QToolButton::clicked, this,
          [this] { UserAction([this] { button_.UserClick(); }); });
  Refresh();
}

void SpeedButtonBinding::Apply() {
  ApplyCommon();
  SetText(view_, button_.Caption());
  if (view_.isChecked() != button_.Down()) view_.setChecked(button_.Down());
}

}  // namespace qv::widgets
