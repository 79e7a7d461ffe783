// What the program asks of the zip component: the verdict and message of each result, one
// compress or expand job, the name of a folder's archive, and the archive view of a pane.
#include <QFileInfo>
#include <algorithm>
#include <chrono>

#include "ui/run/SyncSettings.h"
#include "platform/ErrorText.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"
#include "zip/control/NamePattern.h"

namespace qv::ui {

namespace {

using texts::kReady;
const QString kZero = QStringLiteral("0");
const QString kRootPrefix = QStringLiteral("ROOT_");
const QString kCompressing = QStringLiteral("compressing");
const QString kExpanding = QStringLiteral("expanding");
const QString kReadingContents = QStringLiteral("reading archive contents");
const QString kListingPrefix = QStringLiteral("Listing ");
const QString kListingSuffix = QStringLiteral(" files...");
const QString kArchiveNotReadable = QStringLiteral("Archive Not Readable:");
const QString kArchiveDamaged = QStringLiteral("damaged or not a zip archive");
const QString kArchiveNotWritten = QStringLiteral("Archive Not Written:");
constexpr int kLabelWidth = 26;
constexpr int kMaxExtLength = 10;
constexpr int kPatternTextLimit = 100;
constexpr int kListingNoticeAbove = 100;

// One row per component result: the caller's verdict, the message ("%1" the operation, "%2"
// the archive) and whether the message may show a box (it always reaches the Messages list).
struct ResultRow {
  int code;
  int verdict;
  const char* message;
  bool box;
};
constexpr ResultRow kResultTable[] = {
    {30, 1, nullptr, true},
    {140, 1, nullptr, true},
    {40, 2, nullptr, true},
    {100, 2, nullptr, true},
    {110, 2, nullptr, true},
    {120, 2, nullptr, true},
    {160, 2, nullptr, true},
    {410, 2, nullptr, true},
    {150, 2, "Disk full while %1.", true},
    {180, 2,
     "Another application is currently performing a similar task. Wait until the other "
     "application has completed its operation.",
     true},
    {190, 2, "The %1 operation was aborted.", true},
    {200, 2, "Test failed - Errors in the archive.", true},
    {210, 2, "No files ended up being tested in the archive.", false},
    {240, 2, "The XCDZIP32.DLL or the XCDUNZ32.DLL file could not be found.", true},
    {280, 2, "Problem with the temporary file.", false},
    {350, 2, "Attempt to remove parent directory.", true},
    {370, 2, "Names repeated in archive after discarding pathnames.", true},
    {380, 2, "Could not update the Zip archive date. Archive only contains folders or is empty.",
     true},
    {400, 2, "Could not access the Zip file: %2 or one of the files to process.", true},
};

// Deflate level by the CompressionSpeed item: Normal, Maximum Compression, Maximum Speed.
constexpr int kLevelNormal = 6;
constexpr int kLevelByItem[] = {kLevelNormal, 9, 1};

// File systems keep times only to their clock's tick (FAT to two seconds): an archive
// rewritten in place within a tick of its last change could keep all its times and its
// size. Its entries are kept for later listings only when it last changed longer ago
// than this before they were read.
constexpr int64_t kSettledNs = 3'000'000'000;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

namespace {

const ResultRow* RowOf(int code) {
  if (code <= 10) return nullptr;
  const ResultRow* row = nullptr;
  for (const ResultRow& r : kResultTable) {
    if (r.code == code) row = &r;
  }
  return row;
}

QString ResultText(const ResultRow& row, const QString& operation_name, const QString& archive) {
  QString text = QString::fromUtf8(row.message);
  if (text.contains(QStringLiteral("%1"))) text = text.arg(operation_name);
  if (text.contains(QStringLiteral("%2"))) text = text.arg(archive);
  return text;
}

}  // namespace

int TMainSyncForm::RunZipOperation(int code, const QString& operation_name) {
  const ResultRow* row = RowOf(code);
  if (row == nullptr) return 0;  // results the table does not name count as success
  if (row->message == nullptr) return row->verdict;

  const QString text = ResultText(*row, operation_name, ZipControl.ZipFileName());
  // Listing messages and the two quiet codes go to the Messages list only.
  const bool quiet = !row->box || text.contains(kReadingContents);
  const bool display = DisplayMessages.Checked();
  if (quiet) DisplayMessages.SetChecked(false);
  ReportError(text, ErrorKind::Notice);
  if (quiet) DisplayMessages.SetChecked(display);
  return row->verdict;
}

int TMainSyncForm::RunZipJobMode(int mode) {
  const engine::SyncSettings s(*this);
  ZipControl.SetRecurse(false);
  ZipControl.SetUsePaths(false);
  ZipControl.SetPassword(PassWordName.Text());
  ZipControl.SetTraditionalEncryption(TraditionalEncryption.Checked());
  ZipControl.SetOverwrite(zip::OverwriteMode::xowAlways);
  zip_password_abort_ = false;

  CompressionMessage.SetVisible(true);
  SetFileGauge(0);
  SetDirGauge(0);
  zip_job_bytes_ = 0;
  SetCurrentFileNo(0);

  // Verify copied files, in a run: an archive written is read back and tested before it
  // replaces the old one, an expanded file read back and compared before it takes its name.
  const bool verify = VerifyCopies.Checked() && Run.RunInProgress;
  ZipControl.SetVerifyWrites(verify);
  ZipControl.OnVerifyFailed = [this](const QString& path) {
    ReportCopyFailure(texts::kCouldNotVerify, path);
  };

  int result = 0;
  if (mode == 1) {
    ZipControl.SetIncludeHiddenFiles(s.ReplicateFolders() || s.CheckHidden());
    const int item = CompressionSpeed.ItemIndex();
    ZipControl.SetCompression(item >= 0 && item < int(std::size(kLevelByItem)) ? kLevelByItem[item]
                                                                               : kLevelNormal);
    const QStringList queued = ZipControl.FilesToProcess();
    const int code = ZipControl.ZipAdd(zip::kAddUpdate);
    result = RunZipOperation(code, kCompressing);
    // An archive that took none of its files is named with the reason in the logs (a stop
    // is the user's, and files it passed over are named one by one already).
    const ResultRow* row = RowOf(code);
    if (result != 0 && code != zip::kZipAborted && row && row->message && !queued.isEmpty() &&
        std::none_of(queued.begin(), queued.end(),
                     [this](const QString& item) { return ZipControl.Took(item); })) {
      LogEvent(kArchiveNotWritten.leftJustified(kLabelWidth, u' ') + ZipControl.ZipFileName() +
                   " (" + ResultText(*row, kCompressing, ZipControl.ZipFileName()) + ")",
               LogAppError);
    }
  } else {
    result = RunZipOperation(ZipControl.ZipExtract(zip::kExtractUpdate), kExpanding);
  }
  if (verify) Run.FilesVerified += ZipControl.VerifiedCount();
  ZipControl.SetVerifyWrites(false);
  ZipControl.OnVerifyFailed = nullptr;
  CompressionMessage.SetVisible(false);
  if (result != 0) Run.OperationFailed = true;
  // Abort on a wrong password stops what is running, not only this job: the stop poll that
  // takes it clears StopState again, so the stop is made a confirmed one here.
  if (zip_password_abort_) {
    zip_password_abort_ = false;
    if (Run.StopState < 2) Run.StopState = 2;
  }
  return result;
}

QString TMainSyncForm::ArchiveExtFor(const QString& text) {
  QString ext = text.startsWith(u'.') ? text : u'.' + text;
  return ext.left(kMaxExtLength);
}

QString TMainSyncForm::ArchiveNameForFolder(const QString& folder) const {
  if (folder.isEmpty()) return {};
  const std::string path = platform::WithoutTrailingSeparator(Std(folder));
  const std::string last = platform::FileNameOf(path);
  if (last.empty()) {
    // The root of the whole tree has no name of its own.
    return Q(platform::WithTrailingSeparator(path)) + kRootPrefix + ArchiveExt;
  }
  return Q(platform::WithTrailingSeparator(path)) + Q(last) + ArchiveExt;
}

QString TMainSyncForm::ArchiveNameFor(int side) const {
  const form::DirectoryListBox& list = side == 1 ? DirectoryListBox1 : DirectoryListBox2;
  return ArchiveNameForFolder(list.Directory());
}

void TMainSyncForm::SetCurrentArchive(const QString& path) {
  ZipControl.SetZipFileName(path);
  CurrentArchivePath = path;
}

void TMainSyncForm::SetPaneArchiveMark(Pane pane, bool on) {
  const form::Color color = on ? form::Color::Red : form::Color::Black;
  const bool source = pane == Pane::Source;
  PaneList(pane).SetFontColor(color);
  (source ? SourceFileCount : TargetFileCount).SetFontColor(color);
  (source ? SourceDirSize : TargetDirSize).SetFontColor(color);
}

void TMainSyncForm::ShowArchive(int side) {
  const Pane pane = PaneOfSide(side);
  const bool source = pane == Pane::Source;
  zip_listed_bytes_ = 0;
  ZipControl.SetTag(side);
  SetCurrentArchive(ArchiveNameFor(side));
  SetPaneArchiveMark(pane, true);
  form::Label& count_label = source ? SourceFileCount : TargetFileCount;
  form::Label& size_label = source ? SourceDirSize : TargetDirSize;
  const QString archive = ZipControl.ZipFileName();
  if (!archive.isEmpty() && Fs->FileExists(Std(archive))) {
    const int count = ListArchive(pane);
    count_label.SetCaption(QString::number(count));
    size_label.SetCaption(FormatSize(zip_listed_bytes_));
  } else {
    PaneList(pane).Clear();
    count_label.SetCaption(kZero);
    size_label.SetCaption(kZero);
  }
}

void TMainSyncForm::ViewArchive(int side) {
  ShowArchive(side);
  StatusMsg(kReady);
}

int TMainSyncForm::ListArchive(Pane pane) {
  form::ListBox& list = PaneList(pane);
  list.Clear();
  PrepareFilters();

  // The include filter gives the name patterns: every piece ended by ";" within its first
  // 100 characters (a piece cut off by the limit is not used).
  if (!IncludeString.Text().endsWith(u';')) IncludeString.SetText(IncludeString.Text() + u';');
  const QString limited = IncludeString.Text().left(kPatternTextLimit);
  QStringList patterns;
  const int last_end = limited.lastIndexOf(u';');
  if (last_end >= 0) {
    for (const QString& piece : limited.left(last_end).split(u';')) {
      if (!piece.trimmed().isEmpty()) patterns.append(piece.trimmed());
    }
  }

  int result = LoadArchiveEntries();
  const int count = archive_entries_.count;
  if (count > kListingNoticeAbove)
    StatusMsg(kListingPrefix + QString::number(count) + kListingSuffix);
  list.BeginUpdate();
  if (result == zip::kZipEndOfListing) {
    // The entries go through the patterns to the pane as the component lists them; a
    // confirmed stop among them (which asks the component to abort) ends the listing.
    ZipControl.SetAbort(false);
    for (const zip::ZipEntryInfo& entry : archive_entries_.files) {
      if (!zip::MatchesAnyPattern(entry.BareName(), patterns)) continue;
      if (ZipControl.OnListing) ZipControl.OnListing(entry);
      if (ZipControl.Abort()) {
        result = zip::kZipAborted;
        break;
      }
    }
  }
  ZipControl.FilesToProcess().clear();
  if (result != zip::kZipEndOfListing && RunZipOperation(result, kReadingContents) != 0) {
    // An archive that cannot be read is not an empty one: the walk treats the folder as one
    // it could not list (nothing of the pair is deleted, and the run fails).
    const QString archive = ZipControl.ZipFileName();
    const auto opened = Fs->OpenForRead(Std(archive), platform::Follow::kNo);
    const QString why =
        opened ? kArchiveDamaged : QString::fromStdString(platform::ErrorText(opened.error));
    listing_failure_[pane == Pane::Source ? 0 : 1] = {
        PaneFolder(pane), EIO,
        kArchiveNotReadable.leftJustified(kLabelWidth, u' ') + archive + " (" + why + ")"};
  }
  list.EndUpdate();
  // The entries count into the run's total of files found, as a folder's files do (the
  // counter shows that total, so it keeps them).
  if (Run.RunInProgress && pane == Pane::Source) {
    Run.FilesSeen += count;
    ShowCounters();
  }
  return list.Count();
}

int TMainSyncForm::LoadArchiveEntries() {
  const QString path = ZipControl.ZipFileName();
  // What identifies the archive file now; false where the platform cannot tell it.
  const auto stamp_now = [this, &path](ArchiveStamp& stamp) {
    const auto st = Fs->Stat(Std(path));
    if (!st || st.value.kind != platform::EntryKind::kFile || st.value.inode == 0 ||
        st.value.change_ns == 0)
      return false;
    stamp = {st.value.device, st.value.inode, st.value.size, st.value.mtime_ns, st.value.change_ns};
    return true;
  };
  ArchiveStamp before;
  const bool stamped = !path.isEmpty() && stamp_now(before);
  if (stamped && archive_entries_kept_ && archive_entries_.path == path &&
      archive_entries_.stamp == before) {
    return zip::kZipEndOfListing;
  }

  archive_entries_kept_ = false;
  archive_entries_.path = path;
  archive_entries_.stamp = before;
  archive_entries_.files.clear();
  const int64_t read_at_ns = NowNs();
  archive_entries_.count = ZipControl.ZipCount();
  // Every entry a listing may show, in the component's order and as it reports them; the
  // patterns are applied by each listing.
  ZipControl.FilesToProcess().clear();
  zip::ZipControl::EntryEvent listing = std::move(ZipControl.OnListing);
  ZipControl.OnListing = [this](const zip::ZipEntryInfo& e) {
    archive_entries_.files.push_back(e);
  };
  const int result = ZipControl.ZipList();
  ZipControl.OnListing = std::move(listing);
  if (result != zip::kZipEndOfListing) {
    archive_entries_.files.clear();
    return result;
  }
  ArchiveStamp after;
  archive_entries_kept_ =
      stamped && stamp_now(after) && after == before && before.change_ns < read_at_ns - kSettledNs;
  return result;
}

void TMainSyncForm::ViewCompressedClick(int side) {
  const Pane pane = PaneOfSide(side);
  if (ViewBoxOf(pane).Checked()) {
    // During a run the engine lists the pane itself right after ticking the box (with the
    // run's own flags), so the box only switches the pane's kind here.
    if (Run.RunInProgress) {
      SetPaneArchiveMark(pane, true);
    } else {
      ViewArchive(side);
    }
  } else {
    SetPaneArchiveMark(pane, false);
    BuildFileListing(pane);
  }
  StatusMsg(kReady);
}

QString TMainSyncForm::ExistingFolderCase(const QString& folder) {
  const std::string wanted = platform::WithTrailingSeparator(Std(folder));
  if (wanted.empty() || Fs->FolderExists(wanted)) return Q(wanted);
  // Walk down from the root, taking each component as it is spelled on disk.
  std::string resolved(1, platform::kSeparator);
  for (const QString& part : folder.split(u'/', Qt::SkipEmptyParts)) {
    std::string next = resolved + Std(part);
    if (!Fs->FolderExists(next)) {
      auto listed = Fs->ListFolder(resolved);
      if (!listed) return Q(wanted);
      bool found = false;
      for (const platform::DirEntry& e : listed.value) {
        if (e.kind == platform::EntryKind::kFolder &&
            Q(e.name).compare(part, Qt::CaseInsensitive) == 0) {
          next = resolved + e.name;
          found = true;
          break;
        }
      }
      if (!found) return Q(wanted);
    }
    resolved = next + platform::kSeparator;
  }
  return Q(resolved);
}

void TMainSyncForm::DeleteArchiveEntries(const QString& folder, const QStringList& names) {
  // Lists with the archive mark may hold their folders in lower case.
  SetCurrentArchive(ArchiveNameForFolder(ExistingFolderCase(folder)));
  ZipControl.FilesToProcess() = names;
  archive_entries_deleting_.clear();
  const int result = ZipControl.ZipDelete();  // what it could not delete it names in Messages
  // The entries are gone once the archive was written without them: each one is logged as a
  // deleted file is, under the archive's name.
  if (result == zip::kZipOk || result == zip::kZipWarnings) {
    for (const QString& entry : std::as_const(archive_entries_deleting_))
      LogDeletion(ZipControl.ZipFileName() + QStringLiteral(": ") + entry);
  }
  archive_entries_deleting_.clear();
}

}  // namespace qv::ui
