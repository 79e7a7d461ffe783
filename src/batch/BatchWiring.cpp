// Ties the batch lists' and the batch runner's handlers to the controls of the main window.
#include "ui/MainSyncForm.h"

namespace qv::ui {

void TMainSyncForm::WireBatchHandlers() {
  // The engine's batch run and the option handlers reach the runner through these.
  InitiateBatchItemHook = [this](int row) { return InitiateBatchItem(row); };
  RunBatchListClickHook = [this](form::Control* sender) { RunBatchListClick(sender); };
  // A full target drive abandons the folder and lets the batch go on while a later row
  // holds a pair to run.
  BatchItemsRemain = [this] { return BatchRowsAfterCurrent(); };

  // Batch list files.
  NewBatchFile.OnClick = [this] { NewBatchFileClick(&NewBatchFile); };
  OpenBatchFile.OnClick = [this] { OpenBatchFileClick(&OpenBatchFile); };
  SaveBatchFile.OnClick = [this] { SaveBatchFileClick(&SaveBatchFile); };
  OpenBatchForSync.OnClick = [this] { OpenBatchFileClick(&OpenBatchForSync); };

  // The run page and batch mode.
  RunBatchList.OnClick = [this] { RunBatchListClick(&RunBatchList); };
  BatchSyncGrid.OnClick = [this] { BatchSyncGridClick(); };
  ClearCurrentBatch.OnClick = [this] { ClearCurrentBatchClick(); };
  BatchFileLoadList.OnChange = [this] { BatchFileLoadListChange(); };
  BatchFileLoadList.OnClick = [this] { OpenBatchFileClick(&BatchFileLoadList); };
  BatchFileLoadList.OnKeyDown = [this](int& key, form::ShiftState shift) {
    BatchFileLoadListKeyDown(key, shift);
  };
  // A click in a file list is a choice of the single pair: batch mode ends.
  SourceFileList.OnClick = [this] { ResetBatchToggle(&SourceFileList); };
  TargetFileList.OnClick = [this] { ResetBatchToggle(&TargetFileList); };
}

}  // namespace qv::ui
