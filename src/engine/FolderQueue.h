// The folder queue of a run: the folder pairs in the order the walk takes them (a folder
// before the folders below it), laid out before anything is copied. In a batch run each item's
// pairs are followed by an end mark, also for an item that was refused and queued no pair, so
// that the walk stays in step with the batch list's rows.
#pragma once

#include <QString>
#include <cstddef>
#include <deque>

namespace qv::engine {

struct QueuedFolder {
  QString source;
  QString target;
  // The end of a batch item rather than a pair (source and target empty).
  bool item_end = false;
};

class FolderQueue {
 public:
  void AddPair(const QString& source, const QString& target) {
    entries_.push_back({source, target, false});
  }
  void AddItemEnd() { entries_.push_back({{}, {}, true}); }

  bool Empty() const { return entries_.empty(); }
  std::size_t Size() const { return entries_.size(); }
  const QueuedFolder& operator[](std::size_t i) const { return entries_[i]; }
  const QueuedFolder& Front() const { return entries_.front(); }
  // Whether the queue begins with a folder pair (not with an item's end mark).
  bool StartsWithPair() const { return !entries_.empty() && !entries_.front().item_end; }
  // The pairs before the first end mark (all of them without one).
  std::size_t PairsOfItem() const {
    std::size_t n = 0;
    while (n < entries_.size() && !entries_[n].item_end) ++n;
    return n;
  }

  QueuedFolder TakeFront() {
    QueuedFolder front = std::move(entries_.front());
    entries_.pop_front();
    return front;
  }
  // Drops the pairs of the current item, up to (not including) its end mark; returns how
  // many pairs went.
  std::size_t DropItemPairs() {
    std::size_t dropped = 0;
    while (!entries_.empty() && !entries_.front().item_end) {
      entries_.pop_front();
      ++dropped;
    }
    return dropped;
  }
  void Clear() { entries_.clear(); }

 private:
  std::deque<QueuedFolder> entries_;
};

}  // namespace qv::engine
