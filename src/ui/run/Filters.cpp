// The window model's side of the selection filters: the options read from the controls, and
// the test of each listed file with its report.
#include "engine/FileFilter.h"
#include "engine/DosDateTime.h"
#include "ui/run/SyncSettings.h"
#include "platform/DosTime.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {

const QString kLinkExclusion = QStringLiteral("Link");
const QString kUnMatchedFiles = QStringLiteral("UnMatched Files");
using texts::kReady;
using texts::kUpdateListings;
// An unreadable date leaves its side of the window open; said once in Messages.
const QString kBadFromDate = QStringLiteral("From Date Not Valid:");
const QString kBadToDate = QStringLiteral("To Date Not Valid:");
const QString kWindowLeftOpen = QStringLiteral("  No date limit used.");
// Pads both labels so that the quoted dates line up in Messages: the 20 characters of the From
// label get six spaces, the 18 of the To label eight.
constexpr int kLabelWidth = 26;
constexpr int kExclusionCut = 25;  // an exclusion entry is compared by its first 25 characters

}  // namespace

// The new list does not reach filters_ here: files are judged by the old exclusions until
// PrepareFilters runs again.
void TMainSyncForm::UpdateExcludeList(form::ComboBox& box) {
  StatusMsg(kUpdateListings);
  UpdateBatchItem.SetEnabled(true);
  ExcludeList = engine::ParseExcludeText(box.Text());
  StatusMsg(kReady);
}

// Takes a snapshot of the options, which every file is then tested against. A later change of an
// option or of CurrentArchivePath has no effect until this runs again, so BuildFileListing calls
// it before it lists a pane.
void TMainSyncForm::PrepareFilters() {
  const engine::SyncSettings s(*this);
  engine::FilterSet f;
  f.replicate = s.DeleteUnmatched() && s.ReplicateFolders();
  f.check_archive = s.CheckArchive();
  f.check_system = s.CheckSystem();
  f.check_hidden = s.CheckHidden();
  f.check_read_only = s.CheckReadOnly();
  for (const QString& entry : s.ExcludeList()) {
    f.exclusions.push_back({engine::UpperAsciiLetters(entry).left(kExclusionCut)});
  }
  f.min_size = engine::ParseSizeLimit(s.MinFileSize());
  f.max_size = engine::ParseSizeLimit(s.MaxFileSize());
  // Exactly one date mode is selected once the options are loaded; before, none limits.
  f.use_dates = s.UseDatesNoDays() || s.UseDatesFromTo();
  if (f.use_dates) {
    // An unreadable date comes back as no value, so that limit is simply not set while the other
    // one still holds.
    auto read = [this](const QString& text, const QString& label) -> std::optional<QDate> {
      std::optional<QDate> date = platform::ParseShortDate(Formats, text);
      if (!date) {
        AddReportEntry(
            {}, {}, {}, {},
            label.leftJustified(kLabelWidth, u' ') + u'"' + text + u'"' + kWindowLeftOpen,
            ReportMessages);
      }
      return date;
    };
    f.date_from = read(s.DateFromLabel(), kBadFromDate);
    f.date_to = read(s.DateToLabel(), kBadToDate);
  }
  f.use_compression = s.UseCompression();
  // Needs use_compression from the line above: with compression on, links are refused even if they
  // are to be copied as links.
  f.take_links = s.CopyLinksAsLinks() && !f.use_compression;
  f.same_source_and_target = s.SourceFolder() == s.TargetFolder();
  f.archive_name = f.use_compression ? CurrentArchivePath : QString();
  // The set is built aside and moved in whole, so the report entries made for bad dates above
  // never meet a half-filled filter.
  filters_ = std::move(f);
  filters_ready_ = true;
}

// Gives the verdict on one file from the same filter set, but adds no row to a pane and no entry
// to the report.
bool TMainSyncForm::PassesFiltersQuietly(const QString& name, int64_t size, uint32_t time,
                                         const QString& attributes, bool is_link) {
  if (!filters_ready_) PrepareFilters();
  return engine::PassesQuietly(filters_, name, size, time, attributes, is_link);
}

// Tests one file and, if it passes, also adds it to its pane, so a second call for the same file
// would list it twice. Side 1 is the source, anything else fills the target pane. ListFolderFiles
// adds the size to its total on true and counts the file as left out on false.
bool TMainSyncForm::PassesFilters(const QString& name, const QString& folder, int side,
                                  int64_t size, uint32_t time, const QString& attributes,
                                  int64_t compressed_size, int64_t mtime_ns, bool is_link,
                                  bool outside_dos_range) {
  if (!filters_ready_) PrepareFilters();
  const engine::FilterSet& f = filters_;
  // A link not to be copied is said even in replication, whose filters take everything.
  const QString reason = is_link && !f.take_links ? kLinkExclusion
                         : f.replicate            ? QString()
                                       : engine::ExclusionReason(f, name, size, time, attributes);
  if (!reason.isEmpty()) {
    // Only the source side is reported; a target file is left out without an entry.
    if (side == 1) {
      const QDateTime when = engine::DosToDateTime(time);
      const QString when_text = reason == engine::kArchiveFileExclusion
                                    ? platform::FormatShortDate(Formats, when.date())
                                    : DateTimeText(when);
      AddReportEntry(name, folder, QString::number(size), when_text, reason, ReportExcluded);
    }
    return false;
  }

  engine::TFileData data;
  data.FileName = name;
  data.FileSize = size;
  data.FileTime = time;
  data.AttrLetters = attributes;
  data.CompressedSize = compressed_size;
  data.FolderPath = folder;
  data.ArchiveName = f.archive_name;
  data.MTimeNs = mtime_ns;
  data.IsLink = is_link;
  data.OutsideDosRange = outside_dos_range;
  form::ListBox& list = side == 1 ? SourceFileList : TargetFileList;
  const int row = list.Add(name, std::move(data));

  // Each target file that passes is a candidate for the unmatched list, except when a folder is
  // compressed or expanded in place. DeferUnmatchedEntry stands last because it may take the entry
  // over, with its row; only when it declines is the entry written at once.
  if (side == 2 && UnmatchedListed() && !(f.use_compression && f.same_source_and_target) &&
      !DeferUnmatchedEntry(name, folder, size, time, kUnMatchedFiles, row)) {
    AddReportEntry(name, folder, QString::number(size), DosTimeText(time), kUnMatchedFiles,
                   ReportUnMatched);
  }
  return true;
}

}  // namespace qv::ui
