// Tab sets and page areas.
#pragma once

#include <QStringList>

#include "form/Control.h"

namespace qv::form {

// Setting TabIndex by program goes through the same change and click handling as a
// click on a tab: OnChange may refuse the change, then OnClick runs.
class TabSet : public Control {
  Q_OBJECT
 public:
  using Control::Control;
  QStringList Tabs() const { return tabs_; }
  void AddTab(const QString& text);
  void SetTabs(const QStringList& tabs);
  int TabIndex() const { return tab_index_; }
  void SetTabIndex(int index);
  void UserClickTab(int index);
  std::function<void(int new_tab, bool& allow)> OnChange;
  std::function<void()> OnClick;

 private:
  QStringList tabs_;
  int tab_index_ = -1;
};

// A stack of named pages; one is shown.
class Notebook : public Control {
  Q_OBJECT
 public:
  using Control::Control;
  QStringList Pages() const { return pages_; }
  void SetPages(const QStringList& pages);
  int PageIndex() const { return page_index_; }
  void SetPageIndex(int index);
  QString ActivePage() const;
  // Selects the page of that name (exact match); an unknown name changes nothing.
  void SetActivePage(const QString& name);
  std::function<void()> OnPageChanged;

 private:
  QStringList pages_;
  int page_index_ = 0;
};

}  // namespace qv::form
