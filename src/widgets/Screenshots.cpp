#include "widgets/Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "batch/DelTimer.h"
#include "ui/DelTFrm.h"
#include "form/Services.h"
#include "ui/AboutBox.h"
#include "ui/CustomText.h"
#include "ui/MainSyncForm.h"
#include "ui/NetworkDriveForm.h"
#include "ui/ReplicateForm.h"
#include "ui/ReportForm.h"
#include "widgets/FormWindow.h"
#include "widgets/Views.h"
#include "zip/ChgPwd.h"

namespace qv::widgets {

namespace {

constexpr int kSettleMs = 150;
constexpr int kWatchdogMs = 500;
constexpr int kStartDelayMs = 400;     // the start-up display is on screen
constexpr int kAfterStartupMs = 2600;  // the start-up display has handed over

const char* const kUpperPages[] = {"main_folder_selection", "main_synchronize",
                                   "main_build_batch_lists"};

void Settle() {
  QEventLoop loop;
  QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
  loop.exec();
}

void Save(form::Form& form, const QString& folder, const QString& name) {
  Settle();
  FormWindow* window = EnsureWindow(form);
  if (!window || !window->isVisible()) {
    std::fprintf(stderr, "screenshots: %s is not shown\n", qPrintable(name));
    return;
  }
  const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
  if (!window->grab().save(path))
    std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(path));
}

// A window that is normally shown modally, shown plainly for its picture.
void SaveShown(form::Form& form, const QString& folder, const QString& name) {
  EnsureWindow(form);
  form.Show();
  Save(form, folder, name);
  form.Hide();
}

// A box left open would stop the pictures: say what it was and close it.
void CloseStrayBoxes() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (!box) return;
  std::fprintf(stderr, "screenshots: closed a box: %s\n", qPrintable(box->text()));
  box->close();
}

// Names of the items the pictures' run meets in the target and the source lacks.
const QString kUnmatchedFile = QStringLiteral("old-notes.txt");
const QString kUnmatchedFolder = QStringLiteral("old-drafts");
const QString kBadDateFile = QStringLiteral("clock-reset.txt");
// A date no DOS date-time holds: the listing says so and skips the file.
const QDate kBadDate(2110, 1, 1);

bool MakeFile(const QString& path, const QDateTime& time = {}) {
  QFile file(path);
  if (file.exists() || !file.open(QIODevice::WriteOnly)) return false;
  file.write("Written for the pictures.\n");
  // Written out first: writing after the time is set would set it again.
  file.flush();
  if (time.isValid()) file.setFileTime(time, QFileDevice::FileModificationTime);
  return true;
}

// Gives every report page something to show: in the folder the run fills (the script's scratch
// target), a file and a folder the source lacks and a file with a date past 2107; an
// exclusion leaves out the samples' table. Only items that do not exist yet are made.
void PrepareReportPages(ui::TMainSyncForm& main) {
  QString target = main.DirectoryListBox2.Directory();
  if (main.CreateSubFolder.Checked()) {
    target = QDir(target).filePath(QDir(main.DirectoryListBox1.Directory()).dirName());
  }
  const QDir dir(target);
  QDir().mkpath(dir.filePath(kUnmatchedFolder));
  MakeFile(dir.filePath(kUnmatchedFile));
  MakeFile(dir.filePath(kUnmatchedFolder + QStringLiteral("/draft.txt")));
  MakeFile(dir.filePath(kBadDateFile), QDateTime(kBadDate, QTime(12, 0)));
  main.ListUnMatchedFiles.SetChecked(true);
  // Exclusions match a part of the name.
  main.ExcludeString.SetText(QStringLiteral(".csv"));
}

// Deletes the UnMatched entries made for the pictures through the report window, as a user
// does, so that the Deletions page lists them.
void DeleteUnmatchedItems(ui::TMainSyncForm& main) {
  form::ListBox& list = main.ReportForm1->List(ui::TMainSyncForm::ReportUnMatched);
  list.ClearSelection();
  for (int i = 0; i < list.Count(); ++i) {
    const QString name = list.Text(i).section(u'\t', 0, 0).trimmed();
    if (name.compare(kUnmatchedFile, Qt::CaseInsensitive) == 0 ||
        name.compare(kUnmatchedFolder, Qt::CaseInsensitive) == 0) {
      list.SetSelected(i, true);
    }
  }
  if (list.SelCount() > 0) main.Delete1Click(&main.ReportForm1->Button1);
}

// The size the pictures are taken at, when one is asked for.
void ApplyAskedSize(ui::TMainSyncForm& main) {
  const QStringList parts = qEnvironmentVariable(kScreenshotSizeVariable).split(u'x');
  if (parts.size() != 2) return;
  const int width = parts[0].toInt(), height = parts[1].toInt();
  if (width <= 0 || height <= 0) return;
  if (main.ExpandOptions1.Checked()) main.ShowOptionsButtonClick();
  main.SetBounds(main.Left(), main.Top(), std::max(width, main.MinWidth()),
                 std::max(height, main.MinHeight()));
  if (main.ReportForm1) {
    constexpr int kReportWidth = 760, kReportHeight = 330;
    main.ReportForm1->SetBounds(main.ReportForm1->Left(), main.ReportForm1->Top(),
                                std::max(width, kReportWidth), std::max(height, kReportHeight));
  }
}

void TakeAll(ui::TMainSyncForm& main, const QString& folder) {
  ApplyAskedSize(main);
  for (int page = 0; page < 3; ++page) {
    main.SetTabs1AndMenus(page);
    Save(main, folder, QString::fromLatin1(kUpperPages[page]));
  }
  if (!main.ExpandOptions1.Checked()) main.ShowOptionsButtonClick();
  main.SetTabs1AndMenus(1);
  // An option page's picture is named after its tab: "Run Batch Lists", options_run_batch_lists.
  const QStringList option_tabs = main.TabSet2.Tabs();
  for (int page = 0; page < option_tabs.size(); ++page) {
    main.SetTabs2AndMenus(page);
    const QString name = QString(option_tabs[page]).remove(u'&').toLower().replace(u' ', u'_');
    Save(main, folder, QStringLiteral("options_") + name);
  }
  main.ShowOptionsButtonClick();

  // A run on the sample folders fills the counters and the report lists.
  PrepareReportPages(main);
  main.SetTabs1AndMenus(1);
  main.SyncButtonClick(&main.SyncButton);
  Save(main, folder, QStringLiteral("main_after_run"));
  if (main.ReportForm1) {
    ui::TReportForm1& report = *main.ReportForm1;
    // The UnMatched page would first explain in a box how to fill it.
    main.ListUnMatchedFiles.SetChecked(true);
    if (!report.Visible()) main.DisplayReportFormButtonClick();
    for (int page = 0; page < ui::TReportForm1::kCategoryCount; ++page) {
      report.TabbedNotebook1.SetTabIndex(page);
      Save(report, folder,
           QStringLiteral("report_") + ui::TReportForm1::PageCaption(page).toLower());
      if (page == ui::TMainSyncForm::ReportUnMatched) DeleteUnmatchedItems(main);
    }
    main.DisplayReportFormButtonClick();
  }

  if (main.AboutBox) {
    main.AboutQuorvane1Click();
    Save(*main.AboutBox, folder, QStringLiteral("about"));
    main.AboutBox->Hide();
  }
  ui::TReplicateForm replicate(main.DeleteUnmatched);
  SaveShown(replicate, folder, QStringLiteral("replicate_notice"));
  engine::TFileDelTimer warning;
  warning.Label5.SetCaption(QStringLiteral("3"));
  warning.Label4.SetCaption(QStringLiteral("10"));
  SaveShown(warning, folder, QStringLiteral("deletion_warning"));
  if (main.DelayTimer) {
    main.DelayTimer->SecCount.SetCaption(QStringLiteral("30"));
    SaveShown(*main.DelayTimer, folder, QStringLiteral("delay_notice"));
  }
  ui::TNetworkDriveForm network;
  network.PrepareLocation(QString::fromLatin1(ui::kMapDriveCaption),
                          QString::fromLatin1(ui::kMapDrivePrompt), {},
                          QStringLiteral("smb://fileserver/photos"));
  SaveShown(network, folder, QStringLiteral("network_drive"));
  ui::TNetworkDriveForm waiting;
  waiting.PrepareWaiting(QString::fromLatin1(ui::kMapDriveCaption),
                         QString::fromLatin1(ui::kWaitingForMountTool));
  SaveShown(waiting, folder, QStringLiteral("network_waiting"));
  zip::TPassWordCheckForm password(main.PassWordName);
  SaveShown(password, folder, QStringLiteral("password_change"));
  if (main.frmCustomText) {
    main.frmCustomText->ListBox1.SetItems({QStringLiteral("Backup instructions"),
                                           QStringLiteral("1. Plug in the backup disk."),
                                           QStringLiteral("2. Press Synchronize.")});
    SaveShown(*main.frmCustomText, folder, QStringLiteral("custom_text"));
  }
}

}  // namespace

QString ScreenshotFolder() { return qEnvironmentVariable(kScreenshotsVariable); }

void StartScreenshots(ui::TMainSyncForm& main, const QString& folder) {
  QDir().mkpath(folder);
  auto* watchdog = new QTimer(&main);
  QObject::connect(watchdog, &QTimer::timeout, &CloseStrayBoxes);
  watchdog->start(kWatchdogMs);
  QTimer::singleShot(kStartDelayMs, &main, [&main, folder] {
    if (main.AboutBox) Save(*main.AboutBox, folder, QStringLiteral("startup_display"));
  });
  QTimer::singleShot(kAfterStartupMs, &main, [&main, folder] {
    TakeAll(main, folder);
    form::Services::App().Terminate(0);
  });
}

}  // namespace qv::widgets
