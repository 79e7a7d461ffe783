#include "settings/SettingKeys.h"

#include <limits>

#include "batch/BatchFile.h"
#include "settings/ProfileFile.h"

namespace qv::settings {

namespace {

enum class Kind { kSwitch, kNumber, kText };

struct KeyRow {
  const char* section;
  const char* key;
  Kind kind;
  qint64 min = 0;
  qint64 max = 0;
};

constexpr qint64 kIntMin = std::numeric_limits<int>::min();
constexpr qint64 kIntMax = std::numeric_limits<int>::max();
constexpr qint64 kAny64Min = std::numeric_limits<qint64>::min();
constexpr qint64 kAny64Max = std::numeric_limits<qint64>::max();

constexpr const char* kApp = "Application Options";
constexpr const char* kCompression = "Compression Options";
constexpr const char* kReport = "Report Options";
constexpr const char* kFile = "File Options";

// The keys the settings are read from, with the ranges their reader accepts. The lists
// (exclusions, include patterns, recent batch lists and folders) and the keys only written
// are not settings of a run.
constexpr KeyRow kKeys[] = {
    {kApp, "MainLeft", Kind::kNumber, kIntMin, kIntMax},
    {kApp, "MainTop", Kind::kNumber, kIntMin, kIntMax},
    {kApp, "MainWidth", Kind::kNumber, 0, kIntMax},
    {kApp, "MainHeight", Kind::kNumber, 0, kIntMax},
    {kApp, "OptionsHeight", Kind::kNumber, 0, kIntMax},
    {kApp, "SourcePaneWidth", Kind::kNumber, 0, kIntMax},
    {kApp, "TargetPaneWidth", Kind::kNumber, 0, kIntMax},
    {kApp, "ReportLeft", Kind::kNumber, kIntMin, kIntMax},
    {kApp, "ReportTop", Kind::kNumber, kIntMin, kIntMax},
    {kApp, "ShowHint", Kind::kSwitch},
    {kApp, "MenuAutoPopup", Kind::kSwitch},
    {kApp, "ExpandOptionsDisplay", Kind::kSwitch},
    {kApp, "ShowBottomMenu", Kind::kNumber, 0, 3},
    {kApp, "ShowTopMenu", Kind::kNumber, 0, 2},
    {kApp, "SaveSettingsOnExit", Kind::kSwitch},
    {kApp, "DisplayMessages", Kind::kSwitch},
    {kApp, "SortFileLists", Kind::kSwitch},
    {kCompression, "Use Compression", Kind::kSwitch},
    {kCompression, "CompressExpand", Kind::kNumber, 0, 1},
    {kCompression, "Compression Speed", Kind::kNumber, 0, 2},
    {kCompression, "CompressedFileExt", Kind::kText},
    {kCompression, "TraditionalEncryption", Kind::kSwitch},
    {kReport, "UseLogFile", Kind::kSwitch},
    {kReport, "ReportLogOverwrite", Kind::kSwitch},
    {kReport, "ReportPreLogOverwrite", Kind::kSwitch},
    {kReport, "ReportEmptyFolders", Kind::kSwitch},
    {kReport, "ReportUpdateFiles", Kind::kSwitch},
    {kReport, "ReportAddedFiles", Kind::kSwitch},
    {kReport, "ReportFileDate", Kind::kSwitch},
    {kReport, "ReportFileTime", Kind::kSwitch},
    {kReport, "ReportFileSize", Kind::kSwitch},
    {kReport, "ReportFileErrors", Kind::kSwitch},
    {kReport, "ReportAppErrors", Kind::kSwitch},
    {kReport, "ReportDirCreation", Kind::kSwitch},
    {kReport, "LogFileName", Kind::kText},
    {kReport, "PreReportFileName", Kind::kText},
    {kReport, "LogSize", Kind::kNumber, kAny64Min, kAny64Max},
    {kReport, "PreLogSize", Kind::kNumber, kAny64Min, kAny64Max},
    {kReport, "ListUnMatchedFiles", Kind::kSwitch},
    {kReport, "UseReportForm", Kind::kSwitch},
    {kFile, "UseDatesFromTo", Kind::kSwitch},
    {kFile, "UseDateFrom", Kind::kNumber, 0, 0xFFFFFFFFll},
    {kFile, "UseDateTo", Kind::kNumber, 0, 0xFFFFFFFFll},
    {kFile, "TodayFrom", Kind::kSwitch},
    {kFile, "UseDatesNoDays", Kind::kSwitch},
    {kFile, "PastDaysCount", Kind::kNumber, 0, kIntMax},
    {kFile, "UseDatesAll", Kind::kSwitch},
    {kFile, "CheckArchive", Kind::kSwitch},
    {kFile, "CheckReadOnly", Kind::kSwitch},
    {kFile, "CheckSystem", Kind::kSwitch},
    {kFile, "CheckHidden", Kind::kSwitch},
    {kFile, "CreateSubFolderOption", Kind::kSwitch},
    {kFile, "UpdateFilesOption", Kind::kSwitch},
    {kFile, "AddFilesOption", Kind::kSwitch},
    {kFile, "IncludeSubFolderOption", Kind::kSwitch},
    {kFile, "CopyLinksAsLinks", Kind::kSwitch},
    {kFile, "VerifyCopies", Kind::kSwitch},
    {kFile, "TimeTolerance", Kind::kNumber, 0, 86400},
    {kFile, "IgnoreHourShifts", Kind::kSwitch},
    {kFile, "MinFileSize", Kind::kNumber, 0, kAny64Max},
    {kFile, "MaxFileSize", Kind::kNumber, 0, kAny64Max},
    {kFile, "DeleteUnmatched", Kind::kSwitch},
    {kFile, "DeleteUnmatchedWarningDelay", Kind::kNumber, 0, kIntMax},
    {kFile, "ReplicateFolders", Kind::kSwitch},
    {kFile, "MassDeletionPercent", Kind::kNumber, 0, 100},
    {kFile, "MassDeletionMinFiles", Kind::kNumber, 0, kIntMax},
    {kFile, "MassDeletionUnattended", Kind::kSwitch},
    {kFile, "KeepVersions", Kind::kSwitch},
    {kFile, "KeepVersionsIn", Kind::kNumber, 0, 1},
    {kFile, "KeepVersionsDays", Kind::kNumber, 0, 36500},
    {kFile, "KeepVersionsCount", Kind::kNumber, 0, 1000000},
};

const QString kPrefix = QStringLiteral("Quorvane: --set %1: ");

}  // namespace

bool ParseSettingOverride(const QString& text, SettingOverride* setting, QString* error) {
  const qsizetype equals = text.indexOf('=');
  if (equals <= 0) {
    *error = QStringLiteral(
                 "Quorvane: --set needs KEY=VALUE (such as --set DeleteUnmatched=1), "
                 "not '%1'.")
                 .arg(text);
    return false;
  }
  const QString name = text.left(equals).trimmed();
  const QString value = text.mid(equals + 1).trimmed();
  // "File Options.DeleteUnmatched": the section before the last dot that leaves a key.
  QString section;
  QString key = name;
  const qsizetype dot = name.lastIndexOf('.');
  if (dot > 0) {
    section = name.left(dot).trimmed();
    key = name.mid(dot + 1).trimmed();
  }
  std::vector<const KeyRow*> found;
  for (const KeyRow& row : kKeys) {
    if (key.compare(QLatin1String(row.key), Qt::CaseInsensitive) != 0) continue;
    if (!section.isEmpty() && section.compare(QLatin1String(row.section), Qt::CaseInsensitive) != 0)
      continue;
    found.push_back(&row);
  }
  if (found.empty()) {
    *error = (kPrefix + QStringLiteral("QV30.INI has no key '%2' that a run can be given (the "
                                       "keys are listed in the manual's FILES section)."))
                 .arg(text, name);
    return false;
  }
  if (found.size() > 1) {
    QStringList choices;
    for (const KeyRow* row : found)
      choices << QStringLiteral("%1.%2").arg(QLatin1String(row->section), QLatin1String(row->key));
    *error = (kPrefix + QStringLiteral("the key '%2' is in more than one section: give one of %3."))
                 .arg(text, name, choices.join(QStringLiteral(", ")));
    return false;
  }
  const KeyRow& row = *found.front();
  switch (row.kind) {
    case Kind::kSwitch:
      if (value != QLatin1String("0") && value != QLatin1String("1")) {
        *error = (kPrefix + QStringLiteral("%2 is a switch: its value is 0 or 1, not '%3'."))
                     .arg(text, QLatin1String(row.key), value);
        return false;
      }
      break;
    case Kind::kNumber: {
      const std::optional<qint64> number = ParseProfileInteger(value);
      if (!number || *number < row.min || *number > row.max) {
        *error = (kPrefix + QStringLiteral("%2 takes a whole number from %3 to %4, not '%5'."))
                     .arg(text, QLatin1String(row.key))
                     .arg(row.min)
                     .arg(row.max)
                     .arg(value);
        return false;
      }
      break;
    }
    case Kind::kText:
      if (const QString control = batch::FirstControlCharacter(value); !control.isEmpty()) {
        *error = (kPrefix + QStringLiteral("the value of %2 holds the control character %3."))
                     .arg(text, QLatin1String(row.key), control);
        return false;
      }
      break;
  }
  *setting = {QLatin1String(row.section), QLatin1String(row.key), value};
  return true;
}

void ApplySettingOverrides(const QList<SettingOverride>& settings, ProfileFile& ini) {
  for (const SettingOverride& s : settings) ini.WriteString(s.section, s.key, s.value);
}

QStringList SettableKeys() {
  QStringList keys;
  for (const KeyRow& row : kKeys)
    keys << QStringLiteral("[%1] %2").arg(QLatin1String(row.section), QLatin1String(row.key));
  return keys;
}

}  // namespace qv::settings
