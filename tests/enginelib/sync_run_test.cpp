// The run's folder walk on real temporary trees, with the window's steps played by a fake that
// records what the walk asks of it: the queue's layout, batch items and their end marks, a
// stop, the removal of created folders and the options each pair runs under.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <set>

#include "engine/SyncRun.h"
#include "platform/FaultPlatform.h"
#include "platform/QtText.h"

namespace qv::engine {
namespace {

class NoView final : public ProgressView {
 public:
  void StatusMsg(const QString&) override {}
  void SetCursor(CursorKind) override {}
  void StartTimingEvent() override {}
  void ShowCounters() override {}
  void SetFolderGauge(int64_t, int64_t) override {}
  void SetDirGauge(int) override {}
  void SetFileGauge(int) override {}
  void SetCurrentFile(const QString&, int64_t) override {}
  void SetFolderFileCounts(int64_t, int64_t) override {}
  void ShowTargetFreeSpace() override {}
  void SetSyncPaths(const QString&, const QString&) override {}
  void ShowTitleProgress(const QString&) override {}
};

struct BatchRow {
  QString source;
  QString target;
  int applied = 0;  // what applying the row gives (0 applied)
  bool guard_refuses = false;
  bool delete_unmatched = false;  // the option the row sets
};

// The window's steps: every call that matters is written to `calls`.
class FakeSteps final : public RunSteps {
 public:
  FakeSteps(SyncRun& run, platform::Platform& fs) : run_(run), fs_(fs) {}

  SyncOptions ReadOptions() override { return controls; }
  bool StopAsked() override { return stop; }
  StepResult FinishPendingRows() override { return StepResult::kDone; }
  bool TakePendingStop() override { return false; }
  bool PreReport() override { return false; }

  int BatchRowCount() override { return static_cast<int>(rows.size()) + 1; }
  bool BatchRowHasFolders(int row) override {
    return !Row(row).source.isEmpty() && !Row(row).target.isEmpty();
  }
  int CurrentBatchRow() override { return 1; }
  std::optional<int> ApplyBatchRow(int row, bool laying_out) override {
    calls.push_back(QStringLiteral("apply %1%2").arg(row).arg(laying_out ? " (lay out)" : ""));
    controls.delete_unmatched = Row(row).delete_unmatched;
    return Row(row).applied;
  }
  BatchItemFolders PrepareBatchItem(int row, const SyncOptions&) override {
    return {false, Row(row).source, Row(row).target};
  }
  void SayBatchItemNotRun(int row) override {
    calls.push_back(QStringLiteral("not run %1").arg(row));
  }
  FolderRules SourceWalkRules(bool hidden_folders) override {
    FolderRules rules;
    rules.hidden_folders = hidden_folders;
    rules.stop = [this] { return stop; };
    rules.left_out_of_source = [this](const QString& s) { return s == left_out; };
    rules.unlisted = [this](const QString& source, const QString&, int error) {
      calls.push_back(QStringLiteral("unlisted %1 %2").arg(Name(source)).arg(error));
    };
    return rules;
  }

  void BeginItem(const QueuedFolder& front) override {
    calls.push_back("begin " + Name(front.target));
    guard_target_ = front.target;
  }
  bool PassesGuard() override {
    for (const BatchRow& r : rows)
      if (r.target == guard_target_ && r.guard_refuses) return false;
    return true;
  }
  void SkipItem() override {
    calls.push_back(QStringLiteral("skip"));
    run_.Queue().DropItemPairs();
  }
  bool EndItem() override {
    calls.push_back(QStringLiteral("end"));
    return true;
  }
  void BeforeCreatedFoldersGo() override { calls.push_back(QStringLiteral("removing created")); }

  void AdvanceFolderGauge() override {}
  void SourceVanished(const QString& target) override {
    calls.push_back("vanished " + Name(target));
  }
  void SourceUnlisted(const QString& source, const QString&) override {
    calls.push_back("unlisted " + Name(source));
  }
  int ListSource(const QString&) override { return 0; }
  int64_t SourceEntryCount() override { return 1; }
  void DropSourceListing() override {}
  bool TargetFolderExists(const QString& target) override { return fs_.FolderExists(Std(target)); }
  void PassFolder(const QString&) override {}
  bool MakeTargetFolder(const QString& target) override {
    if (fs_.FolderExists(Std(target))) return true;
    if (!QDir().mkpath(target)) return false;
    run_.CreatedFolders().push_back(target);
    return true;
  }
  void RemoveLeftoverTemporaries(const QString&) override {}
  StepResult SyncPair(const QString& source, const QString& target) override {
    calls.push_back("sync " + Name(source));
    const SyncOptions* during = run_.PairOptions();
    EXPECT_NE(during, nullptr);
    seen_delete_unmatched.push_back(during ? during->delete_unmatched : false);
    if (on_sync) return on_sync(source, target);
    return StepResult::kDone;
  }

  // The last path component (enough to tell the test's folders apart).
  static QString Name(const QString& path) { return path.section('/', -1); }

  SyncOptions controls;
  std::vector<BatchRow> rows;
  QString left_out;
  bool stop = false;
  std::vector<QString> calls;
  std::vector<bool> seen_delete_unmatched;
  std::function<StepResult(const QString& source, const QString& target)> on_sync;

 private:
  const BatchRow& Row(int row) const { return rows.at(static_cast<std::size_t>(row - 1)); }

  SyncRun& run_;
  platform::Platform& fs_;
  QString guard_target_;
};

void MakeFolders(const QString& root, const QStringList& folders) {
  for (const QString& f : folders) ASSERT_TRUE(QDir().mkpath(root + '/' + f)) << f.toStdString();
}

// The paths of the queue's pairs below `root`, in queue order ("|" for an end mark).
std::vector<QString> QueuedBelow(const FolderQueue& queue, const QString& root) {
  std::vector<QString> out;
  for (std::size_t i = 0; i < queue.Size(); ++i)
    out.push_back(queue[i].item_end ? QStringLiteral("|") : queue[i].source.mid(root.size() + 1));
  return out;
}

// Every folder comes after its parent, and the folders below it follow it at once.
bool IsPreOrder(const std::vector<QString>& order) {
  for (std::size_t i = 0; i < order.size(); ++i) {
    const QString below = order[i].isEmpty() ? QString() : order[i] + '/';
    std::size_t j = i + 1;
    while (j < order.size() && (below.isEmpty() || order[j].startsWith(below))) ++j;
    for (std::size_t k = j; k < order.size(); ++k)
      if (below.isEmpty() || order[k].startsWith(below)) return false;
  }
  return true;
}

TEST(SyncRunTest, TheQueueHoldsTheSourceTreeInPreOrderWithoutWhatTheWalkLeavesOut) {
  QTemporaryDir dir;
  const QString src = dir.path() + "/src";
  MakeFolders(src, {"a/a1/a11", "a/a2", "b", ".hidden/inner", "into", "broken/below"});
  ASSERT_EQ(::symlink((src + "/a").toUtf8().constData(), (src + "/link-to-a").toUtf8().constData()),
            0);
  platform::FaultPlatform fs(platform::DefaultPlatform());
  fs.Fail(platform::FaultOp::kList, "broken", EIO);

  struct Case {
    bool hidden;
    std::set<QString> queued;
  } cases[] = {
      {false, {"", "a", "a/a1", "a/a1/a11", "a/a2", "b", "broken"}},
      {true, {"", "a", "a/a1", "a/a1/a11", "a/a2", "b", "broken", ".hidden", ".hidden/inner"}},
  };
  for (const Case& c : cases) {
    SyncRun run;
    FakeSteps steps(run, fs);
    steps.left_out = src + "/into";  // the target inside the source
    steps.controls.check_hidden = c.hidden;
    RunContext context;
    NoView view;
    const int64_t subs = run.LayOutTree(fs, steps, context, view, src, dir.path() + "/dst");

    std::vector<QString> order;
    for (std::size_t i = 0; i < run.Queue().Size(); ++i)
      order.push_back(run.Queue()[i].source == src ? QString()
                                                   : run.Queue()[i].source.mid(src.size() + 1));
    EXPECT_EQ(std::set<QString>(order.begin(), order.end()), c.queued) << "hidden " << c.hidden;
    EXPECT_EQ(order.size(), c.queued.size());
    EXPECT_TRUE(IsPreOrder(order));
    EXPECT_EQ(subs, static_cast<int64_t>(c.queued.size()) - 1);
    EXPECT_EQ(context.FoldersRemaining, subs);
    // A folder whose sub-folders cannot be listed is queued itself and said once.
    EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(),
                         QStringLiteral("unlisted broken %1").arg(EIO)),
              1);
    // Each pair's target mirrors its source.
    for (std::size_t i = 0; i < run.Queue().Size(); ++i)
      EXPECT_EQ(run.Queue()[i].target.mid(dir.path().size() + 4),
                run.Queue()[i].source.mid(src.size()));
  }
}

TEST(SyncRunTest, AStopWhileTheQueueIsLaidOutLeavesNoQueue) {
  QTemporaryDir dir;
  MakeFolders(dir.path() + "/src", {"a", "b", "c"});
  SyncRun run;
  FakeSteps steps(run, platform::DefaultPlatform());
  steps.stop = true;
  RunContext context;
  NoView view;
  EXPECT_EQ(run.LayOutTree(platform::DefaultPlatform(), steps, context, view, dir.path() + "/src",
                           dir.path() + "/dst"),
            -1);
}

// Rows: 1 runs, 2 names no folders (no end mark), 3 cannot be applied, 4 is refused by the
// guard, 5 runs.
TEST(SyncRunTest, EachBatchItemEndsWithAMarkAndARefusedItemsPairsAreDropped) {
  QTemporaryDir dir;
  const QString r = dir.path();
  MakeFolders(r, {"s1", "s3", "s4", "s5"});
  platform::Platform& fs = platform::DefaultPlatform();
  SyncRun run;
  FakeSteps steps(run, fs);
  steps.controls.run_batch_list = true;
  steps.rows = {{r + "/s1", r + "/t1"},
                {{}, {}},
                {r + "/s3", r + "/t3", 1},
                {r + "/s4", r + "/t4", 0, true},
                {r + "/s5", r + "/t5"}};
  RunContext context;
  NoView view;
  run.LayOutBatch(fs, steps, context, view);
  EXPECT_EQ(QueuedBelow(run.Queue(), r),
            (std::vector<QString>{"s1", "|", "|", "s4", "|", "s5", "|"}));
  EXPECT_EQ(steps.calls,
            (std::vector<QString>{"apply 1 (lay out)", "apply 3 (lay out)", "not run 3",
                                  "apply 4 (lay out)", "apply 5 (lay out)"}));

  steps.calls.clear();
  EXPECT_EQ(run.Walk(fs, steps, context, view), StepResult::kDone);
  EXPECT_EQ(steps.calls,
            (std::vector<QString>{"begin t1", "sync s1", "end", "removing created", "apply 3",
                                  "end", "apply 4", "begin t4", "skip", "end", "apply 5",
                                  "begin t5", "sync s5", "end", "removing created", "apply 1"}));
  EXPECT_TRUE(run.Queue().Empty());
  // The created target folders of each item went with its end (they stayed empty).
  EXPECT_FALSE(QDir(r + "/t1").exists());
  EXPECT_FALSE(QDir(r + "/t4").exists());
  EXPECT_EQ(run.PairOptions(), nullptr);
}

TEST(SyncRunTest, NothingIsWalkedAfterAStop) {
  struct Case {
    const char* how;
    bool asked;  // a stop asked after the second pair (else that pair's step stops the run)
  } cases[] = {{"stop asked", true}, {"step stopped", false}};
  for (const Case& c : cases) {
    QTemporaryDir dir;
    MakeFolders(dir.path() + "/src", {"a", "b", "c"});
    platform::Platform& fs = platform::DefaultPlatform();
    SyncRun run;
    FakeSteps steps(run, fs);
    int synced = 0;
    steps.on_sync = [&](const QString&, const QString&) {
      if (++synced < 2) return StepResult::kDone;
      if (c.asked) {
        steps.stop = true;
        return StepResult::kDone;
      }
      return StepResult::kStopped;
    };
    RunContext context;
    NoView view;
    run.Queue().AddPair(dir.path() + "/src/a", dir.path() + "/dst/a");
    run.Queue().AddPair(dir.path() + "/src/b", dir.path() + "/dst/b");
    run.Queue().AddPair(dir.path() + "/src/c", dir.path() + "/dst/c");
    EXPECT_EQ(run.Walk(fs, steps, context, view), StepResult::kStopped) << c.how;
    EXPECT_EQ(steps.calls, (std::vector<QString>{"begin a", "sync a", "sync b"})) << c.how;
    EXPECT_TRUE(run.Queue().Empty()) << c.how;
    EXPECT_FALSE(QDir(dir.path() + "/dst/c").exists()) << c.how;
  }
}

TEST(SyncRunTest, OnlyEmptyCreatedFoldersAreRemovedNewestFirst) {
  QTemporaryDir dir;
  const QString t = dir.path() + "/t";
  MakeFolders(t, {"a/b", "c"});
  {
    QFile kept(t + "/c/kept.txt");
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
  }
  SyncRun run;
  FakeSteps steps(run, platform::DefaultPlatform());
  // Oldest first, as the walk made them: `a` goes only because `a/b` went before it.
  run.CreatedFolders() = {t + "/a", t + "/a/b", t + "/c"};
  run.RemoveCreatedFolders(platform::DefaultPlatform(), &steps);
  EXPECT_FALSE(QDir(t + "/a").exists());
  EXPECT_TRUE(QFile::exists(t + "/c/kept.txt"));
  EXPECT_TRUE(run.CreatedFolders().empty());
  EXPECT_EQ(steps.calls, (std::vector<QString>{"removing created"}));

  // Nothing created: nothing to do, nothing shown.
  steps.calls.clear();
  run.RemoveCreatedFolders(platform::DefaultPlatform(), &steps);
  EXPECT_TRUE(steps.calls.empty());
}

TEST(SyncRunTest, EachPairRunsUnderTheOptionsOfItsStartAndEachItemUnderItsRows) {
  QTemporaryDir dir;
  const QString r = dir.path();
  MakeFolders(r, {"s1/x", "s2"});
  platform::Platform& fs = platform::DefaultPlatform();
  SyncRun run;
  FakeSteps steps(run, fs);
  steps.controls.run_batch_list = true;
  steps.controls.include_sub_folders = true;
  steps.rows = {{r + "/s1", r + "/t1", 0, false, false}, {r + "/s2", r + "/t2", 0, false, true}};
  RunContext context;
  NoView view;
  run.LayOutBatch(fs, steps, context, view);
  // The controls change in the middle of item 1's first pair: that pair does not see it.
  steps.on_sync = [&](const QString& source, const QString&) {
    if (FakeSteps::Name(source) == "s1") {
      steps.controls.delete_unmatched = true;
      EXPECT_FALSE(run.PairOptions()->delete_unmatched);
      steps.controls.delete_unmatched = false;
    }
    return StepResult::kDone;
  };
  // The walk's item ends apply the rows again: item 1's are back before it runs.
  steps.controls.delete_unmatched = false;
  EXPECT_EQ(run.PairOptions(), nullptr);
  run.Walk(fs, steps, context, view);
  // Item 1's pairs (s1, x) under row 1's options, item 2's pair (s2) under row 2's.
  EXPECT_EQ(steps.seen_delete_unmatched, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(steps.calls.back(), QStringLiteral("apply 1"));
  EXPECT_EQ(run.PairOptions(), nullptr);
}

}  // namespace
}  // namespace qv::engine
