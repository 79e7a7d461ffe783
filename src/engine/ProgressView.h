// What the engine shows while it works. The main window implements it on its labels
// and gauges; nothing in the engine writes a display control any other way.
#pragma once

#include <QString>
#include <cstdint>

namespace qv::engine {

enum class CursorKind { Busy, Idle };

class ProgressView {
 public:
  virtual ~ProgressView() = default;
  // Shows a text in the status line; "Ready" is ignored while a run is in progress.
  virtual void StatusMsg(const QString& text) = 0;
  // Opens (Busy) or closes (Idle) a busy section; polls for a stop first.
  virtual void SetCursor(CursorKind kind) = 0;
  // Starts the elapsed-time display of a run.
  virtual void StartTimingEvent() = 0;
  // Writes every run counter label from the run context.
  virtual void ShowCounters() = 0;
  virtual void SetFolderGauge(int64_t position, int64_t maximum) = 0;
  virtual void SetDirGauge(int percent) = 0;
  virtual void SetFileGauge(int percent) = 0;
  // The file being worked on ("none" and 0 when idle) and its place in the folder.
  virtual void SetCurrentFile(const QString& name, int64_t size) = 0;
  virtual void SetFolderFileCounts(int64_t current, int64_t total) = 0;
  // Free space of the target (TargetFreeSpace of the run; -1 unknown).
  virtual void ShowTargetFreeSpace() = 0;
  virtual void SetSyncPaths(const QString& source, const QString& target) = 0;
  // Progress in the application title while minimized.
  virtual void ShowTitleProgress(const QString& text) = 0;
};

}  // namespace qv::engine
