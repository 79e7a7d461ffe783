// The command line: a batch list file or a folder pair, and the words AUTORUN, MIN and a
// delay, handled once after start-up; with AUTORUN the Synchronize command runs unattended,
// after an optional countdown notice, and the program ends by itself.
#include <cstdio>

#include "batch/BatchFile.h"
#include "batch/DelTimer.h"
#include "batch/Startup.h"
#include "batch/Texts.h"
#include "form/Services.h"
#include "platform/PathNames.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"

namespace qv::ui {

using form::Services;

namespace {

using batch::texts::kAutoRun;
using batch::texts::kMin;
const QString kDelay = QStringLiteral("D");
const QString kBatchExtension = QStringLiteral(".SNC");
using texts::kReady;
const QString kNoDelay = QStringLiteral("_");
using texts::kFolderNotAccessible;
using texts::kNotInteger;
const QString kBatchFileNotFound = QStringLiteral("Batch File Not Found:");
const QString kNoTargetFolder = QStringLiteral("No Target Folder Given:");
const QString kNoRunnableItem = QStringLiteral("No runnable item in batch list: ");
const QString kRefusedArgument =
    QStringLiteral("Argument %1 holds the control character %2 and cannot name a file or folder.");
const QString kUnknownArgument = QStringLiteral(
    "'%1' is not an argument Quorvane knows, so nothing is run unattended (AUTORUN, MIN, and "
    "the delay with its seconds, such as -D30, follow the batch list or the two folders).");
const QString kNoDisplay = QStringLiteral(
    "Quorvane: there is no display to show the window on, and nothing to run unattended "
    "(give AUTORUN to run a batch list or a folder pair).");
constexpr int kLabelWidth = 26;
constexpr int kDelayArgumentLength = 5;
constexpr int kDelayDigits = 5;
constexpr int kOutOfSight = 500;

// An argument without one leading "-".
QString Bare(const QString& argument) {
  return argument.startsWith('-') ? argument.mid(1) : argument;
}

bool IsWholeNumber(const QString& text) {
  bool ok = false;
  text.toInt(&ok);
  return ok;
}

bool HasLetter(const QString& text) {
  for (const QChar c : text)
    if (c.isLetter()) return true;
  return false;
}

bool HasDigit(const QString& text) {
  for (const QChar c : text)
    if (c.isDigit()) return true;
  return false;
}

bool MatchesWord(const QString& argument, const QString& word) {
  const QString bare = Bare(argument);
  if (word == kDelay) {
    // The delay word is nothing without its seconds: "d" or "-D" alone is no delay. One that
    // is not a whole number (-D1.5) is still the delay argument, so that it is refused
    // instead of being ignored and the run starting at once.
    if (bare.size() < 2 || bare[0].toUpper() != 'D') return false;
    const QString rest = bare.mid(1);
    return IsWholeNumber(rest) || (HasDigit(rest) && !HasLetter(rest));
  }
  return bare.compare(word, Qt::CaseInsensitive) == 0 ||
         bare.compare(word.left(1), Qt::CaseInsensitive) == 0;
}

bool IsWord(const QString& argument) {
  return MatchesWord(argument, kAutoRun) || MatchesWord(argument, kMin) ||
         MatchesWord(argument, kDelay);
}

// The named folder made absolute, or an empty text when no folder is there.
QString ExistingFolder(platform::Platform& fs, const QString& argument) {
  if (argument.isEmpty()) return {};
  const std::string path = platform::MakeAbsolute(Std(argument), fs.CurrentFolder());
  return fs.FolderExists(path) ? Q(path) : QString();
}

// Where the words of a command line begin. Before them stand the batch list, or the source
// and the target folder; those are paths whatever they spell, so that a folder called "a" or
// "m" is never taken for AUTORUN or MIN. The second argument is the target unless it is a
// word and no folder of that name exists.
int FirstWordPosition(const QStringList& args, platform::Platform& fs) {
  if (args.size() < 2) return 1;
  if (args[1].toUpper().contains(kBatchExtension)) return 2;
  if (ExistingFolder(fs, args[1]).isEmpty()) return 1;
  if (args.size() < 3) return 2;
  if (IsWord(args[2]) && ExistingFolder(fs, args[2]).isEmpty()) return 2;
  return 3;
}

// The seconds a delay text asks for: nullopt when there is no delay text at all, the
// collected characters when they are not a whole number in `bad`.
struct DelayRequest {
  bool asked = false;
  bool valid = true;
  QString collected;
  int seconds = 0;
};

DelayRequest ParseDelay(const QString& text) {
  DelayRequest request;
  const QString bare = Bare(text);
  if (bare.isEmpty() || bare[0].toUpper() != 'D') return request;
  request.asked = true;
  for (int i = 1; i < bare.size() && request.collected.size() < kDelayDigits; ++i)
    if (!bare[i].isLetter()) request.collected += bare[i];
  bool ok = false;
  request.seconds = request.collected.toInt(&ok);
  request.valid = ok;
  return request;
}

}  // namespace

int TMainSyncForm::FindParam(const QString& word) const {
  for (int i = FirstWordPosition(AppArguments, *Fs); i < AppArguments.size(); ++i)
    if (MatchesWord(AppArguments[i], word)) return i;
  return -1;
}

QString TMainSyncForm::BatchArgumentPath(const QString& argument) {
  const std::string arg = Std(argument);
  if (platform::IsAbsolutePath(arg)) return argument;
  const std::string here = platform::MakeAbsolute(arg, Fs->CurrentFolder());
  if (Fs->FileExists(here)) return Q(here);
  return Q(Fs->ProgramFolder()) + argument;
}

QString TMainSyncForm::FolderArgumentPath(const QString& argument) {
  return ExistingFolder(*Fs, argument);
}

bool TMainSyncForm::ShowDelayNotice(const QString& text) {
  const DelayRequest request = ParseDelay(text);
  if (!request.asked) return true;
  if (!request.valid) {
    Services::Messages().ShowError(kNotInteger.arg(request.collected));
    return false;
  }
  if (request.seconds <= 0) return true;
  if (!DelayTimer) return true;
  if (DelayTimer->Execute(request.seconds) == TDelayTimer::Outcome::Continue) return true;
  SetState(form::WindowState::Normal);
  return false;
}

void TMainSyncForm::StartInteractively() {
  form::Application& app = Services::App();
  if (app.Terminated()) return;
  if (app.HasDisplay()) {
    Show();
    return;
  }
  // The headless face cannot show a window: it says so and ends.
  std::fprintf(stderr, "%s\n\n%s", kNoDisplay.toLocal8Bit().constData(),
               batch::UsageText().toLocal8Bit().constData());
  app.Terminate(batch::kExitUsage);
}

void TMainSyncForm::EndUnattendedRun() {
  form::Application& app = Services::App();
  if (StopPressCount > 0 && app.HasDisplay()) {
    // A run the user stopped leaves the program open for the user, where there is a window.
    StopPressCount = 0;
    return;
  }
  // Without one, a stop that was confirmed (or taken without asking) ends with the stop
  // code; one the user took back on the terminal lets the run end as it went.
  StopPressCount = 0;
  if (LastRunStopped) {
    app.Terminate(batch::kExitStopped);
  } else {
    app.Terminate(Run.OperationFailed ? batch::kExitFailed : batch::kExitOk);
  }
}

void TMainSyncForm::CheckForAppArguments(form::Control* /*sender*/) {
  form::Application& app = Services::App();
  auto finish = [&] {
    // 8. Folder lists on a mount point show their first entry; the listings are rebuilt.
    for (form::DirectoryListBox* list : {&DirectoryListBox1, &DirectoryListBox2}) {
      const QString dir = list->Directory();
      if (dir.isEmpty()) continue;
      QString mount = Q(Fs->MountPointOf(Std(dir)));
      while (mount.size() > 1 && mount.endsWith('/')) mount.chop(1);
      if (mount == dir) list->SetItemIndex(0);
    }
    RefreshFileListings();
    if (!app.HasDisplay()) StartInteractively();
  };

  // 1. No arguments: the window for the user.
  if (AppArguments.size() <= 1) {
    StartInteractively();
    return finish();
  }

  const bool autorun = FindParam(kAutoRun) > 0;
  // Said in the Messages list, the error log and on standard error; an unattended start
  // ends with it.
  auto refuse_run = [&](const QString& message) {
    if (autorun) DisplayMessages.SetChecked(false);
    ReportError(message, ErrorKind::Notice);
    LogEvent(message, LogAppError);
    // An unattended run without a window lists it among its failures when it ends.
    if (!autorun || app.HasDisplay())
      std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (autorun) app.Terminate(batch::kExitFailed);
  };

  // A NUL or another control character would reach the system as a path cut short, or as
  // another name than the one given: such an argument is never looked up.
  for (int i = 1; i < AppArguments.size(); ++i) {
    const QString control = batch::FirstControlCharacter(AppArguments[i]);
    if (control.isEmpty()) continue;
    refuse_run(kRefusedArgument.arg(i).arg(control));
    if (!autorun) StartInteractively();
    return;
  }

  // 2. A batch list, or a source folder with an optional target folder.
  const QString first = AppArguments[1];
  const int first_word = FirstWordPosition(AppArguments, *Fs);
  QString batch_file, source, target;
  bool target_missing = false;
  if (first.toUpper().contains(kBatchExtension)) {
    batch_file = BatchArgumentPath(first);
  } else {
    source = FolderArgumentPath(first);
    if (source.isEmpty()) {
      // A source that is missing or not mounted, named for an unattended run, is a run that
      // cannot be done: said as for a batch item, never a window left waiting for someone.
      if (autorun && !IsWord(first))
        return refuse_run(kFolderNotAccessible.leftJustified(kLabelWidth) + first);
      // An unknown first argument is ignored, and AUTORUN with it.
      StartInteractively();
      return;
    }
    if (first_word > 2) {
      target = FolderArgumentPath(AppArguments[2]);
      target_missing = target.isEmpty();
    }
  }

  if (autorun) {
    // An argument that means nothing here may be a word mistyped, a delay without its
    // seconds above all: running at once instead would not be what was asked for.
    for (int i = first_word; i < AppArguments.size(); ++i) {
      if (IsWord(AppArguments[i])) continue;
      const QString message = kUnknownArgument.arg(AppArguments[i]);
      if (app.HasDisplay()) {
        Services::Messages().ShowError(message);
        StartInteractively();
        return finish();
      }
      std::fprintf(stderr, "%s\n\n%s", message.toLocal8Bit().constData(),
                   batch::UsageText().toLocal8Bit().constData());
      app.Terminate(batch::kExitUsage);
      return;
    }

    // Running unattended on folders other than the ones named would be a wrong result (and,
    // with Delete Unmatched, a harmful one): a named batch list or target that is missing,
    // or a source without a target, stops an unattended start here.
    QString missing;
    if (!batch_file.isEmpty() && !Fs->FileExists(Std(batch_file)))
      missing = kBatchFileNotFound.leftJustified(kLabelWidth) + batch_file;
    if (target_missing) missing = kFolderNotAccessible.leftJustified(kLabelWidth) + AppArguments[2];
    if (!source.isEmpty() && first_word == 2)
      missing = kNoTargetFolder.leftJustified(kLabelWidth) + source;
    if (!missing.isEmpty()) return refuse_run(missing);
  }

  // 3. Load the batch list, or select the pair.
  // An unattended run without a display lists each folder again before it reads it, and its
  // report lists start empty: listing the panes for the pair first would show nothing to
  // anyone. Their folders are still chosen (the run starts from them); an archive view or
  // compression, which settle what the panes hold before the run, keep the listing. Should
  // the run not start, the panes are listed at the end as always.
  const bool panes_left_to_run = PanesNeverShown(autorun);
  auto change_folders = [&] {
    if (source.isEmpty()) return;
    if (panes_left_to_run) {
      PanesLeftToRun = true;
      ChangeToFolder(source, DirectoryListBox1);
      if (!target.isEmpty()) ChangeToFolder(target, DirectoryListBox2);
      PanesLeftToRun = false;
      return;
    }
    // Each change lists its pane; the folders it moves to are read side by side meanwhile
    // (a pane already there is not listed again).
    QStringList moves;
    if (DirectoryListBox1.Directory() != source) moves.append(source);
    if (!target.isEmpty() && DirectoryListBox2.Directory() != target) moves.append(target);
    ListPanesAhead(moves, [&] {
      ChangeToFolder(source, DirectoryListBox1);
      if (!target.isEmpty()) ChangeToFolder(target, DirectoryListBox2);
    });
  };
  if (!batch_file.isEmpty()) {
    const bool show_errors = DisplayMessages.Checked();
    if (show_errors) DisplayMessages.SetChecked(false);
    RunBatchFile(&OpenBatchForSync, batch_file);
    InitiateBatchItem(1);
    if (show_errors) DisplayMessages.SetChecked(true);
    BatchFileLoadList.SetItemIndex(0);
    EditBatch.SetEnabled(true);
    // A list that loads no item to run leaves the window's own folders selected: running
    // those instead (the home folder into itself, as like as not) is not what was asked.
    if (autorun && !RunBatchList.Checked()) return refuse_run(kNoRunnableItem + batch_file);
  } else {
    change_folders();
  }

  // 4-5.
  StatusMsg(kReady);
  if (!autorun) {
    StartInteractively();
    change_folders();
    return finish();
  }

  // 6. The unattended run.
  SetTabs1AndMenus(1);
  SaveSettingsOnExit1.SetChecked(false);
  DisplayMessages.SetChecked(false);
  ExpandOptions1.SetChecked(true);
  ShowOptionsButtonClick();
  const bool minimized = FindParam(kMin) > 0;
  if (!minimized) SetState(form::WindowState::Normal);
  if (DelayTimer)
    DelayTimer->SetTag(minimized ? TDelayTimer::kMinimizedMode : TDelayTimer::kNormalMode);
  const int delay_at = FindParam(kDelay);
  const QString delay_text =
      delay_at > 0 ? AppArguments[delay_at].left(kDelayArgumentLength) : kNoDelay;
  if (!ShowDelayNotice(delay_text)) {
    if (app.Terminated()) return;  // Exit in the notice
    // Without a window, a countdown cancelled (Ctrl+C, SIGTERM) is a stopped run; one whose
    // seconds are no number has been refused and ends with the usage below.
    if (!app.HasDisplay() && ParseDelay(delay_text).valid) {
      app.Terminate(batch::kExitStopped);
      return;
    }
    app.Restore(*this);
    return finish();
  }
  if (minimized) {
    SetLeft(app.ScreenWidth() + kOutOfSight);
    Run.Minimized = true;
    app.Minimize(*this);
  }
  UnattendedRun = true;
  StopPressCount = 0;
  Run.OperationFailed = false;
  if (DryRun) {
    PreReportButtonClick();
  } else {
    SyncButtonClick(&SyncButton);
  }
  EndUnattendedRun();
  if (!app.Terminated()) finish();
}

}  // namespace qv::ui
