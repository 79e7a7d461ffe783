// Places that are live or taken away, with the number of live places before any of them
// in logarithmic time (a Fenwick tree): positions in a list from which entries go.
#pragma once

#include <vector>

namespace qv::ui {

class LiveCounts {
 public:
  // `n` places, all live.
  void Reset(int n) {
    live_.assign(n, 1);
    tree_.assign(n + 1, 0);
    for (int i = 1; i <= n; ++i) {  // a tree of ones, built in one pass
      tree_[i] += 1;
      if (const int up = i + (i & -i); up <= n) tree_[up] += tree_[i];
    }
  }
  int Size() const { return static_cast<int>(live_.size()); }
  bool Live(int place) const { return live_[place] != 0; }
  // Live places before `place`.
  int LiveBefore(int place) const {
    int sum = 0;
    for (int i = place; i > 0; i -= i & -i) sum += tree_[i];
    return sum;
  }
  // The live place with `count` live places before it; Size() when there is none.
  int LiveAfter(int count) const {
    const int n = Size();
    int step = 1;
    while (step * 2 <= n) step *= 2;
    int place = 0;
    for (int sum = 0; step > 0; step /= 2) {
      if (place + step <= n && sum + tree_[place + step] <= count) {
        place += step;
        sum += tree_[place];
      }
    }
    return place < n && live_[place] ? place : n;
  }
  void Remove(int place) {
    live_[place] = 0;
    for (int i = place + 1; i <= Size(); i += i & -i) --tree_[i];
  }

 private:
  std::vector<char> live_;
  std::vector<int> tree_;
};

}  // namespace qv::ui
