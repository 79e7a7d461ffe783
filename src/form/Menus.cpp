#include "form/Menus.h"

namespace qv::form {

void MenuItem::SetChecked(bool on) {
  if (checked_ == on) return;
  checked_ = on;
  Changed();
}

void MenuItem::Click() {
  if (OnClick) OnClick();
}

void MenuItem::UserClick() {
  if (!Enabled() || !Visible() || IsSeparator()) return;
  Click();
}

void Menu::SetAutoPopup(bool on) {
  if (auto_popup_ == on) return;
  auto_popup_ = on;
  Changed();
}

namespace {
MenuItem* FindShortCut(const std::vector<MenuItem*>& items, const QString& shortcut) {
  // Hidden items keep their shortcuts: a hidden item is how a window offers a key
  // command without a menu entry.
  for (MenuItem* item : items) {
    if (item->Enabled() && !item->ShortCut().isEmpty() &&
        item->ShortCut().compare(shortcut, Qt::CaseInsensitive) == 0)
      return item;
    if (MenuItem* sub = FindShortCut(item->Items(), shortcut)) return sub;
  }
  return nullptr;
}
}  // namespace

bool Menu::UserShortCut(const QString& shortcut) {
  MenuItem* item = FindShortCut(items_, shortcut);
  if (!item) return false;
  item->Click();
  return true;
}

void Menu::Popup() {
  if (OnPopup) OnPopup();
}

}  // namespace qv::form
