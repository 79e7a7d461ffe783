// Labels, percentage bars and framed panels: controls that only show something.
#pragma once

#include <QList>

#include "form/Control.h"

namespace qv::form {

// A label shows its Caption.
class Label : public Control {
  Q_OBJECT
 public:
  using Control::Control;
};

// A framed panel or group box; its Caption is the frame's title.
class Panel : public Control {
  Q_OBJECT
 public:
  using Control::Control;
};

// A percentage bar from MinValue to MaxValue.
class Gauge : public Control {
  Q_OBJECT
 public:
  using Control::Control;
  int Progress() const { return progress_; }
  void SetProgress(int value);
  int MinValue() const { return min_value_; }
  int MaxValue() const { return max_value_; }
  void SetMaxValue(int value);
  void SetMinValue(int value);
  // Percentage shown, 0 to 100.
  int PercentDone() const;
  Color ForeColor() const { return fore_color_; }
  void SetForeColor(Color color) { fore_color_ = color; }

 private:
  int progress_ = 0;
  int min_value_ = 0;
  int max_value_ = 100;
  Color fore_color_ = Color::Red;
};

// A divider between two or more parts of a window that the user can drag: the sizes of
// the parts in pixels, first to last. A view shows them as far as its room allows and
// tells the control when the user drags the divider.
class Splitter : public Control {
  Q_OBJECT
 public:
  using Control::Control;
  QList<int> Sizes() const { return sizes_; }
  void SetSizes(const QList<int>& sizes);
  // The user dragged the divider.
  void UserSetSizes(const QList<int>& sizes);
  std::function<void()> OnMoved;

 private:
  QList<int> sizes_;
};

}  // namespace qv::form
