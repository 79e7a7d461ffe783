/*
 * Keeps a selected index beside a list of names; the index setters drop unchanged or out-of-range
 * values and call Changed() before the final callback.
 */
#include "form/Pages.h"

namespace qv::form {

void TabSet::AddTab(const QString& text) {
  tabs_.append(text);
  Changed();
}

void TabSet::SetTabs(const QStringList& tabs) {
  if (tabs_ == tabs) return;
  tabs_ = tabs;
  // The selection follows position, not text: index 2 with a new list of two becomes -1, without
  // OnChange or OnClick.
  if (tab_index_ >= tabs_.size()) tab_index_ = -1;
  Changed();
}

void TabSet::SetTabIndex(int index) {
  if (index < -1 || index >= tabs_.size() || index == tab_index_) return;
  bool allow = true;
  // The handler still reads the old TabIndex() here; deselecting with -1 also asks it.
  if (OnChange) OnChange(index, allow);
  if (!allow) return;
  tab_index_ = index;
  Changed();
  if (OnClick) OnClick();
}

void TabSet::UserClickTab(int index) {
  if (!Enabled()) return;
  SetTabIndex(index);
}

void Notebook::SetPages(const QStringList& pages) {
  pages_ = pages;
  // An empty list also leaves 0, hence the range check in ActivePage().
  if (page_index_ >= pages_.size()) page_index_ = 0;
  Changed();
}

void Notebook::SetPageIndex(int index) {
  if (index < 0 || index >= pages_.size() || index == page_index_) return;
  page_index_ = index;
  Changed();
  if (OnPageChanged) OnPageChanged();
}

QString Notebook::ActivePage() const {
  return page_index_ >= 0 && page_index_ < pages_.size() ? pages_[page_index_] : QString();
}

void Notebook::SetActivePage(const QString& name) {
  const int index = pages_.indexOf(name);
  if (index >= 0) SetPageIndex(index);
}

}  // namespace qv::form
