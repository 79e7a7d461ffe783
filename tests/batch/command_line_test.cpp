// The command line handed over after start-up: argument lookup, the delay notice, and the
// unattended sequences with the exit codes they end with, with a window and without one.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include "batch/BatchRows.h"
#include "batch/DelTimer.h"
#include "batch/Startup.h"
#include "platform/FaultPlatform.h"

namespace qv::test {
namespace {

using form::Services;

// Presses Stop while the run reads a chosen file, as a user would in the middle of a run.
class StopOnReadPlatform : public platform::FaultPlatform {
 public:
  using platform::FaultPlatform::OpenForRead;
  // Everything goes to the real file system through the default platform, so the runs copy real
  // files; only the read hook below is added.
  StopOnReadPlatform() : platform::FaultPlatform(platform::DefaultPlatform()) {}
  platform::Result<std::unique_ptr<platform::FileReader>> OpenForRead(
      const std::string& path, platform::Follow follow) override {
    // The hook is empty until a test sets it, and calling an empty std::function throws, hence the
    // check first. It runs before the open is passed on, so the press lands while the run is busy
    // with this file. The leading slash makes the whole file name match: nonstop.txt does not
    // trigger it.
    if (stop && path.ends_with("/stop.txt")) stop();
    return platform::FaultPlatform::OpenForRead(path, follow);
  }
  std::function<void()> stop;
};

class CommandLineTest : public StartedWindowTest {
 protected:
  CommandLineTest() {
    src = Folder("src");
    dst = Folder("dst");
    WriteFile(src + "/a.txt", "a");
    // Has to be on disk before Begin, whose Start loads the settings. Ran looks for a.txt directly
    // in the target, not in a subfolder of it.
    WriteIni("[File Options]\r\nCreateSubFolderOption=0\r\n");
    Begin();
  }
  // A fresh window (on `fs`) and a fresh application, headless or with a display.
  void Begin(platform::Platform* fs = nullptr, bool display = false) {
    // The old window goes first, while the application it was made under is still installed.
    form.reset();
    ClearQuitRequest();
    if (display) {
      Services::Install(std::make_unique<DisplayApplication>());
    } else {
      Services::Install(std::make_unique<form::HeadlessApplication>());
    }
    MakeWindow(fs);
    Start();
    // The notice is built on the window, so it can only be made once MakeWindow has run, and every
    // new window needs its own.
    form->DelayTimer = std::make_shared<ui::TDelayTimer>(*form);
  }
  // An earlier test's end of the program leaves Qt's request to leave every event loop
  // standing until the main loop runs again; a modal countdown would return at once.
  static void ClearQuitRequest() {
    // Queued before exec so that the loop, once entered, leaves again on its first pass; without
    // it exec would block for good. Entering the main loop is what clears the old quit request.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
  }
  void Handle(const QStringList& args) {
    // The program name takes position 0, so the first real argument is at position 1, as in the
    // positions FindParam returns.
    form->AppArguments = QStringList{"quorvane"} + args;
    form->CheckForAppArguments(form.get());
  }
  // The copy stays in dst between runs, so a test that expects several runs has to remove it
  // before each one.
  bool Ran() const { return QFile::exists(dst + "/a.txt"); }
  form::Application& App() const { return Services::App(); }
  // Answers the delay notice when it opens, remembering the seconds it showed.
  void AnswerNotice(form::Button ui::TDelayTimer::*button) {
    // The hook belongs to the application now installed, so this must be called after Begin, which
    // installs a new one.
    App().OnModalStarted = [this, button](form::Form& shown) {
      if (&shown != form->DelayTimer.get()) return;
      // Read before the click ends the notice, so it holds the starting value. If no notice opens,
      // the string keeps what it had.
      notice_seconds = form->DelayTimer->SecCount.Caption();
      (form->DelayTimer.get()->*button).Click();
    };
  }
  QString src, dst;
  QString notice_seconds;
};

TEST_F(CommandLineTest, FindParamMatchesWordsTheirFirstLetterAndTheDelay) {
  struct Case {
    QStringList args;
    const char* word;
    int position;
  };
  // Case and a leading dash do not matter. A word matches whole or by its first letter, but not by
  // a longer piece such as AUTO. The delay needs a digit after its D, so DATA is no delay, while
  // D1.5 is found here and only refused when its number is converted. The first match wins, and -1
  // means none.
  const Case cases[] = {
      {{"X.SNC", "AUTORUN"}, "AUTORUN", 2},
      {{"x", "-autorun"}, "AUTORUN", 2},
      {{"A"}, "AUTORUN", 1},
      {{"-a"}, "AUTORUN", 1},
      {{"m"}, "MIN", 1},
      {{"AUTO"}, "AUTORUN", -1},
      {{"-D120"}, "D", 1},
      {{"x", "D1200"}, "D", 2},
      {{"-d0"}, "D", 1},
      {{"-D1.5"}, "D", 1},
      {{"DATA"}, "D", -1},
      // The delay needs its seconds.
      {{"-D"}, "D", -1},
      {{"d"}, "D", -1},
      {{"MIN", "M"}, "MIN", 1},
      {{}, "AUTORUN", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString() + " / " + c.word);
    form->AppArguments = QStringList{"quorvane"} + c.args;
    EXPECT_EQ(form->FindParam(c.word), c.position);
  }
}

TEST_F(CommandLineTest, DelayArgumentGivesTheNoticesSeconds) {
  struct Case {
    const char* arg;
    const char* seconds;  // "" when no notice is shown
  };
  // With a dash at most three digits count: -D1200 shows 120 and -D1000 shows 100, while D1200
  // shows all four. Zero seconds skips the notice and runs at once.
  const Case cases[] = {{"-D120", "120"},  {"-D1200", "120"}, {"D1200", "1200"},
                        {"-D1000", "100"}, {"-d0", ""},       {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    // All cases share one target, and a copy left by the previous case would make Ran true without
    // a run.
    QFile::remove(dst + "/a.txt");
    Begin();
    notice_seconds.clear();
    AnswerNotice(&ui::TDelayTimer::Button1);  // Continue
    QStringList args = {src, dst, "AUTORUN"};
    // An empty string here means no delay argument at all, not an empty argument.
    if (*c.arg) args << c.arg;
    Handle(args);
    EXPECT_EQ(notice_seconds, c.seconds);
    EXPECT_TRUE(Ran());
    EXPECT_TRUE(App().Terminated());
    EXPECT_EQ(App().ExitCode(), batch::kExitOk);
  }
}

TEST_F(CommandLineTest, ANoticeLeftAloneCountsDownToZeroAndRuns) {
  QStringList shown;
  std::vector<int> told;
  form->DelayTimer->OnCount = [&](int seconds) { told.push_back(seconds); };
  App().OnModalStarted = [&](form::Form& f) {
    if (&f != form->DelayTimer.get()) return;
    ui::TDelayTimer& notice = *form->DelayTimer;
    shown << notice.SecCount.Caption();
    // The ticks are fired by hand, so no real time passes. D3 needs three of them, 3 to 2 to 1 to
    // 0, after which the timer is off; the limit of 10 keeps a timer that never stops from hanging
    // the test.
    for (int i = 0; i < 10 && notice.Timer1.TimerEnabled(); ++i) {
      notice.Timer1.Fire();
      shown << notice.SecCount.Caption();
    }
  };
  Handle({src, dst, "AUTORUN", "D3"});
  EXPECT_EQ(shown, (QStringList{"3", "2", "1", "0"}));
  // The callback also gets the starting value, so three ticks give four calls.
  EXPECT_EQ(told, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_TRUE(Ran());
  EXPECT_EQ(App().ExitCode(), batch::kExitOk);
}

TEST_F(CommandLineTest, BatchListRunsMinimizedAfterTheCountdownAndTheProgramEnds) {
  const QString other = Folder("other");
  WriteFile(other + "/b.txt", "b");
  // The list lies in the program folder and is named without a path below, so the bare name has to
  // be looked up there.
  WriteBatch(home.Path() + "X.SNC", "Unattended",
             {DefaultRow(1, src, dst), DefaultRow(2, other, dst)});
  Handle({"X.SNC", "AUTORUN", "MIN", "-D1"});  // the real one-second countdown
  EXPECT_TRUE(Ran());
  EXPECT_TRUE(QFile::exists(dst + "/b.txt"));
  EXPECT_TRUE(App().Terminated());
  EXPECT_EQ(App().ExitCode(), batch::kExitOk);
  // Minimized here means moved past the right edge of the screen.
  EXPECT_GT(form->Left(), App().ScreenWidth());
  EXPECT_TRUE(form->Run.Minimized);
  EXPECT_EQ(form->DelayTimer->Tag(), ui::TDelayTimer::kMinimizedMode);
  EXPECT_FALSE(form->SaveSettingsOnExit1.Checked());
  EXPECT_FALSE(form->DisplayMessages.Checked());
  EXPECT_EQ(form->TabSet1.TabIndex(), 1);
  EXPECT_EQ(form->BatchFileLoadList.Items().first(), home.Path() + "X.SNC");
  // An unattended run leaves the settings file alone.
  EXPECT_EQ(ReadProgramFile("QV30.INI"), "[File Options]\r\nCreateSubFolderOption=0\r\n");
}

TEST_F(CommandLineTest, FolderPairRunsInANormalWindowAndEndsWithCodeZero) {
  Begin(nullptr, true);
  Handle({src, dst, "AUTORUN"});
  EXPECT_TRUE(Ran());
  EXPECT_EQ(form->State(), form::WindowState::Normal);
  EXPECT_TRUE(App().Terminated());
  EXPECT_EQ(App().ExitCode(), batch::kExitOk);
}

TEST_F(CommandLineTest, InteractiveStartsStayOpenWithAWindowAndEndWithTheUsageCodeWithout) {
  struct Case {
    QStringList args;
    const char* what;
    bool selects_source;
  };
  const std::vector<Case> cases = {
      {{}, "no arguments", false},
      {{"AUTORUN"}, "AUTORUN alone", false},
      {{src}, "a source alone", true},
      {{src, dst}, "a pair without AUTORUN", true},
  };
  for (const bool display : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (display ? " with a display" : " without"));
      Begin(nullptr, display);
      Handle(c.args);
      EXPECT_FALSE(Ran());
      if (display) {
        EXPECT_FALSE(App().Terminated());
        EXPECT_TRUE(form->Visible());
      } else {
        EXPECT_TRUE(App().Terminated());
        EXPECT_EQ(App().ExitCode(), batch::kExitUsage);
      }
      // The source is selected even when nothing runs, with a display or without.
      if (c.selects_source) {
        EXPECT_EQ(form->DirectoryListBox1.Directory(), src);
      }
    }
  }
  // A first argument that names no folder, with AUTORUN: a source that is not there, refused
  // as not accessible with the failure code, with a display too (no window left waiting).
  for (const bool display : {true, false}) {
    SCOPED_TRACE(display ? "missing source with a display" : "missing source without");
    Begin(nullptr, display);
    Handle({"NOPE", "AUTORUN"});
    EXPECT_FALSE(Ran());
    EXPECT_TRUE(App().Terminated());
    EXPECT_EQ(App().ExitCode(), batch::kExitFailed);
  }
}

TEST_F(CommandLineTest, StopInTheNoticeLeavesTheProgramOpenWithoutARun) {
  Begin(nullptr, true);
  AnswerNotice(&ui::TDelayTimer::Button2);
  Handle({src, dst, "AUTORUN", "MIN", "-D30"});
  EXPECT_EQ(notice_seconds, "30");
  EXPECT_FALSE(Ran());
  EXPECT_FALSE(App().Terminated());
  EXPECT_EQ(form->State(), form::WindowState::Normal);
  // MIN was given, but after Stop the window must be back on the screen, not past its right edge.
  EXPECT_LT(form->Left(), App().ScreenWidth());
}

TEST_F(CommandLineTest, ExitInTheNoticeEndsTheProgramWithoutARun) {
  AnswerNotice(&ui::TDelayTimer::Button3);
  Handle({src, dst, "AUTORUN", "-D30"});
  EXPECT_FALSE(Ran());
  EXPECT_TRUE(App().Terminated());
  // Leaving by the user's choice is no failure, so the code is the same as after a good run.
  EXPECT_EQ(App().ExitCode(), batch::kExitOk);
}

TEST_F(CommandLineTest, DelayThatIsNotAWholeNumberDoesNotStartTheRun) {
  Begin(nullptr, true);
  Handle({src, dst, "AUTORUN", "-D1.5"});
  EXPECT_FALSE(Ran());
  EXPECT_FALSE(App().Terminated());
  // FindParam accepts D1.5 as a delay, so the refusal comes from the number conversion, and
  // AUTORUN must not go ahead without the delay.
  EXPECT_EQ(services.boxes.errors, std::vector<QString>({"'1.5' is not a valid integer value"}));
}

TEST_F(CommandLineTest, DelayWithoutItsSecondsStartsNothing) {
  for (const bool display : {true, false}) {
    SCOPED_TRACE(display);
    Begin(nullptr, display);
    Handle({src, dst, "AUTORUN", "-D"});
    EXPECT_FALSE(Ran());
    if (display) {
      // The window stays for the user, who is told why nothing ran.
      EXPECT_FALSE(App().Terminated());
      ASSERT_EQ(services.boxes.errors.size(), 1u);
      EXPECT_TRUE(services.boxes.errors[0].startsWith("'-D' is not an argument"));
    } else {
      EXPECT_TRUE(App().Terminated());
      EXPECT_EQ(App().ExitCode(), batch::kExitUsage);
    }
    services.boxes.errors.clear();
  }
}

TEST_F(CommandLineTest, NamedBatchListOrTargetThatIsMissingRunsNothingUnattended) {
  const QString other_target = Folder("other");
  form->DirectoryListBox2.SetDirectory(other_target);
  for (const QStringList& args : {QStringList{"Missing.SNC", "AUTORUN"},
                                  QStringList{src, data.path() + "/unmounted", "AUTORUN"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    Begin();
    // A complete, valid pair is already selected. If a missing list or target fell back to it,
    // a.txt would turn up in other_target.
    form->DirectoryListBox1.SetDirectory(src);
    form->DirectoryListBox2.SetDirectory(other_target);
    Handle(args);
    EXPECT_FALSE(QFile::exists(other_target + "/a.txt"));
    EXPECT_TRUE(App().Terminated());
    EXPECT_EQ(App().ExitCode(), batch::kExitFailed);
    EXPECT_EQ(Entries(ui::TMainSyncForm::ReportMessages).size(), 1);
  }
}

TEST_F(CommandLineTest, FailedOperationGivesTheFailureCode) {
  platform::FaultPlatform fs(platform::DefaultPlatform());
  fs.Fail(platform::FaultOp::kOpenRead, "bad.txt", 5);
  WriteFile(src + "/bad.txt", "unreadable");
  Begin(&fs);
  Handle({src, dst, "AUTORUN"});
  // One unreadable file does not stop the rest: a.txt still arrives, and only the exit code tells
  // of the failure.
  EXPECT_TRUE(Ran());
  EXPECT_FALSE(QFile::exists(dst + "/bad.txt"));
  EXPECT_TRUE(App().Terminated());
  EXPECT_EQ(App().ExitCode(), batch::kExitFailed);
}

TEST_F(CommandLineTest, StopDuringTheRunKeepsTheWindowOpenOrEndsWithTheStopCode) {
  for (const bool display : {true, false}) {
    SCOPED_TRACE(display);
    StopOnReadPlatform fs;
    WriteFile(src + "/stop.txt", "s");
    // Empties the target so that each pass has stop.txt to copy and therefore to read; the press
    // depends on that read.
    QDir(dst).removeRecursively();
    QDir().mkpath(dst);
    Begin(&fs, display);
    // Set after Begin, so the press goes to the new window's button, from inside the run's own
    // read.
    fs.stop = [this] { form->StopButton.Click(); };
    Handle({src, dst, "AUTORUN"});
    // The press is used up by the time the run returns, so it cannot stop a later one.
    EXPECT_EQ(form->StopPressCount, 0);
    if (display) {
      EXPECT_FALSE(App().Terminated());
    } else {
      EXPECT_TRUE(App().Terminated());
      EXPECT_EQ(App().ExitCode(), batch::kExitStopped);
    }
    fs.stop = nullptr;
    // The window was made on fs, which ends with this pass, so the window has to go first; the
    // hook is cleared before that because it reaches through form.
    form.reset();
  }
}

}  // namespace
}  // namespace qv::test
