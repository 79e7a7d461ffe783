// What kind of failure ReportError reports: the kind selects the box, its buttons and the
// answer taken when no box is shown. The values are the codes the error table has always
// used.
#pragma once

namespace qv::ui {

enum class ErrorKind : int {
  // The text in a box with OK (1 without a box).
  Notice = 0,
  // A file or archive entry that cannot be read: Abort or Ignore (Ignore without a box).
  AbortOrIgnore = 2,
  // The text and "Do you want to continue?": Yes or Cancel (Yes without a box).
  AskToContinue = 5,
  // A drive that does not exist: OK.
  InvalidDrive = 15,
  // A network drive that is not there: the box names it whatever the text says; OK.
  NetworkPath = 53,
  // A step of the run that cannot be done (a folder that cannot be made or changed to, an
  // exception out of the walk): OK.
  RunFailure = 100,
  // A target drive without room for the file: OK, or Yes and Cancel in a batch run with
  // items left (Yes without a box); logged as a file error.
  DiskFull = 101,
  // A disk error the user may retry: Abort, Retry or Ignore (Cancel without a box).
  AbortRetryIgnore = 112,
  // Never a box: logged as a file error and listed in Messages (OK).
  LogOnly = 2500,
};

}  // namespace qv::ui
