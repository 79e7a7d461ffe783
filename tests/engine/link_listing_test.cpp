// Links in a folder pair as one run's folder sees them: listed as entries of their own (the
// panes show them as files), reported Added like files, or, with "Copy links as links" off or
// archives in use, listed as excluded "Link" so that none is left out silently.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "engine/SyncFixture.h"

using qv::test::ReadFile;
using qv::test::WriteFile;
using Form = qv::ui::TMainSyncForm;

namespace {

class LinkListingTest : public qv::test::SyncTest {
 protected:
  void Link(const QString& text, const QString& at) {
    ASSERT_EQ(::symlink(QFile::encodeName(text).constData(), QFile::encodeName(at).constData()), 0);
  }
  // The first field of each entry of a report list, with its second (the action or reason).
  QStringList NamesWithActions(int category) const {
    QStringList out;
    for (const QString& line : Entries(category)) {
      out << line.section('\t', 0, 0).trimmed() + " | " + line.section('\t', 1, 1).trimmed();
    }
    out.sort();
    return out;
  }
};

TEST_F(LinkListingTest, LinksAreCopiedOrExcludedAsTheOptionsSay) {
  struct Case {
    const char* what;
    std::function<void(Form&)> options;
    QStringList excluded;  // "name | reason"
    QStringList added;
  };
  const Case cases[] = {
      {"links copied as links", [](Form&) {}, {}, {"a.txt", "dangling", "to-file", "to-folder"}},
      {"links left out",
       [](Form& f) { f.CopyLinksAsLinks.SetChecked(false); },
       {"dangling | Link", "to-file | Link", "to-folder | Link"},
       {"a.txt"}},
      {"left out in replication too, whose filters take everything",
       [](Form& f) {
         f.CopyLinksAsLinks.SetChecked(false);
         f.DeleteUnmatched.SetTag(0);
         f.SetDeleteUnmatchedQuietly(true);
         f.ReplicateFolders.SetChecked(true);
       },
       {"dangling | Link", "to-file | Link", "to-folder | Link"},
       {"a.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EmptyFolders();
    form->ClearReportLists();
    form->CopyLinksAsLinks.SetChecked(true);
    c.options(*form);
    WriteFile(src + "a.txt", "a", t0);
    QDir().mkpath(src + "sub");
    Link("a.txt", src + "to-file");
    Link("sub", src + "to-folder");
    Link("nowhere", src + "dangling");

    EXPECT_EQ(RunFolder(), 0);

    EXPECT_EQ(NamesWithActions(2), c.excluded);
    QStringList added;
    for (const QString& line : Entries(0)) added << line.section('\t', 0, 0).trimmed();
    added.sort();
    EXPECT_EQ(added, c.added);
    for (const QString& name : c.added)
      EXPECT_TRUE(QFileInfo(dst + name).isSymLink() || QFileInfo(dst + name).isFile());
    EXPECT_EQ(QFileInfo(dst + "to-folder").isSymLink(), c.excluded.isEmpty());
    // The pane lists the source's links as files of its own.
    Select();
    form->BuildFileListing(Pane::Source);
    EXPECT_EQ(form->SourceFileList.IndexOf("to-folder") >= 0, c.excluded.isEmpty());
  }
}

TEST_F(LinkListingTest, AFailingLinkIsSaidAndTheRunGoesOn) {
  WriteFile(src + "a.txt", "a", t0);
  Link("a.txt", src + "to-file");
  QDir().mkpath(dst + "to-file");  // a folder stands at the link's name
  EXPECT_EQ(RunFolder(), 0);
  EXPECT_TRUE(QFileInfo(dst + "to-file").isDir());
  EXPECT_EQ(ReadFile(dst + "a.txt"), "a");
  EXPECT_TRUE(Messages().join('\n').contains("Could Not Write File:"))
      << Messages().join('\n').toStdString();
}

}  // namespace
