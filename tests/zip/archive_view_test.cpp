// The archive view of a file pane: entries in red through the include filter, the notice
// before a long listing, the 100-character limit of the patterns, and a missing archive.
#include <gtest/gtest.h>

#include <any>

#include "engine/RunTypes.h"
#include "zip/ZipWindowFixture.h"

namespace qv::test {
namespace {

using form::Color;

// Switches a pane between the plain listing of a folder and the entries of its archive, then reads
// back row texts, captions and colours. The tests put files on disk first, pack them with a
// separate zip component and only then point the pane at the folder, because the pane's view of
// the archive depends on what the folder holds. The include filter is shared by both views, so
// changing it affects the plain listing and the entries alike.
class ArchiveViewTest : public ZipWindowTest {
 protected:
  // Writes the named files into `folder` and packs them into the folder's archive.
  void MakeArchive(const QString& folder, const QStringList& names) {
    QStringList paths;
    for (const QString& name : names) {
      const QString path = root.path() + "/pack/" + name;
      // The content is the name plus five characters, so a five-character name such as "a.txt"
      // gives 10 bytes. The size checks rely on this.
      WriteFile(path, name.toUtf8() + " data", t_old);
      paths << path;
    }
    zip::ZipControl maker;
    // The archive takes its folder's own name: ".../n150" gets ".../n150/n150.ZIP".
    maker.SetZipFileName(folder + "/" + QFileInfo(folder).fileName() + ".ZIP");
    maker.FilesToProcess() = paths;
    ASSERT_EQ(maker.ZipAdd(zip::kAddAll), zip::kZipOk);
  }
  // Every status line shown from now on.
  void RecordStatus() {
    // Each call adds one more connection, so a caller that records twice must disconnect in
    // between or every caption is appended twice.
    QObject::connect(&form->StatusPanel, &form::Control::changed,
                     [this] { status.append(form->StatusPanel.Caption()); });
  }
  QStringList status;
};

TEST_F(ArchiveViewTest, TickingViewCompressedListsTheEntriesInRed) {
  WriteFile(src + "/plain.txt", "a file, not an entry", t_old);
  MakeArchive(src, {"a.txt", "b.TXT", "c.doc"});
  Select();
  ASSERT_TRUE(form->SourceViewCompressed.Enabled());
  QStringList plain = form->SourceFileList.Texts();
  // Sorted because only the set of names matters here, not the order of the rows.
  plain.sort();
  EXPECT_EQ(plain, QStringList({"plain.txt", "src.ZIP"}));

  form->SourceViewCompressed.UserClick();
  EXPECT_EQ(form->SourceFileList.Texts(), QStringList({"a.txt", "b.TXT", "c.doc"}));
  for (form::Control* c : std::initializer_list<form::Control*>{
           &form->SourceFileList, &form->SourceFileCount, &form->SourceDirSize})
    EXPECT_EQ(c->FontColor(), Color::Red) << c->Name().toStdString();
  EXPECT_EQ(form->SourceFileCount.Caption(), "3");
  EXPECT_EQ(form->SourceDirSize.Caption(), "30 bytes");  // three entries of 10 bytes
  // The cast throws if the row carries another type, so it also checks that archive rows hold the
  // same data type as this reference.
  const auto& data = std::any_cast<const engine::TFileData&>(form->SourceFileList.Data(0));
  EXPECT_EQ(data.FileSize, 10);
  EXPECT_GT(data.CompressedSize, 0);
  EXPECT_EQ(form->StatusPanel.Caption(), "Ready");

  // The include filter picks entries too, and gets its closing ";".
  form->IncludeString.SetText("*.TXT");
  form->SourceViewCompressed.SetChecked(false);
  // Leaving the archive view must undo the red. The filter now applies to the folder: "plain.txt"
  // matches "*.TXT", so case is ignored, and src.ZIP drops out.
  EXPECT_EQ(form->SourceFileList.FontColor(), Color::Black);
  EXPECT_EQ(form->SourceFileList.Texts(), QStringList({"plain.txt"}));
  form->SourceViewCompressed.SetChecked(true);
  EXPECT_EQ(form->IncludeString.Text(), "*.TXT;");
  EXPECT_EQ(form->SourceFileList.Texts(), QStringList({"a.txt", "b.TXT"}));
}

TEST_F(ArchiveViewTest, LongListingsAreAnnouncedFirst) {
  struct Case {
    int entries;
    bool announced;
  };
  // 100 entries is the largest count tried that must stay silent; 150 must be announced.
  for (const Case c : {Case{150, true}, Case{100, false}}) {
    SCOPED_TRACE(c.entries);
    const QString folder = root.path() + "/n" + QString::number(c.entries);
    QDir().mkpath(folder);
    QStringList names;
    for (int i = 0; i < c.entries; ++i) names << QString("f%1.txt").arg(i, 3, 10, QChar('0'));
    MakeArchive(folder, names);
    form->DirectoryListBox2.SetDirectory(folder);
    status.clear();
    // Recording starts after the folder change, so only captions set by the archive listing are
    // collected.
    RecordStatus();
    form->TargetViewCompressed.SetChecked(true);
    const QString notice = "Listing " + QString::number(c.entries) + " files...";
    EXPECT_EQ(status.contains(notice), c.announced) << status.join(" | ").toStdString();
    EXPECT_EQ(form->TargetFileList.Count(), c.entries);
    // A lambda has no slot to name, so the null receiver and slot drop everything connected to
    // this signal, including the recorder of this round.
    QObject::disconnect(&form->StatusPanel, &form::Control::changed, nullptr, nullptr);
    form->TargetViewCompressed.SetChecked(false);
  }
}

TEST_F(ArchiveViewTest, PatternsBeyondTheHundredthCharacterAreIgnored) {
  MakeArchive(src, {"keep.doc", "cut.txt", "late.wks"});
  Select();
  // "*.doc;" and a filler end at character 95; "*.txt;" straddles the limit, "*.wks;" lies
  // wholly beyond it.
  QString include = "*.doc;*." + QString(86, 'z') + ";";
  ASSERT_EQ(include.size(), 95);
  // "*.txt;" takes characters 96 to 101, so a cut at 100 removes just its closing ";". The pattern
  // must then be dropped whole, not applied in its shortened form.
  include += "*.txt;*.wks;";
  form->IncludeString.SetText(include);
  form->SourceViewCompressed.SetChecked(true);
  EXPECT_EQ(form->SourceFileList.Texts(), QStringList({"keep.doc"}));
}

TEST_F(ArchiveViewTest, AMissingArchiveGivesAnEmptyRedPane) {
  WriteFile(dst + "/file.txt", "plain", t_old);
  Select();
  ASSERT_EQ(form->TargetFileList.Count(), 1);
  EXPECT_FALSE(form->TargetViewCompressed.Enabled());
  // The check box is disabled without an archive, so the view is opened by a direct call; 2 is the
  // target side.
  form->ViewArchive(2);
  EXPECT_EQ(form->TargetFileList.Count(), 0);
  EXPECT_EQ(form->TargetFileCount.Caption(), "0");
  EXPECT_EQ(form->TargetDirSize.Caption(), "0");
  EXPECT_EQ(form->TargetFileList.FontColor(), Color::Red);
  EXPECT_EQ(form->TargetDirSize.FontColor(), Color::Red);
}

}  // namespace
}  // namespace qv::test
