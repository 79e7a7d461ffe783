// Links placed where the zip component reads or writes: at the archive's name, at or above
// the extraction folder, and at a queued source file swapped while the archive is written.
// None of them may carry data out of, or into, a folder outside the trees.
#include <QDirIterator>
#include <filesystem>
#include <functional>

#include "ZipFixture.h"

namespace qv::zip::test {
namespace {

namespace fs = std::filesystem;

constexpr qint64 kTime = 1700000000;

void Link(const QString& target, const QString& at) {
  fs::create_symlink(QFile::encodeName(target).toStdString(), QFile::encodeName(at).toStdString());
}

bool IsLink(const QString& path) { return QFileInfo(path).isSymLink(); }

// The cases of the table below reach the fixture's parts through a reference to it.
class LinksTest : public ZipFixture {
 public:
  using ZipFixture::AddFiles;
  using ZipFixture::archive_;
  using ZipFixture::Entries;
  using ZipFixture::MakeFile;
  using ZipFixture::messages_;
  using ZipFixture::skipped_;
  using ZipFixture::source_;
  using ZipFixture::zip_;

  void SetUp() override {
    ZipFixture::SetUp();
    outside_ = Path("outside");
    dst_ = Path("dst");
    QDir().mkpath(dst_);
    // A file only its owner could read, and an archive of such files, outside every tree.
    secret_file_ = MakeFile("outside/secret.txt", "private data", kTime);
    secret_zip_ = outside_ + "/secret.zip";
    WriteRawArchive(secret_zip_, {{"secret.txt", "private data"}});
  }

  // Every file below outside, with its content, so that a case sees any change there.
  std::map<QString, QByteArray> OutsideTree() const {
    std::map<QString, QByteArray> tree;
    QDirIterator it(outside_, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      tree[path] = QFileInfo(path).isDir() ? QByteArray("<folder>") : ReadAll(path);
    }
    return tree;
  }

  // Temporaries of archive writing left in a folder (ours or libzip's own "name.XXXXXX").
  QStringList LeftoverTemporaries(const QString& folder) const {
    QStringList left;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
      if (name.startsWith(".quorvane-") || name.contains(".zip.")) left << name;
    }
    return left;
  }

  int ExtractInto(const QString& folder) {
    zip_.SetZipFileName(archive_);
    zip_.SetExtractDirectory(folder);
    return zip_.ZipExtract(kExtractAll);
  }

  void MakeOwnArchive() {
    const QString a = MakeFile("pack/a.txt", "from the archive", kTime);
    ASSERT_EQ(AddFiles({a}), kZipOk);
  }

  QString outside_;
  QString dst_;
  QString secret_file_;
  QString secret_zip_;
};

struct LinkCase {
  const char* placement;
  std::function<void(LinksTest&)> plant;  // puts the link (and what the case needs) in place
  std::function<int(LinksTest&)> run;     // the operation, returning its result
  int expected;
  std::function<void(LinksTest&)> check;  // what else the user must see
};

TEST_F(LinksTest, NoLinkCarriesDataAcrossTheTrees) {
  const std::vector<LinkCase> cases = {
      {"archive name links to another archive, compress",
       [](LinksTest& t) { Link(t.secret_zip_, t.archive_); },
       [](LinksTest& t) { return t.AddFiles({t.MakeFile("src/a.txt", "new file", kTime)}); },
       kZipAccess, [](LinksTest& t) { EXPECT_TRUE(IsLink(t.archive_)); }},
      {"archive name links to another archive, expand",
       [](LinksTest& t) { Link(t.secret_zip_, t.archive_); },
       [](LinksTest& t) { return t.ExtractInto(t.dst_); }, kZipAccess,
       [](LinksTest& t) { EXPECT_FALSE(QFileInfo::exists(t.dst_ + "/secret.txt")); }},
      {"archive name links to another archive, list",
       [](LinksTest& t) { Link(t.secret_zip_, t.archive_); },
       [](LinksTest& t) {
         QStringList listed;
         t.zip_.OnListing = [&](const ZipEntryInfo& info) { listed << info.FileName; };
         t.zip_.SetZipFileName(t.archive_);
         const int result = t.zip_.ZipList();
         EXPECT_TRUE(listed.isEmpty());
         EXPECT_EQ(t.zip_.ZipCount(), 0);
         return result;
       },
       kZipAccess, nullptr},
      {"archive name links to another archive, delete",
       [](LinksTest& t) { Link(t.secret_zip_, t.archive_); },
       [](LinksTest& t) {
         t.zip_.SetZipFileName(t.archive_);
         t.zip_.FilesToProcess() = QStringList{"secret.txt"};
         return t.zip_.ZipDelete();
       },
       kZipAccess, [](LinksTest& t) { EXPECT_TRUE(IsLink(t.archive_)); }},
      {"archive name links to another archive, fix",
       [](LinksTest& t) { Link(t.secret_zip_, t.archive_); },
       [](LinksTest& t) {
         t.zip_.SetZipFileName(t.archive_);
         return t.zip_.ZipFix();
       },
       kZipAccess, nullptr},
      {"extraction folder is a link",
       [](LinksTest& t) {
         t.MakeOwnArchive();
         Link(t.outside_, t.dst_ + "/a");
       },
       [](LinksTest& t) { return t.ExtractInto(t.dst_ + "/a"); }, kZipAccess,
       [](LinksTest& t) {
         EXPECT_FALSE(QFileInfo::exists(t.outside_ + "/a.txt"));
         EXPECT_TRUE(t.messages_.join("\n").contains(t.dst_ + "/a"))
             << t.messages_.join("\n").toStdString();
       }},
      {"missing extraction folder below a link",
       [](LinksTest& t) {
         t.MakeOwnArchive();
         Link(t.outside_, t.dst_ + "/a");
       },
       [](LinksTest& t) { return t.ExtractInto(t.dst_ + "/a/new"); }, kZipAccess,
       [](LinksTest& t) { EXPECT_FALSE(QFileInfo::exists(t.outside_ + "/new")); }},
      {"a file stands at the extraction folder",
       [](LinksTest& t) {
         t.MakeOwnArchive();
         t.MakeFile("dst/a", "a file", kTime);
       },
       [](LinksTest& t) { return t.ExtractInto(t.dst_ + "/a"); }, kZipAccess,
       [](LinksTest& t) { EXPECT_EQ(ReadAll(t.dst_ + "/a"), "a file"); }},
      {"queued source file becomes a link while the archive is written",
       [](LinksTest& t) {
         // Same size and time as the secret, so only the link gives the swap away.
         t.MakeFile("src/a.txt", "first", kTime);
         t.MakeFile("src/b.txt", "private data", kTime);
         t.zip_.OnAdding = [&t](const ZipEntryInfo& info) {
           if (info.FileName != "a.txt") return;
           QFile::remove(t.source_ + "/b.txt");
           Link(t.secret_file_, t.source_ + "/b.txt");
         };
       },
       [](LinksTest& t) {
         return t.AddFiles({t.source_ + "/a.txt", t.source_ + "/b.txt"});
       },
       kZipAccess,
       [](LinksTest& t) {
         t.zip_.OnAdding = nullptr;
         const auto entries = t.Entries();
         EXPECT_EQ(entries.size(), 1u);
         EXPECT_TRUE(entries.count("a.txt"));
         EXPECT_EQ(t.skipped_[t.source_ + "/b.txt"], SkipReason::kUnreadable);
       }},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.placement);
    // Each case starts from clean trees.
    for (const QString& folder : {source_, dst_, Path("pack")}) {
      QDir(folder).removeRecursively();
      QDir().mkpath(folder);
    }
    skipped_.clear();
    messages_.clear();
    c.plant(*this);
    const auto before = OutsideTree();
    EXPECT_EQ(c.run(*this), c.expected);
    EXPECT_EQ(OutsideTree(), before);
    EXPECT_EQ(LeftoverTemporaries(source_), QStringList());
    EXPECT_EQ(LeftoverTemporaries(dst_), QStringList());
    if (c.check) c.check(*this);
  }
}

// The archive is written through a temporary beside it that replaces it only when complete,
// with the permission bits the archive had; nothing of the write is left behind.
TEST_F(LinksTest, UpdatesKeepTheArchivesBitsAndLeaveNoTemporaries) {
  const QString a = MakeFile("src/a.txt", "alpha", kTime);
  ASSERT_EQ(AddFiles({a}), kZipOk);
  QFile::setPermissions(archive_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
  const QString b = MakeFile("src/b.txt", QByteArray(300000, 'b'), kTime);
  ASSERT_EQ(AddFiles({a, b}), kZipOk);
  EXPECT_EQ(QFile::permissions(archive_), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                              QFile::ReadUser | QFile::WriteUser);
  EXPECT_EQ(LeftoverTemporaries(source_), QStringList());
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries.at("b.txt").Size, 300000);
  ASSERT_EQ(ExtractInto(dst_), kZipOk);
  EXPECT_EQ(ReadAll(dst_ + "/b.txt"), QByteArray(300000, 'b'));
  EXPECT_EQ(LeftoverTemporaries(dst_), QStringList());
}

}  // namespace
}  // namespace qv::zip::test
