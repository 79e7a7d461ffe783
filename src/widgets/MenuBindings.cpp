// Menu items, menu bars and pop-up menus. Shortcut keys are not given to the actions:
// the form routes each key to its menu model, which runs the first enabled item
// carrying it (see FormBinder); the actions only show the key's text.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "widgets/Bindings.h"

namespace qv::widgets {

MenuItemBinding::MenuItemBinding(form::MenuItem& item, QAction& action, QObject& view,
                                 FormBinder& binder)
    : Binding(item, view, binder),
      item_(item),
      action_(&action),
      menu_(qobject_cast<QMenu*>(&view)) {
  apply_visibility_ = false;
  action.setShortcutContext(Qt::WidgetShortcut);
  connect(&action, &QAction::triggered, this,
          [this] { UserAction([this] { item_.UserClick(); }); });
  Refresh();
}

void MenuItemBinding::Apply() {
  if (!action_) return;
  action_->setSeparator(item_.IsSeparator());
  // A separator's "-" caption only marks it; the style would draw it as a section title.
  QString text = item_.IsSeparator() ? QString() : item_.Caption();
  if (!item_.ShortCut().isEmpty()) {
    text += '\t' + QKeySequence(item_.ShortCut()).toString(QKeySequence::NativeText);
  }
  if (menu_) {
    if (menu_->title() != item_.Caption()) menu_->setTitle(item_.Caption());
  } else if (action_->text() != text) {
    action_->setText(text);
  }
  if (action_->isEnabled() != item_.Enabled()) action_->setEnabled(item_.Enabled());
  if (action_->isVisible() != item_.Visible()) action_->setVisible(item_.Visible());
  // Only a checked item shows its check, as the design's menus do.
  if (action_->isCheckable() != item_.Checked()) action_->setCheckable(item_.Checked());
  if (action_->isChecked() != item_.Checked()) action_->setChecked(item_.Checked());
}

MenuBinding::MenuBinding(form::Menu& menu, QWidget& view, FormBinder& binder)
    : Binding(menu, view, binder), menu_(menu), view_(view) {
  // A pop-up menu shows only when it is opened.
  apply_visibility_ = qobject_cast<QMenuBar*>(&view) != nullptr;
  Refresh();
}

void MenuBinding::Apply() {
  if (qobject_cast<QMenuBar*>(&view_)) ApplyCommon();
}

void MenuBinding::Popup(const QPoint& global_pos) {
  if (!Model() || !menu_.Enabled() || !menu_.AutoPopup()) return;
  menu_.Popup();
  if (auto* popup = qobject_cast<QMenu*>(&view_)) popup->exec(global_pos);
}

}  // namespace qv::widgets
