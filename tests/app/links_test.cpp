// The built program run unattended on trees holding symbolic links of every kind, with
// "Copy links as links" on and off. What the target holds afterwards is compared with the
// source by rsync (links as links, times, permissions): nothing may differ but what the
// options leave out. Links are never followed, on either side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <set>

#include "batch/Startup.h"
#include "support/ProgramRun.h"
#include "support/ExternalTools.h"
#include "support/WindowFixture.h"

namespace qv::test {
namespace {

// The text comes first and the place second, as in symlink(2). The text is stored as given and
// need not name anything that exists, which lets the cases make dangling and self-naming links. A
// failed assertion leaves only this helper; the caller carries on.
void Link(const QString& text, const QString& at) {
  ASSERT_EQ(::symlink(QFile::encodeName(text).constData(), QFile::encodeName(at).constData()), 0)
      << at.toStdString();
}

// The link's own modification time (never the time of what it names).
void SetLinkTime(const QString& at, const QDateTime& when) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT leaves the access time alone and makes the seconds field above count for nothing.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = when.toSecsSinceEpoch();
  times[1].tv_nsec = 0;
  // Without AT_SYMLINK_NOFOLLOW the call would stamp the file the link names, and it would fail on
  // a dangling or looping link.
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(at).constData(), times, AT_SYMLINK_NOFOLLOW),
            0);
}

// Gives the raw text, so a relative link reads "../f.txt" and not a resolved path. Anything that
// is not a link gives a null string. readlink adds no terminator, hence the explicit length.
QString LinkText(const QString& at) {
  char buf[4096];
  const ssize_t n = ::readlink(QFile::encodeName(at).constData(), buf, sizeof buf);
  return n < 0 ? QString() : QFile::decodeName(QByteArray(buf, static_cast<int>(n)));
}

// Every entry below a folder with what it is (a link's text, a file's bytes).
std::map<QString, QByteArray> Take(const QString& root) {
  std::map<QString, QByteArray> snap;
  // QDir::System is what makes the iterator list dangling links. Without FollowSymlinks it does
  // not descend into linked folders, so what lies behind a link never enters the snapshot.
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    const QString rel = path.mid(root.size());
    // The link test has to come first: isDir looks through a link, so to-folder would otherwise be
    // recorded as a plain folder.
    if (info.isSymLink()) {
      snap[rel] = "link:" + QFile::encodeName(LinkText(path));
    } else if (info.isDir()) {
      snap[rel] = "folder";
    } else {
      QFile f(path);
      snap[rel] = f.open(QIODevice::ReadOnly) ? "file:" + f.readAll() : "unreadable";
    }
  }
  return snap;
}

const QDateTime kOld(QDate(2023, 3, 1), QTime(8, 0, 0));
const QDateTime kNew(QDate(2024, 6, 1), QTime(9, 30, 0));

// The members are public because the layout function and the lambdas of the case table reach them
// through a LinksTest reference from outside the class.
class LinksTest : public ::testing::Test {
 public:
  LinksTest() {
    home = root.path() + "/home";
    src = root.path() + "/src";
    dst = root.path() + "/dst";
    outside = root.path() + "/outside";
  }

  // All cases share one temporary directory, so each starts by emptying it. This also drops the
  // previous settings and log, so Settings must be called afterwards.
  void Reset() {
    for (const QString& dir : {home, src, dst, outside}) {
      QDir(dir).removeRecursively();
      QDir().mkpath(dir);
    }
    // These files are bait: a run that wrote or deleted through a link would change them, and the
    // snapshot of this folder would show it.
    WriteFile(outside + "/x.txt", "outside x");
    WriteFile(outside + "/b/in-b.txt", "outside b");
  }

  void Settings(bool links, bool replicate) {
    QByteArray ini = "[File Options]\r\nCreateSubFolderOption=0\r\n";
    ini += links ? "CopyLinksAsLinks=1\r\n" : "CopyLinksAsLinks=0\r\n";
    if (replicate) {
      ini += "DeleteUnmatched=1\r\nDeleteUnmatchedWarningDelay=0\r\nReplicateFolders=1\r\n";
    }
    // The first case runs twice and expects no "Added:" in the second log, so a run's log must not
    // carry over the lines of the run before.
    ini += "[Report Options]\r\nReportLogOverwrite=1\r\nUseLogFile=1\r\n";
    if (replicate) ini += "ListUnMatchedFiles=1\r\nUseReportForm=1\r\n";
    WriteFile(home + "/QV30.INI", ini);
  }

  int Sync() { return RunProgramIn(home, root.path(), {src, dst, "AUTORUN"}).exit_code; }

  QString Log() const { return QString::fromUtf8(ReadFile(home + "/Quorvane.Log")); }

  // What rsync would still change in the target to make it the source's copy (links as
  // links, times, permissions; with `deletions`, what it would delete), one entry a line.
  // Folders' own times are not carried by a run and are left out.
  std::set<std::string> Differences(bool deletions) const {
    // With -n rsync only reports, so the comparison itself leaves the target as the run left it.
    QStringList args = {"-a", "-n", "--itemize-changes"};
    if (deletions) args << "--delete";
    // The trailing slash on the source makes rsync compare the folders' contents; without it,
    // rsync would look for a folder "src" inside the target.
    const ToolRun run = RunTool("rsync", args + QStringList{src + "/", dst + "/"});
    EXPECT_EQ(run.exit_code, 0) << run.output.toStdString();
    std::set<std::string> out;
    for (const QString& line : run.output.split(u'\n', Qt::SkipEmptyParts)) {
      // The second character of an itemized line is the entry's type, d for a folder. "*deleting"
      // also has a d there, so it is exempted; otherwise leftover strays would be dropped from the
      // result.
      if (line.size() > 1 && line[1] == u'd' && !line.startsWith("*deleting")) continue;
      out.insert(line.toStdString());
    }
    return out;
  }

  QTemporaryDir root;
  QString home, src, dst, outside;
};

// A source tree with a link of every kind next to plain files.
void LayOutEveryKind(LinksTest& t) {
  WriteFile(t.src + "/f.txt", "f");
  WriteFile(t.src + "/sub/inner.txt", "inner");
  Link("f.txt", t.src + "/to-file");
  Link("sub", t.src + "/to-folder");
  Link("missing/nowhere", t.src + "/dangling");
  // A link naming itself can never be resolved, so any attempt to follow it fails.
  Link("loop", t.src + "/loop");
  Link(t.outside + "/x.txt", t.src + "/absolute");
  // Relative text is resolved from the link's own folder, so this one names f.txt at the top of
  // the source.
  Link("../f.txt", t.src + "/sub/up");
  // An old time differs from that of a freshly made link, so rsync reports any link whose time was
  // not carried over.
  for (const char* name : {"/to-file", "/to-folder", "/dangling", "/loop", "/absolute", "/sub/up"})
    SetLinkTime(t.src + name, kOld);
}

// Names without their folder, as the log is searched for them: "up" stands for sub/up.
const QStringList kEveryKind = {"to-file", "to-folder", "dangling", "loop", "absolute", "up"};

struct Case {
  const char* name;
  bool links;
  bool replicate;
  std::function<void(LinksTest&)> lay_out;
  // What rsync still finds to change afterwards (empty: the target is the source's copy).
  std::set<QString> differences;
  // Optional; it runs after the common comparisons and may start another run.
  std::function<void(LinksTest&)> check = nullptr;
};

TEST_F(LinksTest, LinksAreCopiedAsLinksOrLeftOutAsTheOptionSays) {
  if (!HaveTool("rsync")) GTEST_SKIP() << "rsync is not installed";
  const std::vector<Case> cases = {
      {"every kind of link is made again as a link, none followed",
       true,
       false,
       LayOutEveryKind,
       {},
       [](LinksTest& t) {
         EXPECT_TRUE(QFileInfo(t.dst + "/to-folder").isSymLink());
         EXPECT_EQ(LinkText(t.dst + "/loop"), "loop");
         EXPECT_EQ(LinkText(t.dst + "/absolute"), t.outside + "/x.txt");
         const QString log = t.Log();
         for (const QString& name : kEveryKind) {
           EXPECT_TRUE(log.contains(QRegularExpression("Added: " + name + "\\b")))
               << name.toStdString() << "\n"
               << log.toStdString();
         }
         // Up to date now: a second run changes nothing and logs no link.
         EXPECT_EQ(t.Sync(), batch::kExitOk);
         EXPECT_FALSE(t.Log().contains("Added:")) << t.Log().toStdString();
         EXPECT_FALSE(t.Log().contains("Updated:")) << t.Log().toStdString();
       }},
      {"with the option off no link is made and the files are copied",
       false,
       false,
       LayOutEveryKind,
       {"cL+++++++++ to-file -> f.txt", "cL+++++++++ to-folder -> sub",
        "cL+++++++++ dangling -> missing/nowhere", "cL+++++++++ loop -> loop",
        "cL+++++++++ absolute -> %OUTSIDE%/x.txt", "cL+++++++++ sub/up -> ../f.txt"},
       [](LinksTest& t) {
         EXPECT_EQ(ReadFile(t.dst + "/f.txt"), "f");
         EXPECT_EQ(ReadFile(t.dst + "/sub/inner.txt"), "inner");
         for (const QString& name : kEveryKind) {
           EXPECT_FALSE(t.Log().contains(QRegularExpression("Added: " + name + "\\b")));
         }
       }},
      {"a link whose text changed is replaced, even by an older one",
       true,
       false,
       [](LinksTest& t) {
         // The source link is the older one, so a decision by time alone would keep the target's;
         // the differing text has to decide.
         Link("new.txt", t.src + "/a");
         SetLinkTime(t.src + "/a", kOld);
         Link(t.outside + "/x.txt", t.dst + "/a");
         SetLinkTime(t.dst + "/a", kNew);
       },
       {},
       [](LinksTest& t) {
         EXPECT_EQ(LinkText(t.dst + "/a"), "new.txt");
         EXPECT_TRUE(QRegularExpression("Updated: a\\b").match(t.Log()).hasMatch())
             << t.Log().toStdString();
       }},
      {"the same text with a later source time takes the source's time",
       true,
       false,
       [](LinksTest& t) {
         // Neither link resolves and the texts agree, so the time is the only thing rsync could
         // still report.
         Link("same.txt", t.src + "/a");
         SetLinkTime(t.src + "/a", kNew);
         Link("same.txt", t.dst + "/a");
         SetLinkTime(t.dst + "/a", kOld);
       },
       {}},
      {"a link in the target where the source has a file is replaced by the file",
       true,
       false,
       [](LinksTest& t) {
         // Writing through the target's link would put "source x" into the outside file, which the
         // snapshot comparison catches.
         WriteFile(t.src + "/x.txt", "source x", kOld);
         Link(t.outside + "/x.txt", t.dst + "/x.txt");
       },
       {}},
      {"a file in the target where the source has a newer link is replaced by the link",
       true,
       false,
       [](LinksTest& t) {
         Link("elsewhere", t.src + "/a");
         SetLinkTime(t.src + "/a", kNew);
         WriteFile(t.dst + "/a", "old file", kOld);
       },
       {}},
      {"replication deletes the target's links the source lacks, never what they name",
       true,
       true,
       [](LinksTest& t) {
         WriteFile(t.src + "/f.txt", "f");
         Link(t.outside + "/x.txt", t.dst + "/stray-file-link");
         Link(t.outside + "/b", t.dst + "/stray-folder-link");
         Link("gone", t.dst + "/stray-dangling");
         QDir().mkpath(t.dst + "/sub");
         // From dst/sub this climbs to the outside folder. The source has no sub, so the whole
         // folder goes, and a deletion that followed the link would empty outside.
         Link("../../outside", t.dst + "/sub/stray-up");
       },
       {},
       [](LinksTest& t) {
         EXPECT_FALSE(QFileInfo(t.dst + "/stray-file-link").isSymLink());
         EXPECT_FALSE(QFileInfo(t.dst + "/stray-folder-link").isSymLink());
       }},
      {"replication makes the source's links as well", true, true, LayOutEveryKind, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Settings(c.links, c.replicate);
    c.lay_out(*this);
    // Both snapshots are taken after the layout and before the run, so only the run can account
    // for a difference.
    const auto outside_before = Take(outside);
    const auto source_before = Take(src);

    EXPECT_EQ(Sync(), batch::kExitOk) << Log().toStdString();

    std::set<std::string> expected;
    // The temporary path is filled in here: "absolute -> %OUTSIDE%/x.txt" ends up naming the real
    // outside folder. The line is a copy because replace changes it in place.
    for (QString line : c.differences) {
      expected.insert(line.replace("%OUTSIDE%", outside).toStdString());
    }
    // Deletions are compared only for a replicate, since other runs may leave strays in the
    // target.
    EXPECT_EQ(Differences(c.replicate), expected);
    EXPECT_EQ(Take(outside), outside_before);
    EXPECT_EQ(Take(src), source_before);
    if (c.check) c.check(*this);
  }
}

}  // namespace
}  // namespace qv::test
