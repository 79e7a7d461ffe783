#include "widgets/DisplayPacer.h"

#include <QCoreApplication>
#include <algorithm>

#include "form/Services.h"

namespace qv::widgets {

DisplayPacer& DisplayPacer::Instance() {
  // Owned by the application object, so its timer goes before the event loop does.
  static QPointer<DisplayPacer> instance;
  if (!instance) instance = new DisplayPacer(QCoreApplication::instance());
  return *instance;
}

DisplayPacer::DisplayPacer(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &DisplayPacer::ShowAll);
  since_shown_.start();
  form::Application::SetBusyObserver([self = QPointer<DisplayPacer>(this)](bool busy) {
    if (self) self->BusyChanged(busy);
  });
}

bool DisplayPacer::Busy() const { return form::Services::App().Busy(); }

bool DisplayPacer::Defer(QObject* view, std::function<void()> show) {
  if (showing_ || !Busy()) return false;
  if (auto found = waiting_index_.constFind(view); found != waiting_index_.cend()) {
    Waiting& waiting = waiting_[static_cast<size_t>(*found)];
    // A view gone since it asked may have left its address to a new one.
    if (waiting.view == view) return true;
    waiting = {view, std::move(show)};
    return true;
  }
  waiting_index_.insert(view, static_cast<int>(waiting_.size()));
  waiting_.push_back({view, std::move(show)});
  if (!timer_.isActive()) {
    // The first change after a quiet spell shows at the next turn of the event loop; later
    // ones wait for the rest of the interval.
    const qint64 left = kIntervalMs - since_shown_.elapsed();
    timer_.start(static_cast<int>(std::clamp<qint64>(left, 0, kIntervalMs)));
  }
  return true;
}

void DisplayPacer::ShowAll() {
  timer_.stop();
  if (showing_) return;
  showing_ = true;
  // Views are shown in the order they first asked; one that a view shown changes meanwhile
  // shows itself at once (nothing is held back while showing).
  std::vector<Waiting> due;
  due.swap(waiting_);
  waiting_index_.clear();
  for (Waiting& item : due) {
    if (item.view) item.show();
  }
  showing_ = false;
  since_shown_.restart();
}

void DisplayPacer::BusyChanged(bool busy) {
  if (!busy) ShowAll();
}

}  // namespace qv::widgets
