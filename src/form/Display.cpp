/*
 * Holds a gauge's progress and range and a splitter's part sizes, with changed emitted only when a
 * stored value differs.
 */
#include "form/Display.h"

#include <algorithm>

namespace qv::form {

void Gauge::SetProgress(int value) {
  // std::clamp needs ordered bounds, so a maximum below the minimum counts as the minimum.
  value = std::clamp(value, min_value_, std::max(min_value_, max_value_));
  if (progress_ == value) return;
  progress_ = value;
  Changed();
}

void Gauge::SetMaxValue(int value) {
  if (max_value_ == value) return;
  max_value_ = value;
  progress_ = std::clamp(progress_, min_value_, std::max(min_value_, max_value_));
  Changed();
}

void Gauge::SetMinValue(int value) {
  if (min_value_ == value) return;
  min_value_ = value;
  progress_ = std::max(progress_, min_value_);
  Changed();
}

int Gauge::PercentDone() const {
  const long long span = static_cast<long long>(max_value_) - min_value_;
  if (span <= 0) return 0;
  // Rounds down: progress 2 in 0 to 3 gives 200 / 3 = 66.
  return static_cast<int>((static_cast<long long>(progress_ - min_value_) * 100) / span);
}

void Splitter::SetSizes(const QList<int>& sizes) {
  if (sizes == sizes_) return;
  sizes_ = sizes;
  Changed();
}

void Splitter::UserSetSizes(const QList<int>& sizes) {
  if (!Enabled() || sizes == sizes_) return;
  sizes_ = sizes;
  // Unlike SetSizes, a drag runs OnMoved, which already sees the new sizes.
  if (OnMoved) OnMoved();
  Changed();
}

}  // namespace qv::form
