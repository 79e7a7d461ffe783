// The settings file QV30.INI through the main window: what a missing file gives, a save and a
// load bringing back every control, the list sections, the recent folders, log trimming at
// load, the old date form, and the save's failures.
#include <gtest/gtest.h>

#include <QFile>
#include <map>

#include "batch/Scramble.h"
#include "batch/StartedWindow.h"
#include "settings/ProfileFile.h"
#include "settings/SettingKeys.h"

namespace qv::test {
namespace {

using ui::TMainSyncForm;

// Every state the settings file keeps, by name, as text.
std::map<QString, QString> Snapshot(const TMainSyncForm& f) {
  // Two tests compare this map as a whole, so a key added here must also get a row in the table of
  // defaults below, and a control that a save keeps but this map leaves out goes unnoticed by
  // both.
  std::map<QString, QString> s;
  auto b = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
  s["MainLeft"] = QString::number(f.Left());
  s["MainTop"] = QString::number(f.Top());
  s["Height"] = QString::number(f.Height());
  s["ShowHints1"] = b(f.ShowHints1.Checked());
  s["EnablePopUpMenus1"] = b(f.EnablePopUpMenus1.Checked());
  // The popup state of the menu is kept beside the tick of EnablePopUpMenus1, so a load that sets
  // the tick without passing it on to the menu shows up as a difference. The Sorted entry further
  // down does the same for SortFileLists1.
  s["FilePopUpMenu1.AutoPopup"] = b(f.FilePopUpMenu1.AutoPopup());
  s["ExpandOptions1"] = b(f.ExpandOptions1.Checked());
  s["TabSet1"] = QString::number(f.TabSet1.TabIndex());
  s["TabSet2"] = QString::number(f.TabSet2.TabIndex());
  s["SaveSettingsOnExit1"] = b(f.SaveSettingsOnExit1.Checked());
  s["DisplayMessages"] = b(f.DisplayMessages.Checked());
  s["SortFileLists1"] = b(f.SortFileLists1.Checked());
  s["SourceFileList.Sorted"] = b(f.SourceFileList.Sorted());
  s["UseCompression"] = b(f.UseCompression.Checked());
  s["CompressExpand"] = QString::number(f.CompressExpand.ItemIndex());
  s["CompressionSpeed"] = QString::number(f.CompressionSpeed.ItemIndex());
  s["CompressedFileExt"] = f.CompressedFileExt.Text();
  s["TraditionalEncryption"] = b(f.TraditionalEncryption.Checked());
  // These boxes are filed under what Name() returns, so the expected tables must spell their keys
  // exactly as the controls name themselves.
  for (const form::CheckBox* box : {&f.UseLogFileCheck,
                                    &f.ReportLogOverwrite,
                                    &f.ReportPreLogOverwrite,
                                    &f.ReportEmptyFoldersCheck,
                                    &f.ReportUpdateFilesCheck,
                                    &f.ReportAddedFilesCheck,
                                    &f.ReportFileDateCheck,
                                    &f.ReportFileTimeCheck,
                                    &f.ReportFileSizeCheck,
                                    &f.ReportFileErrorsCheck,
                                    &f.ReportAppErrorsCheck,
                                    &f.ReportDirectoryCreationCheck,
                                    &f.ListUnMatchedFiles,
                                    &f.UseReportForm,
                                    &f.CheckArchive,
                                    &f.CheckReadOnly,
                                    &f.CheckSystem,
                                    &f.CheckHidden,
                                    &f.CreateSubFolder,
                                    &f.UpdateFilesOption,
                                    &f.AddFilesOption,
                                    &f.IncludeSubFolderOption,
                                    &f.CopyLinksAsLinks,
                                    &f.DeleteUnmatched,
                                    &f.ReplicateFolders,
                                    &f.KeepVersions,
                                    &f.MassDeletionUnattended})
    s[box->Name()] = b(box->Checked());
  s["KeepVersionsIn"] = QString::number(f.KeepVersionsIn.ItemIndex());
  for (const form::Edit* box :
       {&f.KeepVersionsDays, &f.KeepVersionsCount, &f.MassDeletionPercent, &f.MassDeletionMinFiles})
    s[box->Name()] = box->Text();
  s["LogFileName"] = f.LogFileName.Text();
  s["PreReportFileName"] = f.PreReportFileName.Text();
  s["UseDatesFromTo"] = b(f.UseDatesFromTo.Checked());
  s["UseDatesNoDays"] = b(f.UseDatesNoDays.Checked());
  s["UseDatesAll"] = b(f.UseDatesAll.Checked());
  s["UseDateFrom"] = f.UseDateFrom.Text();
  s["UseDateTo"] = f.UseDateTo.Text();
  s["TodayFrom.Enabled"] = b(f.TodayFrom.Enabled());
  s["PastDaysCount"] = f.PastDaysCount.Text();
  s["MinFileSize"] = f.MinFileSize.Text();
  s["MaxFileSize"] = f.MaxFileSize.Text();
  // The delay has no control of its own: it sits in the Tag of the DeleteUnmatched box.
  s["DeleteUnmatchedWarningDelay"] = QString::number(f.DeleteUnmatched.Tag());
  // Joining with a bar keeps the order of the entries visible and shows an empty one at the end as
  // a trailing bar: ".TMP;", ".BAK;" and "" give ".TMP;|.BAK;|". A list holding just one empty
  // entry looks the same as a list with none.
  s["ExcludeString.Items"] = f.ExcludeString.Items().join('|');
  s["ExcludeString"] = f.ExcludeString.Text();
  s["IncludeString.Items"] = f.IncludeString.Items().join('|');
  s["IncludeString"] = f.IncludeString.Text();
  s["BatchFileLoadList.Items"] = f.BatchFileLoadList.Items().join('|');
  // Caption and visibility are folded into one text, so an unused item reads " (hidden)" and an
  // item that has its caption but was left invisible still differs from the expected value.
  for (const form::MenuItem* item :
       {&f.RecentFolder1, &f.RecentFolder2, &f.RecentFolder3, &f.RecentFolder4})
    s[item->Name()] = item->Caption() + (item->Visible() ? "" : " (hidden)");
  s["N3.Visible"] = b(f.N3.Visible());
  return s;
}

// The settings are read while the window starts, so a test that needs a certain file calls
// WriteIni before Start or Restart. The class adds nothing of its own; it gives the tests of this
// file a suite name, and the later blocks of namespace qv::test use it too.
class SettingsFileTest : public StartedWindowTest {};

// No file is written before Start, so each value compared is the one the load falls back to.
// Comparing whole maps makes a missing row fail as well as a wrong one.
TEST_F(SettingsFileTest, MissingFileGivesEveryDefaultOfTheTables) {
  Start();
  const std::map<QString, QString> expected = {
      {"MainLeft", "50"},
      {"MainTop", "100"},
      {"Height", "264"},
      {"ShowHints1", "0"},
      {"EnablePopUpMenus1", "1"},
      {"FilePopUpMenu1.AutoPopup", "1"},
      {"ExpandOptions1", "0"},
      {"TabSet1", "0"},
      {"TabSet2", "0"},
      {"SaveSettingsOnExit1", "1"},
      {"DisplayMessages", "1"},
      {"SortFileLists1", "0"},
      {"SourceFileList.Sorted", "0"},
      {"UseCompression", "0"},
      {"CompressExpand", "0"},
      {"CompressionSpeed", "0"},
      {"CompressedFileExt", "ZIP"},
      {"TraditionalEncryption", "0"},
      {"UseLogFileCheck", "1"},
      {"ReportLogOverwrite", "0"},
      {"ReportPreLogOverwrite", "0"},
      {"ReportEmptyFoldersCheck", "1"},
      {"ReportUpdateFilesCheck", "1"},
      {"ReportAddedFilesCheck", "1"},
      {"ReportFileDateCheck", "1"},
      {"ReportFileTimeCheck", "1"},
      {"ReportFileSizeCheck", "1"},
      {"ReportFileErrorsCheck", "1"},
      {"ReportAppErrorsCheck", "1"},
      {"ReportDirectoryCreationCheck", "1"},
      {"ListUnMatchedFiles", "0"},
      {"UseReportForm", "1"},
      {"CheckArchive", "1"},
      {"CheckReadOnly", "1"},
      {"CheckSystem", "1"},
      {"CheckHidden", "1"},
      {"CreateSubFolder", "1"},
      {"UpdateFilesOption", "1"},
      {"AddFilesOption", "1"},
      {"IncludeSubFolderOption", "1"},
      {"CopyLinksAsLinks", "1"},
      {"DeleteUnmatched", "0"},
      {"ReplicateFolders", "0"},
      {"KeepVersions", "0"},
      {"KeepVersionsIn", "0"},
      {"KeepVersionsDays", "0"},
      {"KeepVersionsCount", "0"},
      {"MassDeletionPercent", "50"},
      {"MassDeletionMinFiles", "100"},
      {"MassDeletionUnattended", "0"},
      {"LogFileName", "Quorvane.Log"},
      {"PreReportFileName", "PreSync.Log"},
      {"UseDatesFromTo", "0"},
      {"UseDatesNoDays", "0"},
      {"UseDatesAll", "1"},
      {"UseDateFrom", "01/01/80"},
      {"UseDateTo", "03/14/26"},
      {"TodayFrom.Enabled", "0"},
      {"PastDaysCount", "3"},
      {"MinFileSize", "0"},
      {"MaxFileSize", "0"},
      {"DeleteUnmatchedWarningDelay", "10"},
      {"ExcludeString.Items", ""},
      {"ExcludeString", ""},
      {"IncludeString.Items", "*.*"},
      {"IncludeString", "*.*"},
      {"BatchFileLoadList.Items", ""},
      {"RecentFolder1", " (hidden)"},
      {"RecentFolder2", " (hidden)"},
      {"RecentFolder3", " (hidden)"},
      {"RecentFolder4", " (hidden)"},
      {"N3.Visible", "0"},
  };
  EXPECT_EQ(Snapshot(*form), expected);
  // The box shows the extension without its point, while the value the window works with carries
  // it.
  EXPECT_EQ(form->CompressedFileExtension, ".ZIP");
  // A missing file is an ordinary first start and must not raise a message.
  EXPECT_TRUE(services.boxes.shown.empty());
}

// The controls are moved away from their defaults, saved, and recorded before and after a restart.
// A control that the save or the load forgets comes back at its default and breaks the comparison,
// which is why a value equal to the default would prove nothing here.
TEST_F(SettingsFileTest, SaveAndLoadBringBackEveryControl) {
  Start();
  TMainSyncForm& f = *form;
  f.SetLeft(120);
  f.SetTop(80);
  f.ShowHints1.Click();
  f.EnablePopUpMenus1.Click();
  f.ShowOptionsButton.Click();
  f.SetTabs2AndMenus(2);
  f.SetTabs1AndMenus(1);
  f.SaveSettingsOnExit1.Click();  // off
  f.DisplayMessages.Click();      // off
  f.SortFileLists1.Click();
  f.UseCompression.SetChecked(true);
  f.CompressExpand.SetItemIndex(1);
  f.CompressionSpeed.SetItemIndex(2);
  f.CompressedFileExt.SetText("ARC");
  f.TraditionalEncryption.SetChecked(true);
  for (form::CheckBox* box : {&f.UseLogFileCheck, &f.ReportEmptyFoldersCheck,
                              &f.ReportFileTimeCheck, &f.ReportAppErrorsCheck, &f.CheckSystem,
                              &f.CheckHidden, &f.CreateSubFolder, &f.IncludeSubFolderOption,
                              &f.CopyLinksAsLinks})
    box->SetChecked(false);
  f.ReportLogOverwrite.SetChecked(true);
  f.ReportPreLogOverwrite.SetChecked(true);
  f.LogFileName.SetText("Mine.Log");
  f.PreReportFileName.SetText("MinePre.Log");
  f.UseDatesFromTo.SetChecked(true);
  f.UseDateFrom.SetText("02/03/99");
  f.UseDateTo.SetText("12/31/25");
  f.PastDaysCount.SetText("9");
  f.MinFileSize.SetText("10");
  f.MaxFileSize.SetText("5000");
  // Deleting unmatched files has to be on for the ReplicateFolders tick below to survive: a load
  // that finds replication stored without it clears replication again.
  f.SetDeleteUnmatchedQuietly(true);
  f.DeleteUnmatched.SetTag(4);
  f.ReplicateFolders.SetChecked(true);
  f.KeepVersions.SetChecked(true);
  f.KeepVersionsIn.SetItemIndex(1);
  f.KeepVersionsDays.SetText("30");
  f.KeepVersionsCount.SetText("7");
  f.MassDeletionPercent.SetText("25");
  f.MassDeletionMinFiles.SetText("40");
  f.MassDeletionUnattended.SetChecked(true);
  // The chosen entry is deliberately not the first one, so that its move to the front can be seen.
  // The empty entry in the middle must survive the trip as well.
  f.ExcludeString.SetItems({".BAK;", "", ".TMP;"});
  f.ExcludeString.SetItemIndex(2);
  f.IncludeString.SetItems({"*.*", "*.DOC;"});
  f.IncludeString.SetItemIndex(1);
  f.BatchFileLoadList.SetItems({"/x/One.SNC", "/x/Two.SNC", ""});
  f.BatchFileLoadList.SetItemIndex(1);
  const QString a = Folder("a"), b2 = Folder("b");
  f.DirectoryListBox1.SetDirectory(a);
  f.DirectoryListBox2.SetDirectory(b2);
  f.SaveSettings();
  // The text after the check is evaluated just when the check fails, so front() is not called on
  // an empty list.
  ASSERT_TRUE(services.boxes.errors.empty()) << services.boxes.errors.front().toStdString();

  std::map<QString, QString> before = Snapshot(f);
  Restart();
  // The reference f was bound before the restart, so the second snapshot goes through form again.
  std::map<QString, QString> after = Snapshot(*form);
  // The selected list entries come first after a load; the pair saved becomes recent folder 1.
  before["ExcludeString.Items"] = ".TMP;|.BAK;|";
  // After a load the first entry is also the one shown. Entry 2 of ".BAK;", "", ".TMP;" was
  // selected, so ".TMP;" leads and the other two follow in their old order.
  before["ExcludeString"] = ".TMP;";
  before["IncludeString.Items"] = "*.DOC;|*.*";
  // Entry 1 was selected, so Two comes before One, while the empty entry keeps its place at the
  // end.
  before["BatchFileLoadList.Items"] = "/x/Two.SNC|/x/One.SNC|";
  before["RecentFolder1"] = a + " >> " + b2;
  before["N3.Visible"] = "1";
  EXPECT_EQ(after, before);

  // The file itself is read as well, because a comparison of two windows says nothing about keys
  // that no snapshot entry covers, nor about the form in which a value is stored.
  const settings::ProfileFile ini = Ini();
  EXPECT_EQ(ini.ReadString(u"Misc Options", u"Compile Date", {}), "December 12, 1996");
  EXPECT_EQ(ini.ReadString(u"Misc Options", u"Windows Version", {}), "WinNT");
  EXPECT_TRUE(ini.Value(u"Application Options", u"ReportLeft").has_value());
  EXPECT_TRUE(ini.Value(u"Application Options", u"ReportTop").has_value());
  EXPECT_EQ(ini.ReadString(u"File Options", u"IncludeString", {}), "*.DOC;");
  EXPECT_EQ(ini.ReadString(u"File Options", u"CopyLinksAsLinks", {}), "0");
  // Dates are stored packed: 3 February 1999 at midnight.
  EXPECT_EQ(ini.ReadInteger(u"File Options", u"UseDateFrom", 0), ((19 << 9) + (2 << 5) + 3) << 16);
  // LogSize is a key that a load honours, as the log test below shows, but a save does not add it
  // to a file that lacks it.
  EXPECT_FALSE(ini.Value(u"Report Options", u"LogSize").has_value());
}

// The input holds one case of each kind. _BLANK_ stands for an empty entry, the filter list starts
// at 1 and has an empty value that is skipped, and the batch list has a gap from 0 to 3 and a
// second key 0, of which the first wins. The load also adds "*.*" to the filters and an empty
// entry to the batch files.
TEST_F(SettingsFileTest, ListSectionsKeepBlanksGapsAndTheLastUsedEntryFirst) {
  WriteIni(
      "[Exclude File List]\r\n0=.BAK;\r\n1=_BLANK_\r\n2=.TMP;\r\n"
      "[Include Filter List]\r\n1=*.TXT\r\n2=\r\n3=*.DOC\r\n"
      "[Batch File List]\r\n0=/b/First.SNC\r\n3=/b/Second.SNC\r\n0=/b/Duplicate.SNC\r\n");
  Start();
  EXPECT_EQ(form->ExcludeString.Items(), QStringList({".BAK;", "", ".TMP;"}));
  EXPECT_EQ(form->ExcludeString.Text(), ".BAK;");
  // Just the entry shown is turned into the working list, with its closing semicolon removed:
  // ".BAK;" gives ".BAK", and ".TMP;" takes no part.
  EXPECT_EQ(form->ExcludeList, QStringList({".BAK"}));
  EXPECT_EQ(form->IncludeString.Items(), QStringList({"*.TXT", "*.DOC", "*.*"}));
  EXPECT_EQ(form->IncludeString.Text(), "*.TXT");
  EXPECT_EQ(form->BatchFileLoadList.Items(), QStringList({"/b/First.SNC", "/b/Second.SNC", ""}));

  form->ExcludeString.SetItemIndex(1);  // the empty entry, used last
  form->BatchFileLoadList.SetItemIndex(1);
  form->SaveSettings();
  const settings::ProfileFile ini = Ini();
  // The entry used last is written first and the rest move down: "" becomes key 0, ".BAK;" key 1,
  // and ".TMP;" stays at key 2. The empty entry has to be written as _BLANK_, since a plain empty
  // value would not be read back as an entry of its own.
  EXPECT_EQ(ini.Keys(u"Exclude File List"), QStringList({"0", "1", "2"}));
  EXPECT_EQ(ini.ReadString(u"Exclude File List", u"0", {}), "_BLANK_");
  EXPECT_EQ(ini.ReadString(u"Exclude File List", u"1", {}), ".BAK;");
  // The filter section counts from 1, unlike the other two lists. Its three keys are the two
  // stored filters and the "*.*" that the load added.
  EXPECT_EQ(ini.Keys(u"Include Filter List"), QStringList({"1", "2", "3"}));
  // Batch files keep their positions; the empty entry's position stays a gap.
  EXPECT_EQ(ini.Keys(u"Batch File List"), QStringList({"0", "1"}));
  // Entry 1 was selected before the save, so the second file now holds position 0.
  EXPECT_EQ(ini.ReadString(u"Batch File List", u"0", {}), "/b/Second.SNC");

  Restart();
  // _BLANK_ at key 0 comes back as an empty first entry, and being first it is also the text
  // shown.
  EXPECT_EQ(form->ExcludeString.Items(), QStringList({"", ".BAK;", ".TMP;"}));
  EXPECT_EQ(form->ExcludeString.Text(), "");
  EXPECT_EQ(form->BatchFileLoadList.Items(), QStringList({"/b/Second.SNC", "/b/First.SNC", ""}));
}

// Here key 1 is present but empty, not _BLANK_. The list must end with a single empty entry,
// neither losing it nor gaining one for the key and another for the addition.
TEST_F(SettingsFileTest, ExcludeSectionWithAnEmptySecondKeyGetsOneAddedEmptyEntry) {
  WriteIni("[Exclude File List]\r\n0=.SWP;\r\n1=\r\n");
  Start();
  EXPECT_EQ(form->ExcludeString.Items(), QStringList({".SWP;", ""}));
}

// The captions are set directly on the menu items, so the starting order is known without a file.
// Two saves then follow, one with a pair that is already listed and one with a new pair.
TEST_F(SettingsFileTest, RecentFoldersRotateWhenSaved) {
  Start();
  const QString s1 = Folder("s1"), t1 = Folder("t1"), s5 = Folder("s5"), t5 = Folder("t5");
  form::MenuItem* items[] = {&form->RecentFolder1, &form->RecentFolder2, &form->RecentFolder3,
                             &form->RecentFolder4};
  const QStringList pairs = {"/p1 >> /q1", "/p2 >> /q2", s1 + " >> " + t1, "/p4 >> /q4"};
  for (int i = 0; i < 4; ++i) items[i]->SetCaption(pairs[i]);
  // The result counts from 1, so 0 is free to mean that the pair is not listed. The upper-case
  // text shows that letter case does not matter in the search.
  EXPECT_EQ(form->FindRecentFolder(pairs[2].toUpper()), 3);
  EXPECT_EQ(form->FindRecentFolder("/none >> /none"), 0);

  // The pair of item 3 (letter case aside) trades places with item 1.
  form->DirectoryListBox1.SetDirectory(s1);
  form->DirectoryListBox2.SetDirectory(t1);
  form->SaveSettings();
  QStringList captions;
  for (auto* item : items) captions << item->Caption();
  // Items 1 and 3 swap and item 2 stays where it is: p1, p2, s1, p4 becomes s1, p2, p1, p4. Moving
  // the others down instead would have given s1, p1, p2, p4.
  EXPECT_EQ(captions, QStringList({pairs[2], pairs[1], pairs[0], pairs[3]}));

  // A fifth pair pushes the others down and the fourth falls off.
  form->DirectoryListBox1.SetDirectory(s5);
  form->DirectoryListBox2.SetDirectory(t5);
  form->SaveSettings();
  captions.clear();
  for (auto* item : items) captions << item->Caption();
  // A pair not yet listed does move the rest down: s1, p2, p1, p4 becomes s5, s1, p2, p1, and p4
  // is lost.
  EXPECT_EQ(captions, QStringList({s5 + " >> " + t5, pairs[2], pairs[1], pairs[0]}));
  const settings::ProfileFile ini = Ini();
  EXPECT_EQ(ini.Keys(u"Recent Folder List"),
            QStringList({"Recent Folder1", "Recent Folder2", "Recent Folder3", "Recent Folder4"}));
  // The file must already hold the order after the move, so the rotation has to come before the
  // list is written.
  EXPECT_EQ(ini.ReadString(u"Recent Folder List", u"Recent Folder4", {}), pairs[0]);

  // Clicking an item selects exactly its two folders.
  form->RecentFolder2.Click();
  EXPECT_EQ(form->DirectoryListBox1.Directory(), s1);
  EXPECT_EQ(form->DirectoryListBox2.Directory(), t1);
  // A pair whose source is gone changes nothing.
  form->RecentFolder3.Click();
  // Item 3 holds "/p2 >> /q2" by now, so the folder chosen by the click on item 2 has to stand.
  EXPECT_EQ(form->DirectoryListBox1.Directory(), s1);
}

// Both sides of the limit are tried: with a limit of 2, a log of 384 bytes is deleted and one of
// 383 bytes is kept. A limit of 0 turns the check off, so even 100000 bytes stay.
TEST_F(SettingsFileTest, LogsPastTheirLimitAreDeletedAtLoad) {
  struct Case {
    int bytes;
    int limit;
    bool kept;
  };
  const Case cases[] = {{384, 2, false}, {383, 2, true}, {100000, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Both logs are written afresh in each round, since the round before may have deleted them.
    // This one is found through the default log name, which the settings below do not give; the
    // other is found through its PreReportFileName key.
    WriteFile(home.Path() + "Quorvane.Log", QByteArray(c.bytes, 'x'));
    WriteFile(home.Path() + "Other.Log", QByteArray(c.bytes, 'x'));
    WriteIni("[Report Options]\r\nLogSize=" + QByteArray::number(c.limit) +
             "\r\nPreReportFileName=Other.Log\r\nPreLogSize=" + QByteArray::number(c.limit) +
             "\r\n");
    Restart();
    EXPECT_EQ(QFile::exists(home.Path() + "Quorvane.Log"), c.kept);
    EXPECT_EQ(QFile::exists(home.Path() + "Other.Log"), c.kept);
  }
}

// Dates written as text are the old form, and in both rounds they are dropped in favour of the
// default range. The user is told just when From-To is in use, because otherwise the dates play no
// part in a run.
TEST_F(SettingsFileTest, OldDateFormShowsTheCompatibilityWarningOnlyWithFromTo) {
  for (const bool from_to : {true, false}) {
    SCOPED_TRACE(from_to);
    services.boxes.shown.clear();
    WriteIni(QByteArray("[File Options]\r\nUseDatesFromTo=") + (from_to ? "1" : "0") +
             "\r\nUseDateFrom=12/01/96\r\nUseDateTo=12/31/96\r\n");
    Restart();
    // This has to stop the test on a mismatch, because the first box is read right after it.
    ASSERT_EQ(services.boxes.shown.size(), from_to ? 1u : 0u);
    if (from_to) {
      EXPECT_EQ(services.boxes.shown[0].text,
                "For compatibility reasons, dates are now being stored as integers in the INI "
                "file.\n\nUpdating To-From dates to: 01/01/80 and 03/14/26 respectively.\n\n"
                "Please verify To-From dates being used in the File Options screen.");
      EXPECT_EQ(services.boxes.shown[0].type, form::MsgType::Warning);
    }
    // The stored 12/01/96 and 12/31/96 are not converted, so the default dates stand here, while
    // the From-To choice itself is kept as stored.
    EXPECT_EQ(form->UseDateFrom.Text(), "01/01/80");
    EXPECT_EQ(form->UseDateTo.Text(), "03/14/26");
    EXPECT_EQ(form->UseDatesFromTo.Checked(), from_to);
    // Saved once, the dates are integers and the warning does not come back.
    form->SaveSettings();
    // The box list outlives the restart, so the warning of the first load must be removed before
    // the second load can be judged.
    services.boxes.shown.clear();
    Restart();
    EXPECT_TRUE(services.boxes.shown.empty());
  }
}

// Each row gives a file fragment, a condition on the started window and a label for the failure
// message. The rows cover values that contradict each other, lie out of range or are unknown, and
// some ordinary ones that have to be applied.
TEST_F(SettingsFileTest, StoredValuesAreSettledAsTheControlsAllow) {
  struct Case {
    const char* ini;
    std::function<bool(const TMainSyncForm&)> holds;
    const char* what;
  };
  // Two rows rest on a small sum. The extension is cut to 10 characters with its point counted, so
  // ABCDEFGHIJKL becomes ".ABCDEFGHI". A stored top of 700 would push the window off the screen,
  // so it ends at 768 - 264 - 25 = 479, where 264 is the window's default height, and a left of
  // -30 becomes 0.
  const Case cases[] = {
      {"[File Options]\r\nUseDatesFromTo=1\r\nUseDatesNoDays=1\r\nUseDatesAll=1\r\n",
       [](auto& f) { return f.UseDatesFromTo.Checked() && f.UseDateFrom.Enabled(); },
       "all three modes on select From-To"},
      {"[File Options]\r\nUseDatesFromTo=0\r\nUseDatesNoDays=0\r\nUseDatesAll=0\r\n",
       [](auto& f) { return f.UseDatesAll.Checked(); }, "none on selects All"},
      {"[File Options]\r\nUseDatesNoDays=1\r\nPastDaysCount=7\r\n",
       [](auto& f) { return f.UseDatesNoDays.Checked() && f.PastDaysCount.Enabled(); },
       "Today and Past"},
      {"[File Options]\r\nDeleteUnmatched=0\r\nReplicateFolders=1\r\n",
       [](auto& f) { return !f.ReplicateFolders.Checked() && !f.DeleteUnmatched.Checked(); },
       "replication needs Delete Unmatched"},
      {"[File Options]\r\nDeleteUnmatched=1\r\nReplicateFolders=1\r\n",
       [](auto& f) { return f.ReplicateFolders.Checked() && f.DeleteUnmatched.Checked(); },
       "replication with Delete Unmatched"},
      {"[Compression Options]\r\nCompressedFileExt=.ARC\r\n",
       [](auto& f) { return f.CompressedFileExtension == ".ARC"; }, "extension with its point"},
      {"[Compression Options]\r\nCompressedFileExt=ABCDEFGHIJKL\r\n",
       [](auto& f) { return f.CompressedFileExtension == ".ABCDEFGHI"; }, "extension cut to 10"},
      {"[Compression Options]\r\nCompressedFileExt=\r\n",
       [](auto& f) { return f.CompressedFileExt.Text() == "ZIP"; }, "empty extension is ZIP"},
      {"[Compression Options]\r\nCompressExpand=7\r\n",
       [](auto& f) { return f.CompressExpand.ItemIndex() == 0; }, "unknown mode is compress"},
      {"[File Options]\r\nKeepVersions=1\r\nKeepVersionsIn=7\r\nKeepVersionsDays=-3\r\n"
       "MassDeletionPercent=250\r\n",
       [](auto& f) {
         // An unknown place falls back to entry 0, while numbers are moved to the nearest end of
         // their range: -3 becomes 0 and 250 becomes 100.
         return f.KeepVersions.Checked() && f.KeepVersionsIn.ItemIndex() == 0 &&
                f.KeepVersionsDays.Text() == "0" && f.MassDeletionPercent.Text() == "100";
       },
       "unknown place is the versions folder, numbers within their range"},
      {"[Application Options]\r\nShowTopMenu=2\r\nShowBottomMenu=3\r\nExpandOptionsDisplay=1\r\n",
       [](auto& f) {
         // The menu items have to follow the pages, and the height grows from the default 264 to
         // 427 once the options are expanded.
         return f.TabSet1.TabIndex() == 2 && f.BuildBatchList1.Checked() &&
                f.TabSet2.TabIndex() == 3 && f.RunBatchLists1.Checked() && f.Height() == 427;
       },
       "stored pages, expanded"},
      {"[Application Options]\r\nShowTopMenu=9\r\n",
       [](auto& f) { return f.TabSet1.TabIndex() == 0; }, "unknown page falls back to 0"},
      {"[Application Options]\r\nMainTop=700\r\nMainLeft=-30\r\n",
       [](auto& f) { return f.Top() == 768 - 264 - 25 && f.Left() == 0; },
       "window fitted on the screen"},
      {"[Application Options]\r\nShowHint=1\r\nMenuAutoPopup=0\r\nSortFileLists=1\r\n",
       [](auto& f) {
         // These look at DirPopUpMenu1 and TargetFileList on purpose: the snapshot records the
         // file menu and the source list, so the other control that each switch drives is covered
         // here.
         return f.ShowHints1.Checked() && !f.DirPopUpMenu1.AutoPopup() && f.TargetFileList.Sorted();
       },
       "menu toggles applied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni(c.ini);
    // The file is replaced and the window restarted for each row, so a key that a row leaves out
    // is at its default and not at the value of the row before.
    Restart();
    EXPECT_TRUE(c.holds(*form));
  }
}

// Three sets of values are in play: page 2 and left 60 from the start, page 1 and left 200 set by
// hand, page 0 and left 10 in the new file. The ones set by hand must win for the window, while
// the changed log name proves that the file was read.
TEST_F(SettingsFileTest, LoadDefaultSettingsKeepsTheWindowAndItsPages) {
  WriteIni("[Application Options]\r\nShowTopMenu=2\r\nMainLeft=60\r\n");
  Start();
  form->SetTabs1AndMenus(1);
  form->SetLeft(200);
  WriteIni(
      "[Application Options]\r\nShowTopMenu=0\r\nMainLeft=10\r\n[Report Options]\r\n"
      "LogFileName=Changed.Log\r\n");
  form->LoadDefaultSettings1.Click();
  EXPECT_EQ(form->TabSet1.TabIndex(), 1);
  EXPECT_EQ(form->Left(), 200);
  EXPECT_EQ(form->LogFileName.Text(), "Changed.Log");
  EXPECT_EQ(form->ListingHold, 0);
}

TEST_F(SettingsFileTest, PasswordFileIsReadAtLoad) {
  // The file has to be there before the start, as the password is read then. It holds the
  // scrambled text and a line end, and neither may reach the password box.
  WriteFile(home.Path() + "Quorvane.PWL", batch::ScramblePassword("s3cret pass").toUtf8() + "\r\n");
  Start();
  EXPECT_EQ(form->PassWordName.Text(), "s3cret pass");
  EXPECT_FALSE(form->SavePassword.Enabled());
}

TEST_F(SettingsFileTest, SaveStopsAtAValueItCannotWrite) {
  Start();
  // A date text that is no date stops the save at that key; the keys before it are written.
  form->LogFileName.SetText("Before.Log");
  form->UseDateFrom.SetText("  /  /  ");
  form->SaveSettings();
  // The message is read by index next, so a wrong count has to end the test here.
  ASSERT_EQ(services.boxes.errors.size(), 1u);
  EXPECT_EQ(services.boxes.errors[0], "'  /  /  ' is not a valid date");
  settings::ProfileFile ini = Ini();
  EXPECT_EQ(ini.ReadString(u"Report Options", u"LogFileName", {}), "Before.Log");
  // No settings file existed before this save, so an absent key means that the save did not get
  // that far. The keys are written in a fixed order, with UseDatesAll after UseDateFrom.
  EXPECT_FALSE(ini.Value(u"File Options", u"UseDatesAll").has_value());

  // A value that cannot stand on one line.
  services.boxes.errors.clear();
  // The date has to be valid again, or the save would stop at it once more before it reached the
  // filter text.
  form->UseDateFrom.SetText("01/01/80");
  form->IncludeString.SetText("*.TXT\r\n*.DOC");
  form->SaveSettings();
  ASSERT_EQ(services.boxes.errors.size(), 1u);
  // A value that would break the line structure of the file is reported with the same message as a
  // file that cannot be written.
  EXPECT_EQ(services.boxes.errors[0], "Unable to write to " + home.Path() + "QV30.INI");
}

TEST_F(SettingsFileTest, NamesHoldingControlCharactersAreLeftOutAndTheirKeysNamed) {
  // A hex escape in a literal takes in every hex digit that follows it, so each one here is
  // followed by a character that is not one, such as the point, the P or the space. The @ marks
  // the place of the NUL, which is put in afterwards.
  QByteArray ini =
      "[Report Options]\r\nLogFileName=Run@.Log\r\nPreReportFileName=Pre\x01.Log\r\n"
      "[Compression Options]\r\nCompressedFileExt=Z\x1fP\r\n"
      "[Batch File List]\r\n0=/data/A\x7f.SNC\r\n1=/data/B.SNC\r\n"
      "[Recent Folder List]\r\nRecent Folder1=/a\x02 >> /b\r\nRecent Folder2=/c >> /d\r\n";
  WriteIni(ini.replace('@', '\0'));  // a literal's NUL would end it
  Start();
  // A refused single value is treated as if its key were missing, so the defaults apply here and
  // in the next two checks.
  EXPECT_EQ(form->LogFileName.Text(), "Quorvane.Log");
  EXPECT_EQ(form->PreReportFileName.Text(), "PreSync.Log");
  EXPECT_EQ(form->CompressedFileExt.Text(), "ZIP");
  // In a list just the bad entry goes: A is dropped, B stays, and the usual empty entry follows.
  EXPECT_EQ(form->BatchFileLoadList.Items(), QStringList({"/data/B.SNC", ""}));
  // The recent folders keep their numbers, so a refused first pair leaves item 1 empty and the
  // second pair does not move up.
  EXPECT_EQ(form->RecentFolder1.Caption(), "");
  EXPECT_EQ(form->RecentFolder2.Caption(), "/c >> /d");
  // The user's trace of a refused value is the error log, which must name the section and the key,
  // and give the character as two hex digits because it could not be seen in print.
  const QString error_log = QString::fromUtf8(ReadProgramFile("QVError.LOG"));
  for (const char* said : {
           "[Report Options] LogFileName, holds the control character \\x00",
           "[Report Options] PreReportFileName, holds the control character \\x01",
           "[Compression Options] CompressedFileExt, holds the control character \\x1F",
           "[Batch File List] 0, holds the control character \\x7F",
           "[Recent Folder List] Recent Folder1, holds the control character \\x02",
       })
    EXPECT_TRUE(error_log.contains(QString::fromLatin1(said))) << said;
}

TEST_F(SettingsFileTest, NumbersTooLargeForTheirKeyAreRefusedAndTheKeysNamed) {
  // Each is 2^32 more than a value that would be taken as it stands, were it cut to an int.
  WriteIni(
      "[Application Options]\r\nMainLeft=4294967496\r\n"
      "[File Options]\r\nDeleteUnmatchedWarningDelay=4294967326\r\n");
  Start();
  // Cut to 32 bits, 4294967496 would become 200 and 4294967326 would become 30. Both would pass
  // for ordinary values, so the defaults 50 and 10 show that the range is checked before the
  // number is narrowed.
  EXPECT_EQ(form->Left(), 50);
  EXPECT_EQ(form->DeleteUnmatched.Tag(), 10);
  const QString error_log = QString::fromUtf8(ReadProgramFile("QVError.LOG"));
  for (const char* said : {
           "Settings file QV30.INI, [Application Options] MainLeft holds 4294967496, which is "
           "outside -2147483648 to 2147483647; 50 is used instead.",
           "Settings file QV30.INI, [File Options] DeleteUnmatchedWarningDelay holds "
           "4294967326, which is outside -2147483648 to 2147483647; 10 is used instead.",
       })
    EXPECT_TRUE(error_log.contains(QString::fromLatin1(said))) << said;
}

// The single byte FC is ü in Latin-1 and is not valid UTF-8, so the file has to be recognised as
// eight-bit text. Writing it back as UTF-8 would turn that one byte into two and change a file the
// user may edit with other tools.
TEST_F(SettingsFileTest, AnEightBitSettingsFileKeepsItsBytesThroughASave) {
  WriteIni("[Report Options]\r\nLogFileName=M\xFCller.Log\r\n[Misc Options] ; by hand\r\n");
  Start();
  EXPECT_EQ(form->LogFileName.Text(), QString::fromUtf8("Müller.Log"));
  form->SaveSettings();
  // The raw bytes are compared, since reading through the parser would hide a change of encoding.
  const QByteArray saved = ReadProgramFile("QV30.INI");
  EXPECT_TRUE(saved.contains("LogFileName=M\xFCller.Log\r\n")) << saved.toStdString();
  // A save writes keys into this section, so it has to find the header despite the text behind the
  // bracket and leave that text in place.
  EXPECT_TRUE(saved.contains("[Misc Options] ; by hand\r\n")) << saved.toStdString();
  Restart();
  EXPECT_EQ(form->LogFileName.Text(), QString::fromUtf8("Müller.Log"));
}

}  // namespace
}  // namespace qv::test

namespace qv::test {

// Every key of a run's settings that a save writes can be given with --set (a key added to
// the settings file and left out of the --set table fails here), and a setting given so is
// what a load applies, over the file's value.
TEST_F(SettingsFileTest, EveryRunSettingOfTheFileCanBeGivenWithSet) {
  // The save serves as the list of keys: whatever it writes into the four sections below is looked
  // up in the table, and the values do not matter. The list sections and Misc Options are not part
  // of the check.
  form->SaveSettings();
  const settings::ProfileFile ini = settings::ReadProfileFile(form->SettingsFilePath());
  const QStringList settable = settings::SettableKeys();
  QStringList missing;
  for (const char* section :
       {"Application Options", "Compression Options", "Report Options", "File Options"}) {
    for (const QString& key : ini.Keys(QString::fromLatin1(section))) {
      if (key == "IncludeString") continue;  // written, never read
      // The table names a key as its section in brackets, a space and the key, for example "[File
      // Options] UseDateFrom", so the name is built in the same form.
      const QString name = QStringLiteral("[%1] %2").arg(QLatin1String(section), key);
      if (!settable.contains(name)) missing << name;
    }
  }
  // The missing names are gathered first, so one failing run lists them all.
  EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();

  settings::SettingOverride setting;
  QString error;
  ASSERT_TRUE(settings::ParseSettingOverride("VerifyCopies=1", &setting, &error))
      << error.toStdString();
  form->SettingOverrides = {setting};
  // The box is cleared first, so a tick found after the load must have been set by it.
  form->VerifyCopies.SetChecked(false);
  form->LoadSettings(nullptr);
  EXPECT_TRUE(form->VerifyCopies.Checked());
}

}  // namespace qv::test

namespace qv::test {

// Every key that a load reads and a save writes: a value other than its default, given in the
// file, is what the next save writes for it. Switches are given the opposite of their default;
// the values below are given for the other keys (and for switches that other ones hold).
TEST_F(SettingsFileTest, EveryKeyComesBackFromALoadAndASaveAsItWasGiven) {
  // The rows are found by key name alone, without the section. Dates count years from 1980: 31
  // December 2025 is 45 * 512 + 12 * 32 + 31 = 23455, and times 65536 that gives 1537146880.
  // UseDatesNoDays needs a row because flipping its default would turn on a second date mode
  // beside From-To.
  const std::map<QString, QString> given = {
      {"MainLeft", "120"},
      {"MainTop", "80"},
      {"MainWidth", "900"},
      {"MainHeight", "600"},
      {"OptionsHeight", "250"},
      {"SourcePaneWidth", "300"},
      {"TargetPaneWidth", "310"},
      {"ReportLeft", "5"},
      {"ReportTop", "700"},
      {"ShowBottomMenu", "2"},
      {"ShowTopMenu", "1"},
      {"CompressExpand", "1"},
      {"Compression Speed", "2"},
      {"CompressedFileExt", "ARC"},
      {"LogFileName", "Mine.Log"},
      {"PreReportFileName", "MinePre.Log"},
      // 3 February 1999 and 31 December 2025, packed.
      {"UseDateFrom", QString::number(((19 << 9) + (2 << 5) + 3) << 16)},
      {"UseDateTo", QString::number(qint64((45 << 9) + (12 << 5) + 31) << 16)},
      {"UseDatesNoDays", "0"},  // the date mode is one of three: From-To is given
      {"PastDaysCount", "9"},
      {"TimeTolerance", "2"},
      {"MinFileSize", "10"},
      {"MaxFileSize", "5000"},
      // Deleting unmatched files keeps the report list on, and replication also the date
      // range's controls off: both stay off, so that the report list can be given off.
      {"DeleteUnmatched", "0"},
      {"ReplicateFolders", "0"},
      {"DeleteUnmatchedWarningDelay", "4"},
      {"MassDeletionPercent", "25"},
      {"MassDeletionMinFiles", "40"},
      {"KeepVersionsIn", "1"},
      {"KeepVersionsDays", "30"},
      {"KeepVersionsCount", "7"},
  };
  settings::ProfileFile file;
  // The map holds pointers to the entries of the key table and not copies, so the table has to
  // stay in place until the last loop has used them.
  std::map<const settings::SettingKey*, QString> values;
  for (const settings::SettingKey& key : settings::SettingKeys()) {
    // A key that is just loaded, such as LogSize, or just saved cannot make the round trip and is
    // passed over.
    if (!(key.use & settings::kLoaded) || !(key.use & settings::kSaved)) continue;
    const auto value = given.find(key.Name());
    if (value != given.end()) {
      values[&key] = value->second;
    } else {
      // A switch has an obvious other value but a number or a text has none, so a new key of
      // another kind stops the test here by name until it gets a row above.
      ASSERT_EQ(key.kind, settings::KeyKind::kSwitch) << key.name << " needs a value here";
      values[&key] = key.FallbackSwitch() ? "0" : "1";
    }
    ASSERT_TRUE(file.WriteString(key.Section(), key.Name(), values[&key]));
  }
  WriteIni(file.Format());
  Start();
  form->ReportFormShow();  // the report window's place is read when it is shown
  form->SaveSettings();
  ASSERT_TRUE(services.boxes.errors.empty()) << services.boxes.errors.front().toStdString();

  const settings::ProfileFile saved = Ini();
  for (const auto& [key, value] : values) {
    // An absent key is given a text of its own, so the failure message tells it apart from a key
    // saved with an empty value.
    EXPECT_EQ(saved.Value(key->Section(), key->Name()).value_or("(absent)"), value)
        << "[" << key->section << "] " << key->name;
  }
}

}  // namespace qv::test
