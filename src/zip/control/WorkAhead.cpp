#include "zip/control/WorkAhead.h"

namespace qv::zip::internal {

WorkAhead::~WorkAhead() {
  Finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quitting_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkAhead::SetWorkers(int count) {
  // Workers already started stay (those beyond the count take no work); more are started
  // when a batch needs them.
  std::lock_guard<std::mutex> lock(mutex_);
  worker_count_ = std::max(count, 0);
}

void WorkAhead::Start(std::vector<int64_t> costs, int64_t budget, Work work) {
  Finish();
  if (worker_count_ <= 0 || costs.empty()) return;
  while (int(threads_.size()) < worker_count_) {
    const int number = int(threads_.size());
    threads_.emplace_back([this, number] { Run(number); });
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ = std::move(work);
    costs_ = std::move(costs);
    states_.assign(costs_.size(), State::kWaiting);
    held_.assign(costs_.size(), false);
    next_ = 0;
    held_cost_ = 0;
    budget_ = budget;
  }
  work_ready_.notify_all();
}

bool WorkAhead::Take(int index) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (index < 0 || index >= int(states_.size())) return false;
  if (states_[index] == State::kWaiting) {
    states_[index] = State::kTaken;  // the caller does it; no worker will begin it now
    return false;
  }
  ++waiting_;
  piece_done_.wait(lock, [&] { return states_[index] != State::kRunning; });
  --waiting_;
  return states_[index] == State::kDone;
}

void WorkAhead::Release(int index) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || index >= int(held_.size()) || !held_[index]) return;
    held_[index] = false;
    held_cost_ -= costs_[index];
    wake = idle_ > 0;
  }
  // Room for one more piece: one idle worker is enough to take it.
  if (wake) work_ready_.notify_one();
}

bool WorkAhead::Drop(int index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || index >= int(states_.size())) return true;
    if (states_[index] == State::kWaiting) states_[index] = State::kTaken;
    if (states_[index] == State::kRunning) return false;
  }
  Release(index);
  return true;
}

void WorkAhead::Finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  next_ = int(states_.size());
  ++waiting_;
  piece_done_.wait(lock, [&] { return running_ == 0; });
  --waiting_;
  work_ = nullptr;
  costs_.clear();
  states_.clear();
  held_.clear();
  held_cost_ = 0;
  next_ = 0;
}

void WorkAhead::Run(int worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The next piece not taken by the caller, once the results held leave room for it (a
    // piece larger than the whole budget still runs when nothing else is held).
    ++idle_;
    work_ready_.wait(lock, [&] {
      if (quitting_) return true;
      if (worker >= worker_count_) return false;
      while (next_ < int(states_.size()) && states_[next_] != State::kWaiting) ++next_;
      if (next_ >= int(states_.size())) return false;
      return held_cost_ == 0 || held_cost_ + costs_[next_] <= budget_;
    });
    --idle_;
    if (quitting_) return;
    const int index = next_++;
    states_[index] = State::kRunning;
    held_[index] = true;
    held_cost_ += costs_[index];
    ++running_;
    const Work work = work_;
    lock.unlock();
    work(index, worker);
    lock.lock();
    states_[index] = State::kDone;
    --running_;
    // Waking the caller costs a system call: only when it waits.
    if (waiting_ > 0) piece_done_.notify_all();
  }
}

}  // namespace qv::zip::internal
