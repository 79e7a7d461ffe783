// The report lists keep their entries packed and make the lines when asked: what the
// window shows, saves, loads and deletes is what plain lines would have given.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/QtText.h"
#include "report/ReportEntry.h"
#include "support/WindowFixture.h"
#include "ui/ReportForm.h"

namespace {

using qv::ui::TMainSyncForm;

// A report line as the lists have always made it, written out here on its own.
QString PlainLine(const QString& name, const QString& size, const QString& when,
                  const QString& folder) {
  return qv::DisplayText(name).leftJustified(28) + '\t' + size.rightJustified(8) + '\t' +
         when.rightJustified(20) + '\t' + qv::DisplayText(folder);
}

// Files made and looked for by the bytes of their names, as the program lists them.
void MakeFile(const QString& path) {
  const int fd = ::open(qv::Std(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << qv::Std(path);
  ASSERT_EQ(::write(fd, "x", 1), 1);
  ::close(fd);
}
bool Exists(const QString& path) {
  struct stat st {};
  return ::lstat(qv::Std(path).c_str(), &st) == 0;
}

// The first line where two lists of lines differ, for a readable failure.
std::string FirstDifference(const QStringList& got, const QStringList& want) {
  for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (got[i] != want[i]) {
      return "line " + std::to_string(i) + ": [" + got[i].toStdString() + "] instead of [" +
             want[i].toStdString() + "]";
    }
  }
  if (got.size() != want.size()) {
    return std::to_string(got.size()) + " lines instead of " + std::to_string(want.size());
  }
  return {};
}

class ReportStorageTest : public qv::test::WindowTest {
 protected:
  ReportStorageTest() {
    form->Run.RunInProgress = true;
    form->UseReportForm.SetChecked(true);
    form->ListUnMatchedFiles.SetChecked(true);
    form->UseCompression.SetChecked(false);
  }
  qv::ui::TReportForm1& R() { return *form->ReportForm1; }
  qv::form::ListBox& List(int c) { return R().List(c); }
  void Add(const QString& name, const QString& folder, const QString& size, const QString& when,
           int category, const QString& action = "Add") {
    form->AddReportEntry(name, folder, size, when, action, category);
  }
  std::string SaveAndRead(int page) {
    R().TabbedNotebook1.SetTabIndex(page);
    const QString path = home.Path() + "saved.QVR";
    EXPECT_TRUE(form->SaveReportFile(path));
    return qv::test::ReadFile(path).toStdString();
  }
};

// Names a list must show and give back exactly: blanks at either end, letter case, a tab,
// bytes that are not text, characters beyond Latin-1, and names past the column.
const QString kOddNames[] = {
    "plain.txt",
    " leading",
    "trailing ",
    "Mixed Case",
    "mixed case",
    "tab\there",
    qv::Q(std::string_view("caf\xe9 bytes")),
    QString::fromUtf8("Résumé"),
    QString::fromUtf8("日本語のファイル"),
    QString::fromUtf8("emoji 😀"),
    "a name far longer than the twenty-eight characters of its column",
};
// Date-times of several locales' formats, one with more digits than an entry packs and one
// with none.
const QString kWhens[] = {"03/01/26 1:00:00 PM",
                          "03/01/26",
                          "12/31/99 11:59:58 PM",
                          "28 Jul 2021 05:42:44",
                          "5 May 2022 9:27:10 PM",
                          "2021-07-28 05:42:44.123456",
                          "no date",
                          QString::fromUtf8("28 juil. 2021 à 05:42:44")};

TEST_F(ReportStorageTest, ALargeListShowsSortsSavesAndLoadsAsPlainLines) {
  constexpr int kEntries = 50000;
  QStringList lines;  // top first, as the list shows them
  int64_t total = 0;
  for (int i = 0; i < kEntries; ++i) {
    const QString name = kOddNames[i % std::size(kOddNames)] + QString::number(i);
    const QString folder =
        i % 7 == 0 ? qv::Q(std::string_view("/t/f\xff/")) + QString::number(i / 500) + "/"
                   : QString("/t/folder %1/").arg(i / 100);
    const QString size = QString::number(int64_t{i} * 4099);
    const QString when = kWhens[i % std::size(kWhens)];
    Add(name, folder, size, when, TMainSyncForm::ReportAdded);
    lines.prepend(PlainLine(name, size, when, folder));
    total += int64_t{i} * 4099;
  }
  qv::form::ListBox& list = List(TMainSyncForm::ReportAdded);
  ASSERT_EQ(list.Count(), kEntries);
  EXPECT_EQ(FirstDifference(list.Texts(), lines), "");
  EXPECT_EQ(R().AddedItemCount.Caption(), QString::number(kEntries));
  EXPECT_EQ(R().AddedFileSizeTotal.Caption(), QString::number(total));

  // Saved byte for byte as the lines read, and loaded back into the same lines.
  QByteArray expected = "Added\t03/14/26 9:26:53 AM\t" + QByteArray::number(kEntries) + '\t' +
                        QByteArray::number(total) + "\t\r\n";
  for (const QString& line : lines) expected += line.toUtf8() + "\r\n";
  EXPECT_TRUE(SaveAndRead(TMainSyncForm::ReportAdded) == expected.toStdString());
  form->Run.RunInProgress = false;
  form->ClearList1Click();
  form->LoadReportFile(home.Path() + "saved.QVR");
  EXPECT_EQ(FirstDifference(list.Texts(), lines), "");
  EXPECT_EQ(R().AddedItemCount.Caption(), QString::number(kEntries));

  // Sorted as a list of plain lines sorts them.
  qv::form::Form other("Other");
  qv::form::ListBox plain("Plain", &other);
  plain.SetItems(lines);
  plain.SetSorted(true);
  list.SetSorted(true);
  EXPECT_EQ(FirstDifference(list.Texts(), plain.Texts()), "");
}

TEST_F(ReportStorageTest, ASavedListReadsAsItAlwaysDid) {
  Add("b.txt", "/t/", "300", "03/01/26 1:00:00 PM", TMainSyncForm::ReportExcluded,
      "Size Exclusion");
  Add("old.bak", "/t/sub dir/", "12", "03/01/26", TMainSyncForm::ReportExcluded,
      "Exclude: \".BAK\"");
  form->UseCompression.SetChecked(true);
  form->UnMatchedInsertIndex = 0;
  Add("Member.TXT", "/T/Archive/", "5", "12/31/99 11:59:58 PM", TMainSyncForm::ReportUnMatched,
      "UnMatched Files");
  Add("Gone", "/t/Gone", "0", "---", TMainSyncForm::ReportDeletions, "Folder Deleted");
  Add("x y", "/t/", "1234567890", "03/01/26 1:00:00 PM", TMainSyncForm::ReportDeletions,
      "File Deleted");

  EXPECT_EQ(SaveAndRead(TMainSyncForm::ReportExcluded),
            "Excluded\t03/14/26 9:26:53 AM\t2\t312\t\r\n"
            "old.bak                     \tExclude: \".BAK\"   \t      12\t            03/01/26\t"
            "/t/sub dir/\r\n"
            "b.txt                       \tSize Exclusion    \t     300\t 03/01/26 1:00:00 PM\t"
            "/t/\r\n");
  EXPECT_EQ(SaveAndRead(TMainSyncForm::ReportUnMatched),
            "UnMatched\t03/14/26 9:26:53 AM\t1\t5\t\r\n"
            "member.txt                  \t       5\t12/31/99 11:59:58 pm\t/t/archive/\r\n");
  EXPECT_EQ(SaveAndRead(TMainSyncForm::ReportDeletions),
            "Deletions\t03/14/26 9:26:53 AM\t2\t1234567890\t\r\n"
            "x y                         \t1234567890\t 03/01/26 1:00:00 PM\t/t/\r\n"
            "Gone                        \t       0\t                 ---\t/t/Gone\r\n");
  // Rebuilt from its own entries (as a deletion leaves a list), each list reads the same.
  for (int c : {TMainSyncForm::ReportExcluded, TMainSyncForm::ReportUnMatched,
                TMainSyncForm::ReportDeletions}) {
    qv::form::ListBox& list = List(c);
    std::vector<qv::form::ListItem> items;
    QStringList records;
    for (int i = 0; i < list.Count(); ++i) {
      items.push_back(list.Item(i));
      const auto* r = qv::report::RecordOf(list.Item(i));
      records << r->name + "|" + r->folder + "|" + QString::number(r->size);
    }
    const QStringList lines = list.Texts();
    list.SetItems(std::move(items));
    EXPECT_EQ(list.Texts(), lines) << c;
    for (int i = 0; i < list.Count(); ++i) {
      const auto* r = qv::report::RecordOf(list.Item(i));
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->name + "|" + r->folder + "|" + QString::number(r->size), records[i]) << c;
    }
  }
  // The lower-cased line still names the member as listed; the deleted folder's record
  // names the folder that held it.
  const auto* member = qv::report::RecordOf(List(TMainSyncForm::ReportUnMatched).Item(0));
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->name + "|" + member->folder, "Member.TXT|/T/Archive/");
  const auto* gone = qv::report::RecordOf(List(TMainSyncForm::ReportDeletions).Item(1));
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->name + "|" + gone->folder, "Gone|/t/");
  EXPECT_TRUE(gone->is_folder);
}

TEST_F(ReportStorageTest, RecordsKeepExactNamesAndDeleteHitsExactlyThem) {
  // A folder of its own: the program folder's files are never deleted from a list.
  const QTemporaryDir place;
  const QString dir = place.path() + "/target/";
  ASSERT_TRUE(QDir().mkpath(dir));
  QStringList names;
  for (const QString& name : kOddNames) {
    names << name;
    MakeFile(dir + name);
  }
  for (const QString& name : names) {
    Add(name, dir, "1", "03/01/26 1:00:00 PM", TMainSyncForm::ReportAdded);
  }
  qv::form::ListBox& list = List(TMainSyncForm::ReportAdded);
  ASSERT_EQ(list.Count(), names.size());
  for (int i = 0; i < list.Count(); ++i) {
    const auto* record = qv::report::RecordOf(list.Item(i));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name, names[names.size() - 1 - i]);
    EXPECT_EQ(record->folder, dir);
    EXPECT_EQ(record->size, 1);
  }

  // Delete the entries of the names that a trimmed line could not tell apart from others.
  const QStringList doomed = {" leading", "trailing ", "Mixed Case", "tab\there",
                              qv::Q(std::string_view("caf\xe9 bytes"))};
  for (int i = 0; i < list.Count(); ++i) {
    list.SetSelected(i, doomed.contains(qv::report::RecordOf(list.Item(i))->name));
  }
  QStringList lines_kept;
  for (int i = 0; i < list.Count(); ++i) {
    if (!list.Selected(i)) lines_kept << list.Text(i);
  }
  form->Run.RunInProgress = false;
  R().TabbedNotebook1.SetTabIndex(TMainSyncForm::ReportAdded);
  form->Delete1Click(nullptr);
  EXPECT_EQ(list.Texts(), lines_kept);

  QStringList left_on_disk;
  for (const QString& name : names) {
    if (Exists(dir + name)) left_on_disk << name;
  }
  QStringList kept = names;
  for (const QString& name : doomed) kept.removeOne(name);
  EXPECT_EQ(left_on_disk, kept);
  EXPECT_EQ(list.Count(), kept.size());
  EXPECT_EQ(R().AddedFileSizeTotal.Caption(), QString::number(kept.size()));
  qv::form::ListBox& deletions = List(TMainSyncForm::ReportDeletions);
  QStringList deleted;
  for (int i = 0; i < deletions.Count(); ++i) {
    deleted.prepend(qv::report::RecordOf(deletions.Item(i))->name);
  }
  QStringList doomed_in_list_order;
  for (int i = names.size() - 1; i >= 0; --i) {
    if (doomed.contains(names[i])) doomed_in_list_order.append(names[i]);
  }
  EXPECT_EQ(deleted, doomed_in_list_order);
}

// A list that names the program's own files (a report file loaded from elsewhere can) and the
// folder above them: Delete takes what lies beside them and leaves the program folder whole.
TEST_F(ReportStorageTest, DeleteLeavesTheProgramFolderAndItsFiles) {
  const QString program = home.Path();
  MakeFile(program + "QV30.INI");
  MakeFile(program + "Quorvane.Log");
  const QTemporaryDir place;
  const QString beside = place.path() + "/";
  MakeFile(beside + "other.txt");
  Add("QV30.INI", program, "1", "03/01/26 1:00:00 PM", TMainSyncForm::ReportAdded);
  Add("Quorvane.Log", program, "1", "03/01/26 1:00:00 PM", TMainSyncForm::ReportAdded);
  Add("other.txt", beside, "1", "03/01/26 1:00:00 PM", TMainSyncForm::ReportAdded);
  qv::form::ListBox& list = List(TMainSyncForm::ReportAdded);
  for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, true);
  form->Run.RunInProgress = false;
  R().TabbedNotebook1.SetTabIndex(TMainSyncForm::ReportAdded);
  form->Delete1Click(nullptr);
  EXPECT_TRUE(Exists(program + "QV30.INI"));
  EXPECT_TRUE(Exists(program + "Quorvane.Log"));
  EXPECT_FALSE(Exists(beside + "other.txt"));
}

}  // namespace
