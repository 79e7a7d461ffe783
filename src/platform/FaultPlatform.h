// A Platform for tests: forwards every call to another platform and makes the calls that a
// test chose fail, so that the engine's handling of a full disk, an unreadable file or a
// folder that cannot be created can be tested on a real temporary folder.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace qv::platform {

enum class FaultOp {
  kOpenRead,      // OpenForRead
  kCreateTemp,    // CreateTempSibling (matched against the final path)
  kRead,          // Read and CopyChunk from a matching file, after after_bytes
  kWrite,         // Write and CopyChunk to a matching file, after after_bytes
  kFlip,          // Write to a matching file: the byte at after_bytes goes out inverted,
                  // as from a bad cable or disk; the write itself succeeds
  kCommit,        // FileWriter::Commit
  kList,          // ListFolder
  kStat,          // Stat
  kSetTime,       // SetFileTime
  kSetAttrs,      // SetPermissions, SetAttrLetters
  kAppend,        // AppendToFile, OpenForAppend (kWrite fails the writes of the file it opens)
  kDeleteFile,    // DeleteFile
  kCreateFolder,  // CreateFolder
  kRemoveFolder,  // RemoveFolder
  kDeleteTree,    // DeleteTree (fails before deleting anything)
  kRename,        // Rename (matched against either path)
  kReadLink,      // ReadLink
  kCreateLink,    // CreateLink (matched against the final path)
  kFreeSpace,     // FreeSpace gives -1
  kStart,         // StartProgram, OpenDocument
};

struct Fault {
  FaultOp op = FaultOp::kOpenRead;
  // Which paths: empty matches all; a text holding "/" matches a path ending with it;
  // any other text matches a path whose last component equals it.
  std::string match;
  int error = 5;            // EIO
  int64_t after_bytes = 0;  // kRead, kWrite: bytes that pass before the failure
  int times = -1;           // how many calls fail; -1 without end
};

class FaultPlatform : public Platform {
 public:
  using Platform::CreateTempSibling;
  using Platform::OpenForRead;

  explicit FaultPlatform(Platform& inner) : inner_(inner) {}

  void AddFault(const Fault& fault) { faults_.push_back(fault); }
  void Fail(FaultOp op, std::string match, int error, int64_t after_bytes = 0) {
    AddFault(Fault{op, std::move(match), error, after_bytes, -1});
  }
  void ClearFaults() { faults_.clear(); }
  // Makes FreeSpace of matching paths give bytes (for tests of the space check).
  void SetFreeSpace(std::string match, int64_t bytes) { free_space_[std::move(match)] = bytes; }
  // How many calls a fault of this kind has failed so far.
  int Hits(FaultOp op) const;
  Platform& Inner() { return inner_; }

  // A fault of op applies to path: its error and the bytes that pass, counting the hit
  // when the call is going to fail (used by the wrapped readers and writers too).
  const Fault* Find(FaultOp op, const std::string& path) const;
  void CountHit(const Fault& fault);

  int AnchorFolder(const std::string& path) override { return inner_.AnchorFolder(path); }
  void ReleaseAnchors() override { inner_.ReleaseAnchors(); }
  int AnchorOwnFolder(const std::string& path, OwnFolder rule) override {
    return inner_.AnchorOwnFolder(path, rule);
  }
  Result<FileIdentity> AnchoredIdentity(const std::string& path) override {
    return inner_.AnchoredIdentity(path);
  }
  int AnchorSameFolder(const std::string& path, const FileIdentity& identity) override {
    return inner_.AnchorSameFolder(path, identity);
  }
  Result<std::vector<DirEntry>> ListFolder(const std::string& path) override;
  Result<std::vector<std::string>> ListSubFolders(const std::string& path) override;
  Result<DirEntry> Stat(const std::string& path) override;
  bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
  bool FolderExists(const std::string& path) override { return inner_.FolderExists(path); }
  bool IsRealFolder(const std::string& path) override { return inner_.IsRealFolder(path); }
  std::string CurrentFolder() override { return inner_.CurrentFolder(); }
  Result<FileIdentity> Identity(const std::string& path, Follow follow) override {
    return inner_.Identity(path, follow);
  }

  int SetFileTime(const std::string& path, int64_t mtime_ns) override;
  int SetPermissions(const std::string& path, uint32_t mode) override;
  Result<std::string> GetAttrLetters(const std::string& path) override {
    return inner_.GetAttrLetters(path);
  }
  int SetAttrLetters(const std::string& path, std::string_view letters) override;
  bool IsExecutable(const std::string& path) override { return inner_.IsExecutable(path); }

  Result<std::unique_ptr<FileReader>> OpenForRead(const std::string& path, Follow follow) override;
  Result<std::unique_ptr<FileWriter>> CreateTempSibling(const std::string& final_path,
                                                        const WriteOptions& options) override;
  Result<int64_t> CopyChunk(FileReader& reader, FileWriter& writer, int64_t max_bytes,
                            bool* write_failed = nullptr) override;
  int AppendToFile(const std::string& path, std::string_view data, uint32_t mode) override;
  Result<std::unique_ptr<AppendFile>> OpenForAppend(const std::string& path, bool truncate,
                                                    uint32_t mode) override;
  std::optional<std::string> TakeAttributeCopyFailure() override {
    return inner_.TakeAttributeCopyFailure();
  }
  void CopyFolderAttributes(const std::string& source, const std::string& target) override {
    inner_.CopyFolderAttributes(source, target);
  }

  Result<std::string> ReadLink(const std::string& path) override;
  int CreateLink(const std::string& text, const std::string& path,
                 std::optional<int64_t> mtime_ns = std::nullopt) override;

  int DeleteFile(const std::string& path) override;
  int CreateFolder(const std::string& path) override;
  int RemoveFolder(const std::string& path) override;
  DeleteTreeResult DeleteTree(const std::string& path, bool keep_root,
                              const DeletedCallback& on_deleted) override;
  int Rename(const std::string& from, const std::string& to) override;

  int64_t FreeSpace(const std::string& path) override;
  int64_t FreeSpaceSettled(const std::string& path) override;
  std::vector<MountInfo> MountPoints() override { return inner_.MountPoints(); }
  std::vector<std::string> MountPointsBelow(const std::string& folder) override {
    return inner_.MountPointsBelow(folder);
  }
  std::string MountPointOf(const std::string& path) override { return inner_.MountPointOf(path); }
  bool SameFileSystem(const std::string& a, const std::string& b) override {
    return inner_.SameFileSystem(a, b);
  }
  bool IsNetworkFileSystem(const std::string& path) override {
    return inner_.IsNetworkFileSystem(path);
  }
  bool IsRemovable(const std::string& path) override { return inner_.IsRemovable(path); }
  bool NamesIgnoreCase(const std::string& path) override {
    return names_ignore_case_ ? *names_ignore_case_ : inner_.NamesIgnoreCase(path);
  }
  // Makes every folder tell names apart without regard to case (true) or by case (false),
  // as a FAT target or a casefolded folder does; nullopt asks the inner platform again.
  void SetNamesIgnoreCase(std::optional<bool> ignore) { names_ignore_case_ = ignore; }

  std::string ProgramFolder() override { return inner_.ProgramFolder(); }
  std::string ExecutablePath() override { return inner_.ExecutablePath(); }
  std::string ExecutableFolder() override { return inner_.ExecutableFolder(); }
  LocaleFormats Locale() override { return inner_.Locale(); }

  int StartProgram(const std::string& path, const std::vector<std::string>& args,
                   const std::string& working_folder) override;
  int OpenDocument(const std::string& path) override;

 private:
  std::optional<bool> names_ignore_case_;
  int64_t Space(const std::string& path, bool settled);
  // The error of a matching plain fault (counting the hit), or 0.
  int Check(FaultOp op, const std::string& path);

  Platform& inner_;
  std::vector<Fault> faults_;
  std::map<FaultOp, int> hits_;
  std::map<std::string, int64_t> free_space_;
};

}  // namespace qv::platform
