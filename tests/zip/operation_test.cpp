// What compression shows and decides without touching an archive: the verdict and message of
// every component result, archive names, the Compression page's interlocks, the password
// change dialog and the password file.
#include <gtest/gtest.h>

#include <QFile>

#include "batch/Scramble.h"
#include "form/Services.h"
#include "zip/ChgPwd.h"
#include "zip/ZipWindowFixture.h"

namespace qv::test {
namespace {

using form::ModalResult;

// These tests share the window that ZipWindowFixture builds and call its handlers directly. No
// archive is read or written, and the paths in the tables are only text for names and messages.
class ZipOperationTest : public ZipWindowTest {};

TEST_F(ZipOperationTest, ResultsGiveTheirVerdictMessageAndBox) {
  struct Case {
    int code;
    const char* operation;
    int verdict;
    QString message;  // empty: none
    bool box;
  };
  const QString archive = "/data/proj/proj.ZIP";
  const Case cases[] = {
      {0, "compressing", 0, {}, false},
      {-7, "compressing", 0, {}, false},
      {10, "expanding", 0, {}, false},
      {30, "compressing", 1, {}, false},
      {140, "compressing", 1, {}, false},
      {40, "compressing", 2, {}, false},
      {100, "reading archive contents", 2, {}, false},
      {110, "fixing", 2, {}, false},
      {150, "compressing", 2, "Disk full while compressing.", true},
      {190, "compressing", 2, "The compressing operation was aborted.", true},
      {200, "fixing", 2, "Test failed - Errors in the archive.", true},
      {210, "fixing", 2, "No files ended up being tested in the archive.", false},
      {280, "expanding", 2, "Problem with the temporary file.", false},
      {370, "compressing", 2, "Names repeated in archive after discarding pathnames.", true},
      {400, "expanding", 2,
       "Could not access the Zip file: " + archive + " or one of the files to process.", true},
      // A listing never shows a box, whatever its message.
      {150, "reading archive contents", 2, "Disk full while reading archive contents.", false},
      {190, "reading archive contents", 2, "The reading archive contents operation was aborted.",
       false},
      {999, "compressing", 0, {}, false},
  };
  form->ZipControl.SetZipFileName(archive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    form->ClearReportLists();
    services.boxes.shown.clear();
    form->DisplayMessages.SetChecked(true);
    EXPECT_EQ(form->RunZipOperation(c.code, c.operation), c.verdict);
    EXPECT_TRUE(form->DisplayMessages.Checked());
    EXPECT_EQ(Messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    ASSERT_EQ(services.boxes.shown.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(services.boxes.shown[0].text, c.message);
    }
  }
}

TEST_F(ZipOperationTest, ArchiveNamesFollowTheFolderAndTheExtension) {
  struct Case {
    const char* folder;
    const char* extension;
    const char* archive;
  };
  // The archive takes the name of the last folder and lies inside that folder. A trailing slash
  // changes nothing, and the root, which has no last name, becomes ROOT_. A dot typed before the
  // extension is not doubled, and ARCHIVE1234 with its 11 characters is cut to the first 9.
  const Case cases[] = {
      {"/data/proj", "ZIP", "/data/proj/proj.ZIP"},
      {"/data/proj/", "ZIP", "/data/proj/proj.ZIP"},
      {"/media/usb", "ZIP", "/media/usb/usb.ZIP"},
      {"/", "ZIP", "/ROOT_.ZIP"},
      {"/data/proj", ".arc", "/data/proj/proj.arc"},
      {"/data/proj", "ARCHIVE1234", "/data/proj/proj.ARCHIVE12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    form->CompressedFileExt.SetText(c.extension);
    EXPECT_EQ(form->ArchiveNameForFolder(c.folder), c.archive);
  }
  // The loop leaves the last row's extension in the box, which would otherwise end up in both
  // names below.
  form->CompressedFileExt.SetText("ZIP");
  Select();
  // Side 1 is the source folder and side 2 the target.
  EXPECT_EQ(form->ArchiveNameFor(1), src + "/src.ZIP");
  EXPECT_EQ(form->ArchiveNameFor(2), dst + "/dst.ZIP");
}

TEST_F(ZipOperationTest, CompressionSwitchEnablesItsControlsAndHasAMirror) {
  const std::vector<form::Control*> dependent = {
      &form->PasswordEncrypt,   &form->CompressExpand,         &form->CompressionSpeed,
      &form->CompressedFileExt, &form->CompressedFileExtLabel, &form->ChgPassWordButton};
  // Switched off by hand, so that finding it enabled below proves that the change of
  // UseCompression did it.
  form->UpdateBatchItem.SetEnabled(false);
  form->UseCompression.SetChecked(true);
  EXPECT_TRUE(form->SyncOptUseCompression.Checked());
  for (form::Control* c : dependent) EXPECT_TRUE(c->Enabled()) << c->Name().toStdString();
  EXPECT_TRUE(form->UpdateBatchItem.Enabled());

  // A right click on the mirror switches the direction, back and forth.
  form->SyncOptUseCompression.UserMouseUp(form::MouseButton::Right);
  // Index 0 is compressing and 1 expanding. Two clicks bring it back to 0, which the last click of
  // this test relies on.
  EXPECT_EQ(form->CompressExpand.ItemIndex(), 1);
  form->SyncOptUseCompression.UserMouseUp(form::MouseButton::Right);
  EXPECT_EQ(form->CompressExpand.ItemIndex(), 0);

  // Now the change starts from the mirror, since the link between the two boxes has to work both
  // ways.
  form->SyncOptUseCompression.SetChecked(false);
  EXPECT_FALSE(form->UseCompression.Checked());
  for (form::Control* c : dependent) EXPECT_FALSE(c->Enabled()) << c->Name().toStdString();
  form->SyncOptUseCompression.UserMouseUp(form::MouseButton::Right);
  // With compression off the right click must do nothing. The index was 0 before, so a click that
  // still worked would show 1 here.
  EXPECT_EQ(form->CompressExpand.ItemIndex(), 0);

  form->SyncOptUseCompression.SetChecked(true);
  EXPECT_TRUE(form->UseCompression.Checked());
}

// Answers the password change dialog with one or more (old, new) attempts; the dialog is
// cancelled when the attempts are used up and it is still open.
class PasswordDialogTest : public ZipWindowTest {
 protected:
  // Call this before the click that opens the dialog: it only installs a handler, which runs once
  // the modal form has started. The attempts are captured by copy because the handler outlives
  // this call.
  void AnswerDialog(std::vector<std::pair<QString, QString>> attempts) {
    form::Services::App().OnModalStarted = [attempts](form::Form& shown) {
      auto* dialog = dynamic_cast<zip::TPassWordCheckForm*>(&shown);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->Caption(), "Password Change");
      for (const auto& [old_text, new_text] : attempts) {
        // Holds for each attempt, so a refused try must also have emptied the old password box.
        EXPECT_TRUE(dialog->OldPassword.Text().isEmpty());
        dialog->OldPassword.UserSetText(old_text);
        dialog->NewPassword.UserSetText(new_text);
        dialog->Button1.UserClick();
        // A result of None means that the try was refused and the dialog is still open, so the
        // next pair is entered. Any other result has closed it, and the remaining pairs go unused.
        if (dialog->GetModalResult() != ModalResult::None) return;
      }
      dialog->Button2.UserClick();
    };
  }
  // The hook belongs to the application-wide services and not to the fixture, so it would stay in
  // place for later tests and answer their dialogs.
  ~PasswordDialogTest() override { form::Services::App().OnModalStarted = nullptr; }
};

// The attempt differs from the stored password only in the case of its first letter, so this also
// pins down that the comparison is case-sensitive.
TEST_F(PasswordDialogTest, WrongOldPasswordKeepsTheOldOne) {
  form->PassWordName.SetText("Secret");
  // Setting the password text is itself a change that enables the button. It is turned off here so
  // that the check at the end speaks for the refused change alone.
  form->SavePassword.SetEnabled(false);
  AnswerDialog({{"secret", "other"}});
  form->ChgPassWordButton.Click();
  EXPECT_EQ(form->PassWordName.Text(), "Secret");
  EXPECT_FALSE(form->SavePassword.Enabled());
  EXPECT_EQ(
      services.boxes.Texts(),
      std::vector<QString>{"Sorry, I do not recognize that Old Password.\nPlease try again."});
}

TEST_F(PasswordDialogTest, RightOldPasswordSetsTheNewOneAfterAWrongTry) {
  form->PassWordName.SetText("Secret");
  form->SavePassword.SetEnabled(false);
  // Both pairs go into the same open dialog: the first is refused and the second closes it.
  AnswerDialog({{"wrong", "x"}, {"Secret", "N3w pass"}});
  form->ChgPassWordButton.Click();
  EXPECT_EQ(form->PassWordName.Text(), "N3w pass");
  EXPECT_TRUE(form->SavePassword.Enabled());
  // The one box is the refusal of the first try; accepting the second shows none.
  EXPECT_EQ(services.boxes.shown.size(), 1u);
}

TEST_F(PasswordDialogTest, WithNoPasswordAnEmptyOldOneIsAccepted) {
  ASSERT_TRUE(form->PassWordName.Text().isEmpty());
  AnswerDialog({{"", "first"}});
  form->ChgPassWordButton.Click();
  EXPECT_EQ(form->PassWordName.Text(), "first");
  EXPECT_TRUE(services.boxes.shown.empty());
}

TEST_F(ZipOperationTest, SavePasswordWritesOneScrambledLineForTheOwnerOnly) {
  // The first password holds non-ASCII letters, a line break and a percent sign, which must not
  // split or garble the stored line. The second is empty and must still be written as a line of
  // its own.
  for (const QString& password : {QString("p\u00e4ss w\u00f6rd\r\n%"), QString()}) {
    SCOPED_TRACE(password.toStdString());
    form->PassWordName.SetText(password);
    // Passing through another text makes sure that there is a change, whatever the box held
    // before.
    form->PassWordName.SetText(password + "x");  // a change enables the button
    form->PassWordName.SetText(password);
    ASSERT_TRUE(form->SavePassword.Enabled());
    form->SavePassword.Click();
    EXPECT_FALSE(form->SavePassword.Enabled());

    const QByteArray stored = ReadProgramFile("Quorvane.PWL");
    // Compares the whole file, so a second line or a missing line end fails. The scrambling itself
    // is taken from ScramblePassword and is not checked here.
    EXPECT_EQ(stored, batch::ScramblePassword(password).toUtf8() + "\r\n");
    // Keeps only the group and other read and write bits, of which none may be set.
    EXPECT_EQ(QFile(home.Path() + "Quorvane.PWL").permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());

    // The next start reads it back.
    MakeWindow();
    // A different text first, so that the password found below can only have come from the file
    // that FormCreate reads.
    form->PassWordName.SetText("something else");
    form->FormCreate();
    EXPECT_EQ(form->PassWordName.Text(), password);
    // Loading the password changes the text too, but must not leave the button enabled as if there
    // were something to save.
    EXPECT_FALSE(form->SavePassword.Enabled());
  }
}

}  // namespace
}  // namespace qv::test
