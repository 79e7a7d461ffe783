// The keys of QV30.INI that hold one setting each: one table of their sections, names, kinds,
// defaults, ranges and the controls they bind, which the settings file's load and save, the
// report window's placement and --set KEY=VALUE all read, so that a key is named only there.
// The list sections (exclusions, include patterns, recent batch lists and folders) are kept
// by the settings file itself.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>

namespace qv::form {
class CheckBox;
class Edit;
class MenuItem;
class RadioGroup;
}  // namespace qv::form

namespace qv::ui {
class TMainSyncForm;
}

namespace qv::settings {

class ProfileFile;

// One key of the table; the rows stand in this order (the order --set lists them in).
enum class SettingId {
  // [Application Options]
  kMainLeft,
  kMainTop,
  kMainWidth,
  kMainHeight,
  kOptionsHeight,
  kSourcePaneWidth,
  kTargetPaneWidth,
  kReportLeft,
  kReportTop,
  kShowHint,
  kMenuAutoPopup,
  kExpandOptionsDisplay,
  kShowBottomMenu,
  kShowTopMenu,
  kSaveSettingsOnExit,
  kDisplayMessages,
  kSortFileLists,
  // [Compression Options]
  kUseCompression,
  kCompressExpand,
  kCompressionSpeed,
  kCompressedFileExt,
  kTraditionalEncryption,
  // [Report Options]
  kUseLogFile,
  kReportLogOverwrite,
  kReportPreLogOverwrite,
  kReportEmptyFolders,
  kReportUpdateFiles,
  kReportAddedFiles,
  kReportFileDate,
  kReportFileTime,
  kReportFileSize,
  kReportFileErrors,
  kReportAppErrors,
  kReportDirCreation,
  kLogFileName,
  kPreReportFileName,
  kLogSize,
  kPreLogSize,
  kListUnMatchedFiles,
  kUseReportForm,
  // [File Options]
  kUseDatesFromTo,
  kUseDateFrom,
  kUseDateTo,
  kTodayFrom,
  kUseDatesNoDays,
  kPastDaysCount,
  kUseDatesAll,
  kCheckArchive,
  kCheckReadOnly,
  kCheckSystem,
  kCheckHidden,
  kCreateSubFolderOption,
  kUpdateFilesOption,
  kAddFilesOption,
  kIncludeSubFolderOption,
  kCopyLinksAsLinks,
  kVerifyCopies,
  kTimeTolerance,
  kIgnoreHourShifts,
  kMinFileSize,
  kMaxFileSize,
  kDeleteUnmatched,
  kDeleteUnmatchedWarningDelay,
  kReplicateFolders,
  kMassDeletionPercent,
  kMassDeletionMinFiles,
  kMassDeletionUnattended,
  kKeepVersions,
  kKeepVersionsIn,
  kKeepVersionsDays,
  kKeepVersionsCount,
  kIncludeString,
  // [Misc Options]
  kCompileDate,
  kWindowsVersion,
};

enum class KeyKind {
  kSwitch,  // "0" or "1"
  kNumber,  // a whole number
  kText,
};

// What a load does with a stored number the range does not hold.
enum class KeyRange {
  kInt,    // refused beyond an int (the default is used) and the key named; the range is
           // what --set accepts
  kClamp,  // the nearest number of the range is used, and the key named
  kOwn,    // the key's reader has a rule of its own; the range is what --set accepts
};

// Where the key is used.
enum KeyUse : uint8_t {
  kLoaded = 1,    // a load reads it
  kSaved = 2,     // a save writes it
  kSettable = 4,  // a run may be given it with --set
  kRunSetting = kLoaded | kSaved | kSettable,
};

// The control a key binds, when a load sets it and a save reads it as it stands: a switch
// from a check box or a menu item's check, a text from a text box, a number from a radio
// group's item index. Keys whose control needs more (a command run, a packed date) bind none
// and are loaded and saved by hand, by their row all the same.
struct KeyBinding {
  form::CheckBox ui::TMainSyncForm::*check = nullptr;
  form::MenuItem ui::TMainSyncForm::*menu_check = nullptr;
  form::Edit ui::TMainSyncForm::*text = nullptr;
  form::RadioGroup ui::TMainSyncForm::*index = nullptr;
};

struct SettingKey {
  SettingId id;
  const char* section;
  const char* name;
  KeyKind kind;
  uint8_t use;           // KeyUse flags
  const char* fallback;  // the value an absent key stands for, as the file would hold it
  KeyRange range;
  qint64 min;
  qint64 max;
  KeyBinding bind;

  QString Section() const { return QLatin1String(section); }
  QString Name() const { return QLatin1String(name); }
  QString Fallback() const { return QLatin1String(fallback); }
  qint64 FallbackNumber() const { return Fallback().toLongLong(); }
  bool FallbackSwitch() const { return fallback[0] == '1'; }
};

// Every row, in SettingId order.
std::span<const SettingKey> SettingKeys();
const SettingKey& Key(SettingId id);

// One setting given for a run: applied over the settings file when it is read, never written.
struct SettingOverride {
  QString section;
  QString key;
  QString value;
};

// Reads "KEY=VALUE" or "Section.KEY=VALUE" (names without regard to case). False, with the
// message that names the key or the value refused in `error`, for a key QV30.INI does not
// have, a name that two sections share given without its section, or a value the key cannot
// hold (a switch takes 0 or 1, a number a whole number in its range).
bool ParseSettingOverride(const QString& text, SettingOverride* setting, QString* error);

// Writes the settings into the file's text in memory, the last one of a key winning.
void ApplySettingOverrides(const QList<SettingOverride>& settings, ProfileFile& ini);

// "[File Options] DeleteUnmatched" for each key that --set takes, in table order.
QStringList SettableKeys();

}  // namespace qv::settings
