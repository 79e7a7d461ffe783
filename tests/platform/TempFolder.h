// A real temporary folder for the platform tests, with small helpers to lay out fixtures.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <string>

namespace qv::platform::testing {

class TempFolder {
 public:
  TempFolder() : dir_(QDir::tempPath() + "/qv-platform-XXXXXX") {}

  // The folder's path with a trailing "/".
  std::string Path() const { return dir_.path().toStdString() + "/"; }
  std::string operator/(const std::string& name) const { return Path() + name; }

  std::string Write(const std::string& name, const std::string& content) const {
    const std::string path = Path() + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string MakeFolder(const std::string& name) const {
    const std::string path = Path() + name;
    mkdir(path.c_str(), 0755);
    return path;
  }

 private:
  QTemporaryDir dir_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace qv::platform::testing
