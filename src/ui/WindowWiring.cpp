// Ties the life cycle's handlers to the controls of the main window.
#include "ui/MainSyncForm.h"

namespace qv::ui {

void TMainSyncForm::WireWindowHandlers() {
  // Expand and collapse.
  ShowOptionsButton.OnClick = [this] { ShowOptionsButtonClick(); };
  ExpandOptions1.OnClick = [this] { ShowOptionsButtonClick(); };

  // Pages: a tab shows its page and checks its menu item.
  TabSet1.OnChange = [this](int tab, bool& allow) { TabSet1Change(tab, allow); };
  TabSet1.OnClick = [this] {
    Notebook1.SetPageIndex(TabSet1.TabIndex());
    SetTabs1AndMenus(TabSet1.TabIndex());
  };
  TabSet2.OnChange = [this](int tab, bool& allow) { TabSet2Change(tab, allow); };
  TabSet2.OnClick = [this] {
    const int tab = TabSet2.TabIndex();
    if (tab >= 0 && tab < TabSet2.Tabs().size()) Notebook2.SetActivePage(TabSet2.Tabs()[tab]);
    SetTabs2AndMenus(tab);
  };
  DirectorySelections1.OnClick = [this] { SetTabs1AndMenus(0); };
  Synchronization1.OnClick = [this] { SetTabs1AndMenus(1); };
  BuildBatchList1.OnClick = [this] { SetTabs1AndMenus(2); };
  FileOptions1.OnClick = [this] { SetTabs2AndMenus(0); };
  Compression1.OnClick = [this] { SetTabs2AndMenus(1); };
  ReportingOptions1.OnClick = [this] { SetTabs2AndMenus(2); };
  RunBatchLists1.OnClick = [this] { SetTabs2AndMenus(3); };
  Replicate1.OnClick = [this] { SetTabs2AndMenus(4); };
  // The picture on the Folder Selection page leads to the Synchronize page.
  Image1.OnMouseUp = [this](form::MouseButton button, form::ShiftState, int, int) {
    if (button == form::MouseButton::Left) SetTabs1AndMenus(1);
  };

  // Options menu toggles.
  DisplayMessages.OnClick = [this] { DisplayMessages.SetChecked(!DisplayMessages.Checked()); };
  SaveSettingsOnExit1.OnClick = [this] {
    SaveSettingsOnExit1.SetChecked(!SaveSettingsOnExit1.Checked());
  };
  ShowHints1.OnClick = [this] { ShowHints1Click(); };
  EnablePopUpMenus1.OnClick = [this] { EnablePopUpMenus1Click(); };
  SortFileLists1.OnClick = [this] { SortFileLists1Click(); };

  // Help menu.
  AboutQuorvane1.OnClick = [this] { AboutQuorvane1Click(); };
  mnuCustom1.OnClick = [this] { mnuCustom1Click(); };
  QVHelpMnu2.OnClick = [this] { QVHelpMnu2Click(); };

  // Exit, closing, showing, minimize and restore.
  Exit1.OnClick = [this] { Exit1Click(); };
  CloseButton.OnClick = [this] { Exit1Click(); };
  OnCloseQuery = [this](bool& can_close) { FormCloseQuery(can_close); };
  OnClose = [this] { FormClose(); };
  OnShow = [this] { FormShow(); };
  QObject::connect(this, &form::Control::changed, this, [this] { WatchWindowState(); });

  // The pointer while busy.
  for (form::Control* c :
       std::initializer_list<form::Control*>{&ShowOptionsButton, &CloseButton, &StopButton,
                                             &TabSet1, &TabSet2, &DisplayReportFormButton})
    c->OnMouseMove = [this](form::ShiftState, int, int) { UseArrowCursor(); };
  for (form::Control* c : std::initializer_list<form::Control*>{
           &MsgPanel, &StatusPanel, &Notebook1, &Notebook2, &MasterControlPanel,
           &FileAttributesGroup, &FileFiltersGroup, &FileExclusionsGroup, &FileDatesGroup,
           &MiscFileOptionsGroup, &LogFileSettingsGroup, &LogIncludeGroup, &ReportingGroup,
           &BatchSyncGrid})
    c->OnMouseMove = [this](form::ShiftState, int, int) { CheckCursor(); };
}

}  // namespace qv::ui
