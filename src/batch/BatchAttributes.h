// The attribute mask of a batch row (column 4): one bit per attribute check box, the same
// when a row is applied to the options and when the options are captured into a row.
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

}  // namespace qv::ui
