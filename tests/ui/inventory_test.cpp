// The control inventory of the main window and the report window: every control the
// engine, the settings file and the handlers look up by name must exist with the
// right kind, caption, hint and starting state.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "platform/Platform.h"
#include "support/Scripted.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"

namespace qv::ui {
namespace {

using form::Control;

// The kind a row claims for a control. IsKind turns each value into a runtime type check, so a new
// enumerator needs its own case there before any row can use it.
enum class Kind {
  CheckBox,
  RadioButton,
  RadioGroup,
  Edit,
  MaskEdit,
  ComboBox,
  Label,
  Panel,
  Gauge,
  Button,
  SpeedButton,
  MenuItem,
  Menu,
  TabSet,
  Notebook,
  Timer,
  DriveComboBox,
  DirectoryListBox,
  ListBox,
  StringGrid,
};

// Tells whether the object behind a Control pointer has the type a row names. Each case returns
// the cast pointer as a bool: non-null is true, null is false. A cast also succeeds for a derived
// class, so a kind that must not match its derived kind has to rule it out itself, as Edit and
// Button do.
bool IsKind(Control* c, Kind kind) {
  switch (kind) {
    case Kind::CheckBox:
      return dynamic_cast<form::CheckBox*>(c);
    case Kind::RadioButton:
      return dynamic_cast<form::RadioButton*>(c);
    case Kind::RadioGroup:
      return dynamic_cast<form::RadioGroup*>(c);
    case Kind::Edit:
      // The second cast keeps a masked box from passing as a plain one. A row for UseDateFrom must
      // therefore say MaskEdit, and one for MinFileSize must say Edit.
      return dynamic_cast<form::Edit*>(c) && !dynamic_cast<form::MaskEdit*>(c);
    case Kind::MaskEdit:
      return dynamic_cast<form::MaskEdit*>(c);
    case Kind::ComboBox:
      return dynamic_cast<form::ComboBox*>(c);
    case Kind::Label:
      return dynamic_cast<form::Label*>(c);
    case Kind::Panel:
      return dynamic_cast<form::Panel*>(c);
    case Kind::Gauge:
      return dynamic_cast<form::Gauge*>(c);
    case Kind::Button:
      // As with Edit, the more special kind is ruled out: ShowOptionsButton has to be listed as
      // SpeedButton and would fail as Button.
      return dynamic_cast<form::Button*>(c) && !dynamic_cast<form::SpeedButton*>(c);
    case Kind::SpeedButton:
      return dynamic_cast<form::SpeedButton*>(c);
    case Kind::MenuItem:
      return dynamic_cast<form::MenuItem*>(c);
    case Kind::Menu:
      return dynamic_cast<form::Menu*>(c);
    case Kind::TabSet:
      return dynamic_cast<form::TabSet*>(c);
    case Kind::Notebook:
      return dynamic_cast<form::Notebook*>(c);
    case Kind::Timer:
      return dynamic_cast<form::Timer*>(c);
    case Kind::DriveComboBox:
      return dynamic_cast<form::DriveComboBox*>(c);
    case Kind::DirectoryListBox:
      return dynamic_cast<form::DirectoryListBox*>(c);
    case Kind::ListBox:
      return dynamic_cast<form::ListBox*>(c);
    case Kind::StringGrid:
      return dynamic_cast<form::StringGrid*>(c);
  }
  // Reached only by a value that has no case above. Such a row then fails its kind check instead
  // of passing unnoticed.
  return false;
}

// What a user sees first: the caption, or the text of a text box or combo box.
QString Shown(Control* c) {
  // Text boxes and combo boxes are compared by their content. The MinFileSize row, for example,
  // expects "0", which is what the box holds and not a caption.
  if (auto* edit = dynamic_cast<form::Edit*>(c)) return edit->Text();
  if (auto* combo = dynamic_cast<form::ComboBox*>(c)) return combo->Text();
  // Everything else is compared by its caption. The pointer must not be null here; ExpectControls
  // makes sure of that before it calls.
  return c->Caption();
}

// The check mark of the three kinds that have one. The empty optional keeps "cannot be checked"
// apart from "unchecked", so a row that asks for 0 on a plain label fails instead of passing as
// false.
std::optional<bool> CheckedState(Control* c) {
  if (auto* box = dynamic_cast<form::CheckBox*>(c)) return box->Checked();
  if (auto* radio = dynamic_cast<form::RadioButton*>(c)) return radio->Checked();
  if (auto* item = dynamic_cast<form::MenuItem*>(c)) return item->Checked();
  return std::nullopt;
}

// Lies outside the 0 and 1 the rows use, so the one int field has three states: unchecked, checked
// and not compared.
constexpr int kNoCheck = -1;
constexpr const char* kAny = nullptr;  // the row does not check this field

// One row of expectations, filled by position. The last three fields have defaults, so a row can
// stop early, but to reach a later field it must give the ones before it. For example, "kNoCheck,
// true, false" at the end of a row means no check mark is compared, the control is enabled, and it
// is hidden.
struct Expected {
  const char* name;
  Kind kind;
  // Null and "" differ: null skips the comparison, while "" demands that the caption or text is
  // empty, as for the ExcludeString box.
  const char* shown;  // caption or text; kAny to skip
  const char* hint;   // kAny to skip; "" for none
  // With 0 or 1 the row also demands that the control is of a kind that has a check mark at all.
  int checked = kNoCheck;
  // This field and the next have no value that skips them. A row that leaves them out still claims
  // that the control is enabled and visible.
  bool enabled = true;
  bool visible = true;
};

// Looks up each row's control by name in the given form and compares what the row gives. It serves
// the main window and the report window alike. Rows are independent of each other and their order
// has no meaning; controls of the form that no row names are not noticed.
void ExpectControls(const form::Form& form, std::initializer_list<Expected> rows) {
  for (const Expected& row : rows) {
    // Puts the control's name into the failure message. The checks below sit on the same source
    // lines for every row, so without it a failure would not tell which control it is about.
    SCOPED_TRACE(row.name);
    Control* c = form.FindControl(QString::fromUtf8(row.name));
    // Fatal because the lines below use the pointer. An ASSERT leaves only this function: the rows
    // after a control that is not found go unchecked, but the calling test carries on with its own
    // checks.
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(IsKind(c, row.kind));
    // Tests the pointer and not the text, so an expected "" is still compared.
    if (row.shown) {
      EXPECT_EQ(Shown(c), QString::fromUtf8(row.shown));
    }
    if (row.hint) {
      EXPECT_EQ(c->Hint(), QString::fromUtf8(row.hint));
    }
    if (row.checked != kNoCheck) {
      // Has to be fatal, since the next line reads the optional's value.
      ASSERT_TRUE(CheckedState(c).has_value());
      EXPECT_EQ(*CheckedState(c), row.checked == 1);
    }
    // The flags are the control's own. The rows for the report window expect visible labels
    // although that window itself is hidden at start.
    EXPECT_EQ(c->Enabled(), row.enabled);
    EXPECT_EQ(c->Visible(), row.visible);
  }
}

// The window may read the program folder as it grows: keep it in a temporary home.
class InventoryTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so the application object is there before a
  // window is built.
  static void SetUpTestSuite() { test::EnsureCoreApplication(); }

  // Builds a new window for each test. The order counts: the home must exist before the variables
  // can name it, and the variables must be set before the window is constructed.
  void SetUp() override {
    // The folder is made by the member's constructor, which reports failure only through this
    // flag. A fatal failure here makes the framework skip the test body, so no test runs against a
    // folder that was not created.
    ASSERT_TRUE(home_.isValid());
    // All three lead to the same temporary folder, so whichever of them is consulted, the user's
    // own settings stay out of the test. The environment belongs to the whole process, which is
    // why each SetUp sets the variables anew to its own folder.
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "QUORVANE_HOME"})
      qputenv(var, home_.path().toUtf8());
    // Created before the window and released after it, so the scripted services are in place for
    // the window's whole life, its construction and destruction included.
    services_ = std::make_unique<test::ScriptedServices>();
    // The window is handed a pointer to the default platform. The fixture does not own that object
    // and must not delete it.
    form_ = std::make_unique<TMainSyncForm>(&platform::DefaultPlatform());
  }

  // Releases in the reverse order of SetUp, the window first. Both resets do nothing on an empty
  // pointer, so this also holds when SetUp stopped early.
  void TearDown() override {
    form_.reset();
    services_.reset();
  }

  // Valid only between SetUp and TearDown, because it dereferences the pointer without a check.
  TMainSyncForm& Form() { return *form_; }

  // Declared first, hence destroyed last: the folder is removed from the disk only when the window
  // and the services are gone.
  QTemporaryDir home_;
  std::unique_ptr<test::ScriptedServices> services_;
  std::unique_ptr<TMainSyncForm> form_;
};

// The starting state of the file filters and copy options. None of the three date modes is checked
// in a window that has just been built, and the date boxes, the Today button and the day count are
// disabled. Strings are compared character by character, so a changed caption or hint in the
// window needs the same change in its row.
TEST_F(InventoryTest, FileOptionsPage) {
  ExpectControls(
      Form(),
      {
          {"FileAttributesGroup", Kind::Panel, "File Attributes", kAny},
          {"CheckReadOnly", Kind::CheckBox, "Read Only", "Include/exclude read-only files", 1},
          {"CheckSystem", Kind::CheckBox, "System", "Include/exclude system files", 0},
          {"CheckHidden", Kind::CheckBox, "Hidden", "Include/exclude hidden files", 0},
          {"CheckArchive", Kind::CheckBox, "Archive", "Include/exclude archive files", 1},
          {"IncludeString", Kind::ComboBox, "*.*", "Include files with these wildcards"},
          {"ExcludeString", Kind::ComboBox, "", "Exclude filenames with these strings"},
          {"MinFileSize", Kind::Edit, "0", "Exclude files < than this number (0=include all)"},
          {"MaxFileSize", Kind::Edit, "0", "Exclude files > than this number (0=include all)"},
          {"UseDatesFromTo", Kind::RadioButton, "From:", "Include files dated between these dates",
           0},
          {"UseDateFrom", Kind::MaskEdit, "  /  /  ", "Include files from this date", kNoCheck,
           false},
          {"Label12", Kind::Label, "To:", "Include files to this date"},
          {"UseDateTo", Kind::MaskEdit, "  /  /  ", "Include files to this date", kNoCheck, false},
          {"TodayFrom", Kind::Button, "Today", "Set from date to today's date", kNoCheck, false},
          {"UseDatesNoDays", Kind::RadioButton, "Today and Past",
           "Include files changed in past number of days", 0},
          {"PastDaysCount", Kind::Edit, "6", "Include files changed in past number of days",
           kNoCheck, false},
          {"Label13", Kind::Label, "Days", kAny},
          {"UseDatesAll", Kind::RadioButton, "All", "Include all file dates", 0},
          {"Label14", Kind::Label, "From:", ""},
          {"DateFromLabel", Kind::Label, kAny, ""},
          {"Label15", Kind::Label, "To:", ""},
          {"DateToLabel", Kind::Label, kAny, ""},
          {"CreateSubFolder", Kind::CheckBox, "Create Sub-Folder",
           "Create/goto initial source folder in target", 1},
          {"IncludeSubFolderOption", Kind::CheckBox, "Include Sub-Folders",
           "Include/exclude sub-folders in syncronization", 1},
          {"AddFilesOption", Kind::CheckBox, "Add Files", "Add files if they do not exist", 1},
          {"UpdateFilesOption", Kind::CheckBox, "Update Files", "Update older files", 1},
          {"ReplicateFolders", Kind::CheckBox, "Replicate Folders",
           "Replicate target files/folders with source folder", 0},
          {"DeleteUnmatched", Kind::CheckBox, "Delete Unmatched",
           "Delete target files with no matching source file", 0},
      });
}

// Covers what a row cannot express: the entries of the two mask boxes, the state of an unfilled
// date box and the grouping of the date modes.
TEST_F(InventoryTest, FileOptionsListsMasksAndDateGroup) {
  // The order of the entries counts as well as their text. The include box starts with its first
  // entry shown, whereas the exclude box starts empty although it offers two entries, as the
  // FileOptionsPage rows state.
  EXPECT_EQ(Form().IncludeString.Items(), (QStringList{"*.*", "*.DOC;*.WKS;"}));
  EXPECT_EQ(Form().ExcludeString.Items(),
            (QStringList{".SWP;.BAK;.TMP;", ".SWP;.BAK;.TMP;.EXE;.DSM;"}));
  for (form::ComboBox* box : {&Form().IncludeString, &Form().ExcludeString}) {
    EXPECT_EQ(box->Style(), form::ComboStyle::DropDown);
    EXPECT_EQ(box->DropDownCount(), 10);
  }
  for (form::MaskEdit* date : {&Form().UseDateFrom, &Form().UseDateTo}) {
    // Both boxes share one mask. Unfilled, they hold the blank text, which those rows spell as two
    // blanks, a slash, two blanks, a slash and two blanks, and this must not count as a complete
    // date.
    EXPECT_EQ(date->EditMask(), "!99/99/00;1; ");
    EXPECT_EQ(date->Text(), date->BlankText());
    EXPECT_FALSE(date->IsComplete());
  }
  // The three date modes exclude each other.
  ASSERT_EQ(Form().DateModeGroup.Buttons().size(), 3u);
  // All is checked first so that the next line has something to clear. It starts unchecked, so
  // without this step the check below would pass even if the buttons were not grouped.
  Form().UseDatesAll.SetChecked(true);
  Form().UseDatesNoDays.SetChecked(true);
  EXPECT_FALSE(Form().UseDatesAll.Checked());
  EXPECT_FALSE(Form().UseDatesFromTo.Checked());
}

// UseCompression is off at start and is the only enabled control among these rows; each of the
// others is expected to be disabled, the group captions and labels included.
TEST_F(InventoryTest, CompressionPage) {
  ExpectControls(Form(), {
                             {"UseCompression", Kind::CheckBox, "Use Compression",
                              "Toggle compression feature on/off", 0},
                             {"CompressionSpeed", Kind::RadioGroup, "Compression Speed",
                              "Set compression speed and level of compression", kNoCheck, false},
                             {"CompressExpand", Kind::RadioGroup, "Compress/Expand",
                              "Set compression mode to Compress or Expand", kNoCheck, false},
                             {"PasswordEncrypt", Kind::Panel, "Password - Encryption",
                              "Set password to encrypt compressed files", kNoCheck, false},
                             {"PassWordName", Kind::Edit, "", "", kNoCheck, false},
                             {"SavePassword", Kind::Button, "Save Password",
                              "Save password to encrypted string in PWL file", kNoCheck, false},
                             {"ChgPassWordButton", Kind::Button, "Change Password",
                              "Display password change dialog box", kNoCheck, false},
                             {"TraditionalEncryption", Kind::CheckBox, "Traditional (weak)",
                              kAny, 0, false},
                             {"CompressedFileExtLabel", Kind::Label,
                              "Compressed Folder File Extension", kAny, kNoCheck, false},
                             {"CompressedFileExt", Kind::Edit, "ZIP",
                              "Set compressed folder file extension", kNoCheck, false},
                         });
  EXPECT_TRUE(Form().UseCompression.GetFont().bold);
  // The order is part of the check, because ItemIndex is a position in this list: index 0 stands
  // for "Normal" here and for "Compress Target" in the group below. Reordering the entries would
  // change what an index means.
  EXPECT_EQ(Form().CompressionSpeed.Items(),
            (QStringList{"Normal", "Maximum Compression", "Maximum Speed"}));
  EXPECT_EQ(Form().CompressionSpeed.ItemIndex(), 0);
  EXPECT_EQ(Form().CompressExpand.Items(), (QStringList{"Compress Target", "Expand Source"}));
  EXPECT_EQ(Form().CompressExpand.ItemIndex(), 0);
  // The password box must show asterisks in place of what is typed.
  EXPECT_EQ(Form().PassWordName.PasswordChar(), QChar('*'));
}

// Every check box on this page starts unchecked except UseReportForm. The ampersands are part of
// the stored captions and must be matched too: "Vi&ew" and "V&iew" differ only in where the mark
// stands, which keeps the two View buttons apart.
TEST_F(InventoryTest, ReportingPage) {
  ExpectControls(
      Form(),
      {
          {"ReportUpdateFilesCheck", Kind::CheckBox, "Updated Files",
           "Include updated files in log", 0},
          {"ReportAddedFilesCheck", Kind::CheckBox, "Added Files", "Include new files in log", 0},
          {"ReportFileErrorsCheck", Kind::CheckBox, "File I/O Errors",
           "Include file I/O errors in log", 0},
          {"ReportAppErrorsCheck", Kind::CheckBox, "Application Errors",
           "Include application errors in log", 0},
          {"ReportFileTimeCheck", Kind::CheckBox, "File Time", "Include file time in log", 0},
          {"ReportFileSizeCheck", Kind::CheckBox, "File Size", "Include file size in log", 0},
          {"ReportFileDateCheck", Kind::CheckBox, "File Date", "Include file date in log", 0},
          {"ReportEmptyFoldersCheck", Kind::CheckBox, "Empty Folders",
           "Include empty folders in log", 0},
          {"ReportDirectoryCreationCheck", Kind::CheckBox, "Folder Creation",
           "Include folder creation in log", 0},
          {"PreReportButton", Kind::Button, "&Create Pre-Sync Report",
           "Start pre-sync report process"},
          {"UseLogFileCheck", Kind::CheckBox, "Use &Log File", "Use/don't use log file", 0},
          {"LogFileName", Kind::Edit, "Quorvane.Log", "Sync report file name"},
          {"ViewLog", Kind::Button, "Vi&ew", "View sync report file using notepad"},
          {"ReportLogOverwrite", Kind::CheckBox, "&Overwrite", "Overwrite/append sync report file",
           0},
          {"PreReportFileName", Kind::Edit, "PreSync.Log", "Pre-sync report file name"},
          {"ViewPreLog", Kind::Button, "V&iew", "View pre-sync report file using notepad"},
          {"ReportPreLogOverwrite", Kind::CheckBox, "O&verwrite",
           "Overwrite/append pre-sync report file", 0},
          {"ListUnMatchedFiles", Kind::CheckBox, "Lis&t UnMatched Files",
           "Build list of un-matched target files", 0},
          {"UseReportForm", Kind::CheckBox, "Use Report &Form", "Use enhanced reporting capability",
           1},
          {"DisplayReportFormButton", Kind::Button, "Display &Reports",
           "Display/hide enhanced reporting screen"},
      });
}

// The page that runs a batch and the one that edits it, together with their grids. Hints are
// skipped in these rows. EditBatch, UpdateBatchItem and DeleteBatchItem start disabled while no
// batch is loaded, which CurrentBatchFile shows as "None".
TEST_F(InventoryTest, RunBatchListsPageAndBatchGrids) {
  ExpectControls(Form(),
                 {
                     {"Label24", Kind::Label, "File Name:", kAny},
                     {"BatchFileLoadList", Kind::ComboBox, "", kAny},
                     {"OpenBatchForSync", Kind::Button, "&Open", kAny},
                     {"ClearCurrentBatch", Kind::Button, "&Clear", kAny},
                     {"EditBatch", Kind::Button, "&Edit", kAny, kNoCheck, false},
                     {"Label33", Kind::Label, "Description:", kAny},
                     {"CurrentBatchFile", Kind::Label, "None", kAny},
                     {"BatchSyncGrid", Kind::StringGrid, kAny, kAny},
                     {"BatchSDirectoryList", Kind::DirectoryListBox, kAny, kAny},
                     {"BatchSDriveCombo", Kind::DriveComboBox, kAny, kAny},
                     {"BatchTDirectoryList", Kind::DirectoryListBox, kAny, kAny},
                     {"BatchTDriveCombo", Kind::DriveComboBox, kAny, kAny},
                     {"NewBatchFile", Kind::Button, "&New", kAny},
                     {"OpenBatchFile", Kind::Button, "&Open", kAny},
                     {"SaveBatchFile", Kind::Button, "&Save", kAny},
                     {"OpenBatchFileEdit", Kind::Edit, "NewBatch", kAny},
                     {"DescriptionEdit", Kind::Edit, "Batch Directory Synchronization", kAny},
                     {"AddBatchItem", Kind::Button, "&Add", kAny},
                     {"UpdateBatchItem", Kind::Button, "&Update", kAny, kNoCheck, false},
                     {"DeleteBatchItem", Kind::Button, "&Delete", kAny, kNoCheck, false},
                     {"BuildBatchGrid", Kind::StringGrid, kAny, kAny},
                 });
  // Unlike the mask boxes on the file options page, which are of the DropDown style.
  EXPECT_EQ(Form().BatchFileLoadList.Style(), form::ComboStyle::DropDownList);
  // Both grids must start with the same shape and headings, so one loop checks them. The trace
  // names the grid, as the checks are the same lines for both.
  for (form::StringGrid* grid : {&Form().BatchSyncGrid, &Form().BuildBatchGrid}) {
    SCOPED_TRACE(grid->Name().toStdString());
    EXPECT_EQ(grid->ColCount(), 32);
    // One heading row and five batch rows, which is why the row numbers checked below end at "5".
    EXPECT_EQ(grid->RowCount(), 6);
    EXPECT_EQ(grid->FixedRows(), 1);
    EXPECT_EQ(grid->FixedCols(), 1);
    EXPECT_TRUE(grid->RowSelect());
    // Cell takes the column first and the row second: (3, 0) is the fourth column of the heading
    // row, and (0, 5) the number in front of the last row.
    EXPECT_EQ(grid->Cell(1, 0), "Source Directory");
    EXPECT_EQ(grid->Cell(3, 0), "Target Directory");
    EXPECT_EQ(grid->Cell(0, 1), "1");
    EXPECT_EQ(grid->Cell(0, 5), "5");
    // The rows are numbered but hold no folder yet.
    EXPECT_EQ(grid->Cell(1, 1), "");
  }
  EXPECT_TRUE(Form().BuildBatchGrid.RowMoving());
  EXPECT_FALSE(Form().BatchSyncGrid.Editing());
  // The editor shows the folder columns only; the run grid shows them all.
  EXPECT_GT(Form().BuildBatchGrid.ColWidth(3), 0);
  // A width of -1 marks a column that is not shown. The grid has 32 columns, numbered 0 to 31, so
  // columns 4 and 31 are the first one after the target folder and the very last.
  EXPECT_EQ(Form().BuildBatchGrid.ColWidth(4), -1);
  EXPECT_EQ(Form().BuildBatchGrid.ColWidth(31), -1);
  // The same column that is hidden in the editor has a real width in the run grid.
  EXPECT_GT(Form().BatchSyncGrid.ColWidth(4), 0);
}

// The progress counters, the gauges and the short copies of the main options. The five SyncOpt
// boxes are expected to start as their counterparts on the option pages do: compression and
// replicate off; sub-folders, add and update on. SyncSource and SyncTarget are not compared, since
// their text follows the chosen folders. RunBatchList starts disabled and unchecked.
TEST_F(InventoryTest, SynchronizePage) {
  ExpectControls(
      Form(),
      {
          {"SyncOptUseCompression", Kind::CheckBox, "Use Compression",
           "Toggle compression feature on/off", 0},
          {"SyncOptIncludeSub", Kind::CheckBox, "Include Sub-Folders",
           "Include/exclude sub-folders in syncronization", 1},
          {"FolderCountLabel", Kind::Label,
           "Folder Count:", "Folders remaining to be synchronized"},
          {"PreFolderCount", Kind::Label, "0", "Folders remaining to be synchronized"},
          {"FolderGauge", Kind::Gauge, kAny, "Percentage of source folders processed"},
          {"Label18", Kind::Label, "Folder File:", "File count within current folder"},
          {"CurrentFileNo", Kind::Label, "0", "Files completed within current folder"},
          {"Label31", Kind::Label, "of", "File count within current dir"},
          {"DirFileCount", Kind::Label, "0", "Files in current folder requiring synchronization"},
          {"DirGauge", Kind::Gauge, kAny, "Percentage of bytes processed in source folder"},
          {"Label17", Kind::Label, "Source:", "Source file path"},
          {"SyncSource", Kind::Label, kAny, "Source file path"},
          {"Label27", Kind::Label, "Target:", "Target file path"},
          {"SyncTarget", Kind::Label, kAny, "Target file path"},
          {"Label16", Kind::Label, "File Name:", "Current file name"},
          {"CurrentFileName", Kind::Label, "none", "Current file name"},
          {"Label1", Kind::Label, "File Size:", "Current file size"},
          {"ActiveFileSize", Kind::Label, "0", "Current file size"},
          {"CompressionMessage", Kind::Label, "Compressing", "Current file size", kNoCheck, true,
           false},
          {"FileGauge", Kind::Gauge, kAny, "Percentage of current file processed"},
          {"Label4", Kind::Label, "Avail. Target Space:", "Space remaining on target drive"},
          {"RemainingTargetSpace", Kind::Label, "0", "Space remaining on target drive"},
          {"SyncOptAdd", Kind::CheckBox, "Added:", "Files added", 1},
          {"TotFilesAdded", Kind::Label, "0", "Files added"},
          {"SyncOptUpdate", Kind::CheckBox, "Updated:", "Files updated", 1},
          {"TotFilesUpdated", Kind::Label, "0", "Files updated"},
          {"Label26", Kind::Label, "Files Included:", "Total files checked"},
          {"TotalFilesCheckedValue", Kind::Label, "0",
           "Files that meet inclusion/exclusion criteria"},
          {"Label2", Kind::Label, "of", ""},
          {"TotalFileCount", Kind::Label, "0", "Total source files checked"},
          {"UseFileDatesLabel", Kind::Label, "Use File Dates:", "File dates included"},
          {"Label5", Kind::Label, "Elapsed Time:", "Elapsed time of current synchronization"},
          {"ElapsedTime", Kind::Label, "0:00:00", "Elapsed time of current operation"},
          {"MasterControlPanel", Kind::Panel, kAny, kAny},
          {"SyncButton", Kind::Button, "&Synchronize Source and Target",
           "Process selected folders"},
          {"SyncOptReplicate", Kind::CheckBox, "Replicate Folders",
           "Replicate source files/folders in target folder", 0},
          {"RunBatchList", Kind::CheckBox, "Run Batch List",
           "Process all folders in current batch listing", 0, false},
      });
  // A gauge has no caption to compare in a row, so its percentage and colour are checked here.
  for (form::Gauge* gauge : {&Form().FolderGauge, &Form().DirGauge, &Form().FileGauge}) {
    EXPECT_EQ(gauge->PercentDone(), 0);
    EXPECT_EQ(gauge->ForeColor(), form::Color::Red);
  }
}

// The source and target panes side by side. The folder boxes, drive boxes and lists skip their
// text because it depends on the folder and the machine. TargetViewCompressed gives "" as its
// hint, which demands that it has none, unlike its source twin.
TEST_F(InventoryTest, FolderPanes) {
  ExpectControls(
      Form(),
      {
          {"Label35", Kind::Label, "Source:", "Selected source path"},
          // The folder boxes show the chosen folders; the path labels are kept, unseen.
          {"SourcePath", Kind::Label, kAny, "Selected source path", kNoCheck, true, false},
          {"Label30", Kind::Label, "Target:", "Selected target path"},
          {"TargetPath", Kind::Label, kAny, "Selected target path", kNoCheck, true, false},
          {"SourceFolderBox", Kind::Edit, kAny,
           "Type or paste the source folder, then press Enter"},
          {"TargetFolderBox", Kind::Edit, kAny,
           "Type or paste the target folder, then press Enter"},
          {"SourceFolderButton", Kind::Button, "...",
           "Choose the source folder in a folder dialog"},
          {"TargetFolderButton", Kind::Button, "...",
           "Choose the target folder in a folder dialog"},
          {"Label10", Kind::Label, "Available Drive Space:", "Available space on source drive"},
          {"SDriveSpaceValue", Kind::Label, "0", "Available space on source drive"},
          {"Label11", Kind::Label, "Available Drive Space:", "Available space on target drive"},
          {"TDriveSpaceValue", Kind::Label, "0", "Available space on target drive"},
          {"SourceDriveBox", Kind::DriveComboBox, kAny, "Change source drive"},
          {"TargetDriveBox", Kind::DriveComboBox, kAny, "Change target drive"},
          {"SourceViewCompressed", Kind::CheckBox, "View Compressed",
           "Display compressed folder file contents", 0, false},
          {"TargetViewCompressed", Kind::CheckBox, "View Compressed", "", 0, false},
          {"DirectoryListBox1", Kind::DirectoryListBox, kAny, "Source folder selection"},
          {"DirectoryListBox2", Kind::DirectoryListBox, kAny, "Target folder selection"},
          {"SourceFileList", Kind::ListBox, kAny, "Source folder file list"},
          {"TargetFileList", Kind::ListBox, kAny, "Target folder file list"},
          {"SDirSizeLabel", Kind::Label, "Folder Size:", "Current source folder size"},
          {"SourceDirSize", Kind::Label, "0", "Current source folder size"},
          {"Label19", Kind::Label, "Folder Size:", "Current target folder size"},
          {"TargetDirSize", Kind::Label, "0", "Current target folder size"},
          {"Label9", Kind::Label, "File Count:", "Current source folder file count"},
          {"SourceFileCount", Kind::Label, "0", "Current source folder file count"},
          {"Label21", Kind::Label, "File Count:", "Current target folder file count"},
          {"TargetFileCount", Kind::Label, "0", "Current target folder file count"},
          {"Image1", Kind::Panel, kAny, "Go to Synchronize screen"},
      });
  // Several files can be marked at once in either pane. The rows above do not cover this property.
  EXPECT_TRUE(Form().SourceFileList.MultiSelect());
  EXPECT_TRUE(Form().TargetFileList.MultiSelect());
}

// The frame around the pages, plus controls that only hold data. The option area, made of TabSet2,
// Notebook2 and SeparatorPanel, starts hidden, and StopButton starts disabled.
TEST_F(InventoryTest, FrameMessagePanelAndHiddenStorage) {
  ExpectControls(
      Form(),
      {
          {"TabSet1", Kind::TabSet, kAny, "Main function tabs"},
          {"TabSet2", Kind::TabSet, kAny, "Option setting tabs", kNoCheck, true, false},
          {"Notebook1", Kind::Notebook, kAny, kAny},
          {"Notebook2", Kind::Notebook, kAny, kAny, kNoCheck, true, false},
          {"SeparatorPanel", Kind::Panel, kAny, kAny, kNoCheck, true, false},
          {"MsgPanel", Kind::Panel, kAny, kAny},
          {"StatusPanel", Kind::Panel, "Waiting", ""},
          {"StopButton", Kind::Button, "&Stop", "Stop current operation", kNoCheck, false},
          {"ShowOptionsButton", Kind::SpeedButton, "&Options", "Display/hide extended options"},
          {"CloseButton", Kind::Button, "E&xit", "Exit this application"},
          {"Timer2", Kind::Timer, kAny, kAny},
          {"TargetDeltaGrid", Kind::StringGrid, kAny, kAny},
          {"AddByteValue", Kind::Label, "0", kAny},
          {"UpdateByteValue", Kind::Label, "0", kAny},
          {"DeltaCount", Kind::Label, "0", kAny},
          {"DataHoldingArea", Kind::Panel, "Data Holding Area", kAny, kNoCheck, true, false},
      });
  EXPECT_EQ(Form().Caption(), "Quorvane Version 3.4 for Win95/NT");
  // As the default button it is tied to Enter. That is why the folder boxes have to consume the
  // key, which the folder box test checks by expecting the key to come back as 0.
  EXPECT_TRUE(Form().StopButton.Default());
  EXPECT_TRUE(Form().StopButton.Cancel());
  EXPECT_FALSE(Form().ShowOptionsButton.Down());
  EXPECT_EQ(Form().Timer2.Interval(), 1000);
  // The interval is set in advance, but the timer must not be running in a window that has just
  // been built.
  EXPECT_FALSE(Form().Timer2.TimerEnabled());

  EXPECT_EQ(Form().TabSet1.Tabs(),
            (QStringList{"Folder Selection", "Synchronize", "Build Batch Lists"}));
  EXPECT_EQ(Form().TabSet2.Tabs(), (QStringList{"File Options", "Compression", "Reporting",
                                                 "Run Batch Lists", "Replicate"}));
  // Tabs and pages have to agree in name and in order for the main functions; here there is no
  // page without a tab.
  EXPECT_EQ(Form().Notebook1.Pages(), Form().TabSet1.Tabs());
  // Six pages against five tabs: "Target Delta" is the additional one, placed last.
  EXPECT_EQ(Form().Notebook2.Pages(), (QStringList{"File Options", "Compression", "Reporting",
                                                   "Run Batch Lists", "Replicate",
                                                   "Target Delta"}));
  // Every tab selects a page of its name, so no tab reaches the delta page.
  for (const QString& tab : Form().TabSet2.Tabs()) {
    // Reading the page back proves that the name was accepted. A tab whose text matched no page
    // name would show up here.
    Form().Notebook2.SetActivePage(tab);
    EXPECT_EQ(Form().Notebook2.ActivePage(), tab);
  }

  const form::StringGrid& delta = Form().TargetDeltaGrid;
  EXPECT_EQ(delta.ColCount(), 10);
  // One heading row and one row below it, with no fixed column, so data starts at column 0.
  EXPECT_EQ(delta.RowCount(), 2);
  EXPECT_EQ(delta.FixedRows(), 1);
  EXPECT_EQ(delta.FixedCols(), 0);
  // The first four columns have widths of their own and the other six share 64. The array has one
  // entry for each of the ten columns, so a change of the column count has to be made here too.
  const int widths[] = {92, 94, 86, 97, 64, 64, 64, 64, 64, 64};
  for (int col = 0; col < 10; ++col) EXPECT_EQ(delta.ColWidth(col), widths[col]) << col;
  // The grid starts without headings: row 0 is there but empty.
  for (int col = 0; col < 10; ++col) EXPECT_EQ(delta.Cell(col, 0), "") << col;

  for (const char* name :
       {"TotDirCount", "TotFileSize", "TotFileCount", "SDirSize", "TDirSize", "Counter1"}) {
    SCOPED_TRACE(name);
    // Found by name and not through the member, because it is the name that has to stay reachable.
    // A control of another kind under that name gives null as well, so one assertion covers both.
    auto* label = dynamic_cast<form::Label*>(Form().FindControl(name));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Caption(), "0");
    // These labels are never seen at start; their captions merely carry numbers, so each must
    // begin as "0".
    EXPECT_FALSE(label->Visible());
  }
  for (const char* name : {"DirDelList", "TargetDirList", "SourceDirList"}) {
    auto* list = dynamic_cast<form::ListBox*>(Form().FindControl(name));
    // The name is streamed into the message because this loop sets no trace.
    ASSERT_NE(list, nullptr) << name;
    EXPECT_EQ(list->Count(), 0) << name;
  }
}

// One expected menu item. An empty shortcut demands that the item has none, and a caption of "-"
// is a separating line. Unlike Expected, no field can be skipped.
struct MenuRow {
  const char* name;
  const char* caption;
  const char* shortcut;
};

// Compares one menu level with its rows, position by position. In contrast to ExpectControls, the
// order matters and an additional item fails the test. Submenus are not followed; the caller
// passes each level's items itself.
void ExpectMenu(const std::vector<form::MenuItem*>& items, std::initializer_list<MenuRow> rows) {
  // Fatal, because items is indexed below by the number of the row. With unequal lengths the index
  // could run past its end.
  ASSERT_EQ(items.size(), rows.size());
  // Runs beside the loop, since an initializer_list has no index operator.
  size_t i = 0;
  for (const MenuRow& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(items[i]->Name(), QString::fromUtf8(row.name));
    EXPECT_EQ(items[i]->Caption(), QString::fromUtf8(row.caption));
    EXPECT_EQ(items[i]->ShortCut(), QString::fromUtf8(row.shortcut));
    ++i;
  }
}

// Goes through the top level and then each of its four submenus. Hidden items count too: the two
// mnuCustom items have rows although they are not visible. Separators carry names of their own, N1
// to N9 here and N10 to N14 in the popup menus, so no name occurs twice within the window.
TEST_F(InventoryTest, MainMenuOrderCaptionsAndShortcuts) {
  const auto& top = Form().MainMenu1.Items();
  ExpectMenu(top, {{"File1", "&File", ""},
                   {"View1", "&View", ""},
                   {"Options1", "&Options", ""},
                   {"Help1", "&Help", ""}});
  // The four RecentFolder items are there from the start with empty captions.
  ExpectMenu(top[0]->Items(), {{"LoadDefaultSettings1", "&Load Default Settings", ""},
                               {"SaveDefaultData1", "&Save Default Settings", ""},
                               {"N1", "-", ""},
                               {"FileFix1", "&Verify Compressed File", ""},
                               {"N2", "-", ""},
                               {"Exit1", "E&xit", ""},
                               {"N3", "-", ""},
                               {"RecentFolder1", "", ""},
                               {"RecentFolder2", "", ""},
                               {"RecentFolder3", "", ""},
                               {"RecentFolder4", "", ""}});
  ExpectMenu(top[1]->Items(), {{"DirectorySelections1", "F&older Selections", ""},
                               {"Synchronization1", "&Synchronization", ""},
                               {"BuildBatchList1", "&Build Batch List", ""},
                               {"N4", "-", ""},
                               {"ExpandOptions1", "&Expand Options", "Ctrl+E"},
                               {"N5", "-", ""},
                               {"FileOptions1", "&File Options", ""},
                               {"Compression1", "&Compression", ""},
                               {"ReportingOptions1", "&Reporting Options", ""},
                               {"RunBatchLists1", "R&un Batch Lists", ""},
                               {"Replicate1", "Re&plicate", ""},
                               {"N6", "-", ""},
                               {"DisplayReportingForm1", "&Display Reporting Form", "Ctrl+R"}});
  // DisplayMessages carries the same Ctrl+E as ExpandOptions1 in the View menu. The next test
  // settles which of the two the key runs.
  ExpectMenu(top[2]->Items(), {{"DisplayMessages", "&Display Errors During Operation", "Ctrl+E"},
                               {"N7", "-", ""},
                               {"ShowHints1", "Show &Hints", ""},
                               {"EnablePopUpMenus1", "Enable PopUp &Menus", ""},
                               {"SortFileLists1", "Sort &File Lists", ""},
                               {"SaveSettingsOnExit1", "&Save Settings On Exit", ""},
                               {"N8", "-", ""},
                               {"SwapSourceandTarget1", "S&wap Source and Target", "Ctrl+S"}});
  ExpectMenu(top[3]->Items(), {{"QVHelpMnu2", "Quorvane &Help", "F1"},
                               {"N9", "-", ""},
                               {"AboutQuorvane1", "&About Quorvane", "Ctrl+A"},
                               {"mnuCustom0", "-", ""},
                               {"mnuCustom1", "", ""}});
  // Both custom items are present but hidden, and the first must be recognised as a separator from
  // its "-" caption.
  EXPECT_TRUE(Form().mnuCustom0.IsSeparator());
  EXPECT_FALSE(Form().mnuCustom0.Visible());
  EXPECT_FALSE(Form().mnuCustom1.Visible());
  // Every menu item is reachable by name as a menu item.
  for (const form::MenuItem* t : top) {
    // Compares addresses, so the lookup has to return this very item and not just some control
    // with an equal name. The loops cover the top level and the level below it.
    EXPECT_EQ(Form().FindControl(t->Name()), t);
    for (const form::MenuItem* item : t->Items()) EXPECT_EQ(Form().FindControl(item->Name()), item);
  }
}

// Checks which item a shortcut runs. The two menus share one key, so the result hangs on the order
// of the menus: View comes before Options.
TEST_F(InventoryTest, CtrlEReachesExpandOptionsOnly) {
  // Both items carry Ctrl+E; the key runs the first in menu order.
  int expand = 0, messages = 0;
  // The counters take the place of the window's own handlers, so pressing the key only counts and
  // does not open or change anything.
  Form().ExpandOptions1.OnClick = [&] { ++expand; };
  Form().DisplayMessages.OnClick = [&] { ++messages; };
  EXPECT_TRUE(Form().MainMenu1.UserShortCut("Ctrl+E"));
  // Exactly one call is expected, and the next check makes sure the key does not go on to the
  // second item that carries it.
  EXPECT_EQ(expand, 1);
  EXPECT_EQ(messages, 0);
  // The other shortcuts each reach their own item.
  struct Key {
    const char* key;
    form::MenuItem* item;
  };
  // Together with Ctrl+E these are all the shortcuts the main menu rows list.
  const Key keys[] = {{"Ctrl+R", &Form().DisplayReportingForm1},
                      {"Ctrl+S", &Form().SwapSourceandTarget1},
                      {"F1", &Form().QVHelpMnu2},
                      {"Ctrl+A", &Form().AboutQuorvane1}};
  QString reached;
  // The item pointer is copied into each handler, while reached is shared by reference. All
  // handlers are set before any key is pressed, so a key that ran the wrong item would leave that
  // item's name and be caught.
  for (const Key& k : keys) k.item->OnClick = [&reached, item = k.item] { reached = item->Name(); };
  for (const Key& k : keys) {
    SCOPED_TRACE(k.key);
    // Without clearing, the name left by the previous key would still be there if this one reached
    // no item.
    reached.clear();
    EXPECT_TRUE(Form().MainMenu1.UserShortCut(k.key));
    EXPECT_EQ(reached, k.item->Name());
  }
}

// Captions and hints are skipped, since the menu test covers the captions. Only the check marks
// and the two flags matter here. ExpandOptions1 is enabled while the option page items are not.
// SortFileLists1 leaves its mark uncompared but must still be enabled and visible.
TEST_F(InventoryTest, MenuItemStartingStates) {
  ExpectControls(Form(), {
                             {"ExpandOptions1", Kind::MenuItem, kAny, kAny, 0},
                             // Collapsed at start: the option page items wait for the option area.
                             {"FileOptions1", Kind::MenuItem, kAny, kAny, 0, false},
                             {"Compression1", Kind::MenuItem, kAny, kAny, 0, false},
                             {"ReportingOptions1", Kind::MenuItem, kAny, kAny, 0, false},
                             {"RunBatchLists1", Kind::MenuItem, kAny, kAny, 0, false},
                             {"BuildBatchList1", Kind::MenuItem, kAny, kAny, 0, false},
                             {"DisplayReportingForm1", Kind::MenuItem, kAny, kAny, 0},
                             {"DirectorySelections1", Kind::MenuItem, kAny, kAny, 0},
                             {"SortFileLists1", Kind::MenuItem, kAny, kAny, kNoCheck},
                         });
}

// The three menus for files, folders and drives are no part of MainMenu1, so each is compared on
// its own. None of their items has a shortcut.
TEST_F(InventoryTest, PopupMenus) {
  ExpectMenu(Form().FilePopUpMenu1.Items(), {{"OpenFile1", "Open File", ""},
                                             {"N10", "-", ""},
                                             {"DeleteFile1", "Delete File", ""},
                                             {"N11", "-", ""},
                                             {"ShowFileDetails1", "Show File Details", ""},
                                             {"N12", "-", ""},
                                             {"CompressFolder1", "Compress File List", ""},
                                             {"ConsolidateFolder1", "Consolidate File List", ""},
                                             {"N13", "-", ""},
                                             {"ExpandFolder1", "Expand Compressed Folder", ""}});
  ExpectMenu(Form().DirPopUpMenu1.Items(), {{"RefreshFileListing1", "Refresh File Listing", ""},
                                            {"CreateDirectory1", "Create Folder", ""},
                                            {"N14", "-", ""},
                                            {"DeleteLocalDir1", "Delete Folder", ""}});
  ExpectMenu(Form().DrivePopupMenu1.Items(),
             {{"MapNetworkDrive1", "Map Network Drive", ""},
              {"DisconnectNetworkDrive1", "Disconnect Network Drive", ""},
              {"RefreshDriveList1", "Refresh Drive List", ""}});
}

// The report window already exists, hidden, once the main window has been built. The test ties
// three things together for each category number: the tab caption, the control names and the
// accessors that take the number.
TEST_F(InventoryTest, ReportWindow) {
  // Checked before the reference below is bound to it.
  ASSERT_NE(Form().ReportForm1, nullptr);
  TReportForm1& report = *Form().ReportForm1;
  EXPECT_EQ(report.Caption(), "Quorvane - Expanded Reporting Screen");
  EXPECT_FALSE(report.Visible());
  // The position in this list is the category number used throughout the test: 0 is "Added", 4 is
  // "Messages", 5 is "Deletions".
  const QStringList captions = {"Added",     "Updated",  "Excluded",
                                "UnMatched", "Messages", "Deletions"};
  EXPECT_EQ(report.TabbedNotebook1.Tabs(), captions);
  EXPECT_EQ(report.TabbedNotebook1.TabIndex(), 0);

  // The names of the three controls that belong to one category.
  struct Page {
    const char* list;
    const char* count;
    const char* size;
  };
  // Must stay in the order of the captions above. Category 3, for example, pairs "UnMatched" with
  // MemoUnmatched and its two labels.
  const Page pages[] = {
      {"MemoAdded", "AddedItemCount", "AddedFileSizeTotal"},
      {"MemoUpdated", "UpdatedItemCount", "UpdatedFileSizeTotal"},
      {"MemoExcluded", "ExcludedItemCount", "ExcludedFileSizeTotal"},
      {"MemoUnmatched", "UnMatchedItemCount", "UnMatchedFileSizeTotal"},
      {"MemoMessages", "MessagesItemCount", "MessagesFileSizeTotal"},
      {"MemoDeletion", "DeletionItemCount", "DeletionFileSizeTotal"},
  };
  // The bound equals the length of both captions and pages. A new category needs an entry in each
  // and a higher bound.
  for (int category = 0; category < 6; ++category) {
    SCOPED_TRACE(category);
    const Page& page = pages[category];
    EXPECT_EQ(report.PageCaption(category), captions[category]);
    auto* list = dynamic_cast<form::ListBox*>(report.FindControl(page.list));
    ASSERT_NE(list, nullptr);
    // The accessor and the lookup by name have to lead to the same object. Otherwise code that
    // uses the number and code that uses the name would work on different lists.
    EXPECT_EQ(&report.List(category), list);
    EXPECT_TRUE(list->MultiSelect());
    EXPECT_EQ(list->Count(), 0);
    auto* count = dynamic_cast<form::Label*>(report.FindControl(page.count));
    auto* size = dynamic_cast<form::Label*>(report.FindControl(page.size));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(&report.ItemCountLabel(category), count);
    EXPECT_EQ(&report.SizeTotalLabel(category), size);
    EXPECT_EQ(count->Caption(), "0");
    EXPECT_EQ(size->Caption(), "0");
    // True for every category but 4. The size label of the messages page still exists and holds
    // "0"; it is only hidden, together with its caption MessagesSizeCaption in the rows below.
    EXPECT_EQ(size->Visible(), category != 4);  // messages have no sizes
    EXPECT_FALSE(report.ArchiveMark[category]);
  }
  // Controls outside the loop's table. Memo1 and Hide1 must be reachable by name although they are
  // not visible.
  ExpectControls(report, {
                             {"AddedCountCaption", Kind::Label, "Item Count:", kAny},
                             {"AddedSizeCaption", Kind::Label, "File Size Total:", kAny},
                             {"DeletionCountCaption", Kind::Label, "Item Count:", kAny},
                             {"DeletionSizeCaption", Kind::Label, "File Size Total:", kAny},
                             {"MessagesSizeCaption", Kind::Label, "File Size Total:", kAny,
                              kNoCheck, true, false},
                             {"Button1", Kind::Button, "&Close", kAny},
                             {"Memo1", Kind::ListBox, kAny, kAny, kNoCheck, true, false},
                             {"Hide1", Kind::MenuItem, kAny, kAny, kNoCheck, true, false},
                         });
}

// The report window has a menu of its own, with its own names: N1 and File-menu items here are
// other objects than those of the main window, so lookups must go through the right form.
TEST_F(InventoryTest, ReportWindowMenus) {
  TReportForm1& report = *Form().ReportForm1;
  const auto& top = report.MainMenu1.Items();
  // Fatal, since the lines below index the three entries. Only the captions of the top level are
  // compared, not the names.
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0]->Caption(), "&File");
  EXPECT_EQ(top[1]->Caption(), "&Edit");
  EXPECT_EQ(top[2]->Caption(), "&View");
  // Hide1 is listed here although the ReportWindow test expects it to be hidden, so hidden items
  // count towards the length. Its Ctrl+S is separate from the one on SwapSourceandTarget1, which
  // belongs to the main window's menu.
  ExpectMenu(top[0]->Items(), {{"LoadReport1", "&Load Report", ""},
                               {"SaveAs1", "&Save Report", ""},
                               {"N1", "-", ""},
                               {"Print1", "&Print Current List", ""},
                               {"N2", "-", ""},
                               {"Close1", "&Close", ""},
                               {"Hide1", "Hide", "Ctrl+S"}});
  ExpectMenu(top[1]->Items(), {{"Copy1", "&Copy", "Ctrl+C"},
                               {"N3", "-", ""},
                               {"Delete1", "&Delete", "Del"},
                               {"N4", "-", ""},
                               {"SelectAll1", "&Select All", ""},
                               {"UnSelectAll1", "&UnSelect All", ""},
                               {"N5", "-", ""},
                               {"ClearList1", "Clear &List", ""}});
  ExpectMenu(top[2]->Items(), {{"Font1", "&Font", ""}});
  // Offers the commands of the Edit menu in the same order, but as separate items with names
  // ending in 2, without shortcuts and without ampersands in their captions. A command added to
  // one menu does not appear in the other by itself.
  ExpectMenu(report.PopupMenu1.Items(), {{"Copy2", "Copy", ""},
                                         {"N6", "-", ""},
                                         {"Delete2", "Delete", ""},
                                         {"N7", "-", ""},
                                         {"SelectAll2", "Select All", ""},
                                         {"UnSelectAll2", "UnSelect All", ""},
                                         {"N8", "-", ""},
                                         {"ClearList2", "Clear List", ""}});
}

}  // namespace
}  // namespace qv::ui
