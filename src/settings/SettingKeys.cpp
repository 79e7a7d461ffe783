/*
 * Keeps one constant table that ties each setting to its section, key name, kind, range and bound
 * control, and checks KEY=VALUE texts against it. ParseSettingOverride finds the row that a name
 * means, tests the value by that row's kind and range, and hands back section, key and value.
 * ApplySettingOverrides writes such results into a ProfileFile in memory, so parsing comes first
 * and the settings are read from the profile afterwards. Key looks a row up by position alone,
 * which is why the rows must keep the order of SettingId.
 */
#include "settings/SettingKeys.h"

#include <limits>

#include "batch/BatchFile.h"
#include "settings/ProfileFile.h"
#include "ui/MainSyncForm.h"

namespace qv::settings {

namespace {

using F = ui::TMainSyncForm;
using enum SettingId;
using enum KeyKind;
using enum KeyRange;

// The limits of int are widened to qint64 here, so that rows for int keys and rows for 64-bit keys
// state their ranges in one type.
constexpr qint64 kIntMin = std::numeric_limits<int>::min();
constexpr qint64 kIntMax = std::numeric_limits<int>::max();
constexpr qint64 kAny64Min = std::numeric_limits<qint64>::min();
constexpr qint64 kAny64Max = std::numeric_limits<qint64>::max();

// These names are both the "[Section]" headers in the file and what may stand before the dot in a
// --set name. Case does not matter in either place, but any other change of spelling would make
// lookups miss the sections of existing files.
constexpr const char* kApp = "Application Options";
constexpr const char* kCompression = "Compression Options";
constexpr const char* kReport = "Report Options";
constexpr const char* kFile = "File Options";
constexpr const char* kMisc = "Misc Options";

// Without kSettable, a --set of such a key is answered as if the key did not exist:
// "IncludeString=*.txt" is refused although the table has that row.
constexpr uint8_t kWrittenOnly = kSaved;
// Lacks kSaved, the one bit that kWrittenOnly consists of. LogSize and PreLogSize use it, and
// --set takes both.
constexpr uint8_t kReadOnly = kLoaded | kSettable;

// For rows that no control stands for; the members keep the defaults of KeyBinding.
constexpr KeyBinding kUnbound{};
// This helper and the three after it each set one member of KeyBinding and leave the others at
// their defaults. They take pointers to members of the form, not controls, so the table can be a
// compile-time constant that needs no form to exist.
constexpr KeyBinding Box(form::CheckBox F::*box) { return {.check = box}; }
constexpr KeyBinding MenuCheck(form::MenuItem F::*item) { return {.menu_check = item}; }
constexpr KeyBinding TextBox(form::Edit F::*box) { return {.text = box}; }
constexpr KeyBinding Index(form::RadioGroup F::*group) { return {.index = group}; }

// In SettingId order. Switches take 0 or 1; the range of a number is what --set accepts (and,
// clamped, what a load keeps). The window's places, the date range and the switches that run
// commands bind no control: the settings file handles them one by one.
constexpr SettingKey kKeys[] = {
    {kMainLeft, kApp, "MainLeft", kNumber, kRunSetting, "50", kInt, kIntMin, kIntMax, kUnbound},
    {kMainTop, kApp, "MainTop", kNumber, kRunSetting, "100", kInt, kIntMin, kIntMax, kUnbound},
    {kMainWidth, kApp, "MainWidth", kNumber, kRunSetting, "0", kInt, 0, kIntMax, kUnbound},
    {kMainHeight, kApp, "MainHeight", kNumber, kRunSetting, "0", kInt, 0, kIntMax, kUnbound},
    {kOptionsHeight, kApp, "OptionsHeight", kNumber, kRunSetting, "0", kInt, 0, kIntMax, kUnbound},
    {kSourcePaneWidth, kApp, "SourcePaneWidth", kNumber, kRunSetting, "0", kInt, 0, kIntMax,
     kUnbound},
    {kTargetPaneWidth, kApp, "TargetPaneWidth", kNumber, kRunSetting, "0", kInt, 0, kIntMax,
     kUnbound},
    {kReportLeft, kApp, "ReportLeft", kNumber, kRunSetting, "50", kInt, kIntMin, kIntMax, kUnbound},
    {kReportTop, kApp, "ReportTop", kNumber, kRunSetting, "100", kInt, kIntMin, kIntMax, kUnbound},
    {kShowHint, kApp, "ShowHint", kSwitch, kRunSetting, "0", kOwn, 0, 1, kUnbound},
    {kMenuAutoPopup, kApp, "MenuAutoPopup", kSwitch, kRunSetting, "1", kOwn, 0, 1, kUnbound},
    {kExpandOptionsDisplay, kApp, "ExpandOptionsDisplay", kSwitch, kRunSetting, "0", kOwn, 0, 1,
     kUnbound},
    {kShowBottomMenu, kApp, "ShowBottomMenu", kNumber, kRunSetting, "0", kInt, 0, 3, kUnbound},
    {kShowTopMenu, kApp, "ShowTopMenu", kNumber, kRunSetting, "0", kInt, 0, 2, kUnbound},
    {kSaveSettingsOnExit, kApp, "SaveSettingsOnExit", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     MenuCheck(&F::SaveSettingsOnExit1)},
    {kDisplayMessages, kApp, "DisplayMessages", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     MenuCheck(&F::DisplayMessages)},
    {kSortFileLists, kApp, "SortFileLists", kSwitch, kRunSetting, "0", kOwn, 0, 1, kUnbound},

    {kUseCompression, kCompression, "Use Compression", kSwitch, kRunSetting, "0", kOwn, 0, 1,
     Box(&F::UseCompression)},
    {kCompressExpand, kCompression, "CompressExpand", kNumber, kRunSetting, "0", kOwn, 0, 1,
     Index(&F::CompressExpand)},
    {kCompressionSpeed, kCompression, "Compression Speed", kNumber, kRunSetting, "0", kOwn, 0, 2,
     Index(&F::CompressionSpeed)},
    {kCompressedFileExt, kCompression, "CompressedFileExt", kText, kRunSetting, "ZIP", kOwn, 0, 0,
     kUnbound},
    {kTraditionalEncryption, kCompression, "TraditionalEncryption", kSwitch, kRunSetting, "0", kOwn,
     0, 1, Box(&F::TraditionalEncryption)},

    {kUseLogFile, kReport, "UseLogFile", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::UseLogFileCheck)},
    {kReportLogOverwrite, kReport, "ReportLogOverwrite", kSwitch, kRunSetting, "0", kOwn, 0, 1,
     Box(&F::ReportLogOverwrite)},
    {kReportPreLogOverwrite, kReport, "ReportPreLogOverwrite", kSwitch, kRunSetting, "0", kOwn, 0,
     1, Box(&F::ReportPreLogOverwrite)},
    {kReportEmptyFolders, kReport, "ReportEmptyFolders", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::ReportEmptyFoldersCheck)},
    {kReportUpdateFiles, kReport, "ReportUpdateFiles", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::ReportUpdateFilesCheck)},
    {kReportAddedFiles, kReport, "ReportAddedFiles", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::ReportAddedFilesCheck)},
    {kReportFileDate, kReport, "ReportFileDate", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::ReportFileDateCheck)},
    {kReportFileTime, kReport, "ReportFileTime", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::ReportFileTimeCheck)},
    {kReportFileSize, kReport, "ReportFileSize", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::ReportFileSizeCheck)},
    {kReportFileErrors, kReport, "ReportFileErrors", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::ReportFileErrorsCheck)},
    {kReportAppErrors, kReport, "ReportAppErrors", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::ReportAppErrorsCheck)},
    {kReportDirCreation, kReport, "ReportDirCreation", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::ReportDirectoryCreationCheck)},
    {kLogFileName, kReport, "LogFileName", kText, kRunSetting, "Quorvane.Log", kOwn, 0, 0,
     TextBox(&F::LogFileName)},
    {kPreReportFileName, kReport, "PreReportFileName", kText, kRunSetting, "PreSync.Log", kOwn, 0,
     0, TextBox(&F::PreReportFileName)},
    // The log size limits (in 128-byte blocks): a limit beyond 64 bits is as good as none, the
    // largest one stands for it.
    {kLogSize, kReport, "LogSize", kNumber, kReadOnly, "0", kClamp, kAny64Min, kAny64Max, kUnbound},
    {kPreLogSize, kReport, "PreLogSize", kNumber, kReadOnly, "0", kClamp, kAny64Min, kAny64Max,
     kUnbound},
    {kListUnMatchedFiles, kReport, "ListUnMatchedFiles", kSwitch, kRunSetting, "0", kOwn, 0, 1,
     Box(&F::ListUnMatchedFiles)},
    {kUseReportForm, kReport, "UseReportForm", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::UseReportForm)},

    {kUseDatesFromTo, kFile, "UseDatesFromTo", kSwitch, kRunSetting, "0", kOwn, 0, 1, kUnbound},
    // Packed DOS dates; an absent "to" date stands for today.
    {kUseDateFrom, kFile, "UseDateFrom", kNumber, kRunSetting, "2162688", kOwn, 0, 0xFFFFFFFFll,
     kUnbound},
    {kUseDateTo, kFile, "UseDateTo", kNumber, kRunSetting, "", kOwn, 0, 0xFFFFFFFFll, kUnbound},
    {kTodayFrom, kFile, "TodayFrom", kSwitch, kRunSetting, "0", kOwn, 0, 1, kUnbound},
    {kUseDatesNoDays, kFile, "UseDatesNoDays", kSwitch, kRunSetting, "0", kOwn, 0, 1, kUnbound},
    {kPastDaysCount, kFile, "PastDaysCount", kNumber, kRunSetting, "3", kOwn, 0, kIntMax,
     TextBox(&F::PastDaysCount)},
    // Never read: All is the mode left when neither other one is on.
    {kUseDatesAll, kFile, "UseDatesAll", kSwitch, kSaved | kSettable, "1", kOwn, 0, 1, kUnbound},
    {kCheckArchive, kFile, "CheckArchive", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::CheckArchive)},
    {kCheckReadOnly, kFile, "CheckReadOnly", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::CheckReadOnly)},
    {kCheckSystem, kFile, "CheckSystem", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::CheckSystem)},
    {kCheckHidden, kFile, "CheckHidden", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::CheckHidden)},
    {kCreateSubFolderOption, kFile, "CreateSubFolderOption", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::CreateSubFolder)},
    {kUpdateFilesOption, kFile, "UpdateFilesOption", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::UpdateFilesOption)},
    {kAddFilesOption, kFile, "AddFilesOption", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::AddFilesOption)},
    {kIncludeSubFolderOption, kFile, "IncludeSubFolderOption", kSwitch, kRunSetting, "1", kOwn, 0,
     1, Box(&F::IncludeSubFolderOption)},
    {kCopyLinksAsLinks, kFile, "CopyLinksAsLinks", kSwitch, kRunSetting, "1", kOwn, 0, 1,
     Box(&F::CopyLinksAsLinks)},
    {kVerifyCopies, kFile, "VerifyCopies", kSwitch, kRunSetting, "0", kOwn, 0, 1,
     Box(&F::VerifyCopies)},
    {kTimeTolerance, kFile, "TimeTolerance", kNumber, kRunSetting, "0", kClamp, 0, 86400, kUnbound},
    {kIgnoreHourShifts, kFile, "IgnoreHourShifts", kSwitch, kRunSetting, "0", kOwn, 0, 1,
     Box(&F::IgnoreHourShifts)},
    {kMinFileSize, kFile, "MinFileSize", kNumber, kRunSetting, "0", kOwn, 0, kAny64Max,
     TextBox(&F::MinFileSize)},
    {kMaxFileSize, kFile, "MaxFileSize", kNumber, kRunSetting, "0", kOwn, 0, kAny64Max,
     TextBox(&F::MaxFileSize)},
    {kDeleteUnmatched, kFile, "DeleteUnmatched", kSwitch, kRunSetting, "0", kOwn, 0, 1, kUnbound},
    {kDeleteUnmatchedWarningDelay, kFile, "DeleteUnmatchedWarningDelay", kNumber, kRunSetting, "10",
     kInt, 0, kIntMax, kUnbound},
    {kReplicateFolders, kFile, "ReplicateFolders", kSwitch, kRunSetting, "0", kOwn, 0, 1, kUnbound},
    {kMassDeletionPercent, kFile, "MassDeletionPercent", kNumber, kRunSetting, "50", kClamp, 0, 100,
     TextBox(&F::MassDeletionPercent)},
    {kMassDeletionMinFiles, kFile, "MassDeletionMinFiles", kNumber, kRunSetting, "100", kClamp, 0,
     kIntMax, TextBox(&F::MassDeletionMinFiles)},
    {kMassDeletionUnattended, kFile, "MassDeletionUnattended", kSwitch, kRunSetting, "0", kOwn, 0,
     1, Box(&F::MassDeletionUnattended)},
    // Files written before the kept versions' keys read as off.
    {kKeepVersions, kFile, "KeepVersions", kSwitch, kRunSetting, "0", kOwn, 0, 1,
     Box(&F::KeepVersions)},
    {kKeepVersionsIn, kFile, "KeepVersionsIn", kNumber, kRunSetting, "0", kOwn, 0, 1,
     Index(&F::KeepVersionsIn)},
    {kKeepVersionsDays, kFile, "KeepVersionsDays", kNumber, kRunSetting, "0", kClamp, 0, 36500,
     TextBox(&F::KeepVersionsDays)},
    {kKeepVersionsCount, kFile, "KeepVersionsCount", kNumber, kRunSetting, "0", kClamp, 0, 1000000,
     TextBox(&F::KeepVersionsCount)},
    // The include pattern in use, written for other readers of the file; the patterns are
    // read from their own section.
    {kIncludeString, kFile, "IncludeString", kText, kWrittenOnly, "", kOwn, 0, 0, kUnbound},

    // Informational, written on every save and never read.
    {kCompileDate, kMisc, "Compile Date", kText, kWrittenOnly, "", kOwn, 0, 0, kUnbound},
    {kWindowsVersion, kMisc, "Windows Version", kText, kWrittenOnly, "", kOwn, 0, 0, kUnbound},
};

// Compares each row's id with its place in the table. It looks at the rows only: an id added at
// the end of SettingId needs its row added as well, since this check does not count the ids.
constexpr bool InIdOrder() {
  for (size_t i = 0; i < std::size(kKeys); ++i)
    if (static_cast<size_t>(kKeys[i].id) != i) return false;
  return true;
}
// Two swapped rows or a row left out in the middle stop the build here; otherwise Key would
// quietly return another setting's row.
static_assert(InIdOrder(), "the rows stand in SettingId order");

// Uses up %1 for the text as the user gave it, so the sentence joined to it numbers its own places
// from %2. The join stands in parentheses before arg is called; without them arg would fill the
// second half alone.
const QString kPrefix = QStringLiteral("Quorvane: --set %1: ");

}  // namespace

// The span refers to the static table itself, so it stays valid for the whole run and callers need
// not copy the rows.
std::span<const SettingKey> SettingKeys() { return kKeys; }

// Takes the id as an index without a range check, so the id must be one that has a row.
const SettingKey& Key(SettingId id) { return kKeys[static_cast<size_t>(id)]; }

// Returns true with *setting filled, or false with a message for the user in *error; the other one
// is left untouched. Both pointers are written through without a test, so neither may be null.
bool ParseSettingOverride(const QString& text, SettingOverride* setting, QString* error) {
  // The first "=" splits the text, so a value may hold more of them: "LogFileName=a=b" gives the
  // value "a=b".
  const qsizetype equals = text.indexOf('=');
  // Catches -1 (no "=" at all) and 0 (nothing before it). A name of blanks only, as in " =1",
  // passes here and fails below, where no row has an empty name.
  if (equals <= 0) {
    *error = QStringLiteral(
                 "Quorvane: --set needs KEY=VALUE (such as --set DeleteUnmatched=1), "
                 "not '%1'.")
                 .arg(text);
    return false;
  }
  const QString name = text.left(equals).trimmed();
  // Blanks at either end are dropped, as reading the value from a file would do. An empty value
  // goes on: a text key accepts it, a switch or a number does not.
  const QString value = text.mid(equals + 1).trimmed();
  // "File Options.DeleteUnmatched": the section before the last dot that leaves a key.
  QString section;
  QString key = name;
  // Only the name is searched, so the dot in "LogFileName=My.Log" does no harm. Splitting at a dot
  // works because no section or key name in the table contains one.
  const qsizetype dot = name.lastIndexOf('.');
  // A dot in first place leaves no section before it, so ".LogSize" stays whole as the key and
  // matches no row.
  if (dot > 0) {
    section = name.left(dot).trimmed();
    key = name.mid(dot + 1).trimmed();
  }
  // Gathers every match instead of stopping at the first, so that a name shared by several
  // sections can be told from a unique one.
  std::vector<const SettingKey*> found;
  for (const SettingKey& row : kKeys) {
    if (!(row.use & kSettable)) continue;
    if (key.compare(QLatin1String(row.name), Qt::CaseInsensitive) != 0) continue;
    // An empty section means that none was given, and then the key name alone decides.
    if (!section.isEmpty() && section.compare(QLatin1String(row.section), Qt::CaseInsensitive) != 0)
      continue;
    found.push_back(&row);
  }
  // Also reached when the key exists but its row is not settable, or when the section given is not
  // the key's own, as in "Misc Options.LogSize=0".
  if (found.empty()) {
    *error = (kPrefix + QStringLiteral("QV30.INI has no key '%2' that a run can be given (the "
                                       "keys are listed in the manual's FILES section)."))
                 .arg(text, name);
    return false;
  }
  // Refused instead of taking the first row, which could change a setting the user did not mean.
  // The choices are listed as Section.Key, the form that this function accepts.
  if (found.size() > 1) {
    QStringList choices;
    for (const SettingKey* row : found)
      choices << QStringLiteral("%1.%2").arg(QLatin1String(row->section), QLatin1String(row->name));
    *error = (kPrefix + QStringLiteral("the key '%2' is in more than one section: give one of %3."))
                 .arg(text, name, choices.join(QStringLiteral(", ")));
    return false;
  }
  // From here on the row's own spelling is used: "deleteunmatched=1" comes out as "File Options",
  // "DeleteUnmatched" and "1".
  const SettingKey& row = *found.front();
  switch (row.kind) {
    case kSwitch:
      // Compares the text, not a number, so "01", "+1" and "true" are refused, although ReadBool
      // would take the first two from a file as on.
      if (value != QLatin1String("0") && value != QLatin1String("1")) {
        *error = (kPrefix + QStringLiteral("%2 is a switch: its value is 0 or 1, not '%3'."))
                     .arg(text, QLatin1String(row.name), value);
        return false;
      }
      break;
    case kNumber: {
      // Uses the same rule as reading the file, so "0x10" counts as 16. The number serves for the
      // check only; the text is passed on as typed and parsed again when the profile is read.
      const std::optional<qint64> number = ParseProfileInteger(value);
      // A value out of range is refused even where the row says kClamp: "TimeTolerance=90000"
      // fails against 86400 instead of being lowered to it. An empty value or one beyond 64 bits
      // gives no number and fails too.
      if (!number || *number < row.min || *number > row.max) {
        *error = (kPrefix + QStringLiteral("%2 takes a whole number from %3 to %4, not '%5'."))
                     .arg(text, QLatin1String(row.name))
                     .arg(row.min)
                     .arg(row.max)
                     .arg(value);
        return false;
      }
      break;
    }
    case kText:
      // An empty answer means nothing was found; otherwise it goes into the message as the
      // character's description.
      if (const QString control = batch::FirstControlCharacter(value); !control.isEmpty()) {
        *error = (kPrefix + QStringLiteral("the value of %2 holds the control character %3."))
                     .arg(text, QLatin1String(row.name), control);
        return false;
      }
      break;
  }
  *setting = {QLatin1String(row.section), QLatin1String(row.name), value};
  return true;
}

// Changes the profile in memory only; nothing here saves it to disk. Expects settings that
// ParseSettingOverride accepted, because the result of WriteString is not looked at and a write it
// refuses would leave the old value in place.
void ApplySettingOverrides(const QList<SettingOverride>& settings, ProfileFile& ini) {
  // Written in list order, so when a key is given twice the later value stands. A missing section
  // or key is added by WriteString.
  for (const SettingOverride& s : settings) ini.WriteString(s.section, s.key, s.value);
}

// Gives the keys in table order as "[File Options] DeleteUnmatched". This form is for display:
// --set takes "File Options.DeleteUnmatched" instead.
QStringList SettableKeys() {
  QStringList keys;
  // Tests the same bit as ParseSettingOverride, so the list names exactly the keys that it can
  // find.
  for (const SettingKey& row : kKeys)
    if (row.use & kSettable)
      keys << QStringLiteral("[%1] %2").arg(QLatin1String(row.section), QLatin1String(row.name));
  return keys;
}

}  // namespace qv::settings
