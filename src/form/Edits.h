// Text boxes, masked text boxes and combo boxes.
#pragma once

#include <QStringList>

#include "form/Control.h"

namespace qv::form {

// Setting Text by program runs OnChange exactly when the text changes; typing does
// the same through UserSetText.
class Edit : public Control {
  Q_OBJECT
 public:
  using Control::Control;
  QString Text() const { return text_; }
  void SetText(const QString& text);
  void UserSetText(const QString& text);
  QChar PasswordChar() const { return password_char_; }
  void SetPasswordChar(QChar c);
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool on);
  int MaxLength() const { return max_length_; }
  void SetMaxLength(int n) { max_length_ = n; }
  std::function<void()> OnChange;

 private:
  QString text_;
  QChar password_char_;
  bool read_only_ = false;
  int max_length_ = 0;
};

// A text box with an edit mask such as "!99/99/00;1; ": the text keeps the literal
// characters and shows blanks for positions not yet typed.
class MaskEdit : public Edit {
  Q_OBJECT
 public:
  using Edit::Edit;
  QString EditMask() const { return edit_mask_; }
  void SetEditMask(const QString& mask) { edit_mask_ = mask; }
  // The text shown for an empty box: the mask's literals with blanks elsewhere.
  QString BlankText() const;
  // True when every digit position of the mask holds a digit.
  bool IsComplete() const;

 private:
  QString edit_mask_;
};

enum class ComboStyle { DropDown, DropDownList };

// An editable drop-down list (DropDown) or a pick-only one (DropDownList).
class ComboBox : public Control {
  Q_OBJECT
 public:
  using Control::Control;
  QString Text() const { return text_; }
  void SetText(const QString& text);
  QStringList Items() const { return items_; }
  void SetItems(const QStringList& items);
  void AddItem(const QString& item);
  void InsertItem(int index, const QString& item);
  void DeleteItem(int index);
  void ClearItems();
  int IndexOf(const QString& item) const { return items_.indexOf(item); }
  int ItemIndex() const { return item_index_; }
  // Selects a list entry by program; its text becomes the box's text.
  void SetItemIndex(int index);
  ComboStyle Style() const { return style_; }
  void SetStyle(ComboStyle style) { style_ = style; }
  int DropDownCount() const { return drop_down_count_; }
  void SetDropDownCount(int n) { drop_down_count_ = n; }

  // The user types a text, opens the list, or picks an entry from it.
  void UserSetText(const QString& text);
  void UserDropDown();
  void UserChoose(int index);

  std::function<void()> OnChange;
  std::function<void()> OnClick;
  std::function<void()> OnDropDown;

 private:
  QString text_;
  QStringList items_;
  int item_index_ = -1;
  ComboStyle style_ = ComboStyle::DropDown;
  int drop_down_count_ = 8;
};

}  // namespace qv::form
