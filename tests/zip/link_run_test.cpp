// Synchronize runs with compression over trees holding links: a link at the target's
// archive name, and a target the user chose that is itself a link.
#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>

#include "zip/ZipWindowFixture.h"

namespace qv::test {
namespace {

void Link(const QString& target, const QString& at) {
  std::filesystem::create_symlink(QFile::encodeName(target).toStdString(),
                                  QFile::encodeName(at).toStdString());
}

class LinkRunTest : public ZipWindowTest {
 protected:
  void SetUp() override {
    form->IncludeSubFolderOption.SetChecked(true);
    outside = root.path() + "/outside";
    QDir().mkpath(outside);
  }

  // An archive of ours at path holding the named files, each with content "content of NAME".
  void MakeArchive(const QString& path, const QStringList& names) {
    QStringList paths;
    for (const QString& name : names) {
      const QString file = root.path() + "/pack/" + name;
      WriteFile(file, "content of " + name.toUtf8(), t_old);
      paths << file;
    }
    QDir().mkpath(QFileInfo(path).path());
    zip::ZipControl maker;
    maker.SetZipFileName(path);
    maker.FilesToProcess() = paths;
    ASSERT_EQ(maker.ZipAdd(zip::kAddAll), zip::kZipOk);
  }

  QString outside;
};

TEST_F(LinkRunTest, CompressNeverTakesEntriesFromALinkAtTheArchivesName) {
  // An archive the user of the target must never see: it lies outside both trees.
  MakeArchive(outside + "/private.ZIP", {"private.txt"});
  const QByteArray private_bytes = ReadFile(outside + "/private.ZIP");
  Link(outside + "/private.ZIP", dst + "/dst.ZIP");
  WriteFile(src + "/a.txt", "alpha", t_new);

  RunCompressed(true);

  EXPECT_TRUE(QFileInfo(dst + "/dst.ZIP").isSymLink());
  EXPECT_EQ(ReadFile(outside + "/private.ZIP"), private_bytes);
  EXPECT_EQ(Tree(dst).size(), 1u);  // the link alone: no archive carrying private.txt
  EXPECT_TRUE(MessagesContain("Could not access the Zip file: " + dst + "/dst.ZIP"))
      << Messages().join("\n").toStdString();
}

TEST_F(LinkRunTest, ExpandIntoAChosenTargetThatIsALink) {
  MakeArchive(src + "/src.ZIP", {"a.txt"});
  const QString real = root.path() + "/real";
  QDir().mkpath(real);
  QDir(dst).removeRecursively();
  Link(real, dst);

  RunCompressed(false);

  EXPECT_EQ(ReadFile(real + "/a.txt"), "content of a.txt");
  EXPECT_EQ(form->TotFilesAdded.Caption(), "1");
}

}  // namespace
}  // namespace qv::test
