// Texts that the window and its subsystems (runs, batch lists, archives, reports, settings)
// show or write in more than one place: status lines, message labels, captions and the
// program's own file names.
#pragma once

#include <QString>
#include <QStringList>

#include "engine/Texts.h"
#include "report/LogWriter.h"

namespace qv::ui::texts {

// ---- Status line ----
inline const QString kReady = QStringLiteral("Ready");
inline const QString kWorking = QStringLiteral("Working.....");
inline const QString kSynchronizingFolder = QStringLiteral("Synchronizing folder: ");
inline const QString kDeletingFile = QStringLiteral("Deleting file: ");
inline const QString kDeletingFolder = QStringLiteral("Deleting folder: ");
inline const QString kDoneWithMessages = QStringLiteral("Done: There are messages!");

// ---- Labels of messages that name a file or folder (left-aligned in 26 characters) ----
inline const QString kSizeDiscrepancy = QStringLiteral("File Size Discrepancy:");
inline const QString kFolderNotAccessible = QStringLiteral("Folder Not Accessible:");
inline const QString kCouldNotOpenFile = QStringLiteral("Could Not Open File:");
using engine::texts::kCouldNotRead;
using engine::texts::kCouldNotVerify;
using engine::texts::kCouldNotWrite;
inline const QString kCouldNotDeleteFile = QStringLiteral("Could not Delete File:");
using engine::texts::kCouldNotDeleteFolder;
// Followed directly by the folder.
inline const QString kCannotChangeFolder = QStringLiteral("Cannot Create/Change Folder: ");

// ---- The delta list ----
// The status of a source file that has no target file of its name.
inline const QString kNoMatch = QStringLiteral("No Match");

// ---- The log's file lines and the run's summary ----
inline const QString kAddedLabel = QStringLiteral("Added:");
inline const QString kAddLabel = QStringLiteral("Add:");
inline const QString kUpdatedLabel = QStringLiteral("Updated:");
inline const QString kUpdateLabel = QStringLiteral("Update:");
inline const QString kFilesAdded = QStringLiteral(" Files added.");
inline const QString kFilesUpdated = QStringLiteral(" Files updated.");
inline const QString kFilesChecked = QStringLiteral(" Files checked.");

// ---- Questions ----
// "Are you sure you want to " + what + "?"
inline const QString kAskPrefix = QStringLiteral("Are you sure you want to ");
inline const QString kQuestionMark = QStringLiteral("?");
// A number box that holds no whole number; %1 is its text.
inline const QString kNotInteger = QStringLiteral("'%1' is not a valid integer value");

// ---- Values shown in labels ----
// A free space that cannot be told.
inline const QString kUnknown = QStringLiteral("Unknown");
// No file being worked on.
inline const QString kNone = QStringLiteral("none");
// The units of sizes as they are shown ("1.50 KB", "2.00 MB").
inline const QString kKilobytes = QStringLiteral(" KB");
inline const QString kMegabytes = QStringLiteral(" MB");

// ---- Captions ----
inline const QString kDisplayReports = QStringLiteral("Display &Reports");
inline const QString kUpdateListings = QStringLiteral("Update File Listings");
inline const QString kFileMenu = QStringLiteral("&File");
inline const QString kViewMenu = QStringLiteral("&View");
inline const QString kOkButton = QStringLiteral("&Ok");
inline const QString kCancelButton = QStringLiteral("&Cancel");
// Cancel on a window where C is the key of another button.
inline const QString kCancelButtonA = QStringLiteral("C&ancel");
// The tabs of the upper notebook, and the first four of the options notebook.
inline const QString kFolderSelectionTab = QStringLiteral("Folder Selection");
inline const QString kSynchronizeTab = QStringLiteral("Synchronize");
inline const QString kBuildBatchListsTab = QStringLiteral("Build Batch Lists");
inline const QStringList kUpperTabs = {kFolderSelectionTab, kSynchronizeTab, kBuildBatchListsTab};
inline const QStringList kOptionTabs = {QStringLiteral("File Options"),
                                        QStringLiteral("Compression"), QStringLiteral("Reporting"),
                                        QStringLiteral("Run Batch Lists")};
// The headings of the folder columns of the batch grids.
inline const QString kSourceHeading = QStringLiteral("Source Directory");
inline const QString kTargetHeading = QStringLiteral("Target Directory");
// The description of a new batch list row.
inline const QString kDefaultDescription = QStringLiteral("Batch Directory Synchronization");
// Between the source and the target of a folder pair in the history of the panes.
inline const QString kPairSeparator = QStringLiteral(" >> ");

// ---- The program's own names ----
inline const QString kApplicationName = QStringLiteral("Quorvane");
using report::texts::kSyncLogDefault;
using report::texts::kPreLogDefault;
using report::texts::kErrorLogName;
using report::texts::kLogExtension;
inline const QString kHelpFileName = QStringLiteral("QVHelp32.HLP");
inline const QString kPasswordFileName = QStringLiteral("Quorvane.PWL");
// The archive extension: as the option shows it, and as a file name ends.
inline const QString kDefaultExt = QStringLiteral("ZIP");
inline const QString kDefaultArchiveExt = QStringLiteral(".ZIP");

}  // namespace qv::ui::texts
