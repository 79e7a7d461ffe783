// Waiting for the desktop's mount tool: a tool that hangs (a server that never answers) gets a
// box "Waiting for gio..." whose Cancel stops it, and a time limit stops it in any case; either
// way the tool and everything it started are gone, and the user is told why.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <optional>

#include "support/WindowFixture.h"
#include "ui/NetworkDriveForm.h"

namespace qv::test {
namespace {

class NetworkDriveWaitTest : public WindowTest {
 protected:
  NetworkDriveWaitTest() : old_path_(qgetenv("PATH")) {
    EnsureCoreApplication();
    form->ApplySettingsDefaults();
    // A stand-in "gio" that never ends: it starts a child that sleeps and waits for it, as
    // a tool waiting on a server does. Both write their process numbers first.
    const QString bin = dir_.path() + "/bin";
    QDir().mkpath(bin);
    WriteFile(bin + "/gio", "#!/bin/sh\necho $$ >\"" + Pid("tool").toUtf8() +
                                "\"\nsleep 100000 &\necho $! >\"" + Pid("child").toUtf8() +
                                "\"\nwait\n");
    QFile::setPermissions(bin + "/gio", QFile::ReadOwner | QFile::ExeOwner);
    qputenv("PATH", bin.toUtf8() + ":/usr/bin:/bin");
    // Without a way to stop it the command would never return: the test ends the stand-in
    // itself after a while, so such a build fails here instead of hanging.
    guard_.setSingleShot(true);
    QObject::connect(&guard_, &QTimer::timeout, [this] {
      guard_fired_ = true;
      for (const char* which : {"child", "tool"}) {
        if (const qint64 pid = ReadPid(which)) ::kill(pid_t(pid), SIGKILL);
      }
    });
    guard_.start(20000);
  }
  ~NetworkDriveWaitTest() override {
    form::Services::App().OnModalStarted = nullptr;
    qputenv("PATH", old_path_);
  }

  QString Pid(const char* which) const { return dir_.path() + "/" + which + ".pid"; }
  qint64 ReadPid(const char* which) const { return ReadFile(Pid(which)).trimmed().toLongLong(); }
  // Whether the process still runs (a process ended but not yet collected does not).
  static bool Running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.size() > close + 2 && text[close + 2] != 'Z';
  }
  // Running, with a little time for the system to take a killed process down.
  static bool StillRunning(qint64 pid) {
    for (int i = 0; i < 100 && Running(pid); ++i) QThread::msleep(50);
    return Running(pid);
  }

  // Answers the location dialog with `location`; on the waiting box records what it says
  // and, when `cancel`, clicks Cancel.
  void Answer(const QString& location, bool cancel) {
    form::Services::App().OnModalStarted = [this, location, cancel](form::Form& f) {
      auto& dialog = static_cast<ui::TNetworkDriveForm&>(f);
      if (dialog.OkButton.Visible()) {
        dialog.LocationEdit.SetText(location);
        dialog.OkButton.Click();
        return;
      }
      wait_boxes.push_back({dialog.Caption(), dialog.PromptLabel.Caption()});
      if (cancel) dialog.CancelButton.Click();
    };
  }

  struct WaitBox {
    QString caption;
    QString text;
  };
  std::vector<WaitBox> wait_boxes;
  bool guard_fired_ = false;

 private:
  QTemporaryDir dir_;
  QByteArray old_path_;
  QTimer guard_;
};

TEST_F(NetworkDriveWaitTest, CancelStopsTheToolAndEverythingItStarted) {
  struct Case {
    bool mount;
    const char* caption;
    const char* heading;
  };
  const Case cases[] = {{true, "Map Network Drive", "Could Not Map Network Drive:"},
                        {false, "Disconnect Network Drive", "Could Not Disconnect Network Drive:"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    wait_boxes.clear();
    services.boxes.shown.clear();
    Answer(QStringLiteral("smb://silent/share"), true);
    (c.mount ? form->MapNetworkDrive1 : form->DisconnectNetworkDrive1).UserClick();
    ASSERT_FALSE(guard_fired_) << "the command returned only when the test ended the tool";
    ASSERT_EQ(wait_boxes.size(), 1u);
    EXPECT_EQ(wait_boxes[0].caption, c.caption);
    EXPECT_EQ(wait_boxes[0].text, "Waiting for gio...");
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    const QString told = services.boxes.shown[0].text;
    EXPECT_EQ(services.boxes.shown[0].type, form::MsgType::Information);
    EXPECT_TRUE(told.startsWith(c.heading)) << told.toStdString();
    EXPECT_TRUE(told.contains("smb://silent/share")) << told.toStdString();
    EXPECT_TRUE(told.endsWith("\"gio\" was cancelled before it finished.")) << told.toStdString();
    EXPECT_FALSE(StillRunning(ReadPid("tool")));
    EXPECT_FALSE(StillRunning(ReadPid("child")));  // killed with the tool, not left behind
    EXPECT_EQ(form::Services::App().ScreenCursor(), form::Cursor::Default);
  }
}

TEST_F(NetworkDriveWaitTest, AToolThatNeverAnswersIsStoppedAtTheTimeLimit) {
  form->NetworkToolTimeLimit = 2;
  Answer(QStringLiteral("sftp://silent/folder"), false);  // the box is left waiting
  form->MapNetworkDrive1.UserClick();
  ASSERT_FALSE(guard_fired_) << "the command returned only when the test ended the tool";
  EXPECT_EQ(wait_boxes.size(), 1u);
  ASSERT_EQ(services.boxes.shown.size(), 1u);
  const QString told = services.boxes.shown[0].text;
  EXPECT_EQ(services.boxes.shown[0].type, form::MsgType::Error);
  EXPECT_TRUE(told.startsWith("Could Not Map Network Drive:")) << told.toStdString();
  EXPECT_TRUE(told.endsWith("\"gio\" did not finish within 2 seconds and was stopped."))
      << told.toStdString();
  EXPECT_FALSE(StillRunning(ReadPid("tool")));
  EXPECT_FALSE(StillRunning(ReadPid("child")));
}

}  // namespace
}  // namespace qv::test
