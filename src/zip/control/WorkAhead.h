// Work done ahead for the one operation that runs on the calling thread: the data of the
// files going into an archive is compressed, and the entries coming out are unpacked, on a
// few worker threads while the operation itself still writes, raises its events and decides
// everything in its own order. A piece of work that the operation reaches before a worker
// started it is done by the operation itself, so it never waits for work not begun, and the
// result of a piece is used only when the operation finds its input unchanged.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::zip::internal {

class WorkAhead {
 public:
  // Runs piece `index` on the worker numbered `worker` (0 .. Workers() - 1).
  using Work = std::function<void(int index, int worker)>;

  WorkAhead() = default;
  ~WorkAhead();
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;

  // The workers a batch runs on; started on first use, kept for later batches.
  void SetWorkers(int count);
  int Workers() const { return worker_count_; }

  // Starts a batch of `costs.size()` pieces, begun in order. A worker begins a piece only
  // while the costs of the results held (begun and not released) stay within `budget`, so
  // that the work ahead never holds more than that in memory.
  void Start(std::vector<int64_t> costs, int64_t budget, Work work);
  // The operation reaches piece index: true when a worker has done it (waiting while one is
  // at it); false when no worker began it, and then none will: the caller does it itself.
  bool Take(int index);
  // The result of piece index is no longer held.
  void Release(int index);
  // The operation passed piece index by without needing it: a piece not begun never will
  // be. True when no worker is at it (the caller may let its result go), false while one is.
  bool Drop(int index);
  // Ends the batch: pieces not begun are not begun any more; returns when none is running.
  void Finish();

 private:
  enum class State { kWaiting, kRunning, kDone, kTaken };
  void Run(int worker);

  int worker_count_ = 0;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable piece_done_;
  bool quitting_ = false;
  // The batch.
  Work work_;
  std::vector<int64_t> costs_;
  std::vector<State> states_;
  std::vector<bool> held_;
  int next_ = 0;
  int running_ = 0;
  int waiting_ = 0;  // the caller waits for a piece or for the batch to end
  int idle_ = 0;     // workers waiting for a piece
  int64_t held_cost_ = 0;
  int64_t budget_ = 0;
};

}  // namespace qv::zip::internal
