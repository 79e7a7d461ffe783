// The keeper of replaced and deleted files on its own, on a real temporary tree and through
// the fault-injecting platform: what it moves where, what it says, and that a file it cannot
// move aside stays where it is.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "engine/VersionKeeper.h"
#include "platform/FaultPlatform.h"

namespace qv::engine {
namespace {

// One line the keeper said, with its number: a log line's kind in `log`, a report entry's category
// in `entries`.
struct Said {
  QString text;
  int kind;
};

// Stands in for the run's report and stores what the keeper passes to it in memory. Recorded and
// shown failures go to separate lists, so a test can require that a failure reached both.
class Recorder : public RunReport {
 public:
  void LogEvent(const QString& text, int kind) override { log.push_back({text, kind}); }
  void AddReportEntry(QString name, QString folder, QString, QString, QString action,
                      int category) override {
    entries.push_back({folder + name + u' ' + action, category});
  }
  void RecordFailure(const QString& text, bool) override { failures.append(text); }
  void ShowFailure(const QString& text) override { shown.append(text); }

  std::vector<Said> log;
  std::vector<Said> entries;
  QStringList failures;
  QStringList shown;
};

class VersionKeeperTest : public ::testing::Test {
 protected:
  // The target folder must exist on disk before AnchorFolder is called on it; the anchor is given
  // without the trailing slash that `root` carries.
  VersionKeeperTest() : faults(platform::DefaultPlatform()) {
    root = dir.path() + "/target/";
    QDir().mkpath(root + "docs");
    Write(root + "docs/a.txt", "old a");
    keeper.AddRoot(root);
    // The run's trees are reached from their anchored roots.
    EXPECT_EQ(faults.AnchorFolder(dir.path().toStdString() + "/target"), platform::kOk);
  }
  // The body runs before the members are destroyed, so the anchors are released while the
  // temporary tree still exists.
  ~VersionKeeperTest() override { faults.ReleaseAnchors(); }

  static void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A file that cannot be opened reads as "<missing>", which keeps it distinct from an empty file.
  static QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  // The folder name follows from the keeper's fixed clock: 4 January 2027, 10:15:00 gives
  // "2027-01-04 101500".
  QString Stamped() const { return root + ".quorvane-versions/2027-01-04 101500/"; }

  // Declared first and so destroyed last: the tree outlives the platform and the keeper that work
  // in it.
  QTemporaryDir dir;
  QString root;
  platform::FaultPlatform faults;
  Recorder report;
  // Must stay below `faults` and `report`, since members are initialized in declaration order and
  // the keeper is built from both.
  VersionKeeper keeper{faults, report, [] {
                         return QDateTime(QDate(2027, 1, 4), QTime(10, 15, 0));
                       }};
  KeepOptions versions{true, KeptPlace::kVersionsFolder, 0, 0};
};

TEST_F(VersionKeeperTest, AFileIsMovedIntoTheRunsStampFolderWithItsRelativePath) {
  QString action, kept_at;
  EXPECT_EQ(keeper.Keep(versions, root + "docs/a.txt", {}, &action, &kept_at),
            VersionKeeper::Outcome::kKept);
  EXPECT_EQ(action, VersionKeeper::kMovedToVersions);
  EXPECT_EQ(kept_at, Stamped() + "docs/a.txt");
  EXPECT_EQ(Read(Stamped() + "docs/a.txt"), "old a");
  EXPECT_FALSE(QFile::exists(root + "docs/a.txt"));
  // An ASSERT, because the next line indexes the first entry.
  ASSERT_EQ(report.log.size(), 1u);
  EXPECT_EQ(report.log[0].text, "    Kept " + root + "docs/a.txt in " + kept_at);
  EXPECT_TRUE(report.failures.isEmpty());
}

TEST_F(VersionKeeperTest, AFileThatCannotBeMovedAsideStaysAndIsReportedAsAFailure) {
  // The fault stays armed for the whole test, so the later KeepReplaced call meets it too.
  faults.Fail(platform::FaultOp::kRename, "a.txt", EACCES);
  EXPECT_EQ(keeper.Keep(versions, root + "docs/a.txt", {}), VersionKeeper::Outcome::kFailed);
  EXPECT_EQ(Read(root + "docs/a.txt"), "old a");
  // The label has 20 characters and is padded to 26, so six spaces stand before the path.
  const QString said = QStringLiteral("Could Not Keep File:").leftJustified(26) + root +
                       "docs/a.txt";
  EXPECT_EQ(report.failures, QStringList{said});
  EXPECT_EQ(report.shown, QStringList{said});
  // ...and the copy that was to replace it must not: KeepReplaced says no.
  EXPECT_FALSE(keeper.KeepReplaced(versions, (root + "docs/a.txt").toStdString(), {}));
  EXPECT_EQ(Read(root + "docs/a.txt"), "old a");
}

TEST_F(VersionKeeperTest, AFailedCopyGivesTheKeptFileItsNameBackAndOnlyWhileTheNameIsFree) {
  const std::string a = (root + "docs/a.txt").toStdString();
  ASSERT_TRUE(keeper.KeepReplaced(versions, a, {}));
  EXPECT_FALSE(QFile::exists(root + "docs/a.txt"));
  // Only the original path is passed; the keeper itself remembers where it put the file.
  keeper.RestoreReplaced(a);
  EXPECT_EQ(Read(root + "docs/a.txt"), "old a");

  // A copy that did take the name stays; the kept file stays kept.
  ASSERT_TRUE(keeper.KeepReplaced(versions, a, {}));
  // Takes the name between keeping and restoring, as a finished copy would; the restore must then
  // leave both files alone.
  Write(root + "docs/a.txt", "new a");
  keeper.RestoreReplaced(a);
  EXPECT_EQ(Read(root + "docs/a.txt"), "new a");
  EXPECT_EQ(Read(Stamped() + "docs/a.txt"), "old a");
}

TEST_F(VersionKeeperTest, OffOrOutsideEveryRootNothingIsKeptAndAReplacementIsRefused) {
  KeepOptions off = versions;
  off.keep = false;
  EXPECT_EQ(keeper.Keep(off, root + "docs/a.txt", {}), VersionKeeper::Outcome::kNotKept);
  // True means the caller may overwrite: with keeping switched off there is nothing to save first.
  // Keep returns kNotKept both here and for the outside file below, so only KeepReplaced tells the
  // two cases apart.
  EXPECT_TRUE(keeper.KeepReplaced(off, (root + "docs/a.txt").toStdString(), {}));
  EXPECT_EQ(Read(root + "docs/a.txt"), "old a");

  // A file below no root of the run has no versions folder: it is not replaced unkept.
  const QString outside = dir.path() + "/elsewhere.txt";
  Write(outside, "outside");
  EXPECT_EQ(keeper.Keep(versions, outside, {}), VersionKeeper::Outcome::kNotKept);
  EXPECT_FALSE(keeper.KeepReplaced(versions, outside.toStdString(), {}));
  EXPECT_EQ(Read(outside), "outside");
  // The count covers all four calls above, so having the option off does not add a failure of its
  // own.
  EXPECT_EQ(report.failures.size(), 1);
}

TEST_F(VersionKeeperTest, TheVersionsNameIsReservedOnlyAtARootWhileVersionsGoThere) {
  struct Case {
    KeepOptions options;
    const char* path;
    bool reserved;
  } cases[] = {
      {versions, ".quorvane-versions", true},
      {versions, ".quorvane-versions/", true},
      {versions, "docs/.quorvane-versions", false},
      {{false, KeptPlace::kVersionsFolder, 0, 0}, ".quorvane-versions", false},
      {{true, KeptPlace::kTrash, 0, 0}, ".quorvane-versions", false},
  };
  for (const Case& c : cases) {
    // The path is joined to the root, so the first two cases differ only by a trailing slash, and
    // "docs/" puts the same name one level too deep to be reserved.
    EXPECT_EQ(VersionKeeper::IsReservedPath(c.options, root + c.path, root), c.reserved)
        << c.path;
  }
}

}  // namespace
}  // namespace qv::engine
