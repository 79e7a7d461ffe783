/*
 * Holds the text and selection state behind the edit boxes and the combo box. Program setters
 * store a value and call Changed; the User methods first check Enabled and then go through the
 * same setters, so OnChange runs after a real text change from either side. In the combo box,
 * text_ and item_index_ are kept in step by looking the text up again when the list changes.
 */
#include "form/Edits.h"

#include <algorithm>

namespace qv::form {

void Edit::SetText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  Changed();
  if (OnChange) OnChange();
}

void Edit::UserSetText(const QString& text) {
  if (!Enabled() || read_only_) return;
  // Only typed text is cut to max_length_, where 0 means no limit; SetText takes any length.
  SetText(max_length_ > 0 ? text.left(max_length_) : text);
}

void Edit::SetPasswordChar(QChar c) {
  if (password_char_ == c) return;
  password_char_ = c;
  Changed();
}

void Edit::SetReadOnly(bool on) {
  if (read_only_ == on) return;
  read_only_ = on;
  Changed();
}

namespace {
// The mask part before the first ';' (the literal-saving and blank fields follow it).
QString MaskPattern(const QString& mask) {
  QString pattern = mask.section(';', 0, 0);
  // "!99/99/00;1; " becomes "99/99/00", so pattern positions line up with text positions.
  if (pattern.startsWith('!')) pattern.remove(0, 1);
  return pattern;
}
bool IsMaskDigit(QChar c) { return c == '9' || c == '0' || c == '#'; }
}  // namespace

QString MaskEdit::BlankText() const {
  QString out;
  for (QChar c : MaskPattern(edit_mask_)) out += IsMaskDigit(c) ? QChar(' ') : c;
  return out;
}

// Literals are not compared, only the length and the digit positions: for "99/99/00", "12/05/99"
// passes and "12/05/9 " fails at the last position.
bool MaskEdit::IsComplete() const {
  const QString pattern = MaskPattern(edit_mask_);
  const QString text = Text();
  if (text.size() != pattern.size()) return false;
  for (int i = 0; i < pattern.size(); ++i) {
    if (IsMaskDigit(pattern[i]) && !text[i].isDigit()) return false;
  }
  return true;
}

void ComboBox::SetText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  item_index_ = items_.indexOf(text);
  Changed();
  if (OnChange) OnChange();
}

void ComboBox::SetItems(const QStringList& items) {
  if (items_ == items) return;
  items_ = items;
  item_index_ = items_.indexOf(text_);
  Changed();
}

void ComboBox::AddItem(const QString& item) {
  items_.append(item);
  // An existing match comes earlier and stays the first, so only a text without an entry can gain
  // one here.
  if (item_index_ < 0 && item == text_) item_index_ = items_.size() - 1;
  Changed();
}

void ComboBox::InsertItem(int index, const QString& item) {
  index = std::clamp(index, 0, int(items_.size()));
  items_.insert(index, item);
  item_index_ = items_.indexOf(text_);
  Changed();
}

void ComboBox::DeleteItem(int index) {
  if (index < 0 || index >= items_.size()) return;
  items_.removeAt(index);
  item_index_ = items_.indexOf(text_);
  Changed();
}

void ComboBox::ClearItems() {
  if (items_.isEmpty()) return;
  items_.clear();
  item_index_ = -1;
  Changed();
}

void ComboBox::SetItemIndex(int index) {
  // An index outside the list drops the selection but leaves the text as it is.
  if (index < 0 || index >= items_.size()) {
    if (item_index_ == -1) return;
    item_index_ = -1;
    Changed();
    return;
  }
  // Set directly instead of through SetText, which would pick the first of several equal entries.
  item_index_ = index;
  const QString text = items_[index];
  if (text_ != text) {
    text_ = text;
    Changed();
    if (OnChange) OnChange();
  } else {
    Changed();
  }
}

void ComboBox::UserSetText(const QString& text) {
  if (!Enabled() || style_ == ComboStyle::DropDownList) return;
  SetText(text);
}

void ComboBox::UserDropDown() {
  if (!Enabled()) return;
  if (OnDropDown) OnDropDown();
}

void ComboBox::UserChoose(int index) {
  if (!Enabled() || index < 0 || index >= items_.size()) return;
  SetItemIndex(index);
  if (OnClick) OnClick();
}

}  // namespace qv::form
