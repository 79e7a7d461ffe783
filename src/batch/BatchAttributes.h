// How a batch row's columns stand for option check boxes, shared by applying a row to the
// options and capturing the options into a row. The attribute mask (column 4) has one bit per
// attribute box.
#pragma once

#include "ui/MainSyncForm.h"

namespace qv::ui {

struct AttributeBit {
  int bit;
  form::CheckBox TMainSyncForm::*box;
};

inline constexpr AttributeBit kAttributeBits[] = {
    {32, &TMainSyncForm::CheckArchive},
    {1, &TMainSyncForm::CheckReadOnly},
    {4, &TMainSyncForm::CheckSystem},
    {2, &TMainSyncForm::CheckHidden},
};

// A flag column ("-1" or empty) and the check box it stands for.
struct FlagColumn {
  int col;
  form::CheckBox TMainSyncForm::*box;
};

}  // namespace qv::ui
