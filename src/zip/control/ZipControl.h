// The zip component: every archive operation of the program goes through one ZipControl.
// It is set up through properties, runs one operation at a time on the calling thread, and
// reports through events raised synchronously from inside the operation, so a handler may
// poll for a stop and call RequestAbort(). Archives are standard ZIP files: deflate levels
// 0 to 9, new encrypted entries in AES-256 (or, on request, the traditional PKWARE scheme),
// and both AES and the traditional scheme accepted when reading. Entries are stored and extracted by bare file name.
#pragma once

#include <zip.h>

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "zip/control/ZipResult.h"
#include "zip/control/ZipTypes.h"

namespace qv::platform {
class Platform;
class FileWriter;
}  // namespace qv::platform

namespace qv::zip {

namespace internal {
class WorkAhead;
class EntryReader;
}  // namespace internal

class ZipControl {
 public:
  using EntryEvent = std::function<void(const ZipEntryInfo& entry)>;

  ZipControl();
  ~ZipControl();
  ZipControl(const ZipControl&) = delete;
  ZipControl& operator=(const ZipControl&) = delete;

  // ---- Properties -------------------------------------------------------------------------
  // The door to the file system: the archive, the files put into it and the files extracted
  // are all reached through it, never by path on the side (the process's real platform
  // unless set). Not owned.
  platform::Platform& Fs() const { return *fs_; }
  void SetPlatform(platform::Platform* fs);
  // The archive the next operation works on.
  const QString& ZipFileName() const { return zip_file_name_; }
  void SetZipFileName(const QString& path) { zip_file_name_ = path; }
  // Adding: paths of the files to put in (relative ones resolve against BasePath, or against
  // the archive's folder when BasePath is empty). Extracting, deleting, testing: entry names
  // (empty means every entry for extracting and testing). Listing: name patterns ("*", "?",
  // case-insensitive; "*.*" matches every name). Every operation but ZipCount empties it.
  QStringList& FilesToProcess() { return files_to_process_; }
  const QStringList& FilesToProcess() const { return files_to_process_; }
  const QString& BasePath() const { return base_path_; }
  void SetBasePath(const QString& folder) { base_path_ = folder; }
  const QString& ExtractDirectory() const { return extract_directory_; }
  void SetExtractDirectory(const QString& folder) { extract_directory_ = folder; }
  // The extraction folder is the one the user chose (the target of a run, the folder of a
  // command): a link standing there is the user's own choice and is followed. Any other
  // extraction folder must be a real folder, or missing below one; a link or a file there
  // is refused and nothing is extracted.
  bool ExtractDirectoryChosen() const { return extract_directory_chosen_; }
  void SetExtractDirectoryChosen(bool on) { extract_directory_chosen_ = on; }
  // Verified writes: an archive ZipAdd wrote is read back from the medium (flushed, its
  // cached pages dropped) and every entry checked before it replaces the old archive; each
  // file ZipExtract wrote is read back and compared with its entry before it takes its name.
  // What fails is left unwritten (the old file stays) and raised through OnVerifyFailed.
  bool VerifyWrites() const { return verify_writes_; }
  void SetVerifyWrites(bool on) { verify_writes_ = on; }
  // Archives and extracted files the last operation read back and found sound.
  int VerifiedCount() const { return verified_count_; }
  // Deflate level 0 (store) to 9; out-of-range values are clamped.
  int Compression() const { return compression_; }
  void SetCompression(int level);
  // Non-empty: added entries are encrypted (AES-256 unless TraditionalEncryption) and
  // extraction decrypts with it.
  const QString& Password() const { return password_; }
  void SetPassword(const QString& password) { password_ = password; }
  // Entries added with a password get the zip format's traditional encryption instead of
  // AES-256: every zip tool opens them, but the scheme is weak and easily broken. Reading
  // takes both kinds whatever this says.
  bool TraditionalEncryption() const { return traditional_encryption_; }
  void SetTraditionalEncryption(bool on) { traditional_encryption_ = on; }
  // The encryption method of a new entry under the current password and kind.
  int NewEntryEncryption() const;
  bool IncludeHiddenFiles() const { return include_hidden_files_; }
  void SetIncludeHiddenFiles(bool on) { include_hidden_files_ = on; }
  // Entries are always stored and extracted by bare name and folders are never descended
  // into, whatever these say; they are kept so that callers can state the mode they expect.
  bool UsePaths() const { return false; }
  void SetUsePaths(bool) {}
  bool Recurse() const { return false; }
  void SetRecurse(bool) {}
  OverwriteMode Overwrite() const { return overwrite_; }
  void SetOverwrite(OverwriteMode mode) { overwrite_ = mode; }
  // Files whose extension is in this ";"-separated list are stored without compression.
  const QString& StoredExtensions() const { return stored_extensions_; }
  void SetStoredExtensions(const QString& list) { stored_extensions_ = list; }
  // Where work files of a repair are staged (the archive's folder when empty). Updates of an
  // archive always go through a temporary copy beside the archive that is renamed over it.
  const QString& TempPath() const { return temp_path_; }
  void SetTempPath(const QString& folder) { temp_path_ = folder; }
  bool UseTempFile() const { return true; }
  void SetUseTempFile(bool) {}
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  // Worker threads that deflate the files going into an archive, and unpack the entries
  // coming out, ahead of the operation (which still reads, writes and reports everything in
  // its own order on the calling thread). 0: none, all work on the calling thread. The
  // default is one per processor the process may run on. Workers read files only through
  // the process's real platform, which may be used from any thread; with another platform
  // (a test's) all work stays on the calling thread.
  int Workers() const { return workers_; }
  void SetWorkers(int count);

  // ---- Abort request ----------------------------------------------------------------------
  // Ends the running operation with kZipAborted at the next chance, leaving the archive as it
  // was. Each operation clears the request when it starts.
  void RequestAbort() { abort_ = true; }
  void SetAbort(bool on) { abort_ = on; }
  bool Abort() const { return abort_; }

  // ---- Operations -------------------------------------------------------------------------
  // Writes the files of FilesToProcess into the archive in one go (mode kAdd*); an archive
  // that does not exist is created. Raises OnAdding / OnUpdating and OnStatus per file.
  int ZipAdd(int mode = kAddUpdate);
  // Extracts into ExtractDirectory (mode kExtract*). Raises OnExtracting and OnStatus.
  int ZipExtract(int mode = kExtractUpdate);
  // Removes the named entries; removing the last one removes the archive file.
  int ZipDelete();
  // Tests every entry, reached through the central directory, and rebuilds the archive only
  // when an entry is damaged or a local header is broken (or, when the directory cannot be
  // read, from the local headers). kZipOk: sound, left as it is; kZipRepaired: rebuilt (see
  // FixKept / FixLost); kZipBeyondRepair: nothing could be salvaged and the file is left as
  // it was; kZipUnsupportedMethod: nothing damaged, but some entries could not be checked.
  // Before a rebuild the original is kept beside it (FixBackup). Every entry kept is copied
  // as it is stored (its data, attributes, extra fields and encryption); entries that cannot
  // be read for another reason than damage (method, password) are kept unchecked; the
  // readable part of a damaged entry is saved in the archive's recovery folder (FixPartial).
  int ZipFix(int thorough = 1);
  // Reads every entry through a reader that checks its CRC and, for AES, its authentication
  // code. kZipOk, kZipTestFailed, kZipUnsupportedMethod, kZipWarnings or kZipNothingTested.
  int ZipTest();
  // Raises OnListing once per entry that matches one of the patterns (all when none).
  // A normal end returns kZipEndOfListing.
  int ZipList();
  // The number of entries in the archive; 0 when it is missing or unreadable.
  int ZipCount();
  // The archive's entries with their sizes and times (what ZipList reports), for callers that
  // decide themselves what needs adding. Returns kZipOk or the error; leaves FilesToProcess.
  int ReadEntries(std::vector<ZipEntryInfo>& entries);

  // Whether the last ZipAdd or ZipExtract took `item` of its FilesToProcess: the archive
  // holds the file now (written, or found there up to date), or the entries it named came
  // out (or the files there were up to date). False for what failed or was passed over, and
  // for everything when the archive could not be written or the operation was aborted.
  bool Took(const QString& item) const { return taken_.contains(item); }

  // Entry names kept and lost by the last ZipFix that rebuilt an archive.
  const QStringList& FixKept() const { return fix_kept_; }
  const QStringList& FixLost() const { return fix_lost_; }
  // Where the last ZipFix that rebuilt an archive kept the original ("NAME.ZIP.bak", or the
  // next free ".bak1", ...), and the damaged entries whose readable part it saved in
  // FixRecoveredFolder ("NAME.ZIP.recovered"), by bare name.
  const QString& FixBackup() const { return fix_backup_; }
  const QStringList& FixPartial() const { return fix_partial_; }
  QString FixRecoveredFolder() const { return zip_file_name_ + QStringLiteral(".recovered"); }

  // ---- Events -----------------------------------------------------------------------------
  EntryEvent OnAdding;
  EntryEvent OnUpdating;
  EntryEvent OnExtracting;
  EntryEvent OnDeleting;
  EntryEvent OnFixing;
  EntryEvent OnTesting;
  EntryEvent OnListing;
  // Progress of the file being written or extracted (0..100), and of the whole operation.
  std::function<void(const QString& file_name, int percent, int total_percent)> OnStatus;
  // An encrypted entry cannot be opened with Password (missing, wrong, or the data does not
  // decrypt). Set retry and new_password to try again; otherwise the entry is skipped.
  std::function<void(const QString& file_name, QString& new_password, bool& retry)> OnPwdQuery;
  // A file or entry was passed over; message is a complete sentence naming it.
  std::function<void(const QString& file_name, SkipReason reason, const QString& message)>
      OnSkippingFile;
  // Overwrite is xowAsk and the extracted file exists: set replace to overwrite it.
  std::function<void(const QString& file_name, bool& replace)> OnReplace;
  // An extracted file, or a rewritten archive, is about to replace the file standing at its
  // name (native path): the hook may move that file aside first. False leaves it in place and the
  // entry is passed over (the hook has said why). OnReplaceFailed follows when the extracted file
  // could not take the name after all, so that what was moved aside can come back.
  std::function<bool(const std::string& native_path)> OnKeepReplaced;
  std::function<void(const std::string& native_path)> OnReplaceFailed;
  // A written archive or extracted file (its path) did not read back as written.
  std::function<void(const QString& path)> OnVerifyFailed;

 private:
  void BeginOperation();
  int DoAdd(int mode);
  int DoExtract(int mode);
  int DoDelete();
  int DoFix();
  int DoSalvage(const QString& archive);
  // What a repair makes of one entry of an archive whose directory reads.
  struct FixVerdict {
    zip_uint64_t index = 0;
    QString name;
    bool lost = false;  // damaged: left out, its readable part saved when partial
    bool partial = false;
    QString why;
    bool unchecked = false;  // kept without a check: a method no reader of ours unpacks
    bool header_broken = false;
  };
  // Reads every entry of archive (open on path through fs), raising OnFixing and telling
  // what cannot be checked; kZipOk or kZipAborted.
  int JudgeEntries(platform::Platform& fs, const QString& path, zip_t* archive,
                   std::vector<FixVerdict>& verdicts);
  int DoTest();
  int DoList();
  // Verified writes (ZipVerify.cpp): whether the archive in temp reads back from the medium
  // with every entry sound; whether temp reads back as the data of entry index of reader's
  // archive.
  bool WrittenArchiveReadsBack(platform::FileWriter& temp);
  bool ExtractedFileReadsBack(internal::EntryReader& reader, uint64_t index,
                              const QString& password, platform::FileWriter& temp);

  // A regular file stands at the archive's name (a link there does not count).
  bool ArchiveExists() const;
  // Makes sure the extraction folder can take the entries; kZipOk or the result to return.
  int PrepareExtractFolder(const QString& folder);
  void Skip(const QString& file_name, SkipReason reason, const QString& message);
  // Asks OnPwdQuery for another password; true when the caller should try again with it.
  bool AskPassword(const QString& file_name, QString& password, int& attempts);
  void RaiseStatus(const QString& file_name, int percent);
  // The work ahead, when workers may be used for this operation; null otherwise.
  internal::WorkAhead* Ahead();

  platform::Platform* fs_;
  QString zip_file_name_;
  QStringList files_to_process_;
  QSet<QString> taken_;  // the items of FilesToProcess the last add or extract took
  QString base_path_;
  QString extract_directory_;
  bool extract_directory_chosen_ = false;
  bool verify_writes_ = false;
  int verified_count_ = 0;
  int compression_ = 6;
  QString password_;
  bool traditional_encryption_ = false;
  bool include_hidden_files_ = false;
  OverwriteMode overwrite_ = OverwriteMode::xowAlways;
  QString stored_extensions_ = ".ZIP;.LZH;.ARC;.ARJ;.ZOO";
  QString temp_path_;
  int tag_ = 0;
  int workers_ = 0;
  std::unique_ptr<internal::WorkAhead> ahead_;
  bool abort_ = false;
  int last_status_percent_ = -1;
  QString last_status_name_;
  int total_percent_ = 0;
  QStringList fix_kept_;
  QStringList fix_lost_;
  QString fix_backup_;
  QStringList fix_partial_;
};

}  // namespace qv::zip
