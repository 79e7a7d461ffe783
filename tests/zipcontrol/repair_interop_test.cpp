// Repairs of archives made by other tools, made during the test: a sound archive is never
// rebuilt, a broken local header costs nothing that can be read, the entries a salvage cannot
// unpack are carried over as they are, and a ZipCrypto entry with damaged data is called
// damaged. A producer whose tool is missing is skipped, saying so.
#include <QFileInfo>
#include <functional>

#include "ZipFixture.h"
#include "platform/QtText.h"

namespace qv::zip::test {
namespace {

constexpr char kPassword[] = "s3cret pw";

uint32_t Le16(const QByteArray& b, qint64 at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t Le32(const QByteArray& b, qint64 at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

// The central record and the local header of the entry of that name.
struct Where {
  qint64 central = -1;
  qint64 local = -1;
  qint64 data = -1;
  qint64 compressed = 0;
};

Where WhereIs(const QByteArray& zip, const QByteArray& name) {
  for (qint64 at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 1)) {
    if (zip.mid(at + 46, Le16(zip, at + 28)) != name) continue;
    Where w;
    w.central = at;
    w.local = Le32(zip, at + 42);
    w.compressed = Le32(zip, at + 20);
    w.data = w.local + 30 + Le16(zip, w.local + 26) + Le16(zip, w.local + 28);
    return w;
  }
  return {};
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

class RepairInteropTest : public ZipFixture {
 protected:
  void SetUp() override {
    ZipFixture::SetUp();
    in_ = Path("in");
    QByteArray text;
    for (int i = 0; i < 4000; ++i) text += "line " + QByteArray::number(i) + " of the text\n";
    QByteArray noise;
    uint32_t seed = 11;
    for (int i = 0; i < 90000; ++i) {
      seed = seed * 1103515245u + 12345u;
      noise.append(char(seed >> 16));
    }
    contents_ = {{"a.txt", "the first file, short\n"}, {"text.txt", text}, {"noise.bin", noise}};
    for (const auto& [name, data] : contents_) MakeFile("in/" + name, data, 1700000000);
  }

  QStringList Names() const { return {"a.txt", "text.txt", "noise.bin"}; }

  bool Make(const QString& tool, const QStringList& arguments, const QString& archive) {
    if (!HaveTool(tool)) {
      std::printf("[  SKIPPED ] %s is not installed\n", qPrintable(tool));
      return false;
    }
    QDir().mkpath(QFileInfo(archive).absolutePath());
    QFile::remove(archive);
    const ToolRun run = RunTool(tool, arguments, in_);
    EXPECT_EQ(run.exit_code, 0) << run.output.toStdString();
    return run.exit_code == 0 && QFileInfo::exists(archive);
  }

  int Fix(const QString& archive, const QString& password = {}) {
    zip_.SetZipFileName(archive);
    zip_.SetPassword(password);
    return zip_.ZipFix(1);
  }

  void ExpectExpandsWhole(const QString& archive, const QString& password, const QString& out) {
    QDir(out).removeRecursively();
    zip_.SetZipFileName(archive);
    zip_.SetPassword(password);
    zip_.SetExtractDirectory(out);
    messages_.clear();
    EXPECT_EQ(zip_.ZipExtract(kExtractAll), kZipOk) << messages_.join("\n").toStdString();
    for (const auto& [name, data] : contents_) {
      EXPECT_EQ(ReadAll(out + "/" + name), data) << name.toStdString();
    }
  }

  QString in_;
  std::map<QString, QByteArray> contents_;
};

struct Maker {
  const char* what;
  const char* tool;
  QStringList head;  // the archive and the names follow
  const char* password;
};

// One broken local header signature: every entry is still reached through the directory, the
// repair keeps all of them (raw: ZipCrypto stays ZipCrypto), and the archive it writes is whole
// for the other tools too.
TEST_F(RepairInteropTest, ABrokenLocalHeaderCostsNothingAndFixKeepsEveryEntry) {
  const Maker makers[] = {
      {"zip", "zip", {"-q", "-X"}, ""},
      {"zip -e", "zip", {"-q", "-X", "-P", kPassword}, kPassword},
      {"7z AES-256", "7z", {"a", "-tzip", QString("-p") + kPassword, "-mem=AES256"}, kPassword},
      {"7z BZip2", "7z", {"a", "-tzip", "-mm=BZip2"}, ""},
      {"7z BZip2 AES-256",
       "7z",
       {"a", "-tzip", "-mm=BZip2", QString("-p") + kPassword, "-mem=AES256"},
       kPassword},
  };
  int n = 0;
  for (const Maker& maker : makers) {
    SCOPED_TRACE(maker.what);
    const QString archive = Path(QString("made%1/broken.zip").arg(n++));
    if (!Make(maker.tool, maker.head + QStringList{archive} + Names(), archive)) continue;
    QByteArray bytes = ReadAll(archive);
    const Where text = WhereIs(bytes, "text.txt");
    ASSERT_GE(text.local, 0);
    bytes[text.local + 1] = 'X';  // "PX\3\4"
    ASSERT_TRUE(WriteBytes(archive, bytes));

    ExpectExpandsWhole(archive, maker.password, Path(QString("out%1").arg(n)));
    // Its test fails, as other tools' do: readers that walk the local headers lose it.
    messages_.clear();
    zip_.SetZipFileName(archive);
    zip_.SetPassword(maker.password);
    EXPECT_EQ(zip_.ZipTest(), kZipTestFailed);
    EXPECT_EQ(messages_, QStringList{"Damaged entry: text.txt (its local header is damaged)"});
    messages_.clear();
    EXPECT_EQ(Fix(archive, maker.password), kZipRepaired) << messages_.join("\n").toStdString();
    EXPECT_EQ(zip_.FixLost(), QStringList());
    QStringList kept = zip_.FixKept();
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"a.txt", "noise.bin", "text.txt"}));
    EXPECT_EQ(ReadAll(archive + ".bak"), bytes);
    ExpectExpandsWhole(archive, maker.password, Path(QString("again%1").arg(n)));
    EXPECT_EQ(Fix(archive, maker.password), kZipOk);
    zip_.SetZipFileName(archive);
    EXPECT_EQ(zip_.ZipTest(), kZipOk);
    const bool zipcrypto_or_plain = QString(maker.what).startsWith("zip");
    if (zipcrypto_or_plain && HaveTool("unzip")) {
      const ToolRun unzip = RunTool("unzip", {"-t", "-P", kPassword, archive});
      EXPECT_EQ(unzip.exit_code, 0) << unzip.output.toStdString();
    }
    if (HaveTool("7z")) {
      const ToolRun seven = RunTool("7z", {"t", QString("-p") + kPassword, archive});
      EXPECT_EQ(seven.exit_code, 0) << seven.output.toStdString();
    }
  }
}

// Sound archives whose local headers differ from their directory in ways readers do not care
// about (bsdtar's, and archives streamed through a pipe with their sizes after the data) are
// fine as they are: no rewrite, no backup, every mode and the link entry as they were.
TEST_F(RepairInteropTest, SoundArchivesOfBsdtarAndStreamedOnesAreNotRebuilt) {
  QFile::setPermissions(in_ + "/a.txt", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::ExeGroup);
  ASSERT_TRUE(QFile::link("text.txt", in_ + "/link"));
  const QStringList names = Names() + QStringList{"link"};
  const QStringList variants[] = {{"--format", "zip"},
                                  {"--format", "zip", "--options", "zip:compression=store"},
                                  {"--format", "zip", "--options", "zip:encryption=zipcrypt"}};
  struct Case {
    QString what;
    QString tool;
    QStringList arguments;
  };
  std::vector<Case> cases;
  int n = 0;
  for (const QStringList& variant : variants) {
    const QString archive = Path(QString("sound%1/made.zip").arg(n++));
    QStringList arguments = variant;
    if (variant.contains("zip:encryption=zipcrypt")) arguments << "--passphrase" << kPassword;
    cases.push_back(
        {"bsdtar " + variant.join(" "), "bsdtar", arguments + QStringList{"-cf", archive} + names});
  }
  const QString piped = Path(QString("sound%1/made.zip").arg(n++));
  // Info-ZIP does not stream a link (it would be stored, which a pipe does not allow).
  cases.push_back(
      {"zip to a pipe", "sh",
       QStringList{"-c", "out=$1; shift; zip -q - \"$@\" | cat > \"$out\"", "sh", piped} +
           Names()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what.toStdString());
    const QString archive =
        c.arguments.contains(piped) ? piped : c.arguments[c.arguments.indexOf("-cf") + 1];
    if (c.tool == "sh" && !HaveTool("zip")) continue;
    if (!Make(c.tool, c.arguments, archive)) continue;
    const QByteArray before = ReadAll(archive);
    messages_.clear();
    const bool encrypted = c.what.contains("zipcrypt");
    EXPECT_EQ(Fix(archive, encrypted ? kPassword : ""), kZipOk)
        << messages_.join("\n").toStdString();
    EXPECT_EQ(ReadAll(archive), before);
    EXPECT_FALSE(QFileInfo::exists(archive + ".bak"));
    archive_ = archive;
    const auto entries = Entries();
    ASSERT_TRUE(entries.count("a.txt"));
    EXPECT_EQ(entries.at("a.txt").Mode, 0750);
  }
}

// An archive whose directory is gone: entries of a method no reader of ours unpacks, or under
// an encryption and method it does, come over byte for byte, as the other tool reads them.
TEST_F(RepairInteropTest, SalvageCarriesOverEntriesItCannotUnpackAsTheyAre) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  const Maker makers[] = {
      {"7z Deflate64", "7z", {"a", "-tzip", "-mm=Deflate64"}, ""},
      {"7z AES-256 BZip2",
       "7z",
       {"a", "-tzip", "-mm=BZip2", QString("-p") + kPassword, "-mem=AES256"},
       kPassword},
      {"7z ZipCrypto",
       "7z",
       {"a", "-tzip", QString("-p") + kPassword, "-mem=ZipCrypto"},
       kPassword},
  };
  int n = 0;
  for (const Maker& maker : makers) {
    SCOPED_TRACE(maker.what);
    const QString archive = Path(QString("salvage%1/made.zip").arg(n++));
    if (!Make(maker.tool, maker.head + QStringList{archive} + Names(), archive)) continue;
    const QByteArray whole = ReadAll(archive);
    const qint64 directory = whole.indexOf("PK\x01\x02");
    ASSERT_GT(directory, 0);
    ASSERT_TRUE(WriteBytes(archive, whole.left(directory)));
    messages_.clear();
    // No password: what cannot be opened is kept all the same.
    EXPECT_EQ(Fix(archive), kZipRepaired) << messages_.join("\n").toStdString();
    EXPECT_EQ(zip_.FixLost(), QStringList());
    QStringList kept = zip_.FixKept();
    kept.sort();
    EXPECT_EQ(kept, (QStringList{"a.txt", "noise.bin", "text.txt"}));
    // The entries' stored bytes are the very ones the tool wrote.
    const QByteArray rebuilt = ReadAll(archive);
    for (const QString& name : Names()) {
      const Where was = WhereIs(whole, name.toUtf8());
      const Where now = WhereIs(rebuilt, name.toUtf8());
      ASSERT_GE(now.data, 0) << name.toStdString();
      EXPECT_EQ(rebuilt.mid(now.data, now.compressed), whole.mid(was.data, was.compressed))
          << name.toStdString();
    }
    const QString out = Path(QString("seven%1").arg(n));
    const ToolRun seven =
        RunTool("7z", {"x", "-y", QString("-p") + kPassword, "-o" + out, archive});
    EXPECT_EQ(seven.exit_code, 0) << seven.output.toStdString();
    for (const auto& [name, data] : contents_) {
      EXPECT_EQ(ReadAll(out + "/" + name), data) << name.toStdString();
    }
  }
}

// With the right password, a flipped byte in a ZipCrypto entry's data is damage: the test
// says so, and the repair drops that entry alone and keeps the rest as ZipCrypto.
TEST_F(RepairInteropTest, DamageInAZipCryptoEntryIsDamageNotAWrongPassword) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  for (const char* level : {"-6", "-0"}) {
    SCOPED_TRACE(level);
    const QString archive = Path(QString("crypt%1/made.zip").arg(level));
    ASSERT_TRUE(
        Make("zip", QStringList{"-q", "-X", level, "-P", kPassword, archive} + Names(), archive));
    QByteArray bytes = ReadAll(archive);
    const Where text = WhereIs(bytes, "text.txt");
    const qint64 at = text.data + text.compressed / 2;
    bytes[at] = char(bytes[at] ^ 0x10);
    ASSERT_TRUE(WriteBytes(archive, bytes));
    skipped_.clear();
    messages_.clear();
    zip_.SetZipFileName(archive);
    zip_.SetPassword(kPassword);
    EXPECT_EQ(zip_.ZipTest(), kZipTestFailed);
    EXPECT_EQ(skipped_["text.txt"], SkipReason::kDamaged) << messages_.join("\n").toStdString();
    EXPECT_FALSE(messages_.join("\n").contains("password")) << messages_.join("\n").toStdString();
    EXPECT_EQ(Fix(archive, kPassword), kZipRepaired);
    EXPECT_EQ(zip_.FixLost(), QStringList{"text.txt"});
    if (HaveTool("unzip")) {
      const ToolRun unzip = RunTool("unzip", {"-t", "-P", kPassword, archive});
      EXPECT_EQ(unzip.exit_code, 0) << unzip.output.toStdString();
    }
  }
}

// Python's zipfile writes an empty file under LZMA as a stream header and an end mark: the
// entry is empty, whatever its method.
TEST_F(RepairInteropTest, AnEmptyLzmaEntryIsEmpty) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  MakeFile("in/empty.txt", "", 1700000000);
  const QString archive = Path("lzma/made.zip");
  QDir().mkpath(Path("lzma"));
  const char* script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_LZMA) as z:\n"
      "    z.write('empty.txt'); z.write('a.txt')\n";
  ASSERT_EQ(RunTool("python3", {"-c", script, archive}, in_).exit_code, 0);
  const QByteArray before = ReadAll(archive);
  zip_.SetZipFileName(archive);
  EXPECT_EQ(zip_.ZipTest(), kZipOk) << messages_.join("\n").toStdString();
  const QString out = Path("lzma-out");
  zip_.SetZipFileName(archive);
  zip_.SetExtractDirectory(out);
  EXPECT_EQ(zip_.ZipExtract(kExtractAll), kZipOk) << messages_.join("\n").toStdString();
  EXPECT_TRUE(QFileInfo::exists(out + "/empty.txt"));
  EXPECT_EQ(QFileInfo(out + "/empty.txt").size(), 0);
  EXPECT_EQ(ReadAll(out + "/a.txt"), contents_["a.txt"]);
  EXPECT_EQ(Fix(archive), kZipOk);
  EXPECT_EQ(ReadAll(archive), before);
}

}  // namespace
}  // namespace qv::zip::test

namespace qv::zip::test {
namespace {

// Times after 2038 (the extended timestamp read unsigned) and the NTFS time field of 7-Zip,
// in a zone with summer time, for times the DOS field cannot hold too.
class EntryTimesTest : public RepairInteropTest {
 protected:
  void SetUp() override {
    old_tz_ = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    RepairInteropTest::SetUp();
  }
  void TearDown() override {
    if (old_tz_.isEmpty()) {
      qunsetenv("TZ");
    } else {
      qputenv("TZ", old_tz_);
    }
    tzset();
  }

  // Expands into out and says each file's time; a second expand into the same folder finds
  // nothing to do.
  void ExpectTimes(const QString& archive, const std::map<QString, qint64>& times,
                   const QString& out) {
    zip_.SetZipFileName(archive);
    zip_.SetPassword("");
    zip_.SetExtractDirectory(out);
    messages_.clear();
    EXPECT_EQ(zip_.ZipExtract(kExtractUpdate), kZipOk) << messages_.join("\n").toStdString();
    for (const auto& [name, time] : times) {
      EXPECT_EQ(QFileInfo(out + "/" + name).lastModified().toSecsSinceEpoch(), time)
          << name.toStdString();
    }
    zip_.SetZipFileName(archive);
    zip_.SetExtractDirectory(out);
    EXPECT_EQ(zip_.ZipExtract(kExtractUpdate), kZipNothingToDo);
  }

  QByteArray old_tz_;
};

TEST_F(EntryTimesTest, TimesAfter2038ComeBackFromEveryWriter) {
  constexpr qint64 k2040 = 2222222222;  // 2040-06-02
  MakeFile("in/late.txt", "from the future\n", k2040);
  const QString ours = Path("late/ours.zip");
  QDir().mkpath(Path("late"));
  zip_.SetZipFileName(ours);
  zip_.FilesToProcess() = QStringList{in_ + "/late.txt"};
  ASSERT_EQ(zip_.ZipAdd(kAddAll), kZipOk);
  ExpectTimes(ours, {{"late.txt", k2040}}, Path("late/out-ours"));
  const std::pair<const char*, QStringList> tools[] = {
      {"zip", {"-q", Path("late/zip.zip"), "late.txt"}},
      {"bsdtar", {"--format", "zip", "-cf", Path("late/bsdtar.zip"), "late.txt"}}};
  for (const auto& [tool, arguments] : tools) {
    SCOPED_TRACE(tool);
    const QString archive = arguments[arguments.size() - 2];
    if (!Make(tool, arguments, archive)) continue;
    ExpectTimes(archive, {{"late.txt", k2040}}, Path(QString("late/out-%1").arg(tool)));
  }
}

TEST_F(EntryTimesTest, SevenZipTimesComeBackExactlyInSummerAndBeyondTheDosRange) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  const std::map<QString, qint64> times = {
      {"summer.txt", 1688212800},  // 2023-07-01, summer time in Berlin
      {"old.txt", 170000000},      // 1975
      {"far.txt", 4420000000},     // 2110
  };
  for (const auto& [name, time] : times) MakeFile("in/" + name, name.toUtf8(), time);
  const QString archive = Path("seven/made.zip");
  ASSERT_TRUE(Make("7z", {"a", "-tzip", archive, "summer.txt", "old.txt", "far.txt"}, archive));
  ExpectTimes(archive, times, Path("seven/out"));
}

}  // namespace
}  // namespace qv::zip::test

namespace qv::zip::test {
namespace {

bool WriteNative(const QByteArray& path, const QByteArray& data) {
  FILE* f = std::fopen(path.constData(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data.constData(), 1, size_t(data.size()), f) == size_t(data.size());
  return std::fclose(f) == 0 && ok;
}

QByteArray ReadNative(const QByteArray& path) {
  QByteArray data;
  FILE* f = std::fopen(path.constData(), "rb");
  if (f == nullptr) return data;
  char buf[4096];
  for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) data.append(buf, int(got));
  std::fclose(f);
  return data;
}

// Two names that differ only in bytes that are not UTF-8: both go in as their own bytes, come
// out under the very same names (ours and Info-ZIP's unzip), and a second run adds nothing.
TEST_F(RepairInteropTest, NamesThatAreNotUtf8RoundTripAsTheirBytes) {
  const QByteArray folder = QFile::encodeName(Path("latin"));
  ASSERT_TRUE(QDir().mkpath(Path("latin")));
  const QByteArray twins[] = {QByteArray("caf\xe9.txt"), QByteArray("caf\xe8.txt")};
  QStringList paths;
  for (const QByteArray& name : twins) {
    ASSERT_TRUE(WriteNative(folder + "/" + name, "content of " + name));
    paths << Q(folder + "/" + name);
  }
  archive_ = Path("latin/latin.zip");
  messages_.clear();
  ASSERT_EQ(AddFiles(paths), kZipOk) << messages_.join("\n").toStdString();
  EXPECT_EQ(Entries().size(), 2u);
  EXPECT_EQ(AddFiles(paths), kZipNothingToDo);

  const QString out = Path("latin-out");
  zip_.SetZipFileName(archive_);
  zip_.SetExtractDirectory(out);
  EXPECT_EQ(zip_.ZipExtract(kExtractAll), kZipOk) << messages_.join("\n").toStdString();
  for (const QByteArray& name : twins) {
    EXPECT_EQ(ReadNative(QFile::encodeName(out) + "/" + name), "content of " + name);
  }
  if (HaveTool("unzip")) {
    const QString by_unzip = Path("latin-unzip");
    ASSERT_EQ(RunTool("unzip", {"-q", archive_, "-d", by_unzip}).exit_code, 0);
    for (const QByteArray& name : twins) {
      EXPECT_EQ(ReadNative(QFile::encodeName(by_unzip) + "/" + name), "content of " + name);
    }
  }
}

}  // namespace
}  // namespace qv::zip::test
