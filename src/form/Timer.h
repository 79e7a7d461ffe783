// A repeating timer on the one event loop, with or without a window.
#pragma once

#include <QTimer>

#include "form/Control.h"

namespace qv::form {

class Timer : public Control {
  Q_OBJECT
 public:
  Timer(const QString& name, Form* owner = nullptr);
  bool TimerEnabled() const { return timer_enabled_; }
  // Enabled starts the timer and disabled stops it.
  void SetTimerEnabled(bool on);
  int Interval() const { return interval_; }
  void SetInterval(int ms);
  // Runs one tick now, as the clock would (tests drive countdowns with it).
  void Fire();
  std::function<void()> OnTimer;

 private:
  QTimer timer_;
  bool timer_enabled_ = false;
  int interval_ = 1000;
};

}  // namespace qv::form
