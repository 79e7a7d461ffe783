// The built program run unattended on names that are not plain text: bytes that are not
// UTF-8, a line end, a tab, a line separator. Every such file is copied, updated and, as a
// stray, deleted under its own bytes (rsync judges the target), and the sync log shows each
// name escaped, one line a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <set>
#include <string>

#include "support/ProgramRun.h"
#include "support/ExternalTools.h"

namespace qv::test {
namespace {

constexpr time_t kOld = 1677657600;  // 2023-03-01
constexpr time_t kNew = 1717234200;  // 2024-06-01

// Files are made and read by their bytes: Qt's own file names would re-encode them.
void WriteRaw(const std::string& path, const std::string& data, time_t mtime) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(fd);
  const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string ReadRaw(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return "<missing>";
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, n);
  ::close(fd);
  return out;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A file name and how the log shows it.
struct Name {
  std::string bytes;
  std::string shown;
};
const Name kNames[] = {
    {"caf\xe9", "caf\\xe9"},     {"new\nline", "new\\nline"},
    {"tab\tname", "tab\\tname"}, {"ls\xe2\x80\xa8sep", "ls\\u2028sep"},
    {"plain.txt", "plain.txt"},
};
const std::string kFolder = "dir\xffx";  // shown as dir\xffx
const std::string kFolderShown = "dir\\xffx";
const std::string kInner = "in\x01side";  // shown as in\x01side
const std::string kInnerShown = "in\\x01side";

class NamesTest : public ::testing::Test {
 public:
  NamesTest() {
    home = root.path().toStdString() + "/home";
    src = root.path().toStdString() + "/src";
    dst = root.path().toStdString() + "/dst";
    for (const std::string& dir : {home, src, dst}) ::mkdir(dir.c_str(), 0755);
  }
  // The odd names are removed by their bytes, which the temporary folder's own removal
  // cannot do.
  ~NamesTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(root.path().toStdString(), ignored);
  }

  void Settings(bool replicate) {
    std::string ini = "[File Options]\r\nCreateSubFolderOption=0\r\n";
    if (replicate) {
      ini += "DeleteUnmatched=1\r\nDeleteUnmatchedWarningDelay=0\r\nReplicateFolders=1\r\n";
    }
    ini += "[Report Options]\r\nReportLogOverwrite=1\r\nUseLogFile=1\r\n";
    if (replicate) ini += "ListUnMatchedFiles=1\r\nUseReportForm=1\r\n";
    WriteRaw(home + "/QV30.INI", ini, kOld);
  }

  void Source(const std::string& content, time_t mtime) {
    for (const Name& n : kNames) WriteRaw(src + "/" + n.bytes, content + n.bytes, mtime);
    ::mkdir((src + "/" + kFolder).c_str(), 0755);
    WriteRaw(src + "/" + kFolder + "/" + kInner, content + kInner, mtime);
  }

  int Sync() {
    return RunProgramIn(QString::fromStdString(home), root.path(),
                        {QString::fromStdString(src), QString::fromStdString(dst), "AUTORUN"})
        .exit_code;
  }

  // The log's lines, split at its CR LF line ends only.
  std::vector<std::string> LogLines() const {
    const std::string log = ReadRaw(home + "/Quorvane.Log");
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(log.substr(start, end - start));
    EXPECT_EQ(start, log.size()) << "the log ends in the middle of a line";
    return lines;
  }

  // How many log lines hold `word` followed by `text` (after the word's padding).
  int LinesWith(const std::string& word, const std::string& text) const {
    int count = 0;
    for (const std::string& line : LogLines()) {
      const size_t at = line.find(word);
      if (at == std::string::npos) continue;
      if (line.compare(at + word.size() + 1, text.size(), text) == 0) ++count;
    }
    return count;
  }

  // What rsync would still change in the target to make it the source's copy (with
  // `deletions`, what it would delete too); folders' own times are left out.
  std::set<std::string> Differences(bool deletions) const {
    QStringList args = {"-a", "-n", "--itemize-changes"};
    if (deletions) args << "--delete";
    const ToolRun run = RunTool("rsync", args + QStringList{QString::fromStdString(src + "/"),
                                                            QString::fromStdString(dst + "/")});
    EXPECT_EQ(run.exit_code, 0) << run.output.toStdString();
    std::set<std::string> out;
    for (const QString& line : run.output.split(u'\n', Qt::SkipEmptyParts)) {
      if (line.size() > 1 && line[1] == u'd' && !line.startsWith("*deleting")) continue;
      out.insert(line.toStdString());
    }
    return out;
  }

  void ExpectNoLineBreaksInLog() const {
    for (const std::string& line : LogLines()) {
      for (unsigned char c : line) {
        EXPECT_FALSE(c < 0x20 && c != '\t') << "a control byte in the log line: " << line;
      }
      EXPECT_EQ(line.find("\xe2\x80\xa8"), std::string::npos) << line;
      EXPECT_EQ(QString::fromUtf8(line).toUtf8().toStdString(), line)
          << "the log line is not UTF-8: " << line;
    }
  }

  QTemporaryDir root;
  std::string home, src, dst;
};

TEST_F(NamesTest, OddNamesAreCopiedAndUpdatedUnderTheirOwnBytes) {
  if (!HaveTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  Settings(false);
  Source("first ", kOld);

  EXPECT_EQ(Sync(), 0);
  EXPECT_EQ(Differences(false), std::set<std::string>{});
  for (const Name& n : kNames) {
    EXPECT_EQ(ReadRaw(dst + "/" + n.bytes), "first " + n.bytes) << n.shown;
    EXPECT_EQ(LinesWith("Added:", n.shown + " "), 1) << n.shown;
  }
  EXPECT_EQ(ReadRaw(dst + "/" + kFolder + "/" + kInner), "first " + kInner);
  EXPECT_EQ(LinesWith("Added:", kInnerShown), 1);
  EXPECT_EQ(LinesWith("Creating Folder:", dst + "/" + kFolderShown), 1);
  ExpectNoLineBreaksInLog();

  Source("second ", kNew);
  EXPECT_EQ(Sync(), 0);
  EXPECT_EQ(Differences(false), std::set<std::string>{});
  for (const Name& n : kNames) {
    EXPECT_EQ(ReadRaw(dst + "/" + n.bytes), "second " + n.bytes) << n.shown;
    EXPECT_EQ(LinesWith("Updated:", n.shown + " "), 1) << n.shown;
  }
  EXPECT_EQ(ReadRaw(dst + "/" + kFolder + "/" + kInner), "second " + kInner);
  EXPECT_EQ(LinesWith("Updated:", kInnerShown), 1);
  ExpectNoLineBreaksInLog();
}

TEST_F(NamesTest, StraysWithOddNamesAreDeletedAndTheirLookAlikesKept) {
  if (!HaveTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  Settings(true);
  Source("same ", kOld);
  ASSERT_EQ(Sync(), 0);
  // Strays under odd names, each beside a look-alike the source has: the bytes decide.
  WriteRaw(dst + "/caf\xc3\xa9", "stray", kOld);  // the UTF-8 spelling of "caf\xe9"
  WriteRaw(dst + "/new\\nline", "stray", kOld);   // what the line-end name is shown as
  WriteRaw(dst + "/" + kFolder + "/stray\xfe\n", "stray", kOld);
  ::mkdir((dst + "/old\xff\tfolder").c_str(), 0755);
  WriteRaw(dst + "/old\xff\tfolder/x\xe9", "stray", kOld);

  EXPECT_EQ(Sync(), 0);
  EXPECT_EQ(Differences(true), std::set<std::string>{});
  for (const Name& n : kNames) EXPECT_EQ(ReadRaw(dst + "/" + n.bytes), "same " + n.bytes);
  EXPECT_FALSE(Exists(dst + "/caf\xc3\xa9"));
  EXPECT_FALSE(Exists(dst + "/new\\nline"));
  EXPECT_FALSE(Exists(dst + "/" + kFolder + "/stray\xfe\n"));
  EXPECT_FALSE(Exists(dst + "/old\xff\tfolder"));
  EXPECT_EQ(LinesWith("Deleted:", dst + "/caf\xc3\xa9"), 1);
  EXPECT_EQ(LinesWith("Deleted:", dst + "/new\\nline"), 1);
  EXPECT_EQ(LinesWith("Deleted:", dst + "/" + kFolderShown + "/stray\\xfe\\n"), 1);
  EXPECT_EQ(LinesWith("Deleted:", dst + "/old\\xff\\tfolder/x\\xe9"), 1);
  ExpectNoLineBreaksInLog();
}

}  // namespace
}  // namespace qv::test
