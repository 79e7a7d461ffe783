// Text boxes, masked text boxes, combo boxes and the drive box.
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <algorithm>

#include "widgets/Bindings.h"

namespace qv::widgets {

QString QtInputMask(const QString& model_mask) {
  // The model's mask: a leading "!", the pattern, then ";1" (literals kept in the text)
  // and the blank character. Every digit position may stay blank while typing.
  QString pattern = model_mask.section(';', 0, 0);
  if (pattern.startsWith('!')) pattern.remove(0, 1);
  QString out;
  for (QChar c : pattern) {
    if (c == '9' || c == '0' || c == '#') {
      out += '0';
    } else {
      out += '\\';
      out += c;
    }
  }
  const QString blank = model_mask.section(';', 2, 2);
  return out + ';' + (blank.isEmpty() ? QStringLiteral(" ") : blank.left(1));
}

EditBinding::EditBinding(form::Edit& edit, QLineEdit& view, FormBinder& binder)
    : Binding(edit, view, binder),
      edit_(edit),
      view_(view),
      mask_(dynamic_cast<form::MaskEdit*>(&edit)) {
  connect(&view, &QLineEdit::textEdited, this, [this](const QString& text) {
    // A masked box reads as the model writes it: literals kept, blanks as spaces.
    const QString typed = mask_ ? view_.displayText() : text;
    UserAction([this, typed] { edit_.UserSetText(typed); });
  });
  Refresh();
}

void EditBinding::Apply() {
  ApplyCommon();
  const QLineEdit::EchoMode echo =
      edit_.PasswordChar().isNull() ? QLineEdit::Normal : QLineEdit::Password;
  if (view_.echoMode() != echo) view_.setEchoMode(echo);
  if (view_.isReadOnly() != edit_.ReadOnly()) view_.setReadOnly(edit_.ReadOnly());
  const int max_length = edit_.MaxLength() > 0 ? edit_.MaxLength() : 32767;
  if (view_.maxLength() != max_length) view_.setMaxLength(max_length);
  if (mask_) {
    // Qt gives the mask back in its own spelling: compare with what was applied.
    if (mask_->EditMask() != applied_mask_) {
      applied_mask_ = mask_->EditMask();
      view_.setInputMask(applied_mask_.isEmpty() ? QString() : QtInputMask(applied_mask_));
    }
    if (view_.displayText() != edit_.Text()) view_.setText(edit_.Text());
    return;
  }
  if (view_.text() != edit_.Text()) {
    const int cursor = view_.cursorPosition();
    // The text before the cursor stays: the user goes on typing where they were. Otherwise the
    // text was replaced, and the box shows its end (a long folder path keeps the folder's
    // own name in sight).
    const bool kept = view_.hasFocus() && edit_.Text().startsWith(view_.text().left(cursor));
    view_.setText(edit_.Text());
    view_.setCursorPosition(kept ? cursor : static_cast<int>(edit_.Text().size()));
  }
}

ComboBoxBinding::ComboBoxBinding(form::ComboBox& box, QComboBox& view, FormBinder& binder)
    : Binding(box, view, binder), box_(box), view_(view) {
  view.setEditable(box.Style() == form::ComboStyle::DropDown);
  // The model keeps the list: Enter does not add to it and typing is not completed.
  view.setInsertPolicy(QComboBox::NoInsert);
  if (QLineEdit* line = view.lineEdit()) {
    view.setCompleter(nullptr);
    ForwardEvents(line);
    connect(line, &QLineEdit::textEdited, this,
            [this](const QString& text) { UserAction([this, text] { box_.UserSetText(text); }); });
  }
  connect(&view, &QComboBox::activated, this,
          [this](int index) { UserAction([this, index] { box_.UserChoose(index); }); });
  // The list opening is the drop-down event, however it was opened.
  QWidget* popup = view.view()->window();
  popup->installEventFilter(this);
  popup_ = popup;
  Refresh();
}

bool ComboBoxBinding::eventFilter(QObject* watched, QEvent* event) {
  if (Model() && popup_ && watched == popup_ && event->type() == QEvent::Show) {
    UserAction([this] { box_.UserDropDown(); });
    return false;
  }
  return Binding::eventFilter(watched, event);
}

void ComboBoxBinding::Apply() {
  ApplyCommon();
  QStringList shown;
  for (int i = 0; i < view_.count(); ++i) shown << view_.itemText(i);
  if (shown != box_.Items()) {
    view_.clear();
    view_.addItems(box_.Items());
  }
  if (view_.maxVisibleItems() != box_.DropDownCount()) {
    view_.setMaxVisibleItems(box_.DropDownCount());
  }
  if (view_.currentIndex() != box_.ItemIndex()) view_.setCurrentIndex(box_.ItemIndex());
  if (view_.isEditable() && view_.currentText() != box_.Text()) view_.setEditText(box_.Text());
}

DriveComboBoxBinding::DriveComboBoxBinding(form::DriveComboBox& box, QComboBox& view,
                                           FormBinder& binder)
    : Binding(box, view, binder), box_(box), view_(view) {
  view.setEditable(false);
  connect(&view, &QComboBox::activated, this,
          [this](int index) { UserAction([this, index] { box_.UserChoose(index); }); });
  Refresh();
}

void DriveComboBoxBinding::Apply() {
  ApplyCommon();
  QStringList shown;
  for (int i = 0; i < view_.count(); ++i) shown << view_.itemText(i);
  if (shown != box_.Items()) {
    view_.clear();
    view_.addItems(box_.Items());
  }
  if (view_.currentIndex() != box_.ItemIndex()) view_.setCurrentIndex(box_.ItemIndex());
}

}  // namespace qv::widgets
