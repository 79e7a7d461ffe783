// Extracting: archives of other tools and of our own, passwords, and names or links that
// try to reach outside the extraction folder.
#include <QFileInfo>
#include <filesystem>

#include "ZipFixture.h"

namespace qv::zip::test {
namespace {

namespace fs = std::filesystem;
// An odd second, which DOS times cannot hold, so exact matches below depend on the extended
// timestamp.
constexpr qint64 kTime1 = 1700000001;
constexpr qint64 kTime2 = 1700003600;

class ExtractTest : public ZipFixture {
 protected:
  // Only names the output folder. Extraction creates it, and a test that needs it earlier makes it
  // itself.
  void SetUp() override {
    ZipFixture::SetUp();
    out_ = Path("out");
  }

  // Sets the archive, the folder and the names for each call because an operation empties the list
  // of names. The password and the handlers stay as the test left them. No names means all
  // entries.
  int Extract(int mode = kExtractUpdate, const QStringList& names = {}) {
    zip_.SetZipFileName(archive_);
    zip_.SetExtractDirectory(out_);
    zip_.FilesToProcess() = names;
    return zip_.ZipExtract(mode);
  }

  // An archive made by Info-ZIP zip from files in src/ (extra arguments such as -e -P pw).
  void InfoZip(const QStringList& extra, const QStringList& files) {
    // Runs inside src, so the names are stored relative to it, and src.zip there is the file that
    // archive_ points to.
    ToolRun run =
        RunTool("zip", QStringList{"-q"} + extra + QStringList{"src.zip"} + files, source_);
    ASSERT_EQ(run.exit_code, 0) << run.output.toStdString();
  }

  QString out_;
};

TEST_F(ExtractTest, InfoZipArchivesExpandPlainAndWithTraditionalPassword) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  MakeFile("src/a.txt", QByteArray(30000, 'a'), kTime1);
  MakeFile("src/sub/b.txt", "in a folder", kTime2);
  struct Case {
    QStringList zip_arguments;
    QString password;
  };
  for (const Case& c : {Case{{"-r"}, ""}, Case{{"-r", "-e", "-P", "pw"}, "pw"}}) {
    // zip would add to an archive that is already there, mixing plain and encrypted entries. The
    // output goes too, since update mode would find the files of the first round up to date and
    // extract nothing.
    QFile::remove(archive_);
    QDir(out_).removeRecursively();
    InfoZip(c.zip_arguments, {"a.txt", "sub"});
    zip_.SetPassword(c.password);
    QStringList extracting;
    zip_.OnExtracting = [&](const ZipEntryInfo& info) { extracting << info.FileName; };
    EXPECT_EQ(Extract(), kZipOk) << messages_.join("\n").toStdString();
    // The callback gets the name as stored, with its folder, although the file is written under
    // its bare name. The entry that zip makes for the folder sub itself is not reported.
    EXPECT_EQ(extracting, (QStringList{"a.txt", "sub/b.txt"}));
    EXPECT_EQ(ReadAll(out_ + "/a.txt"), QByteArray(30000, 'a'));
    // By bare name: no folders are made.
    EXPECT_EQ(ReadAll(out_ + "/b.txt"), "in a folder");
    EXPECT_FALSE(QFileInfo::exists(out_ + "/sub"));
    EXPECT_EQ(QFileInfo(out_ + "/a.txt").lastModified().toSecsSinceEpoch(), kTime1);
    EXPECT_EQ(QFileInfo(out_ + "/b.txt").lastModified().toSecsSinceEpoch(), kTime2);
  }
}

TEST_F(ExtractTest, OurAesArchiveRoundTripsAndOtherToolsNeedThePassword) {
  const QString a = MakeFile("src/a.txt", "secret text", kTime1);
  zip_.SetPassword("pässword");
  ASSERT_EQ(AddFiles({a}), kZipOk);
  EXPECT_TRUE(Entries()["a.txt"].Encrypted);
  if (HaveTool("7z")) {
    // The entry must really depend on the password: a wrong one makes the test by 7z fail, and the
    // right one below lets it pass.
    EXPECT_NE(RunTool("7z", {"t", "-pwrong", archive_}).exit_code, 0);
    // The first p belongs to the -p switch and the password starts with the second. The bytes C3
    // A4 are the ä in UTF-8.
    ToolRun test = RunTool("7z", {"t", QString::fromUtf8("-pp\xC3\xA4ssword"), archive_});
    EXPECT_EQ(test.exit_code, 0) << test.output.toStdString();
  }
  // Uses the password that is still set from adding.
  ASSERT_EQ(Extract(), kZipOk);
  EXPECT_EQ(ReadAll(out_ + "/a.txt"), "secret text");
}

TEST_F(ExtractTest, WrongPasswordAsksAndSkipsOrRetries) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  // Traditional encryption lets a wrong password through its check now and then; the data
  // error that follows must count as a wrong password too, so try several.
  for (int i = 0; i < 40; ++i)
    MakeFile(QString("src/f%1.txt").arg(i), QByteArray(2000, 'a' + i % 26), kTime1);
  QStringList names;
  for (int i = 0; i < 40; ++i) names << QString("f%1.txt").arg(i);
  // Gives 40 entries with traditional encryption, to which an AES entry made by our own component
  // is added below. The archive then holds both kinds, 41 entries in all.
  InfoZip({"-e", "-P", "right"}, names);
  const QString own = MakeFile("own/aes.txt", "aes", kTime1);
  zip_.SetPassword("right");
  zip_.SetZipFileName(archive_);
  // Named by its full path outside src, but stored as aes.txt in the same archive.
  zip_.FilesToProcess() = QStringList{own};
  ASSERT_EQ(zip_.ZipAdd(kAddUpdate), kZipOk);

  zip_.SetPassword("wrong");
  QStringList asked;
  zip_.OnPwdQuery = [&](const QString& name, QString&, bool& retry) {
    asked << name;
    // Declining to retry skips this entry only, and the operation goes on with the next.
    retry = false;
  };
  EXPECT_EQ(Extract(), kZipWarnings);
  // One question for each of the 41 entries. Fewer would mean that a wrong password passed the
  // check and the data error after it was not counted as a wrong password.
  EXPECT_EQ(asked.size(), 41);
  EXPECT_EQ(skipped_["aes.txt"], SkipReason::kWrongPassword);
  EXPECT_EQ(skipped_["f7.txt"], SkipReason::kWrongPassword);
  // Hidden files are listed too, so an unfinished temporary file would also fail this.
  EXPECT_TRUE(QDir(out_).entryList(QDir::Files | QDir::Hidden).isEmpty());

  // A handler that offers the right password gets the entries out.
  zip_.SetPassword("");
  zip_.OnPwdQuery = [&](const QString&, QString& password, bool& retry) {
    password = "right";
    // Asks for another try with the password just filled in, so the same entry is decrypted again
    // and not skipped.
    retry = true;
  };
  EXPECT_EQ(Extract(), kZipOk);
  // File 7 was filled with 'a' + 7, which is 'h'.
  EXPECT_EQ(ReadAll(out_ + "/f7.txt"), QByteArray(2000, 'h'));
  EXPECT_EQ(ReadAll(out_ + "/aes.txt"), "aes");
}

TEST_F(ExtractTest, WrongTraditionalPasswordThatPassesTheHeaderCheckIsStillWrong) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  MakeFile("src/a.txt", QByteArray("some text to inflate ").repeated(500), kTime1);
  InfoZip({"-e", "-P", "right"}, {"a.txt"});
  // About one wrong password in 256 gets past the one-byte check; find one.
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(archive_).constData(), ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr);
  QString lucky;
  // The candidates are w0, w1 and so on, so none can be the real password. At one in 256 about 78
  // of the 20000 would pass, which makes finding none practically impossible.
  for (int i = 0; i < 20000 && lucky.isEmpty(); ++i) {
    const QByteArray candidate = "w" + QByteArray::number(i);
    // Opening the entry checks only the encryption header. No data is read, so a success here does
    // not mean that the password is right.
    zip_file_t* file = zip_fopen_index_encrypted(archive, 0, 0, candidate.constData());
    if (file == nullptr) continue;
    zip_fclose(file);
    lucky = QString::fromLatin1(candidate);
  }
  // Closes the archive without writing to it, before the component opens the same file.
  zip_discard(archive);
  ASSERT_FALSE(lucky.isEmpty());
  zip_.SetPassword(lucky);
  bool asked = false;
  // Leaves the password and the retry flag as they were handed in, which skips the entry.
  zip_.OnPwdQuery = [&](const QString&, QString&, bool&) { asked = true; };
  EXPECT_EQ(Extract(), kZipWarnings);
  EXPECT_TRUE(asked);
  // The failure only shows once the data is decoded, yet it must be reported as a wrong password
  // and not as damage.
  EXPECT_EQ(skipped_["a.txt"], SkipReason::kWrongPassword);
  EXPECT_FALSE(QFileInfo::exists(out_ + "/a.txt"));
}

TEST_F(ExtractTest, AbortFromThePasswordQueryEndsTheOperation) {
  const QString a = MakeFile("src/a.txt", "a", kTime1);
  const QString b = MakeFile("src/b.txt", "b", kTime1);
  zip_.SetPassword("right");
  ASSERT_EQ(AddFiles({a, b}), kZipOk);
  zip_.SetPassword("wrong");
  int asked = 0;
  zip_.OnPwdQuery = [&](const QString&, QString&, bool&) {
    ++asked;
    // The request comes from inside the handler, and the entry in hand must not be asked for
    // again.
    zip_.RequestAbort();
  };
  EXPECT_EQ(Extract(), kZipAborted);
  // Two entries would ask twice if the operation went on after the first.
  EXPECT_EQ(asked, 1);
}

TEST_F(ExtractTest, NamesThatLeaveTheFolderWriteNothingOutsideIt) {
  // Each name is reduced to its last part, with both kinds of slash as separators:
  // "sub/../../up.txt" becomes up.txt and "dir\..\win.txt" becomes win.txt. For ".." no usable
  // file name remains, so it is skipped and the result is a warning.
  WriteRawArchive(archive_, {{"../evil.txt", "evil"},
                             {"/abs.txt", "abs"},
                             {"sub/../../up.txt", "up"},
                             {"..", "dots"},
                             {"dir\\..\\win.txt", "win"},
                             {"good.txt", "good"}});
  QDir().mkpath(out_);
  EXPECT_EQ(Extract(kExtractAll), kZipWarnings);
  EXPECT_EQ(skipped_[".."], SkipReason::kUnsafeName);
  // Everything that was written is inside the folder, under its bare name.
  EXPECT_EQ(ReadAll(out_ + "/evil.txt"), "evil");
  EXPECT_EQ(ReadAll(out_ + "/abs.txt"), "abs");
  EXPECT_EQ(ReadAll(out_ + "/up.txt"), "up");
  EXPECT_EQ(ReadAll(out_ + "/win.txt"), "win");
  EXPECT_EQ(ReadAll(out_ + "/good.txt"), "good");
  // This is where "../evil.txt" would land if it were followed from the output folder; the same
  // goes for up.txt below.
  EXPECT_FALSE(QFileInfo::exists(Path("evil.txt")));
  EXPECT_FALSE(QFileInfo::exists(Path("up.txt")));
  // Looks at the content as well, because the machine may have an unrelated /abs.txt of its own.
  EXPECT_FALSE(QFileInfo::exists("/abs.txt") && ReadAll("/abs.txt") == "abs");
  QStringList top =
      QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  // Catches a stray file under any other name next to the output folder, hidden ones included.
  EXPECT_EQ(top, (QStringList{"out", "src"}));
}

TEST_F(ExtractTest, ExistingLinkIsReplacedNeverWrittenThrough) {
  const QString a = MakeFile("src/a.txt", "from the archive", kTime2);
  ASSERT_EQ(AddFiles({a}), kZipOk);
  // Older than the archived entry, so update mode does not pass over the entry even if it takes
  // the time from behind the link.
  const QString victim = MakeFile("victim.txt", "must stay", kTime1);
  QDir().mkpath(out_);
  fs::create_symlink(QFile::encodeName(victim).toStdString(),
                     QFile::encodeName(out_ + "/a.txt").toStdString());
  EXPECT_EQ(Extract(kExtractUpdate), kZipOk);
  EXPECT_EQ(ReadAll(victim), "must stay");
  // The link itself has given way to a regular file, which is why the file it pointed to keeps its
  // content.
  EXPECT_FALSE(QFileInfo(out_ + "/a.txt").isSymLink());
  EXPECT_EQ(ReadAll(out_ + "/a.txt"), "from the archive");
}

TEST_F(ExtractTest, UpdateModeExtractsOnlyMissingOrNewerEntries) {
  const QString a = MakeFile("src/a.txt", "archived a", kTime2);
  const QString b = MakeFile("src/b.txt", "archived b", kTime1);
  ASSERT_EQ(AddFiles({a, b}), kZipOk);
  // The two local files lie on opposite sides of the archived times: a.txt is 3599 seconds older
  // than its entry and is replaced, while b.txt is newer by as much and stays.
  MakeFile("out/a.txt", "older local a", kTime1);
  MakeFile("out/b.txt", "newer local b", kTime2);
  EXPECT_EQ(Extract(kExtractUpdate), kZipOk);
  EXPECT_EQ(ReadAll(out_ + "/a.txt"), "archived a");
  EXPECT_EQ(ReadAll(out_ + "/b.txt"), "newer local b");
  // Mode 0 takes the named entry whatever its time.
  EXPECT_EQ(Extract(kExtractAll, {"b.txt"}), kZipOk);
  EXPECT_EQ(ReadAll(out_ + "/b.txt"), "archived b");
  // Extraction gives the files the times of their entries, so both are now equal. Equal does not
  // count as newer, and nothing is left to do.
  EXPECT_EQ(Extract(kExtractUpdate), kZipNothingToDo);
}

TEST_F(ExtractTest, PermissionsAreRestoredWithoutSetIdBits) {
  WriteRawArchive(archive_, {{"tool", "#!/bin/sh\n"}, {"ro.txt", "ro"}});
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(archive_).constData(), 0, &error);
  ASSERT_NE(archive, nullptr);
  // The Unix mode sits in the upper 16 bits of the attributes. 0104755 is a regular file (0100000)
  // with the set-user-ID bit (04000) and permissions 0755.
  zip_file_set_external_attributes(archive, 0, 0, ZIP_OPSYS_UNIX, uint32_t(0104755) << 16);
  zip_file_set_external_attributes(archive, 1, 0, ZIP_OPSYS_UNIX, uint32_t(0100444) << 16);
  ASSERT_EQ(zip_close(archive), 0);
  ASSERT_EQ(Extract(kExtractAll), kZipOk);
  const auto perms = [](const QString& path) {
    // The mask covers 07777 and so includes the set-ID bits. A bit that was kept would show as
    // 04755 and fail the comparison with 0755.
    return int(fs::status(QFile::encodeName(path).toStdString()).permissions() & fs::perms::mask);
  };
  EXPECT_EQ(perms(out_ + "/tool"), 0755);
  EXPECT_EQ(perms(out_ + "/ro.txt"), 0444);
  // A read-only file already there is replaced all the same.
  EXPECT_EQ(Extract(kExtractAll), kZipOk);
}

TEST_F(ExtractTest, TestReportsDamagedEntries) {
  const QString a = MakeFile("src/a.txt", QByteArray(50000, 'a'), kTime1);
  const QString b = MakeFile("src/b.txt", QByteArray(50000, 'b'), kTime1);
  zip_.SetCompression(0);  // stored, so that a flipped byte is a CRC error in b's data
  ASSERT_EQ(AddFiles({a, b}), kZipOk);
  zip_.SetZipFileName(archive_);
  QStringList tested;
  zip_.OnTesting = [&](const ZipEntryInfo& info) { tested << info.FileName; };
  EXPECT_EQ(zip_.ZipTest(), kZipOk);
  EXPECT_EQ(tested, (QStringList{"a.txt", "b.txt"}));

  QByteArray bytes = ReadAll(archive_);
  // Searches for 100 b's in a row, which only the stored data can hold, so the name b.txt in the
  // headers is not hit.
  const int at = bytes.indexOf(QByteArray(100, 'b'));
  ASSERT_GT(at, 0);
  // Changes one byte and no length, so the archive still opens and lists as before and only the
  // checksum gives it away.
  bytes[at + 50] = 'X';
  QFile file(archive_);
  // Opening for writing empties the file first. It must be closed before the test, or part of the
  // bytes could still be in the buffer.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  EXPECT_EQ(zip_.ZipTest(), kZipTestFailed);
  EXPECT_EQ(skipped_["b.txt"], SkipReason::kDamaged);
  // A pattern that matches no entry has its own result, so that it is not taken for a passed test.
  zip_.FilesToProcess() = QStringList{"none*"};
  EXPECT_EQ(zip_.ZipTest(), kZipNothingTested);
  // Extraction of the damaged entry leaves no file behind.
  EXPECT_EQ(Extract(kExtractAll), kZipAccess);
  // One damaged entry does not stop the others: a.txt comes out whole although the result is an
  // error.
  EXPECT_EQ(ReadAll(out_ + "/a.txt"), QByteArray(50000, 'a'));
  EXPECT_FALSE(QFileInfo::exists(out_ + "/b.txt"));
  EXPECT_EQ(QDir(out_).entryList(QDir::Files | QDir::Hidden), QStringList{"a.txt"});
}

}  // namespace
}  // namespace qv::zip::test
