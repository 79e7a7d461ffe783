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
#include <utility>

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
#include "settings/SettingKeys.h"
#include "settings/SmallTextFile.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"
#include "ui/Texts.h"

namespace qv::ui {

using settings::ProfileFile;
using settings::SettingId;
using settings::SettingKey;

namespace {

const QString kSettingsFileName = QStringLiteral("QV30.INI");
using texts::kPasswordFileName;

// The list sections; every other key is a row of the settings table.
const QString kExcludeSection = QStringLiteral("Exclude File List");
const QString kIncludeSection = QStringLiteral("Include Filter List");
const QString kBatchSection = QStringLiteral("Batch File List");
const QString kRecentSection = QStringLiteral("Recent Folder List");

// The values of the informational keys.
const QString kCompileDate = QStringLiteral("December 12, 1996");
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
constexpr int kMaxExtLength = 10;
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

// Runs of keys that stand together in the table, first to last.
constexpr std::pair<SettingId, SettingId> kReportSwitches{SettingId::kUseLogFile,
                                                          SettingId::kReportDirCreation};
constexpr std::pair<SettingId, SettingId> kLogNames{SettingId::kLogFileName,
                                                    SettingId::kPreReportFileName};
constexpr std::pair<SettingId, SettingId> kAttributeSwitches{SettingId::kCheckArchive,
                                                             SettingId::kCheckHidden};
constexpr std::pair<SettingId, SettingId> kCopySwitches{SettingId::kCreateSubFolderOption,
                                                        SettingId::kVerifyCopies};
constexpr std::pair<SettingId, SettingId> kSizeLimits{SettingId::kMinFileSize,
                                                      SettingId::kMaxFileSize};

// Calls fn with each key of the run.
template <typename Fn>
void ForEachKey(std::pair<SettingId, SettingId> run, Fn fn) {
  for (int id = int(run.first); id <= int(run.second); ++id) fn(SettingId(id));
}

constexpr int kRecentCount = 4;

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
int StoredIndex(const ProfileFile& ini, const SettingKey& key, const form::RadioGroup& group) {
  const qint64 index = ini.ReadInteger(key.Section(), key.Name(), key.FallbackNumber());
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

void TMainSyncForm::RestoreWindowSize(const std::function<qint64(SettingId key)>& stored,
                                      bool expanded) {
  if (const qint64 options = stored(SettingId::kOptionsHeight); options > 0) {
    const QList<int> sizes = PageSplitter.Sizes();
    PageSplitter.SetSizes({sizes.value(0, 0), int(options)});
  }
  const qint64 source = stored(SettingId::kSourcePaneWidth);
  const qint64 target = stored(SettingId::kTargetPaneWidth);
  if (source > 0 && target > 0) PaneSplitter.SetSizes({int(source), int(target)});
  // Never below the design's size, nor larger than this screen (another one may have been
  // larger).
  const form::Application& app = form::Services::App();
  if (const qint64 width = stored(SettingId::kMainWidth); width > 0)
    SetWidth(std::clamp(int(width), WindowWidth, std::max(WindowWidth, app.ScreenWidth())));
  // The height leaves room for the window's frame and the desktop's panels.
  constexpr int kScreenRoom = 64;
  const qint64 height =
      std::min<qint64>(stored(SettingId::kMainHeight), app.ScreenHeight() - kScreenRoom);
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
  ProfileFile ini = settings::ReadProfileFile(SettingsFilePath(), &read_error, *Fs);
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
  auto read_ranged_int = [&](const QString& section, const QString& key, qint64 fallback,
                             ProfileFile::OutOfRange rule, qint64 min, qint64 max) {
    QString problem;
    const qint64 value = ini.ReadInteger(section, key, fallback, min, max, rule, &problem);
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
  // A number key: one kept in an int unless its range is clamped.
  auto read_int = [&](SettingId id) {
    const SettingKey& key = settings::Key(id);
    const qint64 fallback = key.FallbackNumber();
    if (!readable_number(key.Section(), key.Name(), QString::number(fallback))) return fallback;
    if (key.range == settings::KeyRange::kClamp)
      return read_ranged_int(key.Section(), key.Name(), fallback, ProfileFile::OutOfRange::kClamp,
                             key.min, key.max);
    return read_ranged_int(key.Section(), key.Name(), fallback, ProfileFile::OutOfRange::kRefuse,
                           std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  };
  auto read_bool = [&](SettingId id) {
    const SettingKey& key = settings::Key(id);
    const bool fallback = key.FallbackSwitch();
    if (!readable_number(key.Section(), key.Name(), key.Fallback())) return fallback;
    return ini.ReadBool(key.Section(), key.Name(), fallback);
  };
  auto read_index = [&](SettingId id, const form::RadioGroup& group) {
    const SettingKey& key = settings::Key(id);
    return readable_number(key.Section(), key.Name(), key.Fallback()) ? StoredIndex(ini, key, group)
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
  // A key bound to a control: the control is set from it.
  auto load_bound = [&](SettingId id) {
    const SettingKey& key = settings::Key(id);
    if (key.bind.check) {
      (this->*key.bind.check).SetChecked(read_bool(id));
    } else if (key.bind.menu_check) {
      (this->*key.bind.menu_check).SetChecked(read_bool(id));
    } else if (key.bind.index) {
      (this->*key.bind.index).SetItemIndex(read_index(id, this->*key.bind.index));
    } else if (key.bind.text) {
      QString text;
      if (key.kind == settings::KeyKind::kText) {
        text = read_name(key.Section(), key.Name(), key.Fallback());
      } else if (key.range == settings::KeyRange::kClamp) {
        text = QString::number(read_int(id));
      } else {
        text = read_count_text(key.Section(), key.Name(), key.Fallback());
      }
      (this->*key.bind.text).SetText(text);
    }
  };

  // 1. The window position, only at creation; then the size the user gave the window and
  // where the dividers stood, kept under keys of their own (absent ones leave the design's).
  if (at_creation) {
    SetLeft(int(read_int(SettingId::kMainLeft)));
    FallbackLeft = Left();
    SetTop(int(read_int(SettingId::kMainTop)));
    // A size below the design's, or one no screen could show, is not used.
    constexpr qint64 kLargest = 100000;
    const auto stored = [&](SettingId id) -> qint64 {
      const SettingKey& key = settings::Key(id);
      if (!ini.Value(key.Section(), key.Name())) return 0;
      const qint64 value = read_int(id);
      return value > 0 && value <= kLargest ? value : 0;
    };
    const SettingKey& expand = settings::Key(SettingId::kExpandOptionsDisplay);
    RestoreWindowSize(stored,
                      ini.ReadBool(expand.Section(), expand.Name(), expand.FallbackSwitch()));
  }

  // 2. Menu toggles applied as their own commands do.
  ApplyToggle(ShowHints1, read_bool(SettingId::kShowHint), [this] { ShowHints1Click(); });
  ApplyToggle(EnablePopUpMenus1, read_bool(SettingId::kMenuAutoPopup),
              [this] { EnablePopUpMenus1Click(); });
  ApplyToggle(ExpandOptions1, read_bool(SettingId::kExpandOptionsDisplay),
              [this] { ShowOptionsButtonClick(); });

  // 3. The pages, only at creation.
  if (at_creation) {
    SetTabs2AndMenus(int(read_int(SettingId::kShowBottomMenu)));
    SetTabs1AndMenus(int(read_int(SettingId::kShowTopMenu)));
  }

  // 4. Options menu checks and the compression switches.
  for (const SettingId id : {SettingId::kSaveSettingsOnExit, SettingId::kDisplayMessages,
                             SettingId::kUseCompression, SettingId::kCompressExpand,
                             SettingId::kCompressionSpeed, SettingId::kTraditionalEncryption})
    load_bound(id);

  // 5. The stored password, then the compressed-file extension.
  const QString password_file = program_folder + kPasswordFileName;
  if (Fs->FileExists(Std(password_file))) {
    if (const auto data = settings::ReadSmallFile(*Fs, password_file)) {
      const QStringList lines = settings::TextLines(*data);
      PassWordName.SetText(batch::UnscramblePassword(lines.isEmpty() ? QString() : lines.first()));
    }
  }
  SavePassword.SetEnabled(false);
  const SettingKey& ext_key = settings::Key(SettingId::kCompressedFileExt);
  QString ext = read_name(ext_key.Section(), ext_key.Name(), ext_key.Fallback());
  if (ext.isEmpty()) ext = ext_key.Fallback();
  CompressedFileExt.SetText(ext);
  CompressedFileExtension = (ext.startsWith('.') ? ext : '.' + ext).left(kMaxExtLength);

  // 6. The report switches and the log names, in table order.
  ForEachKey(kReportSwitches, load_bound);
  ForEachKey(kLogNames, load_bound);

  // 7. Logs grown past their limit are deleted.
  TrimOversizeLog(LogFileName.Text(), read_int(SettingId::kLogSize), true);
  TrimOversizeLog(PreReportFileName.Text(), read_int(SettingId::kPreLogSize), false);

  // 8. The report window switches.
  load_bound(SettingId::kListUnMatchedFiles);
  load_bound(SettingId::kUseReportForm);
  if (UseReportForm.OnClick) UseReportForm.OnClick();

  // 9-10. The date range and the date mode.
  const bool from_to = read_bool(SettingId::kUseDatesFromTo);
  {
    const QDate today = Now().date();
    platform::DosDateTime today_fields;
    today_fields.year = today.year();
    today_fields.month = today.month();
    today_fields.day = today.day();
    const qint64 today_packed = platform::PackDosFields(today_fields).value;
    auto packed = [&](SettingId id, qint64 default_value) -> std::optional<uint32_t> {
      const SettingKey& key = settings::Key(id);
      const std::optional<QString> text = ini.Value(key.Section(), key.Name());
      if (!text) return uint32_t(default_value);
      const std::optional<qint64> value = settings::ParseProfileInteger(*text);
      if (!value || *value < key.min || *value > key.max) return std::nullopt;
      if (!platform::IsValidDosTime(uint32_t(*value))) return std::nullopt;
      return uint32_t(*value);
    };
    const auto from =
        packed(SettingId::kUseDateFrom, settings::Key(SettingId::kUseDateFrom).FallbackNumber());
    const auto to = packed(SettingId::kUseDateTo, today_packed);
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
  TodayFrom.SetEnabled(read_bool(SettingId::kTodayFrom));
  const bool no_days = read_bool(SettingId::kUseDatesNoDays);
  load_bound(SettingId::kPastDaysCount);
  // The All mode needs no reading: it is the mode left when neither other one is on.
  ClickRadio(from_to ? UseDatesFromTo : no_days ? UseDatesNoDays : UseDatesAll);

  // 11. Attributes, copy switches and size limits.
  ForEachKey(kAttributeSwitches, load_bound);
  ForEachKey(kCopySwitches, load_bound);
  ForEachKey(kSizeLimits, load_bound);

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
  ApplyToggle(SortFileLists1, read_bool(SettingId::kSortFileLists),
              [this] { SortFileLists1Click(); });

  // 16. Delete Unmatched (without the replicate notice), its delay, and replication.
  SetDeleteUnmatchedQuietly(read_bool(SettingId::kDeleteUnmatched));
  DeleteUnmatched.SetTag(int(read_int(SettingId::kDeleteUnmatchedWarningDelay)));
  ReplicateFolders.SetChecked(DeleteUnmatched.Checked() && read_bool(SettingId::kReplicateFolders));
  // The guard against deleting a large share of the target's files.
  load_bound(SettingId::kMassDeletionPercent);
  load_bound(SettingId::kMassDeletionMinFiles);
  load_bound(SettingId::kMassDeletionUnattended);
  // Kept versions of replaced and deleted files.
  load_bound(SettingId::kKeepVersions);
  load_bound(SettingId::kKeepVersionsIn);
  load_bound(SettingId::kKeepVersionsDays);
  load_bound(SettingId::kKeepVersionsCount);
  // The tolerance of the time comparison.
  TimeTolerance.SetText(QString::number(read_int(SettingId::kTimeTolerance)));
  load_bound(SettingId::kIgnoreHourShifts);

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
  QString read_error;
  ProfileFile ini = settings::ReadProfileFile(path, &read_error, *Fs);
  // A file that is there but cannot be read is not replaced: the lines of it that no save
  // writes (comments, keys of other versions) would be lost.
  if (!read_error.isEmpty()) return form::Services::Messages().ShowError(kUnableToWrite.arg(path));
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
  auto write_text = [&](SettingId id, const QString& value) {
    const SettingKey& key = settings::Key(id);
    return write_string(key.Section(), key.Name(), value);
  };
  auto write_int = [&](SettingId id, qint64 value) {
    return write_text(id, QString::number(value));
  };
  auto write_bool = [&](SettingId id, bool value) {
    return write_text(id, value ? QStringLiteral("1") : QStringLiteral("0"));
  };
  // A number box holding no number is kept as its default.
  const auto number_in = [](const form::Edit& box, const SettingKey& key) {
    bool is_number = false;
    const int value = box.Text().trimmed().toInt(&is_number);
    return is_number ? std::clamp(value, int(key.min), int(key.max)) : int(key.FallbackNumber());
  };
  // A key bound to a control: written as the control stands.
  auto save_bound = [&](SettingId id) {
    const SettingKey& key = settings::Key(id);
    if (key.bind.check) {
      write_bool(id, (this->*key.bind.check).Checked());
    } else if (key.bind.menu_check) {
      write_bool(id, (this->*key.bind.menu_check).Checked());
    } else if (key.bind.index) {
      write_int(id, (this->*key.bind.index).ItemIndex());
    } else if (key.bind.text && key.range == settings::KeyRange::kClamp) {
      write_int(id, number_in(this->*key.bind.text, key));
    } else if (key.bind.text) {
      write_text(id, (this->*key.bind.text).Text());
    }
  };
  const QString unable = kUnableToWrite.arg(path);

  // 1. Informational keys.
  write_text(SettingId::kCompileDate, kCompileDate);
  write_text(SettingId::kWindowsVersion, kPlatformKind >= 0 && kPlatformKind < 3
                                             ? kPlatformNames[kPlatformKind]
                                             : kOtherPlatformName);

  // 2. Compression.
  for (const SettingId id : {SettingId::kUseCompression, SettingId::kCompressExpand,
                             SettingId::kCompressionSpeed, SettingId::kTraditionalEncryption})
    save_bound(id);
  if (CompressedFileExt.Text().isEmpty())
    CompressedFileExt.SetText(settings::Key(SettingId::kCompressedFileExt).Fallback());
  write_text(SettingId::kCompressedFileExt, CompressedFileExt.Text());

  // 3. The run-mode display.
  RunBatchListClick(this);

  // 4. Window positions (a window moved out of sight goes back first), menus and pages.
  if (Left() > form::Services::App().ScreenWidth()) SetLeft(FallbackLeft);
  write_int(SettingId::kMainLeft, Left());
  write_int(SettingId::kMainTop, Top());
  write_int(SettingId::kMainWidth, Width());
  write_int(SettingId::kMainHeight, Height());
  write_int(SettingId::kOptionsHeight, PageSplitter.Sizes().value(1, 0));
  write_int(SettingId::kSourcePaneWidth, PaneSplitter.Sizes().value(0, 0));
  write_int(SettingId::kTargetPaneWidth, PaneSplitter.Sizes().value(1, 0));
  write_int(SettingId::kReportLeft, ReportForm1->Left());
  write_int(SettingId::kReportTop, ReportForm1->Top());
  write_bool(SettingId::kShowHint, ShowHints1.Checked());
  write_bool(SettingId::kMenuAutoPopup, EnablePopUpMenus1.Checked());
  write_bool(SettingId::kExpandOptionsDisplay, ExpandOptions1.Checked());
  write_int(SettingId::kShowBottomMenu, TabSet2.TabIndex());
  write_int(SettingId::kShowTopMenu, TabSet1.TabIndex());
  save_bound(SettingId::kSaveSettingsOnExit);
  save_bound(SettingId::kDisplayMessages);
  write_bool(SettingId::kSortFileLists, SortFileLists1.Checked());

  // 5. Report options.
  ForEachKey(kReportSwitches, save_bound);
  ForEachKey(kLogNames, save_bound);
  save_bound(SettingId::kListUnMatchedFiles);
  save_bound(SettingId::kUseReportForm);
  if (!ok) return give_up(unable);

  // 6. File options; a date text that is not a date stops the save here.
  write_bool(SettingId::kUseDatesFromTo, UseDatesFromTo.Checked());
  for (auto [id, box] : {std::pair{SettingId::kUseDateFrom, &UseDateFrom},
                         std::pair{SettingId::kUseDateTo, &UseDateTo}}) {
    const std::optional<qint64> packed = PackedDate(Formats, box->Text());
    if (!packed) return give_up(kNotValidDate.arg(box->Text()));
    write_int(id, *packed);
  }
  write_bool(SettingId::kTodayFrom, TodayFrom.Enabled());
  write_bool(SettingId::kUseDatesNoDays, UseDatesNoDays.Checked());
  save_bound(SettingId::kPastDaysCount);
  write_bool(SettingId::kUseDatesAll, UseDatesAll.Checked());
  ForEachKey(kAttributeSwitches, save_bound);
  write_text(SettingId::kIncludeString, IncludeString.Text());
  ForEachKey(kCopySwitches, save_bound);
  ForEachKey(kSizeLimits, save_bound);
  write_bool(SettingId::kDeleteUnmatched, DeleteUnmatched.Checked());
  write_int(SettingId::kDeleteUnmatchedWarningDelay, DeleteUnmatched.Tag());
  write_bool(SettingId::kReplicateFolders, ReplicateFolders.Checked());
  for (const SettingId id :
       {SettingId::kMassDeletionPercent, SettingId::kMassDeletionMinFiles,
        SettingId::kMassDeletionUnattended, SettingId::kKeepVersions, SettingId::kKeepVersionsIn,
        SettingId::kKeepVersionsDays, SettingId::kKeepVersionsCount})
    save_bound(id);
  write_int(SettingId::kTimeTolerance, std::max(0, TimeTolerance.Text().trimmed().toInt()));
  save_bound(SettingId::kIgnoreHourShifts);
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
  if (!settings::WriteProfileFile(path, ini, &write_error, *Fs))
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
