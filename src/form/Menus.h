// Menu items, main menus and pop-up menus.
#pragma once

#include <vector>

#include "form/Control.h"

namespace qv::form {

// Setting Checked by program runs nothing: toggle handlers invert the check
// themselves. A click reaches only an enabled, visible item; a shortcut any enabled one.
class MenuItem : public Control {
  Q_OBJECT
 public:
  using Control::Control;
  bool Checked() const { return checked_; }
  void SetChecked(bool on);
  QString ShortCut() const { return shortcut_; }  // e.g. "Ctrl+E", "F1"
  void SetShortCut(const QString& shortcut) { shortcut_ = shortcut; }
  bool IsSeparator() const { return Caption() == "-"; }
  void Click();
  void UserClick();
  // Sub-items, in menu order.
  const std::vector<MenuItem*>& Items() const { return items_; }
  void AddItem(MenuItem* item) { items_.push_back(item); }
  std::function<void()> OnClick;

 private:
  bool checked_ = false;
  QString shortcut_;
  std::vector<MenuItem*> items_;
};

// A menu bar or a pop-up menu: an ordered list of top items.
class Menu : public Control {
  Q_OBJECT
 public:
  using Control::Control;
  const std::vector<MenuItem*>& Items() const { return items_; }
  void AddItem(MenuItem* item) { items_.push_back(item); }
  bool AutoPopup() const { return auto_popup_; }
  void SetAutoPopup(bool on);
  // A key press with this shortcut runs the first enabled item carrying it, in menu
  // order (hidden ones included). Returns whether an item took the key.
  bool UserShortCut(const QString& shortcut);
  // The pop-up menu is about to open.
  void Popup();
  std::function<void()> OnPopup;

 private:
  std::vector<MenuItem*> items_;
  bool auto_popup_ = true;
};

}  // namespace qv::form
