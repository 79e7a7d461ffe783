// Synchronize runs with compression, driven as a user drives them: a source tree packed into
// one archive per target folder and checked with other tools, runs with nothing to do and
// with an updated file, archives of other tools and of ours expanded, unsafe entry names,
// a stop during a compress job, and a wrong password answered with Abort or Ignore.
#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>

#include "zip/ZipWindowFixture.h"

namespace qv::test {
namespace {

using form::ModalResult;

// Packs and unpacks whole folder trees through the window and judges the result by the files on
// disk, the report lists and the message boxes. A test lays out files under src and calls
// RunCompressed, with true to pack into dst and with false to unpack into it. Answers to boxes and
// handlers on the zip component have to be in place before that call, since the results are read
// as soon as it returns. The wrong-password tests reuse the same path with locked archives and
// differ only in the queued answers.
class CompressRunTest : public ZipWindowTest {
 protected:
  void SetUp() override { form->IncludeSubFolderOption.SetChecked(true); }

  // An archive of ours in `folder`, named by the folder, of files written with `mtime`.
  void MakeOurArchive(const QString& folder, const QStringList& names, const QString& password) {
    QStringList paths;
    for (const QString& name : names) {
      // The originals lie outside src and dst, so `folder` gains nothing but the archive, and a
      // file found in the target later can only have come out of it.
      const QString path = root.path() + "/pack/" + name;
      WriteFile(path, "content of " + name.toUtf8(), t_old);
      paths << path;
    }
    zip::ZipControl maker;
    maker.SetPassword(password);
    maker.SetZipFileName(folder + "/" + QFileInfo(folder).fileName() + ".ZIP");
    maker.FilesToProcess() = paths;
    // A failed ASSERT leaves only this helper, which is why it returns void; the calling test
    // carries on.
    ASSERT_EQ(maker.ZipAdd(zip::kAddAll), zip::kZipOk);
  }
  // Copied into a QStringList so that tests can ask whether a text is contained, whatever its
  // position.
  QStringList BoxTexts() const {
    QStringList texts;
    for (const QString& t : services.boxes.Texts()) texts << t;
    return texts;
  }
};

TEST_F(CompressRunTest, CompressRunPacksEachTargetFolderIntoItsOwnArchive) {
  WriteFile(src + "/a.txt", "alpha", t_new);
  WriteFile(src + "/b.dat", "bravo bravo", t_old);
  // Read permission for all and write permission for none is mode 0444, which the entry must carry
  // both as Unix mode and as the read-only attribute.
  QFile::setPermissions(src + "/b.dat", QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  WriteFile(src + "/sub/c.txt", "charlie", t_old);
  WriteFile(src + "/sub/deeper/d.txt", "delta", t_new);

  RunCompressed(true);

  // The archive is named after the target folder, not the source. An exact list also rules out
  // loose copies and leftover temporary files. FilesIn does not descend, so each level is checked
  // by itself.
  EXPECT_EQ(FilesIn(dst), QStringList{"dst.ZIP"});
  EXPECT_EQ(FilesIn(dst + "/sub"), QStringList{"sub.ZIP"});
  EXPECT_EQ(FilesIn(dst + "/sub/deeper"), QStringList{"deeper.ZIP"});
  EXPECT_EQ(EntryNames(dst + "/dst.ZIP"), QStringList({"a.txt", "b.dat"}));
  EXPECT_EQ(EntryNames(dst + "/sub/sub.ZIP"), QStringList({"c.txt"}));
  EXPECT_EQ(EntryNames(dst + "/sub/deeper/deeper.ZIP"), QStringList({"d.txt"}));

  const auto top = Entries(dst + "/dst.ZIP");
  EXPECT_EQ(top.at("a.txt").Modified, t_new);
  EXPECT_EQ(top.at("b.dat").Modified, t_old);
  EXPECT_EQ(top.at("a.txt").Size, 5);
  EXPECT_FALSE(top.at("a.txt").Attributes & zip::kAttrReadOnly);
  EXPECT_TRUE(top.at("b.dat").Attributes & zip::kAttrReadOnly);
  EXPECT_EQ(top.at("b.dat").Mode & 0777, 0444);
  EXPECT_FALSE(top.at("a.txt").Encrypted);
  EXPECT_EQ(form->TotFilesAdded.Caption(), "4");
  EXPECT_EQ(Entries(ui::TMainSyncForm::ReportAdded).size(), 4);
  // The mark says that the rows of this list stand for archive entries; an expand run must leave
  // it unset.
  EXPECT_TRUE(form->ReportForm1->ArchiveMark[ui::TMainSyncForm::ReportAdded]);

  for (const QString& archive :
       {dst + "/dst.ZIP", dst + "/sub/sub.ZIP", dst + "/sub/deeper/deeper.ZIP"}) {
    if (HaveTool("unzip")) {
      const ToolRun run = RunTool("unzip", {"-t", archive});
      EXPECT_EQ(run.exit_code, 0) << run.output.toStdString();
    }
    if (HaveTool("7z")) {
      const ToolRun run = RunTool("7z", {"t", archive});
      EXPECT_EQ(run.exit_code, 0) << run.output.toStdString();
    }
  }

  // Nothing to do: every archive stays byte for byte as it was.
  const QByteArray before_top = ReadFile(dst + "/dst.ZIP");
  // Both archives are captured before the second run. The top one is compared again after the
  // later update, to show that a change in one folder leaves another folder's archive alone.
  const QByteArray before_sub = ReadFile(dst + "/sub/sub.ZIP");
  RunCompressed(true);
  EXPECT_EQ(ReadFile(dst + "/dst.ZIP"), before_top);
  EXPECT_EQ(ReadFile(dst + "/sub/sub.ZIP"), before_sub);
  EXPECT_EQ(form->TotFilesAdded.Caption(), "0");
  EXPECT_EQ(form->TotFilesUpdated.Caption(), "0");

  // An updated source file replaces its entry and leaves the others.
  WriteFile(src + "/sub/c.txt", "charlie, revised", t_new);
  RunCompressed(true);
  EXPECT_EQ(form->TotFilesUpdated.Caption(), "1");
  EXPECT_EQ(ReadFile(dst + "/dst.ZIP"), before_top);
  const auto sub = Entries(dst + "/sub/sub.ZIP");
  ASSERT_EQ(sub.size(), 1u);
  // "charlie, revised" is 16 bytes against 7 before, so the size alone tells the new entry from
  // the old one.
  EXPECT_EQ(sub.at("c.txt").Size, 16);
  EXPECT_EQ(sub.at("c.txt").Modified, t_new);
  if (HaveTool("unzip")) {
    // With -p unzip writes only the content, without headings, so the output can be compared
    // exactly.
    EXPECT_EQ(RunTool("unzip", {"-p", dst + "/sub/sub.ZIP", "c.txt"}).output, "charlie, revised");
  }
}

TEST_F(CompressRunTest, APasswordEncryptsTheEntriesOtherToolsCanRead) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  WriteFile(src + "/secret.txt", "top secret", t_old);
  form->PassWordName.SetText("pa55 word");
  RunCompressed(true);
  const auto entries = Entries(dst + "/dst.ZIP");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries.at("secret.txt").Encrypted);
  // The password contains a space. It is passed as one list item, joined to -p, so it is not
  // split.
  const ToolRun run = RunTool("7z", {"t", "-ppa55 word", dst + "/dst.ZIP"});
  EXPECT_EQ(run.exit_code, 0) << run.output.toStdString();
  // The counterpart to the check above: if a wrong password also passed, the entry would not
  // really be protected.
  EXPECT_NE(RunTool("7z", {"t", "-pother", dst + "/dst.ZIP"}).exit_code, 0);
}

TEST_F(CompressRunTest, ExpandRunTakesArchivesOfOtherToolsAndOurs) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  // Plain and traditionally encrypted archives made by Info-ZIP, and one of ours with AES.
  WriteFile(src + "/a.txt", "alpha", t_new);
  WriteFile(src + "/b.txt", "bravo", t_old);
  // -j stores bare names without folders, and the relative names are resolved in the folder given
  // as the last argument.
  ASSERT_EQ(RunTool("zip", {"-q", "-j", "src.ZIP", "a.txt", "b.txt"}, src).exit_code, 0);
  // The loose files go away so that the run can get their content only from the archive.
  QFile::remove(src + "/a.txt");
  QFile::remove(src + "/b.txt");
  WriteFile(src + "/enc/e.txt", "echo", t_old);
  // -P applies the traditional zip encryption, so this run meets two encryption schemes under one
  // password.
  ASSERT_EQ(RunTool("zip", {"-q", "-j", "-P", "pw", "enc.ZIP", "e.txt"}, src + "/enc").exit_code,
            0);
  QFile::remove(src + "/enc/e.txt");
  QDir().mkpath(src + "/aes");
  MakeOurArchive(src + "/aes", {"f.txt"}, "pw");
  // One password serves the whole run. src.ZIP is not encrypted and must still open with a
  // password set.
  form->PassWordName.SetText("pw");

  RunCompressed(false);

  EXPECT_EQ(FilesIn(dst), QStringList({"a.txt", "b.txt"}));
  EXPECT_EQ(ReadFile(dst + "/a.txt"), "alpha");
  EXPECT_EQ(QFileInfo(dst + "/a.txt").lastModified(), t_new);
  EXPECT_EQ(QFileInfo(dst + "/b.txt").lastModified(), t_old);
  EXPECT_EQ(FilesIn(dst + "/enc"), QStringList{"e.txt"});
  EXPECT_EQ(ReadFile(dst + "/enc/e.txt"), "echo");
  EXPECT_EQ(QFileInfo(dst + "/enc/e.txt").lastModified(), t_old);
  EXPECT_EQ(FilesIn(dst + "/aes"), QStringList{"f.txt"});
  EXPECT_EQ(ReadFile(dst + "/aes/f.txt"), "content of f.txt");
  // Two files from src.ZIP, one from enc.ZIP and one from aes.ZIP make four.
  EXPECT_EQ(form->TotFilesAdded.Caption(), "4");
  EXPECT_FALSE(form->ReportForm1->ArchiveMark[ui::TMainSyncForm::ReportAdded]);
  EXPECT_FALSE(MessagesContain("Password"));
}

// "Files Included: n of m": what the run checked of what it found, for the entries of an
// expanded archive as for the files of a compressed folder.
TEST_F(CompressRunTest, FilesIncludedCountsWhatTheRunFound) {
  for (const bool compress : {true, false}) {
    SCOPED_TRACE(compress ? "compress" : "expand");
    QDir(src).removeRecursively();
    QDir(dst).removeRecursively();
    QDir().mkpath(src);
    QDir().mkpath(dst);
    // Three files in the top folder, two in its sub-folder.
    const QStringList top = {"a.txt", "b.txt", "c.txt"};
    const QStringList below = {"d.txt", "e.txt"};
    QDir().mkpath(src + "/sub");
    if (compress) {
      for (const QString& name : top) WriteFile(src + "/" + name, name.toUtf8(), t_new);
      for (const QString& name : below) WriteFile(src + "/sub/" + name, name.toUtf8(), t_new);
    } else {
      MakeOurArchive(src, top, {});
      MakeOurArchive(src + "/sub", below, {});
    }
    RunCompressed(compress);
    EXPECT_EQ(form->TotFilesAdded.Caption(), "5");
    EXPECT_EQ(form->TotalFilesCheckedValue.Caption(), "5");
    EXPECT_EQ(form->TotalFileCount.Caption(), "5");
  }
}

TEST_F(CompressRunTest, EntryNamesCannotLeaveTheTarget) {
  // An archive whose entries climb out of the folder or name an absolute path.
  const QString archive = src + "/src.ZIP";
  int error = 0;
  zip_t* z = zip_open(archive.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  // The last argument of zip_source_buffer is 0, so libzip neither copies nor frees the data.
  // These arrays must stay alive and unchanged until zip_close, which is what reads them.
  const QByteArray evil = "evil", abs = "absolute", climb = "climb";
  zip_file_add(z, "../evil.txt", zip_source_buffer(z, evil.constData(), evil.size(), 0), 0);
  zip_file_add(z, "/abs_qv_test.txt", zip_source_buffer(z, abs.constData(), abs.size(), 0), 0);
  zip_file_add(z, "a/../../climb.txt", zip_source_buffer(z, climb.constData(), climb.size(), 0), 0);
  // Nothing is written until zip_close succeeds, so without this check the run could find no
  // archive and the test would pass without testing anything.
  ASSERT_EQ(zip_close(z), 0);

  RunCompressed(false);

  // Joined to dst, "../evil.txt" would land directly in root. "a/../../climb.txt" goes down one
  // level and up two, so it would end there too.
  EXPECT_FALSE(QFile::exists(root.path() + "/evil.txt"));
  EXPECT_FALSE(QFile::exists(root.path() + "/climb.txt"));
  EXPECT_FALSE(QFile::exists("/abs_qv_test.txt"));
  EXPECT_FALSE(QFile::exists(src + "/evil.txt"));
  // Whatever comes out lands in the target by its bare name.
  for (const QString& name : FilesIn(dst)) {
    EXPECT_TRUE(QStringList({"evil.txt", "abs_qv_test.txt", "climb.txt"}).contains(name))
        << name.toStdString();
  }
  // Catches a file that escaped under some other name. It works because this test does not call
  // MakeOurArchive, which would add a "pack" folder to root.
  QStringList everything = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  everything.sort();
  EXPECT_EQ(everything, QStringList({"dst", "src"}));
}

TEST_F(CompressRunTest, StopDuringACompressJobLeavesTheArchiveAsItWas) {
  // 8 MiB, so that the job has real data to work through when the stop arrives.
  QByteArray big(8 << 20, '\0');
  // The product reaches about 66 billion, beyond 32 bits, so i is widened before the
  // multiplication.
  for (int i = 0; i < big.size(); ++i) big[i] = char((int64_t{i} * 7919) >> 5);  // a product that fits
  WriteFile(src + "/big.bin", big, t_old);
  RunCompressed(true);
  const QByteArray before = ReadFile(dst + "/dst.ZIP");
  // If both reads came back empty, the comparison at the end would hold without any archive.
  ASSERT_FALSE(before.isEmpty());

  // One changed byte and a newer time make the file an update of an existing entry, so OnUpdating
  // is the handler to hook, not OnAdding.
  big[0] = 'X';
  WriteFile(src + "/big.bin", big, t_new);
  // The user presses Stop as the file goes in, and confirms.
  const auto adding = form->ZipControl.OnUpdating;
  // The window's own handler is kept and called after the stop is set, so its work for the entry
  // still takes place.
  form->ZipControl.OnUpdating = [this, adding](const zip::ZipEntryInfo& e) {
    form->Run.StopState = 1;
    adding(e);
  };
  // Queued before the run, because the question comes up while RunCompressed is still working.
  services.boxes.Answer(ModalResult::Yes);
  RunCompressed(true);

  EXPECT_EQ(services.boxes.Texts().front(),
            "Are you sure you want to terminate the current operation?");
  EXPECT_TRUE(MessagesContain("The compressing operation was aborted."));
  EXPECT_EQ(ReadFile(dst + "/dst.ZIP"), before);
  EXPECT_TRUE(form->LastRunStopped);
}

TEST_F(CompressRunTest, DeletingUnmatchedEntriesOfAnArchiveListRemovesThemFromTheArchive) {
  dst = root.path() + "/Target";  // a folder whose name is not all lower case
  QDir().mkpath(dst);
  WriteFile(src + "/Keep.txt", "kept", t_old);
  WriteFile(src + "/Gone.txt", "going", t_old);
  RunCompressed(true);
  QFile::remove(src + "/Gone.txt");
  // Switched on only for the second run. The first packs both files; once Gone.txt is deleted from
  // the source, its entry has no partner.
  form->ListUnMatchedFiles.SetChecked(true);
  RunCompressed(true);

  // The UnMatched list names the archive's extra entry, in lower case like its folder.
  ui::TReportForm1& report = *form->ReportForm1;
  form::ListBox& unmatched = report.List(ui::TMainSyncForm::ReportUnMatched);
  ASSERT_EQ(unmatched.Count(), 1);
  // The row says "gone.txt" while the entry is "Gone.txt", so the delete has to find the entry
  // without regard to case, and the archive's folder likewise.
  EXPECT_TRUE(unmatched.Text(0).startsWith("gone.txt"));
  EXPECT_TRUE(unmatched.Text(0).endsWith(dst.toLower() + "/"));
  ASSERT_TRUE(report.ArchiveMark[ui::TMainSyncForm::ReportUnMatched]);

  // Delete1Click is given no sender, so the tab shown and the selected row must be set first; they
  // say what to delete.
  report.TabbedNotebook1.SetTabIndex(ui::TMainSyncForm::ReportUnMatched);
  unmatched.SetSelected(0, true);
  form->Delete1Click(nullptr);
  EXPECT_EQ(EntryNames(dst + "/Target.ZIP"), QStringList{"Keep.txt"});
  EXPECT_EQ(unmatched.Count(), 0);
}

class WrongPasswordTest : public CompressRunTest {
 protected:
  // The base set-up comes first, as it turns on sub-folders, without which the archive in src/sub
  // would play no part.
  void SetUp() override {
    CompressRunTest::SetUp();
    MakeOurArchive(src, {"a.txt", "b.txt"}, "right");
    QDir().mkpath(src + "/sub");
    MakeOurArchive(src + "/sub", {"s.txt"}, "right");
    form->PassWordName.SetText("wrong");
    form->DisplayMessages.SetChecked(true);
  }
  // The boxes are compared with this text exactly, including the two spaces before "Password".
  static QString Query(const QString& name) {
    return "File (" + name + ") cannot be accessed.  Password is incorrect!";
  }
};

TEST_F(WrongPasswordTest, AbortStopsTheRun) {
  // One answer is enough: after Abort neither the next entry of the same archive nor the
  // sub-folder's archive may ask again.
  services.boxes.Answer(ModalResult::Abort);
  RunCompressed(false);
  const QStringList boxes = BoxTexts();
  ASSERT_FALSE(boxes.isEmpty());
  EXPECT_EQ(boxes.front(), Query("a.txt"));
  EXPECT_FALSE(boxes.contains(Query("b.txt")));
  EXPECT_FALSE(boxes.contains(Query("s.txt")));  // the run ended before the sub-folder
  EXPECT_TRUE(FilesIn(dst).isEmpty());
  EXPECT_FALSE(QFile::exists(dst + "/sub/s.txt"));
  EXPECT_TRUE(form->LastRunStopped);
  // The stop request is cleared when the run ends, and LastRunStopped keeps the outcome.
  EXPECT_EQ(form->Run.StopState, 0);
}

TEST_F(WrongPasswordTest, IgnorePassesTheEntriesOverAndGoesOn) {
  // One answer for each locked entry: a.txt, b.txt and s.txt.
  for (int i = 0; i < 3; ++i) services.boxes.Answer(ModalResult::Ignore);
  RunCompressed(false);
  const QStringList boxes = BoxTexts();
  EXPECT_TRUE(boxes.contains(Query("a.txt")));
  EXPECT_TRUE(boxes.contains(Query("b.txt")));
  EXPECT_TRUE(boxes.contains(Query("s.txt")));
  EXPECT_TRUE(FilesIn(dst).isEmpty());
  // Skipping every entry still counts as a run that went to its end, unlike Abort.
  EXPECT_FALSE(form->LastRunStopped);
  EXPECT_TRUE(MessagesContain(Query("a.txt")));
}

}  // namespace
}  // namespace qv::test
