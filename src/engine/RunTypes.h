// The records every engine step shares: one listed file and the state of the run.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>
#include <cstdint>
#include <limits>

#include "platform/Platform.h"

namespace qv::engine {

// One listed file (or archive entry).
struct TFileData {
  QString FileName;
  int64_t FileSize = 0;
  uint32_t FileTime = 0;  // DOS date-time, local time
  QString AttrLetters;
  int64_t CompressedSize = -1;  // -1 for a file listed from a folder
  QString FolderPath;           // with a trailing separator
  QString ArchiveName;          // the archive the listing ran under, else empty
  int64_t MTimeNs = 0;          // full-precision modification time when known
  // A symbolic link listed as an entry of its own: its size is the length of its text, its
  // time its own, and it is copied as a link with the same text.
  bool IsLink = false;
  // The time lies before 1980 or after 2107, where a DOS value cannot hold it: FileTime is
  // the nearest end of that range (for texts and the date filters), MTimeNs the real time,
  // which the comparison and the copy use.
  bool OutsideDosRange = false;
};

// The MTimeNs of a file whose real time is the very start of the epoch: 0 there means a time
// that is not known.
inline constexpr int64_t kTimeAtEpochNs = INT64_MIN;

// The state of the run in progress; one per process, owned by the main window.
struct RunContext {
  int StopState = 0;  // 0 none, 1 asked, 2 confirmed, 25 stop without asking
  bool RunInProgress = false;
  int BusyDepth = 0;
  int64_t TargetFreeSpace = 0;  // -1 unknown
  int64_t DeltaBytesTotal = 0;
  QString SavedTargetFolder;
  bool Minimized = false;
  QTime StartTime;
  int64_t FilesAdded = 0;
  int64_t FilesUpdated = 0;
  int64_t FilesChecked = 0;
  // Copies read back from the target and found equal to their source (Verify copied files).
  int64_t FilesVerified = 0;
  int64_t FilesSeen = 0;
  int64_t FoldersRemaining = 0;
  int64_t BytesToAdd = 0;
  int64_t BytesToUpdate = 0;
  int64_t DeltaRowCount = 0;
  int64_t SourceBytesListed = 0;
  // Set when any file or folder operation of the run failed (the unattended exit code).
  bool OperationFailed = false;
  // The source and target roots the last run worked in: anchored during the run, and again
  // while the report window deletes what its lists name.
  QStringList AnchoredRoots;
  // The folders those roots' anchors held when the run ended: the report window's Delete
  // deletes below a root only while its path still leads to the same folder.
  QHash<QString, platform::FileIdentity> AnchoredIdentities;
};

}  // namespace qv::engine
