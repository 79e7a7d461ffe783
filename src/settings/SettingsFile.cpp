// The settings file QV30.INI: loading it into the option controls and saving them back.
// The controls are the live settings, so loading sets them exactly as a user would (their
// own handlers run) and saving reads them as they stand.
#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>

#include "batch/BatchFile.h"
#include "batch/Scramble.h"
#include "engine/DosDateTime.h"
#include "engine/Texts.h"
#include "form/Services.h"
#include "platform/DosTime.h"
#include "platform/LocaleFormats.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "settings/ProfileFile.h"
#include "settings/SmallTextFile.h"
#include "settings/Texts.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"
#include "ui/Texts.h"

namespace qv::ui {

using settings::ProfileFile;

namespace {

const QString kSettingsFileName = QStringLiteral("QV30.INI");
using texts::kPasswordFileName;

// Sections.
using settings::texts::kAppSection;
const QString kCompressionSection = QStringLiteral("Compression Options");
const QString kReportSection = QStringLiteral("Report Options");
const QString kFileSection = QStringLiteral("File Options");
const QString kMiscSection = QStringLiteral("Misc Options");
const QString kExcludeSection = QStringLiteral("Exclude File List");
const QString kIncludeSection = QStringLiteral("Include Filter List");
const QString kBatchSection = QStringLiteral("Batch File List");
const QString kRecentSection = QStringLiteral("Recent Folder List");

// Informational keys, written on every save and never read.
const QString kCompileDateKey = QStringLiteral("Compile Date");
const QString kCompileDate = QStringLiteral("December 12, 1996");
const QString kWindowsVersionKey = QStringLiteral("Windows Version");
// Linux counts as platform kind 2.
constexpr int kPlatformKind = 2;
const QString kPlatformNames[] = {QStringLiteral("Win32s"), QStringLiteral("Win95"),
                                  QStringLiteral("WinNT")};
const QString kOtherPlatformName = QStringLiteral("Win3.x");

const QString kBlankEntry = QStringLiteral("_BLANK_");
const QString kBlankEntryKeyed = QStringLiteral("=_BLANK_");
using engine::texts::kAllFiles;
const QString kRecentKey = QStringLiteral("Recent Folder");
using texts::kPairSeparator;
const QString kPairMark = QStringLiteral(">>");
using texts::kDefaultExt;
constexpr int kMaxExtLength = 10;
constexpr int kDefaultWarningDelay = 10;
constexpr int kDefaultMassDeletionPercent = 50;
constexpr int kDefaultMassDeletionMinFiles = 100;
constexpr int kFirstDosYear = 1980;
constexpr int kLastStoredYear = 2099;

const QString kDateWarning = QStringLiteral(
    "For compatibility reasons, dates are now being stored as integers in the INI file.\n\n"
    "Updating To-From dates to: %1 and %2 respectively.\n\n"
    "Please verify To-From dates being used in the File Options screen.");
const QString kUnableToWrite = QStringLiteral("Unable to write to %1");
const QString kNotValidDate = QStringLiteral("'%1' is not a valid date");
const QString kSettingsUnreadable = QStringLiteral("Settings File Not Accessible: ");
const QString kRefusedValue =
    QStringLiteral("Settings file %1, [%2] %3, holds the control character %4; it is not used.");
const QString kOutOfRangeValue = QStringLiteral("Settings file %1, %2");
const QString kUnreadableValue = QStringLiteral(
    "Settings file %1, [%2] %3, holds \"%4\", which is not a number; its default %5 is used.");
constexpr int kLabelWidth = 26;

// The check boxes kept as booleans, one row per key, in the order they are read and written.
struct BoolKey {
  const QString& section;
  const char* key;
  form::CheckBox TMainSyncForm::*box;
  bool default_value;
};

const BoolKey kReportBools[] = {
    {kReportSection, "UseLogFile", &TMainSyncForm::UseLogFileCheck, true},
    {kReportSection, "ReportLogOverwrite", &TMainSyncForm::ReportLogOverwrite, false},
    {kReportSection, "ReportPreLogOverwrite", &TMainSyncForm::ReportPreLogOverwrite, false},
    {kReportSection, "ReportEmptyFolders", &TMainSyncForm::ReportEmptyFoldersCheck, true},
    {kReportSection, "ReportUpdateFiles", &TMainSyncForm::ReportUpdateFilesCheck, true},
    {kReportSection, "ReportAddedFiles", &TMainSyncForm::ReportAddedFilesCheck, true},
    {kReportSection, "ReportFileDate", &TMainSyncForm::ReportFileDateCheck, true},
    {kReportSection, "ReportFileTime", &TMainSyncForm::ReportFileTimeCheck, true},
    {kReportSection, "ReportFileSize", &TMainSyncForm::ReportFileSizeCheck, true},
    {kReportSection, "ReportFileErrors", &TMainSyncForm::ReportFileErrorsCheck, true},
    {kReportSection, "ReportAppErrors", &TMainSyncForm::ReportAppErrorsCheck, true},
    {kReportSection, "ReportDirCreation", &TMainSyncForm::ReportDirectoryCreationCheck, true},
};

const BoolKey kAttributeAndCopyBools[] = {
    {kFileSection, "CheckArchive", &TMainSyncForm::CheckArchive, true},
    {kFileSection, "CheckReadOnly", &TMainSyncForm::CheckReadOnly, true},
    {kFileSection, "CheckSystem", &TMainSyncForm::CheckSystem, true},
    {kFileSection, "CheckHidden", &TMainSyncForm::CheckHidden, true},
    {kFileSection, "CreateSubFolderOption", &TMainSyncForm::CreateSubFolder, true},
    {kFileSection, "UpdateFilesOption", &TMainSyncForm::UpdateFilesOption, true},
    {kFileSection, "AddFilesOption", &TMainSyncForm::AddFilesOption, true},
    {kFileSection, "IncludeSubFolderOption", &TMainSyncForm::IncludeSubFolderOption, true},
    {kFileSection, "CopyLinksAsLinks", &TMainSyncForm::CopyLinksAsLinks, true},
    {kFileSection, "VerifyCopies", &TMainSyncForm::VerifyCopies, false},
};

// The text boxes kept as strings.
struct TextKey {
  const QString& section;
  const char* key;
  form::Edit TMainSyncForm::*box;
  const char* default_value;
};

const TextKey kLogNames[] = {
    {kReportSection, "LogFileName", &TMainSyncForm::LogFileName, "Quorvane.Log"},
    {kReportSection, "PreReportFileName", &TMainSyncForm::PreReportFileName, "PreSync.Log"},
};
const TextKey kSizeLimits[] = {
    {kFileSection, "MinFileSize", &TMainSyncForm::MinFileSize, "0"},
    {kFileSection, "MaxFileSize", &TMainSyncForm::MaxFileSize, "0"},
};

// The log size limits (in 128-byte blocks), read only.
struct LogLimitKey {
  const char* key;
  form::Edit TMainSyncForm::*name_box;
};
const LogLimitKey kLogLimits[] = {
    {"LogSize", &TMainSyncForm::LogFileName},
    {"PreLogSize", &TMainSyncForm::PreReportFileName},
};

constexpr int kRecentCount = 4;

QString K(const char* key) { return QString::fromLatin1(key); }

// Whether a stored value may be used; told the key it stands under when it may not.
using ValueCheck =
    std::function<bool(const QString& section, const QString& key, const QString& value)>;

// A list section: the values in file order, empty ones and those `usable` refuses dropped,
// each key once.
QStringList ReadList(const ProfileFile& ini, const QString& section,
                     const ValueCheck& usable = nullptr) {
  QStringList values;
  for (const QString& key : ini.Keys(section)) {
    const QString value = ini.Value(section, key).value_or(QString());
    if (value.isEmpty() || (usable && !usable(section, key, value))) continue;
    values.append(value);
  }
  return values;
}

// The selected entry first, the others in their order.
QStringList SelectedFirst(const form::ComboBox& box) {
  QStringList items = box.Items();
  const int selected = box.ItemIndex();
  if (selected > 0 && selected < items.size()) items.move(selected, 0);
  return items;
}

// A radio group's stored index; one outside its items falls back to the first item.
int StoredIndex(const ProfileFile& ini, const QString& section, const char* key,
                const form::RadioGroup& group) {
  const qint64 index = ini.ReadInteger(section, K(key), 0);
  return index >= 0 && index < group.Items().size() ? int(index) : 0;
}

// Switches a radio button on through its click behaviour, also when it is on already.
void ClickRadio(form::RadioButton& button) {
  if (!button.Checked()) {
    button.SetChecked(true);
  } else if (button.OnClick) {
    button.OnClick();
  }
}

// Applies a stored menu toggle: the opposite check first, then the item's own command,
// which inverts it again.
void ApplyToggle(form::MenuItem& item, bool stored, const std::function<void()>& command) {
  item.SetChecked(!stored);
  if (command) {
    command();
  } else {
    item.SetChecked(stored);
  }
}

// The packed value of a date text, nullopt when the text holds no date. Years outside those
// the file can hold are stored as 0.
std::optional<qint64> PackedDate(const platform::LocaleFormats& formats, const QString& text) {
  const std::optional<QDate> date = platform::ParseShortDate(formats, text.trimmed());
  if (!date) return std::nullopt;
  if (date->year() < kFirstDosYear || date->year() > kLastStoredYear) return 0;
  platform::DosDateTime fields;
  fields.year = date->year();
  fields.month = date->month();
  fields.day = date->day();
  return qint64(platform::PackDosFields(fields).value);
}

}  // namespace

QString TMainSyncForm::SettingsFilePath() const {
  if (!GivenSettingsFile.isEmpty()) return GivenSettingsFile;
  return Q(Fs->ProgramFolder()) + kSettingsFileName;
}

void TMainSyncForm::RestoreWindowSize(const std::function<qint64(const char* key)>& stored,
                                      bool expanded) {
  if (const qint64 options = stored("OptionsHeight"); options > 0) {
    const QList<int> sizes = PageSplitter.Sizes();
    PageSplitter.SetSizes({sizes.value(0, 0), int(options)});
  }
  const qint64 source = stored("SourcePaneWidth"), target = stored("TargetPaneWidth");
  if (source > 0 && target > 0) PaneSplitter.SetSizes({int(source), int(target)});
  // Never below the design's size, nor larger than this screen (another one may have been
  // larger).
  const form::Application& app = form::Services::App();
  if (const qint64 width = stored("MainWidth"); width > 0)
    SetWidth(std::clamp(int(width), WindowWidth, std::max(WindowWidth, app.ScreenWidth())));
  // The height leaves room for the window's frame and the desktop's panels.
  constexpr int kScreenRoom = 64;
  const qint64 height = std::min<qint64>(stored("MainHeight"), app.ScreenHeight() - kScreenRoom);
  if (height <= 0) return;
  // The option area is shown or hidden next by its stored state, through its toggle, which
  // starts from the opposite state: the height is given as that opposite state has it, so
  // that the toggle arrives at the stored height.
  const int option_area = OptionAreaHeight();
  SetHeight(
      std::max(CollapsedHeight, expanded ? int(height) - option_area : int(height) + option_area));
}

void TMainSyncForm::LoadSettings(form::Control* requester) {
  const bool at_creation = requester == this;
  QString read_error;
  ProfileFile ini = settings::ReadProfileFile(SettingsFilePath(), &read_error);
  settings::ApplySettingOverrides(SettingOverrides, ini);
  if (!read_error.isEmpty() && !at_creation) {
    // A file that exists but cannot be read: every key takes its default, and the user is
    // told why.
    ReportError(kSettingsUnreadable.leftJustified(kLabelWidth) + SettingsFilePath(),
                ErrorKind::Notice);
  }
  const QString program_folder = Q(Fs->ProgramFolder());
  // A folder or file name holding a NUL or another control character would reach the system
  // cut short, or as another name than the one stored: such a value is left out, as if the
  // key were absent, and the key is named in the error log and on standard error.
  const ValueCheck usable_name = [this](const QString& section, const QString& key,
                                        const QString& value) {
    const QString control = batch::FirstControlCharacter(value);
    if (control.isEmpty()) return true;
    const QString text = kRefusedValue.arg(kSettingsFileName, section, key, control);
    LogEvent(text, LogAppError);
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    return false;
  };
  // An integer key kept in an int (or a 64-bit integer): a stored number the type cannot hold
  // is refused or clamped, never cut to the type's width, and the key is named as for a
  // refused name.
  auto read_ranged_int = [&](const QString& section, const char* key, qint64 fallback,
                             ProfileFile::OutOfRange rule, qint64 min, qint64 max) {
    QString problem;
    const qint64 value = ini.ReadInteger(section, K(key), fallback, min, max, rule, &problem);
    if (!problem.isEmpty()) {
      const QString text = kOutOfRangeValue.arg(kSettingsFileName, problem);
      LogEvent(text, LogAppError);
      std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
    return value;
  };
  // A number key whose text is no number at all is read as its default, and named: read as
  // 0, a size limit would leave out every file, a tolerance would silently be none.
  const auto say_unreadable = [&](const QString& section, const QString& key, const QString& value,
                                  const QString& used) {
    const QString text = kUnreadableValue.arg(kSettingsFileName, section, key, value, used);
    LogEvent(text, LogAppError);
    std::fprintf(stderr, "%s\n", DisplayText(text).toLocal8Bit().constData());
  };
  const auto readable_number = [&](const QString& section, const QString& key,
                                   const QString& used) {
    const std::optional<QString> value = ini.Value(section, key);
    if (!value || value->isEmpty() || settings::IsProfileNumber(*value)) return true;
    say_unreadable(section, key, *value, used);
    return false;
  };
  auto read_int = [&](const QString& section, const char* key, qint64 fallback,
                      ProfileFile::OutOfRange rule = ProfileFile::OutOfRange::kRefuse,
                      qint64 min = std::numeric_limits<int>::min(),
                      qint64 max = std::numeric_limits<int>::max()) {
    if (!readable_number(section, K(key), QString::number(fallback))) return fallback;
    return read_ranged_int(section, key, fallback, rule, min, max);
  };
  auto read_bool = [&](const QString& section, const QString& key, bool fallback) {
    if (!readable_number(section, key, fallback ? QStringLiteral("1") : QStringLiteral("0")))
      return fallback;
    return ini.ReadBool(section, key, fallback);
  };
  auto read_index = [&](const QString& section, const char* key, const form::RadioGroup& group) {
    return readable_number(section, K(key), QStringLiteral("0"))
               ? StoredIndex(ini, section, key, group)
               : 0;
  };
  // A size limit or a count of days kept as text: a whole number that is not negative, or
  // nothing.
  auto read_count_text = [&](const QString& section, const QString& key, const QString& fallback) {
    const QString value = ini.ReadString(section, key, fallback);
    bool ok = value.isEmpty();
    if (!ok) ok = value.toLongLong(&ok) >= 0 && ok;
    if (ok) return value;
    say_unreadable(section, key, value, fallback);
    return fallback;
  };
  // The stored text of a name key, its default when the key is absent or refused.
  auto read_name = [&](const QString& section, const QString& key, const QString& fallback) {
    const QString value = ini.ReadString(section, key, fallback);
    return usable_name(section, key, value) ? value : fallback;
  };

  // 1. The window position, only at creation; then the size the user gave the window and
  // where the dividers stood, kept under keys of their own (absent ones leave the design's).
  if (at_creation) {
    SetLeft(int(read_int(kAppSection, "MainLeft", 50)));
    FallbackLeft = Left();
    SetTop(int(read_int(kAppSection, "MainTop", 100)));
    // A size below the design's, or one no screen could show, is not used.
    constexpr qint64 kLargest = 100000;
    const auto stored = [&](const char* key) -> qint64 {
      if (!ini.Value(kAppSection, K(key))) return 0;
      const qint64 value = read_int(kAppSection, key, 0);
      return value > 0 && value <= kLargest ? value : 0;
    };
    RestoreWindowSize(stored, ini.ReadBool(kAppSection, K("ExpandOptionsDisplay"), false));
  }

  // 2. Menu toggles applied as their own commands do.
  ApplyToggle(ShowHints1, read_bool(kAppSection, K("ShowHint"), false),
              [this] { ShowHints1Click(); });
  ApplyToggle(EnablePopUpMenus1, read_bool(kAppSection, K("MenuAutoPopup"), true),
              [this] { EnablePopUpMenus1Click(); });
  ApplyToggle(ExpandOptions1, read_bool(kAppSection, K("ExpandOptionsDisplay"), false),
              [this] { ShowOptionsButtonClick(); });

  // 3. The pages, only at creation.
  if (at_creation) {
    SetTabs2AndMenus(int(read_int(kAppSection, "ShowBottomMenu", 0)));
    SetTabs1AndMenus(int(read_int(kAppSection, "ShowTopMenu", 0)));
  }

  // 4. Options menu checks and the compression switches.
  SaveSettingsOnExit1.SetChecked(read_bool(kAppSection, K("SaveSettingsOnExit"), true));
  DisplayMessages.SetChecked(read_bool(kAppSection, K("DisplayMessages"), true));
  UseCompression.SetChecked(read_bool(kCompressionSection, K("Use Compression"), false));
  CompressExpand.SetItemIndex(read_index(kCompressionSection, "CompressExpand", CompressExpand));
  CompressionSpeed.SetItemIndex(
      read_index(kCompressionSection, "Compression Speed", CompressionSpeed));
  TraditionalEncryption.SetChecked(
      read_bool(kCompressionSection, K("TraditionalEncryption"), false));

  // 5. The stored password, then the compressed-file extension.
  const QString password_file = program_folder + kPasswordFileName;
  if (Fs->FileExists(Std(password_file))) {
    if (const auto data = settings::ReadSmallFile(*Fs, password_file)) {
      const QStringList lines = settings::TextLines(*data);
      PassWordName.SetText(batch::UnscramblePassword(lines.isEmpty() ? QString() : lines.first()));
    }
  }
  SavePassword.SetEnabled(false);
  QString ext = read_name(kCompressionSection, K("CompressedFileExt"), kDefaultExt);
  if (ext.isEmpty()) ext = kDefaultExt;
  CompressedFileExt.SetText(ext);
  CompressedFileExtension = (ext.startsWith('.') ? ext : '.' + ext).left(kMaxExtLength);

  // 6. The report switches and the log names, in table order.
  for (const BoolKey& row : kReportBools)
    (this->*row.box).SetChecked(read_bool(row.section, K(row.key), row.default_value));
  for (const TextKey& row : kLogNames)
    (this->*row.box).SetText(read_name(row.section, K(row.key), K(row.default_value)));

  // 7. Logs grown past their limit are deleted.
  for (const LogLimitKey& row : kLogLimits)
    // A limit beyond 64 bits is as good as none: the largest one stands for it.
    TrimOversizeLog(
        (this->*row.name_box).Text(),
        read_int(kReportSection, row.key, 0, ProfileFile::OutOfRange::kClamp,
                 std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()),
        row.name_box == &TMainSyncForm::LogFileName);

  // 8. The report window switches.
  ListUnMatchedFiles.SetChecked(read_bool(kReportSection, K("ListUnMatchedFiles"), false));
  UseReportForm.SetChecked(read_bool(kReportSection, K("UseReportForm"), true));
  if (UseReportForm.OnClick) UseReportForm.OnClick();

  // 9-10. The date range and the date mode.
  const bool from_to = read_bool(kFileSection, K("UseDatesFromTo"), false);
  {
    const QDate today = Now().date();
    platform::DosDateTime today_fields;
    today_fields.year = today.year();
    today_fields.month = today.month();
    today_fields.day = today.day();
    const qint64 today_packed = platform::PackDosFields(today_fields).value;
    auto packed = [&](const char* key, qint64 default_value) -> std::optional<uint32_t> {
      const std::optional<QString> text = ini.Value(kFileSection, K(key));
      if (!text) return uint32_t(default_value);
      const std::optional<qint64> value = settings::ParseProfileInteger(*text);
      if (!value || *value < 0 || *value > 0xFFFFFFFFll) return std::nullopt;
      if (!platform::IsValidDosTime(uint32_t(*value))) return std::nullopt;
      return uint32_t(*value);
    };
    const auto from = packed("UseDateFrom", platform::kDosTime1980);
    const auto to = packed("UseDateTo", today_packed);
    if (from && to) {
      UseDateFrom.SetText(platform::FormatMaskedDate(Formats, engine::DosToDateTime(*from).date()));
      UseDateTo.SetText(platform::FormatMaskedDate(Formats, engine::DosToDateTime(*to).date()));
    } else {
      const QString new_from = platform::FormatMaskedDate(Formats, QDate(kFirstDosYear, 1, 1));
      const QString new_to = platform::FormatMaskedDate(Formats, today);
      if (from_to) {
        form::Services::Messages().MessageDlg(kDateWarning.arg(new_from, new_to),
                                              form::MsgType::Warning, form::kMbOk);
      }
      UseDateFrom.SetText(new_from);
      UseDateTo.SetText(new_to);
    }
  }
  TodayFrom.SetEnabled(read_bool(kFileSection, K("TodayFrom"), false));
  const bool no_days = read_bool(kFileSection, K("UseDatesNoDays"), false);
  PastDaysCount.SetText(read_count_text(kFileSection, K("PastDaysCount"), QStringLiteral("3")));
  // "UseDatesAll" needs no reading: All is the mode left when neither other one is on.
  ClickRadio(from_to ? UseDatesFromTo : no_days ? UseDatesNoDays : UseDatesAll);

  // 11. Attributes, copy switches and size limits.
  for (const BoolKey& row : kAttributeAndCopyBools)
    (this->*row.box).SetChecked(read_bool(row.section, K(row.key), row.default_value));
  for (const TextKey& row : kSizeLimits)
    (this->*row.box).SetText(read_count_text(row.section, K(row.key), K(row.default_value)));

  // 12. The recent batch files, with one empty entry that opens the file dialog.
  {
    QStringList files = ReadList(ini, kBatchSection, usable_name);
    if (!files.contains(QString())) files.append(QString());
    BatchFileLoadList.ClearItems();
    BatchFileLoadList.SetItems(files);
    if (!BatchSyncGrid.Cell(1, 1).isEmpty() && !files.first().isEmpty()) {
      RunBatchFile(&OpenBatchForSync, files.first());
      InitiateBatchItem(1);
      BatchFileLoadList.SetItemIndex(0);
    } else {
      BatchFileLoadList.SetItemIndex(BatchFileLoadList.Items().indexOf(QString()));
    }
  }

  // 13. Exclusions: "_BLANK_" stands for an empty entry.
  {
    QStringList entries;
    for (const QString& value : ReadList(ini, kExcludeSection))
      entries.append(value.startsWith(kBlankEntry) || value.contains(kBlankEntryKeyed) ? QString()
                                                                                       : value);
    if (!entries.contains(QString())) entries.append(QString());
    ExcludeString.ClearItems();
    ExcludeString.SetItems(entries);
    ExcludeString.SetText(entries.first());
    UpdateExcludeList(ExcludeString);
  }

  // 14. Include patterns, always offering "*.*".
  {
    QStringList patterns = ReadList(ini, kIncludeSection);
    if (!patterns.contains(kAllFiles)) patterns.append(kAllFiles);
    IncludeString.ClearItems();
    IncludeString.SetItems(patterns);
    IncludeString.SetText(patterns.first());
  }

  // 15. Sorted file lists.
  ApplyToggle(SortFileLists1, read_bool(kAppSection, K("SortFileLists"), false),
              [this] { SortFileLists1Click(); });

  // 16. Delete Unmatched (without the replicate notice), its delay, and replication.
  SetDeleteUnmatchedQuietly(read_bool(kFileSection, K("DeleteUnmatched"), false));
  DeleteUnmatched.SetTag(
      int(read_int(kFileSection, "DeleteUnmatchedWarningDelay", kDefaultWarningDelay)));
  ReplicateFolders.SetChecked(DeleteUnmatched.Checked() &&
                              read_bool(kFileSection, K("ReplicateFolders"), false));
  // The guard against deleting a large share of the target's files.
  MassDeletionPercent.SetText(
      QString::number(read_int(kFileSection, "MassDeletionPercent", kDefaultMassDeletionPercent,
                               ProfileFile::OutOfRange::kClamp, 0, 100)));
  MassDeletionMinFiles.SetText(QString::number(
      read_int(kFileSection, "MassDeletionMinFiles", kDefaultMassDeletionMinFiles,
               ProfileFile::OutOfRange::kClamp, 0, std::numeric_limits<int>::max())));
  MassDeletionUnattended.SetChecked(read_bool(kFileSection, K("MassDeletionUnattended"), false));
  // Kept versions of replaced and deleted files; files written before these keys read as off.
  KeepVersions.SetChecked(read_bool(kFileSection, K("KeepVersions"), false));
  KeepVersionsIn.SetItemIndex(read_index(kFileSection, "KeepVersionsIn", KeepVersionsIn));
  KeepVersionsDays.SetText(QString::number(
      read_int(kFileSection, "KeepVersionsDays", 0, ProfileFile::OutOfRange::kClamp, 0, 36500)));
  KeepVersionsCount.SetText(QString::number(
      read_int(kFileSection, "KeepVersionsCount", 0, ProfileFile::OutOfRange::kClamp, 0, 1000000)));
  // The tolerance of the time comparison.
  TimeTolerance.SetText(QString::number(
      read_int(kFileSection, "TimeTolerance", 0, ProfileFile::OutOfRange::kClamp, 0, 86400)));
  IgnoreHourShifts.SetChecked(read_bool(kFileSection, K("IgnoreHourShifts"), false));

  // 17. The recent folder items; the separator above them shows with the first.
  form::MenuItem* recent[kRecentCount] = {&RecentFolder1, &RecentFolder2, &RecentFolder3,
                                          &RecentFolder4};
  for (int n = 1; n <= kRecentCount; ++n) {
    const QString pair = read_name(kRecentSection, kRecentKey + QString::number(n), {});
    recent[n - 1]->SetCaption(pair);
    recent[n - 1]->SetVisible(!pair.isEmpty());
  }
  N3.SetVisible(RecentFolder1.Visible());
}

void TMainSyncForm::SaveSettings() {
  // A settings file named on the command line is only read: shared settings stay as given;
  // settings given with --set are for that run only.
  if (!GivenSettingsFile.isEmpty() || !SettingOverrides.isEmpty()) return;
  const QString path = SettingsFilePath();
  ProfileFile ini = settings::ReadProfileFile(path);
  // Keys written before a failure keep their new values, as with any profile writer.
  auto give_up = [&](const QString& message) {
    settings::WriteProfileFile(path, ini, nullptr, *Fs);
    form::Services::Messages().ShowError(message);
  };
  bool ok = true;
  auto write_string = [&](const QString& section, const QString& key, const QString& value) {
    if (ok && !ini.WriteString(section, key, value)) ok = false;
    return ok;
  };
  auto write_int = [&](const QString& section, const QString& key, qint64 value) {
    return write_string(section, key, QString::number(value));
  };
  auto write_bool = [&](const QString& section, const QString& key, bool value) {
    return write_string(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
  };
  const QString unable = kUnableToWrite.arg(path);

  // 1. Informational keys.
  write_string(kMiscSection, kCompileDateKey, kCompileDate);
  write_string(
      kMiscSection, kWindowsVersionKey,
      kPlatformKind >= 0 && kPlatformKind < 3 ? kPlatformNames[kPlatformKind] : kOtherPlatformName);

  // 2. Compression.
  write_bool(kCompressionSection, K("Use Compression"), UseCompression.Checked());
  write_int(kCompressionSection, K("CompressExpand"), CompressExpand.ItemIndex());
  write_int(kCompressionSection, K("Compression Speed"), CompressionSpeed.ItemIndex());
  write_bool(kCompressionSection, K("TraditionalEncryption"), TraditionalEncryption.Checked());
  if (CompressedFileExt.Text().isEmpty()) CompressedFileExt.SetText(kDefaultExt);
  write_string(kCompressionSection, K("CompressedFileExt"), CompressedFileExt.Text());

  // 3. The run-mode display.
  RunBatchListClick(this);

  // 4. Window positions (a window moved out of sight goes back first), menus and pages.
  if (Left() > form::Services::App().ScreenWidth()) SetLeft(FallbackLeft);
  write_int(kAppSection, K("MainLeft"), Left());
  write_int(kAppSection, K("MainTop"), Top());
  write_int(kAppSection, K("MainWidth"), Width());
  write_int(kAppSection, K("MainHeight"), Height());
  write_int(kAppSection, K("OptionsHeight"), PageSplitter.Sizes().value(1, 0));
  write_int(kAppSection, K("SourcePaneWidth"), PaneSplitter.Sizes().value(0, 0));
  write_int(kAppSection, K("TargetPaneWidth"), PaneSplitter.Sizes().value(1, 0));
  write_int(kAppSection, K("ReportLeft"), ReportForm1->Left());
  write_int(kAppSection, K("ReportTop"), ReportForm1->Top());
  write_bool(kAppSection, K("ShowHint"), ShowHints1.Checked());
  write_bool(kAppSection, K("MenuAutoPopup"), EnablePopUpMenus1.Checked());
  write_bool(kAppSection, K("ExpandOptionsDisplay"), ExpandOptions1.Checked());
  write_int(kAppSection, K("ShowBottomMenu"), TabSet2.TabIndex());
  write_int(kAppSection, K("ShowTopMenu"), TabSet1.TabIndex());
  write_bool(kAppSection, K("SaveSettingsOnExit"), SaveSettingsOnExit1.Checked());
  write_bool(kAppSection, K("DisplayMessages"), DisplayMessages.Checked());
  write_bool(kAppSection, K("SortFileLists"), SortFileLists1.Checked());

  // 5. Report options.
  for (const BoolKey& row : kReportBools)
    write_bool(row.section, K(row.key), (this->*row.box).Checked());
  for (const TextKey& row : kLogNames)
    write_string(row.section, K(row.key), (this->*row.box).Text());
  write_bool(kReportSection, K("ListUnMatchedFiles"), ListUnMatchedFiles.Checked());
  write_bool(kReportSection, K("UseReportForm"), UseReportForm.Checked());
  if (!ok) return give_up(unable);

  // 6. File options; a date text that is not a date stops the save here.
  write_bool(kFileSection, K("UseDatesFromTo"), UseDatesFromTo.Checked());
  for (auto [key, box] : {std::pair{"UseDateFrom", &UseDateFrom}, {"UseDateTo", &UseDateTo}}) {
    const std::optional<qint64> packed = PackedDate(Formats, box->Text());
    if (!packed) return give_up(kNotValidDate.arg(box->Text()));
    write_int(kFileSection, K(key), *packed);
  }
  write_bool(kFileSection, K("TodayFrom"), TodayFrom.Enabled());
  write_bool(kFileSection, K("UseDatesNoDays"), UseDatesNoDays.Checked());
  write_string(kFileSection, K("PastDaysCount"), PastDaysCount.Text());
  write_bool(kFileSection, K("UseDatesAll"), UseDatesAll.Checked());
  for (int i = 0; i < 4; ++i) {
    const BoolKey& row = kAttributeAndCopyBools[i];
    write_bool(row.section, K(row.key), (this->*row.box).Checked());
  }
  write_string(kFileSection, K("IncludeString"), IncludeString.Text());
  for (int i = 4; i < int(std::size(kAttributeAndCopyBools)); ++i) {
    const BoolKey& row = kAttributeAndCopyBools[i];
    write_bool(row.section, K(row.key), (this->*row.box).Checked());
  }
  for (const TextKey& row : kSizeLimits)
    write_string(row.section, K(row.key), (this->*row.box).Text());
  write_bool(kFileSection, K("DeleteUnmatched"), DeleteUnmatched.Checked());
  write_int(kFileSection, K("DeleteUnmatchedWarningDelay"), DeleteUnmatched.Tag());
  write_bool(kFileSection, K("ReplicateFolders"), ReplicateFolders.Checked());
  // A number box holding no number is kept as its default.
  const auto number_in = [](const form::Edit& box, int fallback, int max) {
    bool is_number = false;
    const int value = box.Text().trimmed().toInt(&is_number);
    return is_number ? std::clamp(value, 0, max) : fallback;
  };
  write_int(kFileSection, K("MassDeletionPercent"),
            number_in(MassDeletionPercent, kDefaultMassDeletionPercent, 100));
  write_int(kFileSection, K("MassDeletionMinFiles"),
            number_in(MassDeletionMinFiles, kDefaultMassDeletionMinFiles,
                      std::numeric_limits<int>::max()));
  write_bool(kFileSection, K("MassDeletionUnattended"), MassDeletionUnattended.Checked());
  write_bool(kFileSection, K("KeepVersions"), KeepVersions.Checked());
  write_int(kFileSection, K("KeepVersionsIn"), KeepVersionsIn.ItemIndex());
  write_int(kFileSection, K("KeepVersionsDays"), number_in(KeepVersionsDays, 0, 36500));
  write_int(kFileSection, K("KeepVersionsCount"), number_in(KeepVersionsCount, 0, 1000000));
  write_int(kFileSection, K("TimeTolerance"), std::max(0, TimeTolerance.Text().trimmed().toInt()));
  write_bool(kFileSection, K("IgnoreHourShifts"), IgnoreHourShifts.Checked());
  if (!ok) return give_up(unable);

  // 7. Exclusions: every entry by position, an empty one as "_BLANK_".
  ini.DeleteSection(kExcludeSection);
  {
    const QStringList entries = SelectedFirst(ExcludeString);
    for (int i = 0; i < entries.size(); ++i)
      write_string(kExcludeSection, QString::number(i),
                   entries[i].isEmpty() ? kBlankEntry : entries[i]);
  }
  // 8. Include patterns: the non-empty ones, counted from 1.
  ini.DeleteSection(kIncludeSection);
  {
    int counter = 0;
    for (const QString& pattern : SelectedFirst(IncludeString))
      if (!pattern.isEmpty()) write_string(kIncludeSection, QString::number(++counter), pattern);
  }
  // 9. Batch files: the non-empty ones under their positions.
  ini.DeleteSection(kBatchSection);
  {
    const QStringList files = SelectedFirst(BatchFileLoadList);
    for (int i = 0; i < files.size(); ++i)
      if (!files[i].isEmpty()) write_string(kBatchSection, QString::number(i), files[i]);
  }
  if (!ok) return give_up(unable);

  // 10. Recent folders: the current pair moves to the top.
  ini.DeleteSection(kRecentSection);
  form::MenuItem* recent[kRecentCount] = {&RecentFolder1, &RecentFolder2, &RecentFolder3,
                                          &RecentFolder4};
  const QString source = DirectoryListBox1.Directory();
  const QString target = DirectoryListBox2.Directory();
  if (!source.isEmpty() && !target.isEmpty()) {
    const QString pair = source + kPairSeparator + target;
    const int n = FindRecentFolder(pair);
    if (n >= 2) {
      recent[n - 1]->SetCaption(RecentFolder1.Caption());
    } else if (n == 0) {
      for (int i = kRecentCount - 1; i >= 1; --i)
        if (!recent[i - 1]->Caption().isEmpty()) recent[i]->SetCaption(recent[i - 1]->Caption());
    }
    RecentFolder1.SetCaption(pair);
  }
  for (int n = 1; n <= kRecentCount; ++n)
    if (!recent[n - 1]->Caption().isEmpty())
      write_string(kRecentSection, kRecentKey + QString::number(n), recent[n - 1]->Caption());
  if (!ok) return give_up(unable);

  // 11. The file itself.
  QString write_error;
  if (!settings::WriteProfileFile(path, ini, &write_error))
    form::Services::Messages().ShowError(unable);
}

int TMainSyncForm::FindRecentFolder(const QString& pair) const {
  const form::MenuItem* recent[kRecentCount] = {&RecentFolder1, &RecentFolder2, &RecentFolder3,
                                                &RecentFolder4};
  for (int n = 1; n <= kRecentCount; ++n)
    if (recent[n - 1]->Caption().compare(pair, Qt::CaseInsensitive) == 0) return n;
  return 0;
}

void TMainSyncForm::RecentFolder1Click(form::MenuItem* sender) {
  const QString caption = sender->Caption();
  const int mark = caption.indexOf(kPairMark);
  if (mark < 1) return;
  // The blank before the mark and the one after it belong to the separator.
  const QString source = caption.left(mark - 1);
  const QString target = caption.mid(mark + kPairMark.size() + 1);
  if (!ChangeToFolder(source, DirectoryListBox1)) return;
  ChangeToFolder(target, DirectoryListBox2);
}

void TMainSyncForm::LoadDefaultSettings1Click() {
  ListingHold = 2;
  LoadSettings(&LoadDefaultSettings1);
  ListingHold = 0;
  RefreshFileListings();
}

void TMainSyncForm::SaveDefaultData1Click() { SaveSettings(); }

}  // namespace qv::ui
