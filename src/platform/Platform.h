// The one door to the operating system. The engine and everything above it reach files,
// folders, mounts, the program folder, the locale and program start only through a
// `Platform`, so that a fault-injecting stand-in (`FaultPlatform`) can replace the real one
// (`PosixPlatform`) in tests. Paths are UTF-8 texts with "/" as separator; folder paths may
// carry a trailing separator. Calls return an errno-style code (0 ok) or a Result<T>.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DosTime.h"
#include "platform/LocaleFormats.h"
#include "platform/Result.h"

namespace qv::platform {

enum class EntryKind {
  kFile,    // a regular file
  kFolder,  // a real folder (never a link to one)
  kOther,   // symbolic links, fifos, sockets, devices: never followed (links: see `link`)
};

struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;
  int64_t size = 0;
  int64_t mtime_ns = 0;   // modification time, nanoseconds since the Unix epoch
  uint32_t dos_time = 0;  // the same moment as a DOS date-time in local time
  DosTimeStatus dos_status = DosTimeStatus::kOk;
  std::string attr_letters;  // "a","d","v","s","h","r" in that order; see AttrLettersFor
  uint32_t mode = 0;         // permission bits (07777)
  // The bytes its blocks take on disk (a sparse file's holes take none); what a copy of it
  // needs on a file system that keeps holes.
  int64_t allocated = 0;
  // A symbolic link (kind kOther): its size is the length of its text, its time its own.
  bool link = false;
  // The file system the entry lies on (0 where the platform does not tell).
  uint64_t device = 0;
  // Which file it is on that file system, and when its contents or attributes last changed
  // (nanoseconds; a time no program can set back): together with size and modification
  // time they tell whether a file is still the one read before. 0 where the platform does
  // not tell.
  uint64_t inode = 0;
  int64_t change_ns = 0;
};

// Attribute letters of an entry: "d" for a folder, "h" for a name beginning with ".",
// "r" when the owner may not write. "a", "s" and "v" are never set.
std::string AttrLettersFor(std::string_view name, EntryKind kind, uint32_t mode);

// Temporary files of safe writing are named ".quorvane-XXXXXX.tmp" in the target's folder;
// being dot-names they are hidden and never listed as files to synchronize.
inline constexpr std::string_view kTempPrefix = ".quorvane-";
inline constexpr std::string_view kTempSuffix = ".tmp";
bool IsTempName(std::string_view name);

// An open file to read from, at a current position that Read and CopyChunk advance.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // Up to n bytes into buf; 0 at the end of the file.
  virtual Result<int64_t> Read(char* buf, int64_t n) = 0;
  // Up to n bytes from offset into buf, the current position unchanged; 0 at the end. For
  // readers of archives, which move about in the file.
  virtual Result<int64_t> ReadAt(char* buf, int64_t n, int64_t offset) {
    (void)buf;
    (void)n;
    (void)offset;
    return Result<int64_t>::Fail(95);  // EOPNOTSUPP
  }
  // The size and permission bits when the file was opened.
  virtual int64_t Size() const = 0;
  virtual uint32_t Mode() const = 0;
  virtual const std::string& Path() const = 0;
  // The file's modification time now, in nanoseconds since the epoch; 0 when unknown. Asked
  // after a copy: the time of the data that was read, which the copy must carry.
  virtual int64_t MtimeNs() { return 0; }
  // The bytes a copy of the file needs on a file system that keeps holes: what its blocks
  // take on disk, never more than its size. The default knows of no holes.
  virtual int64_t Allocated() const { return Size(); }
};

// A temporary file beside its final name. Commit renames it over the final name; until then
// the final name is untouched. Destroying an uncommitted writer discards the temporary.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  // Writes all n bytes or returns the error (ENOSPC, EIO, ...).
  virtual int Write(const char* buf, int64_t n) = 0;
  // Writes all n bytes at offset, the current position unchanged (archive writers go back to
  // mend a header). The default cannot.
  virtual int WriteAt(const char* buf, int64_t n, int64_t offset) {
    (void)buf;
    (void)n;
    (void)offset;
    return 95;  // EOPNOTSUPP
  }
  // Closes the file (a failing close is an error), gives it the modification time and the
  // permission bits (set-id bits dropped), and renames it over the final name; a link at the
  // final name is replaced, never written through. Without a mode, the permission bits of
  // the file being replaced are kept, or the umask's default for a new file. On failure the
  // temporary is removed and the final name is left as it was.
  virtual int Commit(std::optional<int64_t> mtime_ns, std::optional<uint32_t> mode) = 0;
  // Removes the temporary; the final name is left as it was.
  virtual void Discard() = 0;
  virtual const std::string& FinalPath() const = 0;
  virtual const std::string& TempPath() const = 0;
  // Before reading back what was written: flushes it to the medium and asks the system to
  // drop its cached pages, so that reading back reads the medium where the system can (a
  // disk's own cache, or a network server's, is beyond its reach). The default cannot.
  virtual int PrepareReadBack() { return 95; }  // EOPNOTSUPP
  // Up to n bytes of the temporary from offset; 0 at its end. The default cannot.
  virtual Result<int64_t> ReadBackAt(char* buf, int64_t n, int64_t offset) {
    (void)buf;
    (void)n;
    (void)offset;
    return Result<int64_t>::Fail(95);  // EOPNOTSUPP
  }
};

enum class Follow { kNo, kYes };

// A file held open for appending (the program's logs).
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  // Appends all of data; kOk or errno.
  virtual int Write(std::string_view data) = 0;
  // Closes the file (a failing close is an error); the object then writes nothing more.
  virtual int Close() = 0;
};

struct WriteOptions {
  bool sync = false;  // fsync before the rename (slower; for files that must survive a crash)
  // Most likely nothing stands at the final name (files expanded into a new folder): the
  // file is made unnamed where the file system can, and linked under its name at Commit (one
  // change of the folder instead of a create and a rename); if something stands there by
  // then, it is replaced as usual.
  bool likely_new = false;
};

// A copy the platform may prepare ahead: the source's bytes written to a temporary
// sibling of target, with the permission bits of the source and the given time.
struct CopyJob {
  std::string source;
  std::string target;
  std::optional<int64_t> mtime_ns;
  // The size the source was listed with: a large file is copied block by block, and only
  // a few of them ahead.
  int64_t size = 0;
  // The target is a new file: the copy may be put in place ahead, under its name, as long as
  // nothing stands there; Discard of the prepared copy then takes it away again.
  bool new_file = false;
};

// A copy prepared ahead: Commit puts it in place (its bytes, bits and time are written);
// Discard leaves the target as it was before the copy.
struct PrefetchedCopy {
  std::unique_ptr<FileWriter> writer;
  int64_t size = 0;   // bytes copied
  uint32_t mode = 0;  // the source's permission bits
  int64_t mtime_ns = 0;  // the source's modification time when it was read (0: unknown)
  // The bytes the copy needs on disk (holes take none), never more than size.
  int64_t allocated = 0;
  // A new file's copy already under its final name (put in place ahead): what stands there
  // is the copy itself, not a file it replaces.
  bool placed = false;
};

struct DeleteTreeResult {
  int error = kOk;         // the first error met (the delete goes on with the other items)
  std::string error_path;  // the item that gave it
  int64_t files_deleted = 0;
  int64_t folders_deleted = 0;
};

// Called after each item is removed: its path (folders with a trailing "/") and kind
// (kOther for links and special files, which are removed themselves).
using DeletedCallback = std::function<void(const std::string& path, EntryKind kind)>;

// Which file or folder an entry is: two paths naming the same one give the same identity.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct MountInfo {
  std::string mount_point;  // with a trailing "/"
  std::string fs_type;      // "ext4", "nfs4", "fuse.sshfs", ...
  std::string source;       // "/dev/sda1", "host:/export", ...
  bool network = false;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Trees a run works in ---
  // Anchors the tree at path (a source or target root of a run): its folder is opened now,
  // following a link at the folder itself this once, and from then on every path below it
  // is reached from that descriptor one component at a time, never through a link, so a
  // link placed anywhere below the folder, before or during the run, cannot redirect a
  // read, a write or a delete (ELOOP/ENOTDIR instead). Paths below no anchor are reached as
  // they stand, with only their last component never followed. Anchoring a folder twice
  // keeps the first descriptor.
  virtual int AnchorFolder(const std::string& path) {
    (void)path;
    return kOk;
  }
  // How a folder kept for the user (the desktop trash) must stand to be used.
  enum class OwnFolder {
    kOwned,          // a real folder owned by the user
    kPrivate,        // ... that only the user may enter (mode 0700)
    kOwnedInSticky,  // a real folder owned by the user in a real folder with the sticky bit
  };
  // Anchors such a folder like AnchorFolder, but never through a link at path itself (nor, for
  // kOwnedInSticky, at its parent): it is opened from its parent's descriptor and made with
  // mode 0700 when missing. ELOOP, ENOTDIR, EPERM (another owner, a parent without the sticky
  // bit) or EACCES (another mode) otherwise, and nothing is anchored.
  virtual int AnchorOwnFolder(const std::string& path, OwnFolder rule) {
    (void)rule;
    return AnchorFolder(path);
  }
  // The identity of the folder that the anchored root at path holds (the folder the run
  // worked in, whatever became of its path since).
  virtual Result<FileIdentity> AnchoredIdentity(const std::string& path) {
    return Identity(path, Follow::kYes);
  }
  // Anchors path again after a run, only when its folder is still the one of identity:
  // ESTALE (nothing anchored) when the path leads elsewhere now.
  virtual int AnchorSameFolder(const std::string& path, const FileIdentity& identity) {
    const auto now = Identity(path, Follow::kYes);
    if (!now.ok()) return now.error;
    if (!(now.value == identity)) return 116;  // ESTALE
    return AnchorFolder(path);
  }
  // Closes every anchor (the end of a run).
  virtual void ReleaseAnchors() {}

  // --- Folders and entries ---
  // Every entry of the folder except "." and "..", in the file system's order. Entries
  // that vanish while the folder is read are left out.
  virtual Result<std::vector<DirEntry>> ListFolder(const std::string& path) = 0;
  // The names of the real sub-folders of a folder (no links, no "." and ".."), in the order
  // the file system gives them. Cheaper than ListFolder: the entries are not examined one by one
  // where the file system says what they are.
  virtual Result<std::vector<std::string>> ListSubFolders(const std::string& path) = 0;
  // A hint that these folders are listed next, in this order: an implementation may list
  // them ahead on another thread. A listing handed out is never older than the last change
  // made through this platform in that folder. The default ignores the hint.
  virtual void PrefetchListings(const std::vector<std::string>& folders) { (void)folders; }
  // A hint that ListSubFolders is asked for root and then for every folder below it, depth
  // first (names beginning with a dot only with hidden_folders). The default ignores the hint.
  virtual void PrefetchFolderTree(const std::string& root, bool hidden_folders) {
    (void)root;
    (void)hidden_folders;
  }
  // Drops every listing made ahead (changes may have been made behind the platform's back).
  virtual void DropPrefetchedListings() {}
  // One entry, not following a link at path (the name is its last component).
  virtual Result<DirEntry> Stat(const std::string& path) = 0;
  // The path with links resolved as far as it exists, the rest appended as it stands ("/"
  // when nothing of it exists). The default gives the path unchanged.
  virtual std::string ResolvedPath(const std::string& path) { return path; }
  // A regular file stands at path (a link is not followed).
  virtual bool FileExists(const std::string& path) = 0;
  // A folder, or a link to one, stands at path: a folder the user may select.
  virtual bool FolderExists(const std::string& path) = 0;
  // A real folder stands at path, not a link: a folder a walk may enter.
  virtual bool IsRealFolder(const std::string& path) = 0;
  // The current working folder with a trailing "/".
  virtual std::string CurrentFolder() = 0;
  // The identity of the entry at path; with Follow::kYes a link at path (and in its
  // parents) is followed, as when the user chose the folder. ENOENT when nothing is there.
  virtual Result<FileIdentity> Identity(const std::string& path, Follow follow) = 0;

  // --- Times, permissions, attributes (links are never followed) ---
  virtual int SetFileTime(const std::string& path, int64_t mtime_ns) = 0;
  virtual int SetPermissions(const std::string& path, uint32_t mode) = 0;
  virtual Result<std::string> GetAttrLetters(const std::string& path) = 0;
  // "r" clears every write bit; letters without "r" give the owner write permission back.
  // "a", "s", "h", "d", "v" are not stored and are ignored.
  virtual int SetAttrLetters(const std::string& path, std::string_view letters) = 0;
  // The user may run the regular file at path as a program.
  virtual bool IsExecutable(const std::string& path) = 0;

  // --- Reading and safe writing ---
  // Opens a regular file; with Follow::kNo a link at path is refused (ELOOP). Folders,
  // fifos and devices are refused (EISDIR, EINVAL).
  virtual Result<std::unique_ptr<FileReader>> OpenForRead(const std::string& path,
                                                          Follow follow) = 0;
  Result<std::unique_ptr<FileReader>> OpenForRead(const std::string& path) {
    return OpenForRead(path, Follow::kNo);
  }
  // Creates the temporary sibling of final_path. Fails with EISDIR when a folder stands at
  // the final name and EACCES when a read-only file does (clear its attributes first to
  // replace it).
  virtual Result<std::unique_ptr<FileWriter>> CreateTempSibling(const std::string& final_path,
                                                                const WriteOptions& options) = 0;
  Result<std::unique_ptr<FileWriter>> CreateTempSibling(const std::string& final_path) {
    return CreateTempSibling(final_path, WriteOptions{});
  }
  // Copies up to max_bytes from the reader's position to the writer (in the kernel when it
  // can). Returns the bytes copied, 0 only at the end of the source, or the read or write
  // error. The holes of a sparse source count at a fraction of their size against max_bytes
  // (they cost no copying), so a chunk that passes holes may return more than max_bytes. Callers compare the total with the size they expect to catch a file that shrank.
  // On an error, `write_failed` (when given) tells whether writing, not reading, failed.
  virtual Result<int64_t> CopyChunk(FileReader& reader, FileWriter& writer, int64_t max_bytes,
                                    bool* write_failed = nullptr) = 0;
  // Appends data to a file, creating it (with mode) when missing; a link is refused. For
  // log files.
  // A hint that these files are copied next, in this order: an implementation may prepare
  // the copies ahead on other threads (never more than a few at a time). The default
  // ignores the hint.
  virtual void PrefetchCopies(std::vector<CopyJob> jobs) { (void)jobs; }
  // More files copied after those of the last hint: the copies already hinted stay.
  virtual void PrefetchMoreCopies(std::vector<CopyJob> jobs) { (void)jobs; }
  // Whether the copies hinted are really made ahead (the caller may then go on meanwhile).
  virtual bool CopiesAhead() const { return false; }
  // The copy of source to target prepared ahead, when there is one and the source is still
  // as it was copied and the target may still be replaced; nullopt: copy it yourself. While
  // a copy is still being made, progress (when given) is called now and then with the bytes
  // copied so far; its false abandons the copy (nullopt, the target as it was).
  virtual std::optional<PrefetchedCopy> TakePrefetchedCopy(
      const std::string& source, const std::string& target,
      const std::function<bool(int64_t copied)>& progress = nullptr) {
    (void)source;
    (void)target;
    (void)progress;
    return std::nullopt;
  }
  // Discards every copy prepared ahead and not taken (their temporaries are removed).
  virtual void DropPrefetchedCopies() {}
  // Copies carry the source's owner and group where the user may give them, and its
  // extended attributes and access ACL, best effort. The target path of the first copy that
  // could not be given them all, handed out once; nullopt otherwise, and from then on until
  // the anchors are released (a run's start and end), so that a run mentions it once.
  virtual std::optional<std::string> TakeAttributeCopyFailure() { return std::nullopt; }
  // Gives the folder at target the extended attributes and ACLs (access and default) of the
  // folder at source, best effort: a failure counts as one of TakeAttributeCopyFailure.
  // For folders a run creates. The default copies nothing.
  virtual void CopyFolderAttributes(const std::string& source, const std::string& target) {
    (void)source;
    (void)target;
  }
  virtual int AppendToFile(const std::string& path, std::string_view data, uint32_t mode) = 0;
  // Opens path for appending, emptied first when truncate, made with mode when missing. Never
  // through a link at its name (ELOOP) and only a regular file (EINVAL for anything else), so
  // that a log is written into itself only and never truncates another file.
  virtual Result<std::unique_ptr<AppendFile>> OpenForAppend(const std::string& path,
                                                            bool truncate, uint32_t mode) = 0;

  // --- Symbolic links (never followed) ---
  // The text of the link at path (EINVAL when no link stands there).
  virtual Result<std::string> ReadLink(const std::string& path) {
    (void)path;
    return Result<std::string>::Fail(95);  // EOPNOTSUPP
  }
  // Makes a link with the text at path: it is made under a temporary name beside path, given
  // the modification time (when given) and renamed over whatever file or link stands at
  // path, which is replaced, never written through. EISDIR when a folder stands there; on
  // failure path is left as it was.
  virtual int CreateLink(const std::string& text, const std::string& path,
                         std::optional<int64_t> mtime_ns = std::nullopt) {
    (void)text;
    (void)path;
    (void)mtime_ns;
    return 95;  // EOPNOTSUPP
  }

  // --- Deleting, creating, renaming ---
  // Removes a file, or a link itself; never a folder.
  virtual int DeleteFile(const std::string& path) = 0;
  virtual int CreateFolder(const std::string& path) = 0;
  // Removes an empty folder.
  virtual int RemoveFolder(const std::string& path) = 0;
  // Deletes everything below path and, unless keep_root, the folder itself. Links are
  // removed, never followed; the delete never leaves the tree (nor enters another file
  // system mounted inside it: EXDEV). A link or file at path itself is removed as such.
  virtual DeleteTreeResult DeleteTree(const std::string& path, bool keep_root,
                                      const DeletedCallback& on_deleted) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;

  // --- File systems ---
  // Bytes available to the user on the file system holding path; -1 when the query fails.
  virtual int64_t FreeSpace(const std::string& path) = 0;
  // The same, once the files removed or replaced a moment ago have given their room back
  // (their blocks may be freed a little later than their names go).
  virtual int64_t FreeSpaceSettled(const std::string& path) { return FreeSpace(path); }
  // Mount points of real file systems, "/" first, the others sorted by mount point.
  virtual std::vector<MountInfo> MountPoints() = 0;
  // Every mount point lying strictly below the folder (its path made canonical), whatever is
  // mounted there (bind mounts, memory file systems and all), each without a trailing "/".
  virtual std::vector<std::string> MountPointsBelow(const std::string& folder) {
    (void)folder;
    return {};
  }
  // The mount point (with a trailing "/") of the file system holding path, or of its
  // nearest existing parent; "/" when nothing better is known.
  virtual std::string MountPointOf(const std::string& path) = 0;
  // Both paths lie on the same mounted file system (same device); false if one is missing.
  virtual bool SameFileSystem(const std::string& a, const std::string& b) = 0;
  virtual bool IsNetworkFileSystem(const std::string& path) = 0;
  // Best effort: the file system lies on removable media (USB sticks, card readers).
  virtual bool IsRemovable(const std::string& path) = 0;
  // Whether the folder at path tells names apart without regard to letter case: a FAT or
  // exFAT file system, NTFS or CIFS mounted with "nocase", or a folder with the casefold
  // attribute. False when it tells them apart by case, and when the folder cannot be opened.
  virtual bool NamesIgnoreCase(const std::string& path) = 0;

  // --- Program folder, executable, locale ---
  // QUORVANE_HOME when set; else the executable's folder when it holds QV30.INI; else
  // $XDG_CONFIG_HOME/quorvane (~/.config/quorvane). Created when missing; trailing "/".
  virtual std::string ProgramFolder() = 0;
  // The running executable's full path, and its folder with a trailing "/".
  virtual std::string ExecutablePath() = 0;
  virtual std::string ExecutableFolder() = 0;
  virtual LocaleFormats Locale() = 0;

  // --- Starting programs (never through a shell) ---
  // Starts the program at path with the arguments, detached; working folder unchanged
  // when empty. ENOENT, EACCES when it cannot be started.
  virtual int StartProgram(const std::string& path, const std::vector<std::string>& args,
                           const std::string& working_folder) = 0;
  // Opens a document with the desktop's default application ("xdg-open"); ENOENT when
  // xdg-open is missing.
  virtual int OpenDocument(const std::string& path) = 0;
};

// The process's real platform (a PosixPlatform).
Platform& DefaultPlatform();

}  // namespace qv::platform
