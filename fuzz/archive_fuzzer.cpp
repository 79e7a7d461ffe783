// The archive lister and extractor: any bytes as a ".ZIP" are listed, tested, extracted and
// repaired without a crash, and nothing is written outside the folder the archive and its
// extraction folder stand in, whatever names the entries give themselves.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Platform.h"
#include "zip/control/ZipControl.h"

namespace {

// Every path below `root`, links not followed.
QStringList Tree(const QString& root) {
  QStringList paths;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) paths.append(QDir(root).relativeFilePath(it.next()));
  paths.sort();
  return paths;
}

// The fuzzer's folder: made once, and removed at exit by the standard library alone. An entry
// can leave a folder without write permission behind; removed by Qt's own routine at exit,
// that failure was warned about after Qt's logging had been torn down.
std::string& RootPath() {
  static std::string path;
  return path;
}

void RemoveRoot() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path root = RootPath();
  if (root.empty()) return;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error) && !it->is_symlink(error))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(root, error);
}

const QString& Root() {
  static const QString root = [] {
    QTemporaryDir made;
    made.setAutoRemove(false);
    RootPath() = made.path().toStdString();
    std::atexit(RemoveRoot);
    return made.path();
  }();
  return root;
}

void Fail(const char* what, const QString& path) {
  std::fprintf(stderr, "%s: %s\n", what, qPrintable(path));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // root/cage/work holds the archive and the extraction folder; anything that appears in
  // root or cage beside them was written outside.
  const QString cage = Root() + "/cage";
  const QString work = cage + "/work";
  QDir(work).removeRecursively();
  if (!QDir().mkpath(work + "/out")) Fail("cannot make", work);
  const QString archive = work + "/IN.ZIP";
  {
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly)) Fail("cannot write", archive);
    file.write(reinterpret_cast<const char*>(data), qint64(size));
  }

  qv::zip::ZipControl zip;
  zip.SetPlatform(&qv::platform::DefaultPlatform());
  zip.SetZipFileName(archive);
  zip.SetPassword("fuzz");
  zip.ZipCount();
  zip.ZipList();
  zip.ZipTest();
  zip.SetExtractDirectory(work + "/out");
  zip.SetExtractDirectoryChosen(true);
  zip.SetOverwrite(qv::zip::OverwriteMode::xowAlways);
  zip.ZipExtract(qv::zip::kExtractAll);
  zip.SetTempPath(work);
  zip.ZipFix();

  for (const QString& path : Tree(Root())) {
    if (path != "cage" && path != "cage/work" && !path.startsWith("cage/work/"))
      Fail("written outside the archive's folder", path);
  }
  // Extracted entries are plain files directly in the extraction folder: a bare name never
  // reaches a sub-folder.
  for (const QString& name : Tree(work + "/out")) {
    const QFileInfo info(work + "/out/" + name);
    if (name.contains('/') || info.isDir())
      Fail("extracted other than a plain file by its bare name", name);
  }
  return 0;
}
