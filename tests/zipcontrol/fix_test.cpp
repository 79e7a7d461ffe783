// Repairing archives: a sound one is left alone, a damaged one keeps what can be read, and
// one with nothing readable is reported as beyond repair and left as it was.
#include <QFileInfo>
#include <algorithm>
#include <functional>

#include "ZipFixture.h"
#include "support/ExternalTools.h"

namespace qv::zip::test {
namespace {

constexpr qint64 kTime1 = 1700000001;

class FixTest : public ZipFixture {
 protected:
  // Three entries that do not compress, so that their data takes known room in the file.
  void MakeThreeEntries() {
    QStringList paths;
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
      QByteArray data;
      uint32_t seed = uint32_t(name[0]);
      for (int i = 0; i < 40000; ++i) {
        seed = seed * 1103515245u + 12345u;
        data.append(char(seed >> 16));
      }
      paths << MakeFile(QString("src/") + name, data, kTime1);
    }
    ASSERT_EQ(AddFiles(paths), kZipOk);
  }

  void WriteBytes(const QByteArray& bytes) {
    QFile file(archive_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }

  int Fix() {
    zip_.SetZipFileName(archive_);
    return zip_.ZipFix(1);
  }
};

TEST_F(FixTest, SoundArchiveIsFineAndUntouched) {
  MakeThreeEntries();
  const QByteArray before = ReadAll(archive_);
  QStringList fixing;
  zip_.OnFixing = [&](const ZipEntryInfo& info) { fixing << info.FileName; };
  EXPECT_EQ(Fix(), kZipOk);
  EXPECT_EQ(fixing, (QStringList{"a.bin", "b.bin", "c.bin"}));
  EXPECT_EQ(ReadAll(archive_), before);
}

TEST_F(FixTest, TruncatedArchiveKeepsTheEntriesThatCanBeRead) {
  MakeThreeEntries();
  const QByteArray whole = ReadAll(archive_);
  // Cut in the middle of the third entry's data: no central directory remains.
  WriteBytes(whole.left(whole.size() - 20000));
  EXPECT_EQ(Fix(), kZipRepaired);
  EXPECT_EQ(zip_.FixKept(), (QStringList{"a.bin", "b.bin"}));
  EXPECT_EQ(zip_.FixLost(), QStringList{"c.bin"});
  EXPECT_EQ(skipped_["c.bin"], SkipReason::kDamaged);
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries["a.bin"].Modified.toSecsSinceEpoch(), kTime1);
  zip_.SetZipFileName(archive_);
  EXPECT_EQ(zip_.ZipTest(), kZipOk);
  EXPECT_EQ(Fix(), kZipOk);
  if (HaveTool("unzip")) {
    EXPECT_EQ(RunTool("unzip", {"-t", archive_}).exit_code, 0);
  }
}

TEST_F(FixTest, DamagedEntryInAReadableArchiveIsDroppedAndTheRestKeptAsIs) {
  MakeThreeEntries();
  QByteArray bytes = ReadAll(archive_);
  const QByteArray b_data = ReadAll(source_ + "/b.bin");
  const int at = bytes.indexOf(b_data.mid(1000, 64));
  ASSERT_GT(at, 0);
  bytes[at + 10] = char(bytes[at + 10] ^ 0x55);
  WriteBytes(bytes);
  EXPECT_EQ(Fix(), kZipRepaired);
  EXPECT_EQ(zip_.FixLost(), QStringList{"b.bin"});
  auto entries = Entries();
  EXPECT_EQ(entries.size(), 2u);
  EXPECT_TRUE(entries.count("a.bin") && entries.count("c.bin"));
  zip_.SetZipFileName(archive_);
  EXPECT_EQ(zip_.ZipTest(), kZipOk);
}

TEST_F(FixTest, GarbageIsBeyondRepairAndLeftAsItWas) {
  QByteArray garbage;
  for (int i = 0; i < 5000; ++i) garbage.append(char(i * 7 + 3));
  WriteBytes(garbage);
  EXPECT_EQ(Fix(), kZipBeyondRepair);
  EXPECT_EQ(ReadAll(archive_), garbage);
  // No staging folder or half-built archive is left behind.
  const QStringList left =
      QDir(source_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  EXPECT_EQ(left, QStringList{"src.zip"});
}

TEST_F(FixTest, EncryptedEntriesSurviveARepair) {
  const QString a = MakeFile("src/a.txt", QByteArray(30000, 'a'), kTime1);
  const QString b = MakeFile("src/b.txt", QByteArray(30000, 'b'), kTime1);
  zip_.SetPassword("pw");
  ASSERT_EQ(AddFiles({a, b}), kZipOk);
  const QByteArray whole = ReadAll(archive_);
  WriteBytes(whole.left(whole.size() - 40));  // only the directory is damaged
  EXPECT_EQ(Fix(), kZipRepaired);
  EXPECT_EQ(zip_.FixKept(), (QStringList{"a.txt", "b.txt"}));
  auto entries = Entries();
  EXPECT_TRUE(entries["a.txt"].Encrypted);
  zip_.SetZipFileName(archive_);
  zip_.SetExtractDirectory(Path("out"));
  EXPECT_EQ(zip_.ZipExtract(kExtractAll), kZipOk);
  EXPECT_EQ(ReadAll(Path("out/b.txt")), QByteArray(30000, 'b'));
}

// With the traditional encryption asked for, the entries a repair writes again keep that
// kind: Python's zipfile, which knows no AES, still opens them.
TEST_F(FixTest, TraditionallyEncryptedEntriesStayTraditionalThroughARepair) {
  if (!qv::test::HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  const QString a = MakeFile("src/a.txt", QByteArray(30000, 'a'), kTime1);
  const QString b = MakeFile("src/b.txt", QByteArray(30000, 'b'), kTime1);
  zip_.SetPassword("pw");
  zip_.SetTraditionalEncryption(true);
  ASSERT_EQ(AddFiles({a, b}), kZipOk);
  const QByteArray whole = ReadAll(archive_);
  WriteBytes(whole.left(whole.size() - 40));  // only the directory is damaged
  ASSERT_EQ(Fix(), kZipRepaired);
  const qv::test::ToolRun read =
      qv::test::RunTool("python3", {"-c",
                                    "import sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1])\n"
                                    "for i in z.infolist():\n"
                                    "    print(i.filename, i.compress_type, i.flag_bits & 1,"
                                    " len(z.read(i, pwd=b'pw')))\n",
                                    archive_});
  EXPECT_EQ(read.exit_code, 0) << read.output.toStdString();
  EXPECT_EQ(read.output, "a.txt 8 1 30000\nb.txt 8 1 30000\n");
}

// ---- Archives cut short -------------------------------------------------------------------
// An archive made by another tool, cut off at some point (a download or a copy broken off):
// every whole entry comes back into the rebuilt archive, and what the file still holds of
// the entry it was cut in is saved beside it.

// Zip writers that leave the sizes in the local header, and ones that put them in a
// descriptor after the data because they cannot seek back (a pipe, a socket).
constexpr char kPythonZip[] = R"(
import sys, zipfile
method = zipfile.ZIP_STORED if sys.argv[1] == 'stored' else zipfile.ZIP_DEFLATED
class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
options = sys.argv[2].split(',')
with open(sys.argv[3], 'wb') as raw:
    target = Unseekable(raw) if 'streamed' in options else raw
    with zipfile.ZipFile(target, 'w', method) as z:
        for n in sys.argv[4:]:
            with open(n, 'rb') as f, z.open(n, 'w', force_zip64='zip64' in options) as w:
                w.write(f.read())
)";

// What a raw inflate makes of the deflate data from an offset to the end of the file: the
// most any reader can get back of a cut deflated entry.
constexpr char kPythonInflatedLength[] = R"(
import sys, zlib
data = open(sys.argv[1], 'rb').read()[int(sys.argv[2]):]
print(len(zlib.decompressobj(-15).decompress(data)))
)";

struct CutProducer {
  const char* what;
  const char* tool;
  std::function<QStringList(const QString& archive, const QStringList& names)> arguments;
};

QStringList PythonZip(const char* method, const char* target, const QString& archive,
                      const QStringList& names) {
  return QStringList{"-c", kPythonZip, method, target, archive} + names;
}

const CutProducer kCutProducers[] = {
    {"zip", "zip",
     [](auto& a, auto& n) {
       return QStringList{"-q", "-X", a} + n;
     }},
    {"zip -0", "zip",
     [](auto& a, auto& n) {
       return QStringList{"-q", "-X", "-0", a} + n;
     }},
    {"zip -fd", "zip",
     [](auto& a, auto& n) {
       return QStringList{"-q", "-X", "-fd", a} + n;
     }},
    // zip writing to a pipe: descriptors after deflated data.
    {"zip to a pipe", "sh",
     [](auto& a, auto& n) {
       return QStringList{"-c", "out=$1; shift; zip -q -X - \"$@\" | cat > \"$out\"", "sh", a} + n;
     }},
    {"7z", "7z",
     [](auto& a, auto& n) {
       return QStringList{"a", "-tzip", "-mm=Deflate", a} + n;
     }},
    {"python deflated", "python3",
     [](auto& a, auto& n) { return PythonZip("deflated", "file", a, n); }},
    {"python stored", "python3",
     [](auto& a, auto& n) { return PythonZip("stored", "file", a, n); }},
    {"python deflated streamed", "python3",
     [](auto& a, auto& n) { return PythonZip("deflated", "streamed", a, n); }},
    {"python stored streamed", "python3",
     [](auto& a, auto& n) { return PythonZip("stored", "streamed", a, n); }},
    // Sizes in the zip64 field of the local header, and 8-byte sizes in the descriptors.
    {"python stored zip64", "python3",
     [](auto& a, auto& n) { return PythonZip("stored", "zip64", a, n); }},
    {"python deflated streamed zip64", "python3",
     [](auto& a, auto& n) { return PythonZip("deflated", "streamed,zip64", a, n); }},
    {"python stored streamed zip64", "python3",
     [](auto& a, auto& n) { return PythonZip("stored", "streamed,zip64", a, n); }},
};

enum class Cut { kFirstEntryData, kLastEntryData, kSecondLocalHeader, kBeforeDirectory };

const std::pair<Cut, const char*> kCuts[] = {
    {Cut::kFirstEntryData, "in the first entry's data"},
    {Cut::kLastEntryData, "in the last entry's data"},
    {Cut::kSecondLocalHeader, "in the second entry's local header"},
    {Cut::kBeforeDirectory, "just before the central directory"},
};

// Where an entry lies in the file, as its central directory says.
struct EntrySpan {
  QString name;
  int method = 0;
  qint64 header = 0;
  qint64 data = 0;
  qint64 compressed = 0;
};

uint32_t Le(const QByteArray& bytes, qint64 at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | uint8_t(bytes[at + i]);
  return value;
}

// The entries of a whole archive in file order, and where its central directory starts.
std::vector<EntrySpan> SpansOf(const QByteArray& bytes, qint64& directory) {
  std::vector<EntrySpan> spans;
  const qint64 end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
  if (end < 0) return spans;
  directory = Le(bytes, end + 16, 4);
  qint64 at = directory;
  for (uint32_t i = 0; i < Le(bytes, end + 10, 2); ++i) {
    EntrySpan span;
    span.method = int(Le(bytes, at + 10, 2));
    span.compressed = Le(bytes, at + 20, 4);
    const qint64 name_length = Le(bytes, at + 28, 2);
    span.name = QString::fromUtf8(bytes.mid(at + 46, name_length));
    span.header = Le(bytes, at + 42, 4);
    span.data = span.header + 30 + Le(bytes, span.header + 26, 2) + Le(bytes, span.header + 28, 2);
    at += 46 + name_length + Le(bytes, at + 30, 2) + Le(bytes, at + 32, 2);
    spans.push_back(span);
  }
  std::sort(spans.begin(), spans.end(),
            [](const EntrySpan& a, const EntrySpan& b) { return a.header < b.header; });
  return spans;
}

// Every entry of an archive with its data, read by libzip on its own.
std::map<QString, QByteArray> ContentsOf(const QString& path) {
  std::map<QString, QByteArray> contents;
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!archive) return contents;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    QByteArray data;
    if (zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0)) {
      char buf[65536];
      zip_int64_t got = 0;
      while ((got = zip_fread(file, buf, sizeof buf)) > 0) data.append(buf, int(got));
      zip_fclose(file);
    }
    contents[QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0))] = data;
  }
  zip_discard(archive);
  return contents;
}

class CutArchiveTest : public FixTest {
 protected:
  void SetUp() override {
    FixTest::SetUp();
    in_ = Path("in");
    QByteArray letters;  // compresses to about half: a cut in the middle leaves data
    QByteArray text;
    QByteArray noise;  // does not compress: a deflate writer stores it in raw blocks
    uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int i = 0; i < 3000; ++i) letters.append(char('a' + next() % 20));
    for (int i = 0; text.size() < 1200 * 1024; ++i)
      text += "line " + QByteArray::number(i) + " of a text\n";
    for (int i = 0; i < 1100 * 1024; ++i) noise.append(char(next()));
    contents_ = {{"small.txt", letters}, {"text.txt", text}, {"noise.bin", noise}};
    for (const auto& [name, data] : contents_) MakeFile("in/" + name, data, kTime1);
  }

  QString in_;
  std::map<QString, QByteArray> contents_;
};

TEST_F(CutArchiveTest, WholeEntriesAreKeptAndTheReadablePartOfTheCutOneIsSaved) {
  const QStringList names{"small.txt", "text.txt", "noise.bin"};
  int case_number = 0;
  for (const CutProducer& producer : kCutProducers) {
    if (!HaveTool(producer.tool)) {
      ADD_FAILURE() << producer.tool << " is not installed: " << producer.what << " not tried";
      continue;
    }
    const QString made = Path(QString("made/%1.zip").arg(case_number++));
    QDir().mkpath(QFileInfo(made).absolutePath());
    const ToolRun run = RunTool(producer.tool, producer.arguments(made, names), in_);
    ASSERT_EQ(run.exit_code, 0) << producer.what << ": " << run.output.toStdString();
    const QByteArray whole = ReadAll(made);
    qint64 directory = -1;
    const std::vector<EntrySpan> spans = SpansOf(whole, directory);
    ASSERT_EQ(spans.size(), 3u) << producer.what;

    for (const auto& [cut, where] : kCuts) {
      SCOPED_TRACE(std::string(producer.what) + ", cut " + where);
      // Which entry the cut falls in (none for a header or the directory), and where.
      int cut_entry = -1;
      qint64 at = directory;
      int whole_entries = 3;
      if (cut == Cut::kFirstEntryData || cut == Cut::kLastEntryData) {
        cut_entry = cut == Cut::kFirstEntryData ? 0 : 2;
        at = spans[cut_entry].data + spans[cut_entry].compressed / 2;
        whole_entries = cut_entry;
      } else if (cut == Cut::kSecondLocalHeader) {
        at = spans[1].header + 20;
        whole_entries = 1;
      }
      const QString archive = Path(QString("cut%1/%2.zip").arg(case_number++).arg(producer.what));
      QDir().mkpath(QFileInfo(archive).absolutePath());
      const QByteArray cut_bytes = whole.left(at);
      {
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cut_bytes);
      }
      messages_.clear();
      zip_.SetZipFileName(archive);
      const int result = zip_.ZipFix(1);

      QStringList kept;
      for (int i = 0; i < whole_entries; ++i) kept << spans[i].name;
      const QStringList lost = cut_entry < 0 ? QStringList() : QStringList{spans[cut_entry].name};
      EXPECT_EQ(zip_.FixLost().join(", ").toStdString(), lost.join(", ").toStdString());
      EXPECT_EQ(messages_.filter("Entry lost").size(), lost.size())
          << messages_.join("\n").toStdString();
      for (const QString& name : lost) {
        EXPECT_TRUE(messages_.contains("Entry lost while repairing the archive: " + name +
                                       " (the archive ends inside its data)"))
            << messages_.join("\n").toStdString();
      }
      if (kept.isEmpty()) {
        // Nothing whole to build an archive of: it stays as it was.
        EXPECT_EQ(result, kZipBeyondRepair);
        EXPECT_EQ(ReadAll(archive), cut_bytes);
        EXPECT_FALSE(QFileInfo::exists(archive + ".bak"));
      } else {
        EXPECT_EQ(result, kZipRepaired);
        EXPECT_EQ(zip_.FixKept().join(", ").toStdString(), kept.join(", ").toStdString());
        EXPECT_EQ(zip_.FixBackup(), archive + ".bak");
        EXPECT_EQ(ReadAll(archive + ".bak"), cut_bytes);
        const std::map<QString, QByteArray> rebuilt = ContentsOf(archive);
        EXPECT_EQ(int(rebuilt.size()), kept.size());
        for (const QString& name : kept) {
          EXPECT_TRUE(rebuilt.count(name) && rebuilt.at(name) == contents_[name])
              << name.toStdString() << " not whole in the rebuilt archive";
        }
      }

      const QString recovered = archive + ".recovered";
      if (cut_entry < 0) {
        EXPECT_EQ(zip_.FixPartial().join(", ").toStdString(), "");
        EXPECT_FALSE(QFileInfo::exists(recovered));
        continue;
      }
      // What the file still holds of the cut entry: its stored bytes, or what they inflate to.
      const EntrySpan& span = spans[cut_entry];
      qint64 readable = at - span.data;
      if (span.method == 8) {
        const ToolRun inflated = RunTool(
            "python3", {"-c", kPythonInflatedLength, archive + (kept.isEmpty() ? "" : ".bak"),
                        QString::number(span.data)});
        ASSERT_EQ(inflated.exit_code, 0) << inflated.output.toStdString();
        readable = inflated.output.trimmed().toLongLong();
      }
      ASSERT_GT(readable, 0);
      EXPECT_EQ(zip_.FixPartial().join(", ").toStdString(), span.name.toStdString());
      const QByteArray part = ReadAll(recovered + "/" + span.name);
      EXPECT_EQ(part.size(), readable);
      EXPECT_TRUE(contents_[span.name].startsWith(part)) << "not a prefix of the entry's data";
      // Nothing else is left in the recovery folder.
      EXPECT_EQ(QDir(recovered).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                QStringList{span.name});
    }
  }
}

TEST_F(CutArchiveTest, AFlippedByteWithoutADirectoryLosesOnlyItsEntry) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 is not installed";
  const QStringList names{"small.txt", "text.txt", "noise.bin"};
  // Stored entries whose length the local header gives, in its zip64 field, or a descriptor.
  for (const char* options : {"file", "zip64", "streamed"}) {
    SCOPED_TRACE(options);
    const QString archive = Path(QString("flipped-%1/stored.zip").arg(options));
    QDir().mkpath(QFileInfo(archive).absolutePath());
    ASSERT_EQ(RunTool("python3", PythonZip("stored", options, archive, names), in_).exit_code, 0);
    QByteArray bytes = ReadAll(archive);
    qint64 directory = -1;
    const std::vector<EntrySpan> spans = SpansOf(bytes, directory);
    ASSERT_EQ(spans.size(), 3u);
    bytes = bytes.left(directory);
    const qint64 at = spans[1].data + 1000;
    bytes[at] = char(bytes[at] ^ 0x20);
    {
      QFile file(archive);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(bytes);
    }
    messages_.clear();
    zip_.SetZipFileName(archive);
    EXPECT_EQ(zip_.ZipFix(1), kZipRepaired);
    EXPECT_EQ(zip_.FixKept().join(", ").toStdString(), "small.txt, noise.bin");
    EXPECT_EQ(zip_.FixLost().join(", ").toStdString(), "text.txt");
    EXPECT_TRUE(
        messages_.contains("Entry lost while repairing the archive: text.txt (damaged data)"))
        << messages_.join("\n").toStdString();
    const std::map<QString, QByteArray> rebuilt = ContentsOf(archive);
    EXPECT_TRUE(rebuilt.count("noise.bin") && rebuilt.at("noise.bin") == contents_["noise.bin"]);
    // Every byte of the entry comes back, the flipped one as it is in the file, and no more.
    QByteArray expected = contents_["text.txt"];
    expected[1000] = char(expected[1000] ^ 0x20);
    const QByteArray part = ReadAll(archive + ".recovered/text.txt");
    EXPECT_EQ(part.size(), expected.size());
    EXPECT_TRUE(part == expected);
  }
}
}  // namespace
}  // namespace qv::zip::test
