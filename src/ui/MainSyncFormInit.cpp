// The design-time state of the main window: captions, hints, initial states, the menu
// trees and the page structure. Handlers are attached by the subsystems that own them.
#include <QStringList>
#include <initializer_list>

#include "engine/KeptVersions.h"
#include "engine/Texts.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {

// Gives the main window the look and values it has before any settings are applied. Tables of
// captions and hints go through ApplyTexts, the menu tables through FillMenu and FillPopup, and
// both batch grids through InitBatchGrid, so InitControls is mostly data with a few setter calls
// after each table. It works page by page, and within a page the order counts: sizes come before
// cells, item lists before the selected index, and menu items are added in the order they appear.
// Controls that make no sense yet start disabled or hidden, and other code turns them on as the
// state changes.
constexpr auto kWindowCaption = "Quorvane Version 3.4 for Win95/NT";
constexpr auto kZero = "0";
// The mask and kBlankDate belong together: the blank text has two spaces wherever the mask takes
// two digits and a slash wherever it has one, eight characters in all. Change the layout of one
// and the other must follow.
constexpr auto kDateMask = "!99/99/00;1; ";
constexpr auto kBlankDate = "  /  /  ";
// One tick a second is enough because the elapsed time is shown in whole seconds. Timer2Timer
// works out the time from the stored start and does not count ticks, so a late or lost tick causes
// no lasting error.
constexpr int kElapsedTimerMs = 1000;
constexpr int kComboLines = 10;

// Pages of the two page areas; the tab sets show the first three and five of them.
const QStringList kUpperPages = texts::kUpperTabs;
// The two extra pages are appended at the end so that an index means the same page in TabSet2 and
// in Notebook2. They get no tab of their own; a page inserted further forward would shift the
// pages behind it.
const QStringList kOptionPages = texts::kOptionTabs + QStringList{"Replicate", "Target Delta"};
// Bounds the loop that fills TabSet2 from kOptionPages, so it must not exceed the length of that
// list. A new page that should have a tab needs a place among the first entries and a higher count
// here.
constexpr int kOptionTabCount = 5;

// Batch grids: 32 columns, a header row and the item numbers in the fixed first column.
constexpr int kBatchColumns = 32;
// Counts the header, so a fresh grid has five item rows, numbered 1 to 5.
constexpr int kBatchResetRows = 6;
// Column layout shared by both batch grids: 0 holds the item number, 1 the source folder, 2 a
// narrow gap, 3 the target folder, and 4 to 31 the 28 option columns. Moving one of these
// constants moves the data of both grids.
constexpr int kBatchSourceCol = 1;
constexpr int kBatchSpacerCol = 2;
constexpr int kBatchTargetCol = 3;
constexpr int kBatchFirstOptionCol = 4;
constexpr int kBatchSpacerWidth = 8;
// Item numbers are short: the room goes to the folder columns, whose headings then show whole.
constexpr int kBatchNumberWidth = 28;

// Delta list grid: 10 text columns, an untitled header row, the first widths fixed.
constexpr int kDeltaColumns = 10;
// Covers columns 0 to 3; the remaining six take kDeltaOtherWidth. The loop that applies them asks
// the array for its size, so a width can be added here without touching the loop.
constexpr int kDeltaWidths[] = {92, 94, 86, 97};
constexpr int kDeltaOtherWidth = 64;

// One row of a caption table. A null caption or hint means "leave it as it is", while an empty
// string really sets an empty text: the path labels use "" and the list boxes use null.
struct Text {
  form::Control* control;
  const char* caption;
  const char* hint;
};

// One row of a menu table; the order of the rows is the order on screen. A null shortcut means
// none is set.
struct MenuEntry {
  form::MenuItem* item;
  const char* caption;
  const char* shortcut;
};

// Both texts are read as UTF-8 and turned into QString before they are handed over, so the
// controls do not depend on the temporary table. The two null checks are separate because many
// rows give only a hint or only a caption.
void ApplyTexts(std::initializer_list<Text> texts) {
  for (const Text& t : texts) {
    if (t.caption) t.control->SetCaption(QString::fromUtf8(t.caption));
    if (t.hint) t.control->SetHint(QString::fromUtf8(t.hint));
  }
}

// Fills a menu item's sub-items in menu order.
void FillMenu(form::MenuItem& parent, std::initializer_list<MenuEntry> entries) {
  for (const MenuEntry& e : entries) {
    e.item->SetCaption(QString::fromUtf8(e.caption));
    // Skipped for null so that an item without a shortcut is left untouched and is not given an
    // empty one.
    if (e.shortcut) e.item->SetShortCut(QString::fromUtf8(e.shortcut));
    parent.AddItem(e.item);
  }
}

// Same as FillMenu for a pop-up menu, except that the shortcut field is not read: a shortcut
// written in a pop-up table would have no effect. The tables passed to it below all give null
// there.
void FillPopup(form::Menu& menu, std::initializer_list<MenuEntry> entries) {
  for (const MenuEntry& e : entries) {
    e.item->SetCaption(QString::fromUtf8(e.caption));
    menu.AddItem(e.item);
  }
}

// Brings BuildBatchGrid and BatchSyncGrid to the same starting shape, so that a column number
// means the same in both. What differs between them, such as row moving, editing and hidden
// columns, is set by the caller afterwards.
void InitBatchGrid(form::StringGrid& grid) {
  // The size is set first so that the headings and row numbers written below fall inside the grid.
  grid.SetColCount(kBatchColumns);
  grid.SetRowCount(kBatchResetRows);
  grid.SetFixedRows(1);
  grid.SetFixedCols(1);
  grid.SetCell(kBatchSourceCol, 0, texts::kSourceHeading);
  grid.SetCell(kBatchTargetCol, 0, texts::kTargetHeading);
  // Starts at 1 because row 0 is the header; it writes 1 to 5 into the fixed column.
  for (int row = 1; row < kBatchResetRows; ++row) grid.SetCell(0, row, QString::number(row));
  grid.SetColWidth(0, kBatchNumberWidth);
  grid.SetColWidth(kBatchSpacerCol, kBatchSpacerWidth);
  grid.SetRowSelect(true);
}

}  // namespace

// Runs once, before the Wire functions tie handlers to the controls, so the checks, texts and
// selections made here do not set off those handlers. A default that needs a handler's side effect
// must therefore set that up itself, as the disabled and hidden states below do.
void TMainSyncForm::InitControls() {
  SetCaption(QString::fromUtf8(kWindowCaption));
  SetResizable(false);

  // Page areas and tab sets. The option area starts collapsed; no tab is selected
  // until the settings are applied.
  Notebook1.SetPages(kUpperPages);
  Notebook2.SetPages(kOptionPages);
  for (const QString& tab : kUpperPages) TabSet1.AddTab(tab);
  // Stops at kOptionTabCount, so the last two option pages exist in Notebook2 but are not offered
  // as tabs.
  for (int i = 0; i < kOptionTabCount; ++i) TabSet2.AddTab(kOptionPages[i]);
  ApplyTexts(
      {{&TabSet1, nullptr, "Main function tabs"}, {&TabSet2, nullptr, "Option setting tabs"}});
  // The separator, the option pages and their tabs are hidden together as one area. Two later
  // settings describe the same collapsed state and must agree with it: ShowOptionsButton is up,
  // and the menu items for the option pages are disabled.
  SeparatorPanel.SetVisible(false);
  Notebook2.SetVisible(false);
  TabSet2.SetVisible(false);

  // Folder Selection page.
  ApplyTexts({
      {&Label35, "Source:", "Selected source path"},
      {&SourcePath, "", "Selected source path"},
      {&Label30, "Target:", "Selected target path"},
      {&TargetPath, "", "Selected target path"},
      {&Label10, "Available Drive Space:", "Available space on source drive"},
      {&SDriveSpaceValue, kZero, "Available space on source drive"},
      {&Label11, "Available Drive Space:", "Available space on target drive"},
      {&TDriveSpaceValue, kZero, "Available space on target drive"},
      {&SourceDriveBox, nullptr, "Change source drive"},
      {&TargetDriveBox, nullptr, "Change target drive"},
      {&SourceViewCompressed, "View Compressed", "Display compressed folder file contents"},
      {&TargetViewCompressed, "View Compressed", nullptr},
      {&DirectoryListBox1, nullptr, "Source folder selection"},
      {&DirectoryListBox2, nullptr, "Target folder selection"},
      {&SourceFileList, nullptr, "Source folder file list"},
      {&TargetFileList, nullptr, "Target folder file list"},
      {&SDirSizeLabel, "Folder Size:", "Current source folder size"},
      {&SourceDirSize, kZero, "Current source folder size"},
      {&Label19, "Folder Size:", "Current target folder size"},
      {&TargetDirSize, kZero, "Current target folder size"},
      {&Label9, "File Count:", "Current source folder file count"},
      {&SourceFileCount, kZero, "Current source folder file count"},
      {&Label21, "File Count:", "Current target folder file count"},
      {&TargetFileCount, kZero, "Current target folder file count"},
      {&Image1, nullptr, "Go to Synchronize screen"},
      {&SourceFolderBox, nullptr, "Type or paste the source folder, then press Enter"},
      {&TargetFolderBox, nullptr, "Type or paste the target folder, then press Enter"},
      {&SourceFolderButton, "...", "Choose the source folder in a folder dialog"},
      {&TargetFolderButton, "...", "Choose the target folder in a folder dialog"},
  });
  // The folder boxes show the current folders; the path labels stay the listing's record.
  SourcePath.SetVisible(false);
  TargetPath.SetVisible(false);
  SourceViewCompressed.SetEnabled(false);
  TargetViewCompressed.SetEnabled(false);
  SourceFileList.SetMultiSelect(true);
  TargetFileList.SetMultiSelect(true);

  // Synchronize page. Path captions are filled from the folder lists later.
  ApplyTexts({
      {&SyncOptUseCompression, "Use Compression", "Toggle compression feature on/off"},
      {&SyncOptIncludeSub, "Include Sub-Folders", "Include/exclude sub-folders in syncronization"},
      {&FolderCountLabel, "Folder Count:", "Folders remaining to be synchronized"},
      {&PreFolderCount, kZero, "Folders remaining to be synchronized"},
      {&FolderGauge, nullptr, "Percentage of source folders processed"},
      {&Label18, "Folder File:", "File count within current folder"},
      {&CurrentFileNo, kZero, "Files completed within current folder"},
      {&Label31, "of", "File count within current dir"},
      {&DirFileCount, kZero, "Files in current folder requiring synchronization"},
      {&DirGauge, nullptr, "Percentage of bytes processed in source folder"},
      {&Label17, "Source:", "Source file path"},
      {&SyncSource, "", "Source file path"},
      {&Label27, "Target:", "Target file path"},
      {&SyncTarget, "", "Target file path"},
      {&Label16, "File Name:", "Current file name"},
      {&CurrentFileName, "none", "Current file name"},
      {&Label1, "File Size:", "Current file size"},
      {&ActiveFileSize, kZero, "Current file size"},
      {&CompressionMessage, "Compressing", "Current file size"},
      {&FileGauge, nullptr, "Percentage of current file processed"},
      {&Label4, "Avail. Target Space:", "Space remaining on target drive"},
      {&RemainingTargetSpace, kZero, "Space remaining on target drive"},
      {&SyncOptAdd, "Added:", "Files added"},
      {&TotFilesAdded, kZero, "Files added"},
      {&SyncOptUpdate, "Updated:", "Files updated"},
      {&TotFilesUpdated, kZero, "Files updated"},
      {&Label26, "Files Included:", "Total files checked"},
      {&TotalFilesCheckedValue, kZero, "Files that meet inclusion/exclusion criteria"},
      {&Label2, "of", nullptr},
      {&TotalFileCount, kZero, "Total source files checked"},
      {&UseFileDatesLabel, "Use File Dates:", "File dates included"},
      {&Label5, "Elapsed Time:", "Elapsed time of current synchronization"},
      {&ElapsedTime, "0:00:00", "Elapsed time of current operation"},
      {&SyncButton, "&Synchronize Source and Target", "Process selected folders"},
      {&SyncOptReplicate, "Replicate Folders", "Replicate source files/folders in target folder"},
      {&RunBatchList, "Run Batch List", "Process all folders in current batch listing"},
  });
  // IncludeSubFolderOption, AddFilesOption and UpdateFilesOption on the File Options page are
  // checked further down as well, so both pages start out saying the same. Change a default in one
  // place and change it in the other.
  SyncOptIncludeSub.SetChecked(true);
  SyncOptAdd.SetChecked(true);
  SyncOptUpdate.SetChecked(true);
  // The caption is already in place, so showing the message later only takes making the label
  // visible.
  CompressionMessage.SetVisible(false);
  // No batch list is loaded at the start: CurrentBatchFile reads "None" and EditBatch is disabled
  // too.
  RunBatchList.SetEnabled(false);
  for (form::Gauge* gauge : {&FolderGauge, &DirGauge, &FileGauge}) {
    gauge->SetForeColor(form::Color::Red);
    gauge->SetProgress(0);
  }

  // Build Batch Lists page.
  ApplyTexts({
      {&NewBatchFile, "&New", nullptr},
      {&OpenBatchFile, "&Open", nullptr},
      {&SaveBatchFile, "&Save", nullptr},
      {&AddBatchItem, "&Add", nullptr},
      {&UpdateBatchItem, "&Update", nullptr},
      {&DeleteBatchItem, "&Delete", nullptr},
  });
  OpenBatchFileEdit.SetText(QStringLiteral("NewBatch"));
  DescriptionEdit.SetText(texts::kDefaultDescription);
  // Update and Delete start disabled while Add stays available, since a new list has no item to
  // change or remove.
  UpdateBatchItem.SetEnabled(false);
  DeleteBatchItem.SetEnabled(false);
  // Must come before the loop that hides the option columns, because it sets the number of
  // columns. The loop then hides columns 4 to 31 in this grid only; BatchSyncGrid keeps them.
  InitBatchGrid(BuildBatchGrid);
  BuildBatchGrid.SetRowMoving(true);
  // The editor shows only the folders; the option columns stay hidden.
  for (int col = kBatchFirstOptionCol; col < kBatchColumns; ++col)
    BuildBatchGrid.SetColWidth(col, -1);

  // File Options page.
  ApplyTexts({
      {&FileAttributesGroup, "File Attributes", nullptr},
      {&CheckReadOnly, "Read Only", "Include/exclude read-only files"},
      {&CheckSystem, "System", "Include/exclude system files"},
      {&CheckHidden, "Hidden", "Include/exclude hidden files"},
      {&CheckArchive, "Archive", "Include/exclude archive files"},
      {&FileFiltersGroup, "File Filters", nullptr},
      {&IncludeString, nullptr, "Include files with these wildcards"},
      {&FileExclusionsGroup, "File Exclusions", nullptr},
      {&ExcludeString, nullptr, "Exclude filenames with these strings"},
      {&MinFileSizeLabel, "<", nullptr},
      {&MinFileSize, nullptr, "Exclude files < than this number (0=include all)"},
      {&MinFileSizeBytesLabel, "bytes", nullptr},
      {&MaxFileSizeLabel, ">", nullptr},
      {&MaxFileSize, nullptr, "Exclude files > than this number (0=include all)"},
      {&MaxFileSizeBytesLabel, "bytes", nullptr},
      {&FileDatesGroup, "File Dates", nullptr},
      {&UseDatesFromTo, "From:", "Include files dated between these dates"},
      {&UseDateFrom, nullptr, "Include files from this date"},
      {&Label12, "To:", "Include files to this date"},
      {&UseDateTo, nullptr, "Include files to this date"},
      {&TodayFrom, "Today", "Set from date to today's date"},
      {&UseDatesNoDays, "Today and Past", "Include files changed in past number of days"},
      {&PastDaysCount, nullptr, "Include files changed in past number of days"},
      {&Label13, "Days", "Include files changed in past number of days"},
      {&UseDatesAll, "All", "Include all file dates"},
      {&Label14, "From:", nullptr},
      {&Label15, "To:", nullptr},
      {&MiscFileOptionsGroup, "Misc File Options", nullptr},
      {&CreateSubFolder, "Create Sub-Folder", "Create/goto initial source folder in target"},
      {&IncludeSubFolderOption, "Include Sub-Folders",
       "Include/exclude sub-folders in syncronization"},
      {&AddFilesOption, "Add Files", "Add files if they do not exist"},
      {&UpdateFilesOption, "Update Files", "Update older files"},
      {&ReplicateFolders, "Replicate Folders", "Replicate target files/folders with source folder"},
      {&DeleteUnmatched, "Delete Unmatched", "Delete target files with no matching source file"},
      {&CopyLinksAsLinks, "Copy links as links",
       "Copy symbolic links as links with the same text, never what they point to"},
      {&VerifyCopies, "Verify copied files",
       "Read each copy back and compare it with the source before it replaces the target"},
      {&TimeToleranceGroup, "Times equal within", nullptr},
      {&TimeTolerance, nullptr,
       "Times this many seconds apart count as the same (0: the two-second steps of the file "
       "times)"},
      {&TimeToleranceLabel, "seconds", nullptr},
      // The page has no room for the longer "Ignore exact hour shifts": the hint says it.
      {&IgnoreHourShifts, "Ignore hour shifts",
       "Ignore exact hour shifts: times exactly an hour apart count as the same "
       "(daylight-saving shifts of FAT and network targets)"},
  });
  // Only these two attribute boxes are switched on here. CheckSystem and CheckHidden are given no
  // state, so they keep the one the control was created with.
  CheckReadOnly.SetChecked(true);
  CheckArchive.SetChecked(true);
  // DropDown lets the user type a filter that is not in the list, whereas BatchFileLoadList
  // further down uses DropDownList and only allows a pick.
  for (form::ComboBox* box : {&IncludeString, &ExcludeString}) {
    box->SetStyle(form::ComboStyle::DropDown);
    box->SetDropDownCount(kComboLines);
  }
  // Entries are separated by semicolons. The include box takes wildcards and is given a starting
  // text; the exclude box takes plain strings to look for in file names and gets suggestions only,
  // with no text selected here.
  IncludeString.SetItems({"*.*", "*.DOC;*.WKS;"});
  IncludeString.SetText(engine::texts::kAllFiles);
  ExcludeString.SetItems({".SWP;.BAK;.TMP;", ".SWP;.BAK;.TMP;.EXE;.DSM;"});
  // Zero stands for "no limit" in both size boxes, as their hints say, so the starting values
  // filter nothing by size.
  MinFileSize.SetText(QString::fromUtf8(kZero));
  MaxFileSize.SetText(QString::fromUtf8(kZero));
  // The mask goes in before the text, so the blank date is laid into an edit that already has its
  // slashes. Both dates start disabled, and so does the Today button below, which only fills in
  // the first of them.
  for (form::MaskEdit* date : {&UseDateFrom, &UseDateTo}) {
    date->SetEditMask(QString::fromUtf8(kDateMask));
    date->SetText(QString::fromUtf8(kBlankDate));
    date->SetEnabled(false);
  }
  TodayFrom.SetEnabled(false);
  PastDaysCount.SetText(QStringLiteral("6"));
  PastDaysCount.SetEnabled(false);
  // ReplicateFolders and DeleteUnmatched are deliberately absent from the boxes checked here: the
  // options that delete target files must be switched on by the user or by the settings.
  CreateSubFolder.SetChecked(true);
  IncludeSubFolderOption.SetChecked(true);
  AddFilesOption.SetChecked(true);
  UpdateFilesOption.SetChecked(true);
  CopyLinksAsLinks.SetChecked(true);
  // Zero does not ask for exactly equal times; it selects the two-second steps described in the
  // hint.
  TimeTolerance.SetText(QStringLiteral("0"));

  // Compression page: everything but the main switch starts disabled.
  ApplyTexts({
      {&UseCompression, "Use Compression", "Toggle compression feature on/off"},
      {&CompressionSpeed, "Compression Speed", "Set compression speed and level of compression"},
      {&CompressExpand, "Compress/Expand", "Set compression mode to Compress or Expand"},
      {&PasswordEncrypt, "Password - Encryption", "Set password to encrypt compressed files"},
      {&SavePassword, "Save Password", "Save password to encrypted string in PWL file"},
      {&ChgPassWordButton, "Change Password", "Display password change dialog box"},
      {&TraditionalEncryption, "Traditional (weak)",
       "Encrypt new entries with the zip format's traditional encryption, which every zip tool "
       "opens but which is weak and easily broken (off: AES-256)"},
      {&CompressedFileExtLabel, "Compressed Folder File Extension", nullptr},
      {&CompressedFileExt, nullptr, "Set compressed folder file extension"},
  });
  // Changes a copy of the control's own font, so only the weight differs and the family and size
  // stay as they were.
  form::Font bold = UseCompression.GetFont();
  bold.bold = true;
  UseCompression.SetFont(bold);
  // The selection is kept as a position, so the order of the items carries the meaning. Insert a
  // new choice at the end, or index 0 no longer stands for "Normal".
  CompressionSpeed.SetItems({"Normal", "Maximum Compression", "Maximum Speed"});
  CompressionSpeed.SetItemIndex(0);
  CompressExpand.SetItems({"Compress Target", "Expand Source"});
  CompressExpand.SetItemIndex(0);
  PassWordName.SetPasswordChar(QLatin1Char('*'));
  CompressedFileExt.SetText(texts::kDefaultExt);
  // The list type is spelled out because the addresses are of different control classes and the
  // compiler could not find a common type for a bare brace list. UseCompression, the main switch,
  // is left out so that the page can still be turned on.
  for (form::Control* c : std::initializer_list<form::Control*>{
           &CompressionSpeed, &CompressExpand, &PasswordEncrypt, &PassWordName, &SavePassword,
           &ChgPassWordButton, &TraditionalEncryption, &CompressedFileExtLabel,
           &CompressedFileExt})
    c->SetEnabled(false);

  // Reporting page.
  ApplyTexts({
      {&LogFileSettingsGroup, "Log File Settings", nullptr},
      {&LogIncludeGroup, "Include", nullptr},
      {&ReportUpdateFilesCheck, "Updated Files", "Include updated files in log"},
      {&ReportAddedFilesCheck, "Added Files", "Include new files in log"},
      {&ReportFileErrorsCheck, "File I/O Errors", "Include file I/O errors in log"},
      {&ReportAppErrorsCheck, "Application Errors", "Include application errors in log"},
      {&ReportFileTimeCheck, "File Time", "Include file time in log"},
      {&ReportFileSizeCheck, "File Size", "Include file size in log"},
      {&ReportFileDateCheck, "File Date", "Include file date in log"},
      {&ReportEmptyFoldersCheck, "Empty Folders", "Include empty folders in log"},
      {&ReportDirectoryCreationCheck, "Folder Creation", "Include folder creation in log"},
      {&PreReportButton, "&Create Pre-Sync Report", "Start pre-sync report process"},
      {&UseLogFileCheck, "Use &Log File", "Use/don't use log file"},
      {&LogFileName, nullptr, "Sync report file name"},
      {&ViewLog, "Vi&ew", "View sync report file using notepad"},
      {&ReportLogOverwrite, "&Overwrite", "Overwrite/append sync report file"},
      {&PreReportFileName, nullptr, "Pre-sync report file name"},
      {&ViewPreLog, "V&iew", "View pre-sync report file using notepad"},
      {&ReportPreLogOverwrite, "O&verwrite", "Overwrite/append pre-sync report file"},
      {&ReportingGroup, "Reporting", nullptr},
      {&ListUnMatchedFiles, "Lis&t UnMatched Files", "Build list of un-matched target files"},
      {&UseReportForm, "Use Report &Form", "Use enhanced reporting capability"},
      {&DisplayReportFormButton, "Display &Reports", "Display/hide enhanced reporting screen"},
  });
  LogFileName.SetText(texts::kSyncLogDefault);
  PreReportFileName.SetText(texts::kPreLogDefault);
  UseReportForm.SetChecked(true);

  // Run Batch Lists page.
  ApplyTexts({
      {&Label24, "File Name:", nullptr},
      {&OpenBatchForSync, "&Open", nullptr},
      {&ClearCurrentBatch, "&Clear", nullptr},
      {&EditBatch, "&Edit", nullptr},
      {&Label33, "Description:", nullptr},
      {&CurrentBatchFile, "None", nullptr},
  });
  BatchFileLoadList.SetStyle(form::ComboStyle::DropDownList);
  EditBatch.SetEnabled(false);
  // Gives this grid the same columns as the editor's grid. Its cells are then closed to typing, as
  // this page runs a list and does not change it.
  InitBatchGrid(BatchSyncGrid);
  BatchSyncGrid.SetEditing(false);

  // Replicate page: what becomes of replaced and deleted files, and the mass-deletion guard.
  ApplyTexts({
      {&KeptVersionsGroup, "Kept Versions", nullptr},
      {&KeepVersions, "Keep replaced and deleted files",
       "Move files that a run would replace or delete aside instead of losing them"},
      {&KeepVersionsIn, "Keep in", "Where replaced and deleted files go"},
      {&KeepVersionsDaysLabel, "Remove versions after", nullptr},
      {&KeepVersionsDays, nullptr,
       "Version folders older than this many days are removed at the end of a run (0: never)"},
      {&KeepVersionsDaysUnit, "days (0: never)", nullptr},
      {&KeepVersionsCountLabel, "Keep at most", nullptr},
      {&KeepVersionsCount, nullptr,
       "Only this many version folders, the newest, stay after a run (0: all of them)"},
      {&KeepVersionsCountUnit, "versions (0: all)", nullptr},
      {&MassDeletionGroup, "Mass Deletion Guard", nullptr},
      {&MassDeletionPercentLabel, "Ask before deleting more than", nullptr},
      {&MassDeletionPercent, nullptr, "The share of the target's files a deletion may take"},
      {&MassDeletionPercentUnit, "% of the target's files", nullptr},
      {&MassDeletionMinFilesLabel, "if that is at least", nullptr},
      {&MassDeletionMinFiles, nullptr, "Smaller deletions go ahead whatever their share"},
      {&MassDeletionMinFilesUnit, "files", nullptr},
      {&MassDeletionUnattended, "Allow it in unattended runs",
       "Unattended runs delete that many files too (off: they refuse and keep every file)"},
  });
  // The order of these items must follow the values of engine::KeptPlace, because the next line
  // uses the enum value directly as the item index.
  KeepVersionsIn.SetItems({"versions folder", "desktop trash"});
  KeepVersionsIn.SetItemIndex(int(engine::KeptPlace::kVersionsFolder));
  // Zero switches off each of the two clean-up rules separately: versions are not removed for
  // their age, and their number is not limited.
  KeepVersionsDays.SetText(QString::fromUtf8(kZero));
  KeepVersionsCount.SetText(QString::fromUtf8(kZero));
  // The two limits work together, as the captions read: more than 50 percent of the target's files
  // and at least 100 files. Deleting 300 of 500 files (60 percent) asks first, while deleting 80
  // of 120 (67 percent) goes ahead because it is below 100 files.
  MassDeletionPercent.SetText(QStringLiteral("50"));
  MassDeletionMinFiles.SetText(QStringLiteral("100"));

  // Target Delta page: an empty delta list is the header and one empty row.
  TargetDeltaGrid.SetColCount(kDeltaColumns);
  // With one fixed header row, a second row is needed so that the grid has a body even when the
  // list is empty.
  TargetDeltaGrid.SetRowCount(2);
  TargetDeltaGrid.SetFixedRows(1);
  TargetDeltaGrid.SetFixedCols(0);
  for (int col = 0; col < kDeltaColumns; ++col) {
    // The size, 4, is cast to int to match the type of col. Columns 0 to 3 get 92, 94, 86 and 97,
    // and columns 4 to 9 get 64 each, 753 in total.
    const int n = static_cast<int>(std::size(kDeltaWidths));
    TargetDeltaGrid.SetColWidth(col, col < n ? kDeltaWidths[col] : kDeltaOtherWidth);
  }
  // ShowCounters writes the three values during a run. It compares the caption's text buffer as
  // well as the number, so it does not take the zeros set here for text of its own.
  ApplyTexts({
      {&AddByteLabel, "Bytes to Add", nullptr},
      {&AddByteValue, kZero, nullptr},
      {&UpdateByteLabel, "Bytes to Update", nullptr},
      {&UpdateByteValue, kZero, nullptr},
      {&DeltaCountLabel, "File Count", nullptr},
      {&DeltaCount, kZero, nullptr},
  });

  // Data Holding Area: never shown.
  DataHoldingArea.SetCaption(QStringLiteral("Data Holding Area"));
  // Hidden controls still hold their captions and items, so these labels and lists can serve as
  // storage. The labels start at "0", like the visible counters.
  DataHoldingArea.SetVisible(false);
  for (form::Label* counter :
       {&TotDirCount, &TotFileSize, &TotFileCount, &SDirSize, &TDirSize, &Counter1}) {
    counter->SetCaption(QString::fromUtf8(kZero));
    counter->SetVisible(false);
  }
  for (form::ListBox* list : {&DirDelList, &TargetDirList, &SourceDirList}) list->SetVisible(false);

  // Message panel. Stop is the default and the cancel button, enabled only while busy.
  ApplyTexts({
      {&StatusPanel, "Waiting", nullptr},
      {&StopButton, "&Stop", "Stop current operation"},
      {&ShowOptionsButton, "&Options", "Display/hide extended options"},
      {&CloseButton, "E&xit", "Exit this application"},
  });
  // SetCursor enables the button when the first busy section opens and disables it when the
  // outermost one closes, so it must start disabled to match a busy depth of zero.
  StopButton.SetEnabled(false);
  StopButton.SetDefault(true);
  StopButton.SetCancel(true);
  // Lets the button be released again by a second click; without it a pressed button of this kind
  // would stay down. Up means that the option area is hidden, which is how it starts.
  ShowOptionsButton.SetAllowAllUp(true);
  ShowOptionsButton.SetDown(false);

  Timer2.SetInterval(kElapsedTimerMs);
  // Stays off until StartTimingEvent has stored the start time and reset the caption, because the
  // tick handler measures from that time.
  Timer2.SetTimerEnabled(false);

  // Main menu.
  File1.SetCaption(texts::kFileMenu);
  View1.SetCaption(texts::kViewMenu);
  Options1.SetCaption(QStringLiteral("&Options"));
  Help1.SetCaption(QStringLiteral("&Help"));
  // The four recent folder items are placed at the end with empty captions, so their position in
  // the menu is fixed and only their texts need filling in later.
  FillMenu(File1, {{&LoadDefaultSettings1, "&Load Default Settings", nullptr},
                   {&SaveDefaultData1, "&Save Default Settings", nullptr},
                   {&N1, "-", nullptr},
                   {&FileFix1, "&Verify Compressed File", nullptr},
                   {&N2, "-", nullptr},
                   {&Exit1, "E&xit", nullptr},
                   {&N3, "-", nullptr},
                   {&RecentFolder1, "", nullptr},
                   {&RecentFolder2, "", nullptr},
                   {&RecentFolder3, "", nullptr},
                   {&RecentFolder4, "", nullptr}});
  FillMenu(View1, {{&DirectorySelections1, "F&older Selections", nullptr},
                   {&Synchronization1, "&Synchronization", nullptr},
                   {&BuildBatchList1, "&Build Batch List", nullptr},
                   {&N4, "-", nullptr},
                   {&ExpandOptions1, "&Expand Options", "Ctrl+E"},
                   {&N5, "-", nullptr},
                   {&FileOptions1, "&File Options", nullptr},
                   {&Compression1, "&Compression", nullptr},
                   {&ReportingOptions1, "&Reporting Options", nullptr},
                   {&RunBatchLists1, "R&un Batch Lists", nullptr},
                   {&Replicate1, "Re&plicate", nullptr},
                   {&N6, "-", nullptr},
                   {&DisplayReportingForm1, "&Display Reporting Form", "Ctrl+R"}});
  // Ctrl+E is shown on both items; a key press reaches only the first one in menu order.
  FillMenu(Options1, {{&DisplayMessages, "&Display Errors During Operation", "Ctrl+E"},
                      {&N7, "-", nullptr},
                      {&ShowHints1, "Show &Hints", nullptr},
                      {&EnablePopUpMenus1, "Enable PopUp &Menus", nullptr},
                      {&SortFileLists1, "Sort &File Lists", nullptr},
                      {&SaveSettingsOnExit1, "&Save Settings On Exit", nullptr},
                      {&N8, "-", nullptr},
                      {&SwapSourceandTarget1, "S&wap Source and Target", "Ctrl+S"}});
  FillMenu(Help1, {{&QVHelpMnu2, "Quorvane &Help", "F1"},
                   {&N9, "-", nullptr},
                   {&AboutQuorvane1, "&About Quorvane", "Ctrl+A"},
                   {&mnuCustom0, "-", nullptr},
                   {&mnuCustom1, "", nullptr}});
  // File, View, Options, Help is also the search order for shortcuts. View comes before Options,
  // so Ctrl+E reaches ExpandOptions1 and not DisplayMessages; swapping the two menus would change
  // what the key does.
  for (form::MenuItem* top : {&File1, &View1, &Options1, &Help1}) MainMenu1.AddItem(top);
  // The separator is hidden together with the custom item, otherwise the Help menu would end in a
  // line with nothing below it. Code that shows the item has to show both.
  mnuCustom0.SetVisible(false);
  mnuCustom1.SetVisible(false);
  // Collapsed: the option page items work only while the option area is shown.
  for (form::MenuItem* item : {&FileOptions1, &Compression1, &ReportingOptions1, &RunBatchLists1,
                               &Replicate1, &BuildBatchList1})
    item->SetEnabled(false);

  // Pop-up menus.
  FillPopup(FilePopUpMenu1, {{&OpenFile1, "Open File", nullptr},
                             {&N10, "-", nullptr},
                             {&DeleteFile1, "Delete File", nullptr},
                             {&N11, "-", nullptr},
                             {&ShowFileDetails1, "Show File Details", nullptr},
                             {&N12, "-", nullptr},
                             {&CompressFolder1, "Compress File List", nullptr},
                             {&ConsolidateFolder1, "Consolidate File List", nullptr},
                             {&N13, "-", nullptr},
                             {&ExpandFolder1, "Expand Compressed Folder", nullptr}});
  FillPopup(DirPopUpMenu1, {{&RefreshFileListing1, "Refresh File Listing", nullptr},
                            {&CreateDirectory1, "Create Folder", nullptr},
                            {&N14, "-", nullptr},
                            {&DeleteLocalDir1, "Delete Folder", nullptr}});
  // The pop-up menus are only filled here; this function does not attach them to any control.
  FillPopup(DrivePopupMenu1, {{&MapNetworkDrive1, "Map Network Drive", nullptr},
                              {&DisconnectNetworkDrive1, "Disconnect Network Drive", nullptr},
                              {&RefreshDriveList1, "Refresh Drive List", nullptr}});
}

}  // namespace qv::ui
