// The real platform on Linux: POSIX calls, /proc for mounts and the executable, QtCore for
// the locale.
#pragma once

#include <memory>
#include <optional>

#include "platform/Platform.h"

namespace qv::platform {

class ListAhead;
class CopyAhead;
class Anchors;

class PosixPlatform : public Platform {
 public:
  using Platform::CreateTempSibling;
  using Platform::OpenForRead;

  PosixPlatform();
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  int AnchorFolder(const std::string& path) override;
  int AnchorOwnFolder(const std::string& path, OwnFolder rule) override;
  Result<FileIdentity> AnchoredIdentity(const std::string& path) override;
  int AnchorSameFolder(const std::string& path, const FileIdentity& identity) override;
  void ReleaseAnchors() override;
  Result<std::vector<DirEntry>> ListFolder(const std::string& path) override;
  Result<std::vector<std::string>> ListSubFolders(const std::string& path) override;
  Result<FileIdentity> Identity(const std::string& path, Follow follow) override;
  void PrefetchListings(const std::vector<std::string>& folders) override;
  void DropPrefetchedListings() override;
  void PrefetchFolderTree(const std::string& root, bool hidden_folders) override;
  Result<DirEntry> Stat(const std::string& path) override;
  std::string ResolvedPath(const std::string& path) override;
  bool FileExists(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  bool IsRealFolder(const std::string& path) override;
  std::string CurrentFolder() override;

  int SetFileTime(const std::string& path, int64_t mtime_ns) override;
  int SetPermissions(const std::string& path, uint32_t mode) override;
  Result<std::string> GetAttrLetters(const std::string& path) override;
  int SetAttrLetters(const std::string& path, std::string_view letters) override;
  bool IsExecutable(const std::string& path) override;

  Result<std::unique_ptr<FileReader>> OpenForRead(const std::string& path, Follow follow) override;
  Result<std::unique_ptr<FileWriter>> CreateTempSibling(const std::string& final_path,
                                                        const WriteOptions& options) override;
  Result<int64_t> CopyChunk(FileReader& reader, FileWriter& writer, int64_t max_bytes,
                            bool* write_failed = nullptr) override;
  int AppendToFile(const std::string& path, std::string_view data, uint32_t mode) override;
  Result<std::unique_ptr<AppendFile>> OpenForAppend(const std::string& path, bool truncate,
                                                    uint32_t mode) override;
  void PrefetchCopies(std::vector<CopyJob> jobs) override;
  void PrefetchMoreCopies(std::vector<CopyJob> jobs) override;
  bool CopiesAhead() const override { return true; }
  std::optional<PrefetchedCopy> TakePrefetchedCopy(
      const std::string& source, const std::string& target,
      const std::function<bool(int64_t)>& progress = nullptr) override;
  void DropPrefetchedCopies() override;
  std::optional<std::string> TakeAttributeCopyFailure() override;
  void CopyFolderAttributes(const std::string& source, const std::string& target) override;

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
  std::vector<MountInfo> MountPoints() override;
  std::vector<std::string> MountPointsBelow(const std::string& folder) override;
  std::string MountPointOf(const std::string& path) override;
  bool SameFileSystem(const std::string& a, const std::string& b) override;
  bool IsNetworkFileSystem(const std::string& path) override;
  bool IsRemovable(const std::string& path) override;
  bool NamesIgnoreCase(const std::string& path) override;

  std::string ProgramFolder() override;
  std::string ExecutablePath() override;
  std::string ExecutableFolder() override;
  LocaleFormats Locale() override;
  // Fixes the formats Locale() gives (tests, or a user's choice); nullopt: the system's.
  void SetLocaleOverride(std::optional<LocaleFormats> formats);

  int StartProgram(const std::string& path, const std::vector<std::string>& args,
                   const std::string& working_folder) override;
  int OpenDocument(const std::string& path) override;

 private:
  // Tells the listings made ahead that a change at path is done.
  void Changed(const std::string& path);
  // A change that leaves sub-folder lists as they were (see ListAhead::ChangedEntry).
  void ChangedEntry(const std::string& path);
  void ChangedTree(const std::string& path);
  // Remembers the first copy of the run that lost extended attributes (see
  // TakeAttributeCopyFailure).
  void NoteAttributeLoss(const std::string& target);

  std::optional<LocaleFormats> locale_override_;
  // The first copy since the anchors were released that lost extended attributes, and
  // whether it has been handed out.
  std::optional<std::string> attribute_loss_;
  bool attribute_loss_told_ = false;
  // The roots of the run's trees; shared with the listing and copying workers.
  std::shared_ptr<Anchors> anchors_;
  // Made with the platform (its workers start at the first hint); shared with the writers,
  // which report their changes to it.
  std::shared_ptr<ListAhead> ahead_;
  // Made at the first copy hint. Declared last: its workers stop first.
  std::unique_ptr<CopyAhead> copies_;
};

// Copies through a buffer with Read and Write; the fallback of every CopyChunk.
Result<int64_t> CopyChunkByBuffer(FileReader& reader, FileWriter& writer, int64_t max_bytes,
                                  bool* write_failed = nullptr);

}  // namespace qv::platform
