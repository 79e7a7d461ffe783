// The deletion warning: a modal countdown shown before unmatched target items are
// deleted. Left alone it continues by itself when the count reaches zero.
#pragma once

#include <cstdint>

#include "form/Buttons.h"
#include "form/Display.h"
#include "form/Form.h"
#include "form/Timer.h"
#include "ui/ControlMacros.h"

namespace qv::engine {

class TFileDelTimer : public form::Form {
 public:
  // Outcomes of Execute.
  static constexpr int kDelete = 1;
  static constexpr int kKeep = 2;

  TFileDelTimer();

  // What becomes of the items: deleted, or moved aside with kept versions on.
  enum class Fate { kDeleted, kMovedToVersions, kMovedToTrash };

  // Shows the warning for `item_count` items, counting down from `seconds`. The manual
  // choice is offered only when `manual_allowed` (not during a batch run).
  int Execute(int seconds, int item_count, bool manual_allowed, Fate fate = Fate::kDeleted);
  // The warning of a deletion that takes a large share of the target: `files` of the
  // target's `target_files` files, in red, and no countdown; only Continue deletes.
  int ExecuteMassDeletion(int64_t files, int64_t target_files, int percent, bool manual_allowed,
                          Fate fate = Fate::kDeleted);
  // The user chose to delete by hand from the report list.
  bool ManualDeleteChosen() const { return manual_chosen_; }

  QV_CONTROL(Label, Label5);  // number of unmatched items
  QV_CONTROL(Label, Label1);  // "UnMatched file(s) and/or folder(s) in"
  QV_CONTROL(Label, Label2);  // "target will be deleted in" (or moved to versions, the trash)
  QV_CONTROL(Label, Label4);  // seconds left
  QV_CONTROL(Label, Label3);  // "seconds!"
  QV_CONTROL(Button, Button1);
  QV_CONTROL(Button, Button2);
  QV_CONTROL(Button, ManualDeleteUnMatched);
  QV_CONTROL(Timer, Timer1);

 private:
  void Timer1Timer();
  bool manual_chosen_ = false;
  int seconds_left_ = 0;  // Label4 shows it while the countdown runs
};

}  // namespace qv::engine
