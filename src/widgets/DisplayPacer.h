// Paces what the window shows while the program is busy. A run changes its counters, gauges,
// current file name, status line, panes and report lists for every file it copies, and
// showing each change on the screen costs a relayout and a repaint (a progress bar repaints
// at once, before the change returns). While busy, a view whose control changed asks to be
// brought up to date later instead; every view that asked is brought up to date together, at
// most about 30 times a second. When the busy section ends, everything held back shows at
// once, so the window always ends showing the controls' final state.
//
// The controls themselves always hold their exact state; only the views lag, and never by
// more than one interval.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

namespace qv::widgets {

class DisplayPacer : public QObject {
 public:
  // The shortest time between two showings of held-back changes.
  static constexpr int kIntervalMs = 33;

  static DisplayPacer& Instance();

  // Called by a view whose control changed. While the program is busy the change is held
  // back: `show` runs when it is due (once, however often the view asked meanwhile) and the
  // answer is true. Otherwise, and while held-back changes are being shown, the answer is
  // false and the view shows the change itself.
  bool Defer(QObject* view, std::function<void()> show);
  // Shows every held-back change now.
  void ShowAll();
  bool Busy() const;

 private:
  explicit DisplayPacer(QObject* parent);
  void BusyChanged(bool busy);

  struct Waiting {
    QPointer<QObject> view;
    std::function<void()> show;
  };
  std::vector<Waiting> waiting_;
  QHash<const QObject*, int> waiting_index_;
  QTimer timer_;
  QElapsedTimer since_shown_;
  bool showing_ = false;
};

}  // namespace qv::widgets
