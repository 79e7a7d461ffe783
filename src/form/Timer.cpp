/*
 * Wraps a QTimer whose timeouts go through Fire(), the same path a manual tick takes.
 */
#include "form/Timer.h"

namespace qv::form {

Timer::Timer(const QString& name, Form* owner) : Control(name, owner) {
  timer_.setInterval(interval_);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Fire(); });
}

void Timer::SetTimerEnabled(bool on) {
  if (timer_enabled_ == on) return;
  timer_enabled_ = on;
  if (on) {
    timer_.start(interval_);
  } else {
    timer_.stop();
  }
  Changed();
}

void Timer::SetInterval(int ms) {
  if (interval_ == ms) return;
  interval_ = ms;
  // On a running timer Qt begins the wait anew with this interval.
  timer_.setInterval(ms);
}

void Timer::Fire() {
  if (OnTimer) OnTimer();
}

}  // namespace qv::form
