// A replicate that would delete most of the target asks the user first, before anything of
// the pair is copied, with no countdown: the warning names the count and the share, and only
// Continue deletes.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include "ui/DelTFrm.h"
#include "engine/RunFixture.h"
#include "form/Services.h"

namespace qv::test {
namespace {

// Each test here runs a real replicate and answers the warning from inside it. A hook on the
// application's modal start finds the warning form, reads its captions and clicks a button, and
// the files left in the target show what the answer did. MakeWrongTarget and OnWarning must both
// come before Synchronize, which meets the hook while it runs.
class MassDeletionWarningTest : public RunTest {
 protected:
  // A target with 120 files of its own and one the source shares.
  void MakeWrongTarget() {
    // Spreads the files as 24 in each of five folders under /music, a folder the source lacks.
    for (int i = 0; i < 120; ++i)
      WriteFile(dst + QString("/music/%1/t%2.ogg").arg(i % 5).arg(i), "tune", t_old);
    // Equal content and time on both sides, so this file is neither copied nor deleted. It brings
    // the total to 121, and 120 of 121 is 99.17 %, shown as "99 %".
    WriteFile(src + "/a.txt", "alpha", t_new);
    WriteFile(dst + "/a.txt", "alpha", t_new);
    form->SetDeleteUnmatchedQuietly(true);
    form->DeleteUnmatched.SetTag(5);
    form->ReplicateFolders.SetChecked(true);
  }
  int FilesIn(const QString& folder) {
    // A folder that is gone counts as 0. Hidden files are left out, as the filter lacks
    // QDir::Hidden.
    int n = 0;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();
         it.next())
      ++n;
    return n;
  }
  void OnWarning(std::function<void(engine::TFileDelTimer&)> answer) {
    // Holds its own copy of the answer, so a temporary lambda may be passed; a later call replaces
    // the earlier answer. Other modal forms pass by unanswered and uncounted.
    form::Services::App().OnModalStarted = [this, answer](form::Form& f) {
      if (auto* w = dynamic_cast<engine::TFileDelTimer*>(&f)) {
        ++warnings;
        answer(*w);
      }
    };
  }
  // The hook captures this fixture and sits in the application object, so it must go before the
  // fixture does.
  ~MassDeletionWarningTest() override { form::Services::App().OnModalStarted = nullptr; }
  int warnings = 0;
};

TEST_F(MassDeletionWarningTest, WaitsForTheUserAndNamesCountAndShare) {
  MakeWrongTarget();
  bool timer_running = true;
  OnWarning([&](engine::TFileDelTimer& w) {
    EXPECT_EQ(w.Label5.Caption(), "120 of the target's 121 files");
    EXPECT_EQ(w.Label4.Caption(), "more than 99 %");  // 120 of 121: 99.2 %
    timer_running = w.Timer1.TimerEnabled();
    w.Button2.Click();
  });
  Synchronize();
  EXPECT_EQ(warnings, 1);
  EXPECT_FALSE(timer_running);  // no countdown: left alone it never deletes
  EXPECT_EQ(FilesIn(dst + "/music"), 120);

  // Continue deletes, and no second countdown follows.
  warnings = 0;
  OnWarning([](engine::TFileDelTimer& w) { w.Button1.Click(); });
  Synchronize();
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(FilesIn(dst), 1);
}

// The question comes before the pair's first copy: Cancel leaves the target exactly as it
// was, Manually Delete copies and leaves the deletion to the user (the report window on its
// UnMatched page), Continue copies and deletes without a second question.
// The share says what the guard's rule does: a share above a whole percent is "more than" it.
TEST_F(MassDeletionWarningTest, TheShareIsNeverRoundedDownToTheRule) {
  const struct {
    int64_t files, of;
    const char* shown;
  } cases[] = {{100, 199, "more than 50 %"}, {50, 100, "50 %"}, {150, 150, "100 %"},
               {1, 3, "more than 33 %"}};
  for (const auto& c : cases) {
    QString shown;
    OnWarning([&](engine::TFileDelTimer& w) {
      shown = w.Label4.Caption();
      w.Button2.Click();
    });
    engine::TFileDelTimer warning;
    warning.ExecuteMassDeletion(c.files, c.of, int(c.files * 100 / c.of), true,
                                engine::TFileDelTimer::Fate::kDeleted);
    EXPECT_EQ(shown, c.shown) << c.files << " of " << c.of;
  }
}

TEST_F(MassDeletionWarningTest, TheQuestionComesBeforeAnythingIsCopied) {
  struct Case {
    const char* answer;
    bool copied;
    int music_left;
  } cases[] = {{"cancel", false, 120}, {"manual", true, 120}, {"continue", true, 0}};
  for (const Case& c : cases) {
    MakeWrongTarget();
    WriteFile(src + "/new.txt", "new", t_new);
    QFile::remove(dst + "/new.txt");
    bool target_untouched = false;
    warnings = 0;
    OnWarning([&](engine::TFileDelTimer& w) {
      target_untouched = !QFile::exists(dst + "/new.txt");
      if (c.answer == std::string("cancel")) w.Button2.Click();
      if (c.answer == std::string("manual")) w.ManualDeleteUnMatched.Click();
      if (c.answer == std::string("continue")) w.Button1.Click();
    });
    Synchronize();
    EXPECT_EQ(warnings, 1) << c.answer;
    EXPECT_TRUE(target_untouched) << c.answer;
    EXPECT_EQ(QFile::exists(dst + "/new.txt"), c.copied) << c.answer;
    EXPECT_EQ(FilesIn(dst + "/music"), c.music_left) << c.answer;
    if (c.answer == std::string("manual")) {
      EXPECT_EQ(form->ReportForm1->TabbedNotebook1.TabIndex(), ui::TMainSyncForm::ReportUnMatched);
      EXPECT_GT(form->ReportForm1->List(ui::TMainSyncForm::ReportUnMatched).SelCount(), 0);
    }
  }
}

TEST_F(MassDeletionWarningTest, SmallDeletionsKeepTheCountdown) {
  MakeWrongTarget();
  // 120 deletions stay below a minimum of 200 files, so the 99 % share no longer matters and the
  // ordinary warning comes. Label4 then holds the seconds left instead of the share.
  form->MassDeletionMinFiles.SetText("200");
  OnWarning([](engine::TFileDelTimer& w) {
    EXPECT_EQ(w.Label4.Caption(), "5");
    EXPECT_TRUE(w.Timer1.TimerEnabled());
    w.Button1.Click();
  });
  Synchronize();
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(FilesIn(dst), 1);
}

}  // namespace

TEST_F(MassDeletionWarningTest, SaysWhereTheFilesGoWhenTheyAreKept) {
  struct Case {
    bool keep;
    int place;
    const char* would;
  } cases[] = {{false, 0, "would be deleted, more than the share allowed:"},
               {true, 0, "would be moved to versions, more than the share allowed:"},
               {true, 1, "would be moved to the trash, more than the share allowed:"}};
  for (const Case& c : cases) {
    MakeWrongTarget();
    form->KeepVersions.SetChecked(c.keep);
    form->KeepVersionsIn.SetItemIndex(c.place);
    // Stays empty if no warning appears, which fails the comparison below.
    QString would;
    OnWarning([&](engine::TFileDelTimer& w) {
      would = w.Label1.Caption();
      // Keeping everything leaves all 120 files for the next case.
      w.Button2.Click();
    });
    Synchronize();
    EXPECT_EQ(would, c.would);
    EXPECT_EQ(FilesIn(dst + "/music"), 120);
  }
}

}  // namespace qv::test
