// The box shown while the mount tool works, on the screen: its text and one Cancel button,
// which stops a tool that never ends when clicked.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "QtTestApp.h"
#include "support/WindowFixture.h"
#include "ui/NetworkDriveForm.h"
#include "widgets/FormWindow.h"
#include "widgets/Views.h"

namespace qv::widgets {
namespace {

class NetworkWaitWindowTest : public test::WindowTest {
 protected:
  NetworkWaitWindowTest() : old_path_(qgetenv("PATH")) {
    const QString bin = dir_.path() + "/bin";
    QDir().mkpath(bin);
    test::WriteFile(bin + "/gio", "#!/bin/sh\nexec sleep 100000\n");
    QFile::setPermissions(bin + "/gio", QFile::ReadOwner | QFile::ExeOwner);
    qputenv("PATH", bin.toUtf8() + ":/usr/bin:/bin");
  }
  ~NetworkWaitWindowTest() override {
    form::Services::App().OnModalStarted = nullptr;
    qputenv("PATH", old_path_);
  }

 private:
  QTemporaryDir dir_;
  QByteArray old_path_;
};

TEST_F(NetworkWaitWindowTest, TheBoxShowsItsTextAndItsCancelButtonStopsTheTool) {
  bool box_seen = false;
  QString label_text;
  bool edit_shown = true, list_shown = true, ok_shown = true;
  form::Services::App().OnModalStarted = [&](form::Form& f) {
    auto& dialog = static_cast<ui::TNetworkDriveForm&>(f);
    if (dialog.OkButton.Visible()) {
      dialog.LocationEdit.SetText(QStringLiteral("smb://silent/share"));
      dialog.OkButton.Click();
      return;
    }
    FormWindow* window = EnsureWindow(dialog);
    ASSERT_NE(window, nullptr);
    // Once the box is up, read it as the user sees it and click its Cancel button.
    QTimer::singleShot(0, window, [&, window] {
      box_seen = window->isVisible();
      if (auto* label = window->findChild<QLabel*>(QStringLiteral("PromptLabel")))
        label_text = label->text();
      edit_shown = window->findChild<QLineEdit*>(QStringLiteral("LocationEdit"))->isVisible();
      list_shown = window->findChild<QListView*>(QStringLiteral("MountList"))->isVisible();
      ok_shown = window->findChild<QPushButton*>(QStringLiteral("OkButton"))->isVisible();
      auto* cancel = window->findChild<QPushButton*>(QStringLiteral("CancelButton"));
      if (cancel && cancel->isVisible() && cancel->isEnabled()) cancel->click();
    });
  };
  // Without a working Cancel the time limit ends the wait, and the message says so.
  form->NetworkToolTimeLimit = 20;
  form->MapNetworkDrive1.UserClick();
  EXPECT_TRUE(box_seen);
  EXPECT_EQ(label_text, "Waiting for gio...");
  EXPECT_FALSE(edit_shown);
  EXPECT_FALSE(list_shown);
  EXPECT_FALSE(ok_shown);
  ASSERT_EQ(services.boxes.shown.size(), 1u);
  EXPECT_TRUE(services.boxes.shown[0].text.endsWith("\"gio\" was cancelled before it finished."))
      << services.boxes.shown[0].text.toStdString();
}

}  // namespace
}  // namespace qv::widgets
