// The built program compressing with an archive password, unattended: new entries are
// AES-256 by default and in the zip format's traditional encryption when the Compression
// page asks for it ("TraditionalEncryption" in the settings file). Other tools open each kind
// where they can (unzip and Python's zipfile only the traditional one), and the program
// expands both kinds again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "batch/Scramble.h"
#include "support/ExternalTools.h"
#include "support/ProgramRun.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

const QString kPassword = QStringLiteral("s3cret pass");
const QByteArray kAlpha = "alpha, the first file";
// Large enough to be compressed ahead by the archive's helper threads.
const QByteArray kBravo = QByteArray("bravo charlie delta ").repeated(60000);

// Each entry's compression method and whether its encryption flag is set, as Python reads
// the central directory ("a.txt 99 1": method 99 is the AES marker).
const char* const kListEntries =
    "import sys, zipfile\n"
    "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
    "    print(i.filename, i.compress_type, i.flag_bits & 1)\n";
// Prints the named entry's bytes, decrypted with the password.
const char* const kReadEntry =
    "import sys, zipfile\n"
    "z = zipfile.ZipFile(sys.argv[1])\n"
    "sys.stdout.write(z.read(sys.argv[2], pwd=sys.argv[3].encode()).decode())\n";

class ArchiveEncryptionTest : public ::testing::Test {
 protected:
  ArchiveEncryptionTest() {
    home = root.path() + "/home";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    out = root.path() + "/out";
    for (const QString& dir : {home, src, dst, out}) QDir().mkpath(dir);
    WriteFile(src + "/a.txt", kAlpha);
    WriteFile(src + "/b.txt", kBravo);
    // The archive password as the Compression page's Save Password stores it.
    WriteFile(home + "/Quorvane.PWL", batch::ScramblePassword(kPassword).toUtf8() + "\r\n");
    archive = dst + "/dst.ZIP";
  }

  // An unattended run from `from` into `to` with compression in the given direction.
  int Run(const QString& from, const QString& to, bool expand, const char* traditional) {
    QByteArray ini =
        "[File Options]\r\nCreateSubFolderOption=0\r\n"
        "[Compression Options]\r\nUse Compression=1\r\nCompressedFileExt=ZIP\r\nCompressExpand=";
    ini += expand ? "1\r\n" : "0\r\n";
    if (traditional) ini += QByteArray("TraditionalEncryption=") + traditional + "\r\n";
    WriteFile(home + "/QV30.INI", ini);
    const ProgramOutcome outcome = RunProgramIn(home, root.path(), {from, to, "AUTORUN"});
    error_output = outcome.error_output;
    return outcome.exit_code;
  }

  QTemporaryDir root;
  QString home, src, dst, out, archive, error_output;
};

TEST_F(ArchiveEncryptionTest, EachKindOpensWhereItCanAndBothExpandAgain) {
  struct Case {
    const char* name;
    const char* setting;  // the settings file's value, nullptr: no key
    bool traditional;
  };
  const Case cases[] = {
      {"no key: AES-256", nullptr, false},
      {"off: AES-256", "0", false},
      {"on: traditional", "1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(archive);
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    ASSERT_EQ(Run(src, dst, false, c.setting), 0) << error_output.toStdString();
    ASSERT_TRUE(QFileInfo::exists(archive));

    if (HaveTool("python3")) {
      // Both entries encrypted, in the kind asked for (deflate 8 for the traditional one).
      const ToolRun listed = RunTool("python3", {"-c", kListEntries, archive});
      ASSERT_EQ(listed.exit_code, 0) << listed.output.toStdString();
      const QString method = c.traditional ? "8" : "99";
      for (const char* name : {"a.txt", "b.txt"}) {
        EXPECT_TRUE(listed.output.contains(QString(name) + ' ' + method + " 1\n"))
            << listed.output.toStdString();
      }
      const ToolRun read = RunTool("python3", {"-c", kReadEntry, archive, "b.txt", kPassword});
      if (c.traditional) {
        EXPECT_EQ(read.exit_code, 0) << read.output.toStdString();
        EXPECT_EQ(read.output.toUtf8(), kBravo);
      } else {
        EXPECT_NE(read.exit_code, 0);  // zipfile cannot decrypt AES
      }
    }
    if (HaveTool("unzip")) {
      const ToolRun read = RunTool("unzip", {"-p", "-P", kPassword, archive, "a.txt"});
      if (c.traditional) {
        EXPECT_EQ(read.exit_code, 0) << read.output.toStdString();
        EXPECT_EQ(read.output.toUtf8(), kAlpha);
      } else {
        // Info-ZIP unzip knows no AES ("need PK compat. v5.1").
        EXPECT_NE(read.exit_code, 0);
        EXPECT_NE(read.output.toUtf8(), kAlpha);
      }
      // A wrong password opens neither kind.
      EXPECT_NE(RunTool("unzip", {"-p", "-P", "wrong", archive, "a.txt"}).output.toUtf8(), kAlpha);
    }
    if (HaveTool("7z")) {
      // 7z opens both kinds and checks every entry.
      const ToolRun tested = RunTool("7z", {"t", "-p" + kPassword, archive});
      EXPECT_EQ(tested.exit_code, 0) << tested.output.toStdString();
      EXPECT_TRUE(tested.output.contains("Everything is Ok")) << tested.output.toStdString();
      const QString by_7z = root.path() + "/by7z";
      QDir(by_7z).removeRecursively();
      const ToolRun read = RunTool("7z", {"x", "-y", "-p" + kPassword, "-o" + by_7z, archive});
      EXPECT_EQ(read.exit_code, 0) << read.output.toStdString();
      EXPECT_EQ(ReadFile(by_7z + "/b.txt"), kBravo);
    }

    // The program itself expands the folder's archive (dst's own) into another folder.
    ASSERT_EQ(Run(dst, out, true, c.setting), 0) << error_output.toStdString();
    EXPECT_EQ(ReadFile(out + "/a.txt"), kAlpha);
    EXPECT_EQ(ReadFile(out + "/b.txt"), kBravo);
  }
}

}  // namespace
}  // namespace qv::test
