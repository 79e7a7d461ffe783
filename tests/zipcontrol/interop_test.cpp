// Archives written by other tools, made during the test: each is expanded and tested by the
// component and must give back the very bytes that went in. Entries of a method no reader of
// ours handles say so and stay in the archive; a tampered AES entry fails its test; a repair
// keeps the original beside the archive. A producer whose tool is missing is skipped, saying so.
#include <QFileInfo>
#include <functional>

#include "ZipFixture.h"

namespace qv::zip::test {
namespace {

constexpr char kPassword[] = "s3cret pw";

// Streams a zip archive to a pipe-like object that cannot seek, so that every entry gets its
// sizes in a data descriptor after the data, as a zip written to a socket would.
constexpr char kPythonZip[] = R"(
import sys, zipfile
method = {'stored': zipfile.ZIP_STORED, 'bzip2': zipfile.ZIP_BZIP2,
          'lzma': zipfile.ZIP_LZMA}.get(sys.argv[1], zipfile.ZIP_DEFLATED)
out, names = sys.argv[2], sys.argv[3:]
class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
with open(out, 'wb') as raw:
    target = Unseekable(raw) if sys.argv[1:2] == ['streamed'] else raw
    with zipfile.ZipFile(target, 'w', method) as z:
        for n in names: z.write(n)
)";

struct Producer {
  const char* what;
  const char* tool;
  std::function<QStringList(const QString& archive, const QStringList& names)> arguments;
  bool encrypted = false;
};

QStringList With(QStringList head, const QString& archive, const QStringList& names) {
  head << archive;
  return head + names;
}

QStringList Python(const char* method, const QString& archive, const QStringList& names) {
  return QStringList{"-c", kPythonZip, method, archive} + names;
}

const Producer kProducers[] = {
    {"zip", "zip",
     [](auto& a, auto& n) {
       return With({"-q", "-X"}, a, n);
     }},
    {"zip -e", "zip",
     [](auto& a, auto& n) {
       return With({"-q", "-P", kPassword}, a, n);
     },
     true},
    {"7z deflate", "7z",
     [](auto& a, auto& n) {
       return With({"a", "-tzip", "-mm=Deflate"}, a, n);
     }},
    {"7z store", "7z",
     [](auto& a, auto& n) {
       return With({"a", "-tzip", "-mm=Copy"}, a, n);
     }},
    {"7z BZip2", "7z",
     [](auto& a, auto& n) {
       return With({"a", "-tzip", "-mm=BZip2"}, a, n);
     }},
    {"7z LZMA", "7z",
     [](auto& a, auto& n) {
       return With({"a", "-tzip", "-mm=LZMA"}, a, n);
     }},
    {"7z ZipCrypto", "7z",
     [](auto& a, auto& n) {
       return With({"a", "-tzip", QString("-p") + kPassword, "-mem=ZipCrypto"}, a, n);
     },
     true},
    {"7z AES-256", "7z",
     [](auto& a, auto& n) {
       return With({"a", "-tzip", QString("-p") + kPassword, "-mem=AES256"}, a, n);
     },
     true},
    {"python stored", "python3", [](auto& a, auto& n) { return Python("stored", a, n); }},
    {"python deflated", "python3", [](auto& a, auto& n) { return Python("deflated", a, n); }},
    {"python bzip2", "python3", [](auto& a, auto& n) { return Python("bzip2", a, n); }},
    {"python lzma", "python3", [](auto& a, auto& n) { return Python("lzma", a, n); }},
    {"python streamed", "python3",
     [](auto& a, auto& n) {
       return QStringList{"-c", kPythonZip, "streamed", a} + n;
     }},
    {"bsdtar", "bsdtar",
     [](auto& a, auto& n) {
       return With({"--format", "zip", "-cf"}, a, n);
     }},
};

class InteropTest : public ZipFixture {
 protected:
  void SetUp() override {
    ZipFixture::SetUp();
    in_ = Path("in");
    // A tiny file, text that compresses well, and data that does not compress at all: entries
    // of 20 bytes and more are the ones a CRC-less AES entry was refused for.
    contents_["tiny.bin"] = "0123456789abcdefghijklmnopqrstuv";
    QByteArray text;
    for (int i = 0; i < 3000; ++i) text += "line " + QByteArray::number(i) + " of the text\n";
    contents_["text.txt"] = text;
    QByteArray noise;
    uint32_t seed = 7;
    for (int i = 0; i < 150000; ++i) {
      seed = seed * 1103515245u + 12345u;
      noise.append(char(seed >> 16));
    }
    contents_["noise.bin"] = noise;
    for (const auto& [name, data] : contents_) MakeFile("in/" + name, data, 1700000000);
  }

  QStringList Names() const {
    QStringList names;
    for (const auto& [name, data] : contents_) names << name;
    return names;
  }

  // Makes the archive with the producer in the input folder; false (with a note) when its
  // tool is missing.
  bool Produce(const Producer& producer, const QString& archive) {
    if (!HaveTool(producer.tool)) {
      std::printf("[  SKIPPED ] %s: %s is not installed\n", producer.what, producer.tool);
      return false;
    }
    QFile::remove(archive);
    const ToolRun run = RunTool(producer.tool, producer.arguments(archive, Names()), in_);
    EXPECT_EQ(run.exit_code, 0) << run.output.toStdString();
    return run.exit_code == 0 && QFileInfo::exists(archive);
  }

  int Expand(const QString& archive, const QString& out, const QString& password) {
    zip_.SetZipFileName(archive);
    zip_.SetPassword(password);
    zip_.SetExtractDirectory(out);
    return zip_.ZipExtract(kExtractAll);
  }

  int Test(const QString& archive, const QString& password) {
    zip_.SetZipFileName(archive);
    zip_.SetPassword(password);
    return zip_.ZipTest();
  }

  void CheckUnsupported(const QStringList& kind, const QString& password);

  QString in_;
  std::map<QString, QByteArray> contents_;
};

TEST_F(InteropTest, ArchivesOfOtherToolsExpandByteForByteAndPassTheirTest) {
  int produced = 0;
  for (const Producer& producer : kProducers) {
    SCOPED_TRACE(producer.what);
    const QString archive = Path(QString("made/%1.zip").arg(produced++));
    QDir().mkpath(Path("made"));
    if (!Produce(producer, archive)) continue;
    const QString password = producer.encrypted ? kPassword : "";
    const QString out = Path(QString("out%1").arg(produced));
    messages_.clear();
    EXPECT_EQ(Expand(archive, out, password), kZipOk) << messages_.join("\n").toStdString();
    for (const auto& [name, data] : contents_) {
      EXPECT_EQ(ReadAll(out + "/" + name), data) << name.toStdString();
    }
    EXPECT_EQ(Test(archive, password), kZipOk) << messages_.join("\n").toStdString();
    EXPECT_EQ(messages_, QStringList());
  }
}

// Deflate64, and LZMA under AES, which no reader of ours unpacks.
TEST_F(InteropTest, UnsupportedMethodsAreSaidSoNeverDamagedAndStayInTheArchive) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  const QStringList kinds[] = {{"-mm=Deflate64"},
                               {"-mm=LZMA", QString("-p") + kPassword, "-mem=AES256"}};
  for (const QStringList& kind : kinds) {
    SCOPED_TRACE(kind.join(" ").toStdString());
    messages_.clear();
    skipped_.clear();
    QDir(Path("out")).removeRecursively();
    CheckUnsupported(kind, kind.size() > 1 ? kPassword : "");
  }
}

void InteropTest::CheckUnsupported(const QStringList& kind, const QString& password) {
  const QString d64 = Path("unsupported.zip");
  QFile::remove(d64);
  const QStringList arguments = QStringList{"a", "-tzip"} + kind + QStringList{d64} + Names();
  ASSERT_EQ(RunTool("7z", arguments, in_).exit_code, 0);
  EXPECT_EQ(Expand(d64, Path("out"), password), kZipUnsupportedMethod);
  QStringList not_supported;
  for (const QString& m : std::as_const(messages_)) {
    EXPECT_FALSE(m.contains("damaged")) << m.toStdString();
    if (m.startsWith("Entry not extracted, compression method not supported: ")) {
      not_supported << m.section(": ", 1);
    }
  }
  ASSERT_FALSE(not_supported.isEmpty()) << messages_.join("\n").toStdString();
  for (const auto& [name, data] : contents_) {
    if (not_supported.contains(name)) {
      EXPECT_FALSE(QFileInfo::exists(Path("out/" + name))) << name.toStdString();
      EXPECT_EQ(skipped_[name], SkipReason::kUnsupported);
    } else {
      EXPECT_EQ(ReadAll(Path("out/" + name)), data) << name.toStdString();
    }
  }
  EXPECT_EQ(Test(d64, password), kZipUnsupportedMethod);

  // A repair keeps every entry it cannot judge, and the archive with them, as it is.
  const QByteArray before = ReadAll(d64);
  messages_.clear();
  zip_.SetZipFileName(d64);
  EXPECT_EQ(zip_.ZipFix(1), kZipUnsupportedMethod);
  EXPECT_EQ(zip_.FixLost(), QStringList());
  EXPECT_EQ(ReadAll(d64), before);
  EXPECT_FALSE(QFileInfo::exists(d64 + ".bak"));
  EXPECT_TRUE(
      messages_.join("\n").contains("Entry kept unchecked, compression method not supported"))
      << messages_.join("\n").toStdString();
}

TEST_F(InteropTest, ATamperedAesEntryFailsItsTestAndIsNotExtracted) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  const QString archive = Path("aes.zip");
  ASSERT_EQ(
      RunTool("7z", {"a", "-tzip", QString("-p") + kPassword, "-mem=AES256", archive, "noise.bin"},
              in_)
          .exit_code,
      0);
  ASSERT_EQ(Test(archive, kPassword), kZipOk);
  QByteArray bytes = ReadAll(archive);
  const int middle = bytes.size() / 2;  // well inside the one entry's data
  bytes[middle] = char(bytes[middle] ^ 0x01);
  {
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }
  messages_.clear();
  EXPECT_EQ(Test(archive, kPassword), kZipTestFailed);
  EXPECT_EQ(skipped_["noise.bin"], SkipReason::kDamaged);
  EXPECT_NE(Expand(archive, Path("out"), kPassword), kZipOk);
  EXPECT_FALSE(QFileInfo::exists(Path("out/noise.bin")));
  zip_.SetZipFileName(archive);
  EXPECT_NE(zip_.ZipFix(1), kZipOk);
}

TEST_F(InteropTest, AnEncryptedEntryWithNoPasswordSetAsksForOne) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  const QString archive = Path("aes.zip");
  ASSERT_TRUE(Produce(kProducers[7], archive));
  QStringList asked;
  zip_.OnPwdQuery = [&](const QString& name, QString& password, bool& retry) {
    asked << name;
    password = kPassword;
    retry = true;
  };
  EXPECT_EQ(Expand(archive, Path("out"), ""), kZipOk) << messages_.join("\n").toStdString();
  // Asked once: the password given is used for the entries after it.
  EXPECT_EQ(asked.size(), 1) << asked.join(",").toStdString();
  for (const auto& [name, data] : contents_) EXPECT_EQ(ReadAll(Path("out/" + name)), data);
  EXPECT_FALSE(messages_.join("\n").contains("damaged")) << messages_.join("\n").toStdString();
}

TEST_F(InteropTest, FixKeepsTheOriginalAndSavesTheReadablePartOfADamagedEntry) {
  if (!HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  const QString archive = Path("stored.zip");
  ASSERT_EQ(RunTool("zip", {"-q", "-0", archive, "noise.bin", "text.txt"}, in_).exit_code, 0);
  QByteArray damaged = ReadAll(archive);
  const int at = damaged.indexOf(contents_["noise.bin"].mid(5000, 64));
  ASSERT_GT(at, 0);
  damaged[at] = char(damaged[at] ^ 0x20);
  for (const QString& backup : {archive + ".bak", archive + ".bak1"}) {
    SCOPED_TRACE(backup.toStdString());
    {
      QFile file(archive);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(damaged);
    }
    zip_.SetZipFileName(archive);
    zip_.SetPassword("");
    EXPECT_EQ(zip_.ZipFix(1), kZipRepaired);
    EXPECT_EQ(zip_.FixBackup(), backup);
    EXPECT_EQ(ReadAll(backup), damaged);
    EXPECT_EQ(zip_.FixLost(), QStringList{"noise.bin"});
    EXPECT_EQ(zip_.FixPartial(), QStringList{"noise.bin"});
    EXPECT_EQ(zip_.FixKept(), QStringList{"text.txt"});
    // All but the one flipped byte comes back.
    const QByteArray part = ReadAll(archive + ".recovered/noise.bin");
    const QByteArray& original = contents_["noise.bin"];
    ASSERT_EQ(part.size(), original.size());
    int differing = 0;
    for (int i = 0; i < part.size(); ++i) differing += part[i] != original[i];
    EXPECT_EQ(differing, 1);
    EXPECT_EQ(Expand(archive, Path("out"), ""), kZipOk);
    EXPECT_EQ(ReadAll(Path("out/text.txt")), contents_["text.txt"]);
  }
}

}  // namespace
}  // namespace qv::zip::test
