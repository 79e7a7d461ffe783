// Archives written by other tools, made during the test: each is expanded and tested by the
// component and must give back the very bytes that went in. Entries of a method no reader of
// ours handles say so and stay in the archive; a tampered encrypted entry fails its test; a
// repair keeps the original beside the archive. A producer whose tool is missing is skipped,
// saying so.
#include <zlib.h>

#include <QFileInfo>
#include <functional>
#include <optional>
#include <tuple>

#include "ZipFixture.h"
#include "zip/control/EntryCipher.h"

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

QStringList SevenZip(const char* method, const char* encryption, const QString& archive,
                     const QStringList& names) {
  return With({"a", "-tzip", QString("-mm=") + method, QString("-p") + kPassword,
               QString("-mem=") + encryption},
              archive, names);
}

// bzip2 and LZMA under each encryption that 7-Zip writes, and Info-ZIP's bzip2 under the
// traditional one (its sizes after the data, so the password is checked by the time). Python's
// zipfile cannot encrypt, and no tool here writes xz or zstd into a zip: those are made by
// AesEntriesOfEveryMethodAndVersionExpandAndVersionOneChecksItsCrc below.
const Producer kEncryptedProducers[] = {
    {"7z BZip2 ZipCrypto", "7z",
     [](auto& a, auto& n) { return SevenZip("BZip2", "ZipCrypto", a, n); }, true},
    {"7z BZip2 AES-128", "7z", [](auto& a, auto& n) { return SevenZip("BZip2", "AES128", a, n); },
     true},
    {"7z BZip2 AES-192", "7z", [](auto& a, auto& n) { return SevenZip("BZip2", "AES192", a, n); },
     true},
    {"7z BZip2 AES-256", "7z", [](auto& a, auto& n) { return SevenZip("BZip2", "AES256", a, n); },
     true},
    {"7z LZMA ZipCrypto", "7z",
     [](auto& a, auto& n) { return SevenZip("LZMA", "ZipCrypto", a, n); }, true},
    {"7z LZMA AES-128", "7z", [](auto& a, auto& n) { return SevenZip("LZMA", "AES128", a, n); },
     true},
    {"7z LZMA AES-256", "7z", [](auto& a, auto& n) { return SevenZip("LZMA", "AES256", a, n); },
     true},
    {"zip bzip2 -e", "zip",
     [](auto& a, auto& n) {
       return With({"-q", "-Z", "bzip2", "-P", kPassword}, a, n);
     },
     true},
};

uint32_t Le16(const QByteArray& bytes, int at) {
  return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8;
}
uint32_t Le32(const QByteArray& bytes, int at) {
  return Le16(bytes, at) | Le16(bytes, at + 2) << 16;
}
void Put16(QByteArray& bytes, int at, uint32_t value) {
  bytes[at] = char(value);
  bytes[at + 1] = char(value >> 8);
}
void Put32(QByteArray& bytes, int at, uint32_t value) {
  Put16(bytes, at, value);
  Put16(bytes, at + 2, value >> 16);
}

// Where an entry's headers and stored data lie, found by its central record.
struct Stored {
  int central = -1;
  int local = -1;
  int data = -1;
  int size = 0;
};

Stored StoredOf(const QByteArray& zip, const QByteArray& name) {
  for (int at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 1)) {
    if (at + 46 > zip.size() || zip.mid(at + 46, int(Le16(zip, at + 28))) != name) continue;
    Stored stored;
    stored.central = at;
    stored.size = int(Le32(zip, at + 20));
    stored.local = int(Le32(zip, at + 42));
    stored.data =
        stored.local + 30 + int(Le16(zip, stored.local + 26) + Le16(zip, stored.local + 28));
    return stored;
  }
  return {};
}

// The AES extra field within the extra fields that start at at and run for size bytes; -1 if
// there is none.
int AesFieldIn(const QByteArray& zip, int at, int size) {
  for (int field = at; field + 4 <= at + size; field += 4 + int(Le16(zip, field + 2))) {
    if (Le16(zip, field) == 0x9901) return field;
  }
  return -1;
}

bool Overwrite(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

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
  void CheckEncrypted(const QString& archive);

  std::optional<SkipReason> SkippedAs(const QString& name) const {
    const auto found = skipped_.find(name);
    return found == skipped_.end() ? std::nullopt : std::optional<SkipReason>(found->second);
  }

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

TEST_F(InteropTest, EncryptedBzip2AndLzmaEntriesExpandAndFailTheirTestWhenWrongOrTampered) {
  int produced = 0;
  QDir().mkpath(Path("made"));
  for (const Producer& producer : kEncryptedProducers) {
    SCOPED_TRACE(producer.what);
    const QString archive = Path(QString("made/e%1.zip").arg(produced++));
    if (Produce(producer, archive)) CheckEncrypted(archive);
  }
}

void InteropTest::CheckEncrypted(const QString& archive) {
  const QString out = Path("out");
  QDir(out).removeRecursively();
  messages_.clear();
  skipped_.clear();
  EXPECT_EQ(Expand(archive, out, kPassword), kZipOk) << messages_.join("\n").toStdString();
  for (const auto& [name, data] : contents_) {
    EXPECT_EQ(ReadAll(out + "/" + name), data) << name.toStdString();
  }
  EXPECT_EQ(Test(archive, kPassword), kZipOk) << messages_.join("\n").toStdString();
  EXPECT_EQ(messages_, QStringList());

  // A wrong password passes the traditional check byte once in 256 times (its data then fails
  // its check) and AES's verifier once in 65536: most of several wrong passwords must be told
  // as such, and none may open an entry.
  constexpr int kTries = 8;
  std::map<QString, int> refused;
  for (int k = 0; k < kTries; ++k) {
    skipped_.clear();
    Test(archive, QString("wrong %1").arg(k));
    for (const auto& [name, data] : contents_) {
      const std::optional<SkipReason> reason = SkippedAs(name);
      ASSERT_TRUE(reason.has_value()) << name.toStdString() << " passed with a wrong password";
      refused[name] += *reason == SkipReason::kWrongPassword;
      EXPECT_TRUE(*reason == SkipReason::kWrongPassword || *reason == SkipReason::kDamaged);
    }
  }
  // The wrong passwords that do pass the traditional check byte of the text: its data then
  // decrypts to noise, which must read as damaged (or the password as wrong), never as a
  // method not supported and never as the text.
  const QByteArray stored = ReadAll(archive);
  const Stored text_entry = StoredOf(stored, "text.txt");
  ASSERT_GT(text_entry.data, 0);
  const bool traditional = (Le16(stored, text_entry.local + 6) & 1) != 0 &&
                           Le16(stored, text_entry.local + 8) != 99;
  int passing = 0;
  for (int k = 0; traditional && passing < 3 && k < 20000; ++k) {
    const QString wrong = QString("noise %1").arg(k);
    QByteArray head = stored.mid(text_entry.data, 12);
    qv::zip::internal::TraditionalCipher cipher(wrong.toUtf8());
    cipher.Decrypt(head.data(), size_t(head.size()));
    const uint8_t check = uint8_t(head[11]);
    const uint32_t crc = Le32(stored, text_entry.central + 16);
    const uint32_t dos_time = Le16(stored, text_entry.local + 10);
    if (check != uint8_t(crc >> 24) && check != uint8_t(dos_time >> 8)) continue;
    ++passing;
    skipped_.clear();
    messages_.clear();
    EXPECT_NE(Test(archive, wrong), kZipOk) << wrong.toStdString();
    const std::optional<SkipReason> reason = SkippedAs("text.txt");
    ASSERT_TRUE(reason.has_value()) << wrong.toStdString() << " opened the text";
    EXPECT_TRUE(*reason == SkipReason::kWrongPassword || *reason == SkipReason::kDamaged)
        << wrong.toStdString() << ": " << messages_.join("\n").toStdString();
  }
  if (traditional) {
    EXPECT_EQ(passing, 3);
  }

  QDir(out).removeRecursively();
  Expand(archive, out, "wrong");
  for (const auto& [name, data] : contents_) {
    EXPECT_GE(refused[name], kTries - 2) << name.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out + "/" + name)) << name.toStdString();
  }

  // One flipped bit in the encrypted data of the text: its test fails, it is not extracted,
  // and the other entries come out as they are.
  QByteArray bytes = ReadAll(archive);
  const Stored text = StoredOf(bytes, "text.txt");
  ASSERT_GT(text.data, 0);
  const int at = text.data + text.size / 2;
  bytes[at] = char(bytes[at] ^ 0x01);
  ASSERT_TRUE(Overwrite(archive, bytes));
  skipped_.clear();
  messages_.clear();
  EXPECT_EQ(Test(archive, kPassword), kZipTestFailed);
  EXPECT_EQ(SkippedAs("text.txt"), SkipReason::kDamaged) << messages_.join("\n").toStdString();
  QDir(out).removeRecursively();
  EXPECT_NE(Expand(archive, out, kPassword), kZipOk);
  EXPECT_FALSE(QFileInfo::exists(out + "/text.txt"));
  EXPECT_EQ(ReadAll(out + "/tiny.bin"), contents_["tiny.bin"]);
}

// No tool here writes xz or zstd entries under encryption, nor AES version 1 (the one that
// keeps the CRC): 7-Zip encrypts with AES, stored, what xz, zstd and bzip2 compressed, and the
// entry's method, size, CRC and AES version are then set to what that data is. The
// authentication code covers only the encrypted bytes, so it stays sound. Version 1 has its CRC
// checked; version 2 carries none, and only its authentication code tells a change.
TEST_F(InteropTest, AesEntriesOfEveryMethodAndVersionExpandAndVersionOneChecksItsCrc) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  struct Packer {
    const char* tool;
    QStringList arguments;
    const char* suffix;
    int method;
  };
  const Packer packers[] = {{"xz", {"-f", "text.txt"}, ".xz", 95},
                            {"zstd", {"-q", "-f", "--rm", "text.txt"}, ".zst", 93},
                            {"bzip2", {"-f", "text.txt"}, ".bz2", 12}};
  struct Variant {
    const char* what;
    int version;
    bool crc_right;
    bool mac_altered;
    int size_off;  // the size the headers give, less the true one
    int result;
  };
  const Variant variants[] = {
      {"AE-2", 2, false, false, 0, kZipOk},
      {"AE-1", 1, true, false, 0, kZipOk},
      {"AE-1 with a wrong CRC", 1, false, false, 0, kZipTestFailed},
      {"AE-2 with its authentication code altered", 2, false, true, 0, kZipTestFailed},
      {"AE-2 that unpacks to more than its size", 2, false, false, -1, kZipTestFailed},
      {"AE-2 that unpacks to less than its size", 2, false, false, 1, kZipTestFailed}};
  const QByteArray& text = contents_["text.txt"];
  const uint32_t text_crc =
      uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text.constData()), uInt(text.size())));
  for (const Packer& packer : packers) {
    SCOPED_TRACE(packer.tool);
    if (!HaveTool(packer.tool)) {
      std::printf("[  SKIPPED ] %s is not installed\n", packer.tool);
      continue;
    }
    const QString pack = Path(QString("pack-%1").arg(packer.tool));
    QDir().mkpath(pack);
    MakeFile(QString("pack-%1/text.txt").arg(packer.tool), text, 1700000000);
    ASSERT_EQ(RunTool(packer.tool, packer.arguments, pack).exit_code, 0);
    ASSERT_TRUE(QFile::rename(pack + "/text.txt" + packer.suffix, pack + "/text.txt"));
    const QString made = pack + "/made.zip";
    ASSERT_EQ(RunTool("7z", SevenZip("Copy", "AES256", made, {"text.txt"}), pack).exit_code, 0);
    const QByteArray original = ReadAll(made);
    for (const Variant& variant : variants) {
      SCOPED_TRACE(variant.what);
      QByteArray bytes = original;
      const Stored stored = StoredOf(bytes, "text.txt");
      ASSERT_GT(stored.data, 0);
      const int local_extra = stored.local + 30 + int(Le16(bytes, stored.local + 26));
      const int central_extra = stored.central + 46 + int(Le16(bytes, stored.central + 28));
      const uint32_t crc = variant.crc_right ? text_crc : text_crc ^ 0x100;
      for (const auto& [header, crc_at, size_at, extra, extra_size] :
           {std::tuple{stored.local, 14, 22, local_extra, int(Le16(bytes, stored.local + 28))},
            std::tuple{stored.central, 16, 24, central_extra,
                       int(Le16(bytes, stored.central + 30))}}) {
        const int aes = AesFieldIn(bytes, extra, extra_size);
        ASSERT_GT(aes, 0);
        Put32(bytes, header + crc_at, variant.version == 2 ? 0 : crc);
        Put32(bytes, header + size_at, uint32_t(text.size() + variant.size_off));
        Put16(bytes, aes + 4, uint32_t(variant.version));
        Put16(bytes, aes + 9, uint32_t(packer.method));
      }
      // The authentication code is the last 10 bytes of the stored data; the data itself
      // stays sound, so nothing but that code can tell.
      if (variant.mac_altered) {
        const int last = stored.data + stored.size - 1;
        bytes[last] = char(bytes[last] ^ 0x01);
      }
      const QString archive = Path("patched.zip");
      ASSERT_TRUE(Overwrite(archive, bytes));
      messages_.clear();
      skipped_.clear();
      const QString out = Path("out");
      QDir(out).removeRecursively();
      EXPECT_EQ(Test(archive, kPassword), variant.result) << messages_.join("\n").toStdString();
      const int expanded = Expand(archive, out, kPassword);
      if (variant.result == kZipOk) {
        EXPECT_EQ(expanded, kZipOk) << messages_.join("\n").toStdString();
        EXPECT_EQ(ReadAll(out + "/text.txt"), text);
      } else {
        EXPECT_EQ(SkippedAs("text.txt"), SkipReason::kDamaged);
        EXPECT_FALSE(QFileInfo::exists(out + "/text.txt"));
      }
    }
  }
}

// Deflate64, plain and under AES, which no reader of ours unpacks.
TEST_F(InteropTest, UnsupportedMethodsAreSaidSoNeverDamagedAndStayInTheArchive) {
  if (!HaveTool("7z")) GTEST_SKIP() << "7z is not installed";
  const QStringList kinds[] = {{"-mm=Deflate64"},
                               {"-mm=Deflate64", QString("-p") + kPassword, "-mem=AES256"}};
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
