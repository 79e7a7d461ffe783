// The stop poll, the error reporter and the one size format of the run.
#include <QElapsedTimer>
#include <QLocale>

#include "ui/run/SyncSettings.h"
#include "form/Services.h"
#include "platform/QtText.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"

namespace qv::ui {

using form::ModalResult;
using form::MsgType;
using form::Services;

namespace {

constexpr int kPumpIntervalMs = 5;  // a stop poll per block must cost nothing measurable
const QString kStopQuestion = QStringLiteral("Are you sure you want to terminate the current operation?");
const QString kStopping = QStringLiteral("Stopping..... Please Wait!");
const QString kContinueQuestion = QStringLiteral("Do you want to continue?");
const QString kNetworkError = QStringLiteral("Network Path Error, Drive not available.");
const QString kDiskFullPrefix = QStringLiteral("Disk full error, drive: ");
const QString kContinueBatch = QStringLiteral("Do you want to continue batch processing?");
const QString kDiskFullLog = QStringLiteral("Disk Full Error: ");

// The clock starts at the first call, so only differences between two results mean anything.
int64_t MonotonicMs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

// One row per kind of error: the box's buttons and the answer taken when no box shows.
struct ErrorRow {
  ErrorKind kind;
  form::MsgButtons buttons;
  // Need not be one of the buttons: AbortRetryIgnore gives Cancel here, so its callers must handle
  // that answer too.
  ModalResult no_box_answer;
};
constexpr ErrorRow kErrorTable[] = {
    {ErrorKind::AbortOrIgnore, form::kMbAbort | form::kMbIgnore, ModalResult::Ignore},
    {ErrorKind::AskToContinue, form::kMbYes | form::kMbCancel, ModalResult::Yes},
    {ErrorKind::InvalidDrive, form::kMbOk, ModalResult::Ok},
    {ErrorKind::NetworkPath, form::kMbOk, ModalResult::Ok},
    {ErrorKind::DiskFull, form::kMbOk, ModalResult::Ok},
    {ErrorKind::AbortRetryIgnore, form::kMbAbort | form::kMbRetry | form::kMbIgnore,
     ModalResult::Cancel},
};
// Notice, RunFailure and LogOnly (which shows no box).
constexpr ErrorRow kDefaultRow{ErrorKind::Notice, form::kMbOk, ModalResult::Ok};

// A kind without a row of its own gets the default row, so a new ErrorKind shows a plain Ok box
// until it is added to the table.
const ErrorRow& RowFor(ErrorKind kind) {
  for (const ErrorRow& row : kErrorTable) {
    if (row.kind == kind) return row;
  }
  return kDefaultRow;
}

}  // namespace

// Returns a value above 0 when the run is to stop. StopState 25 stops without a question, 1 asks
// the user first, and 2 records a confirmed stop, which later polls keep returning until the state
// is reset.
int TMainSyncForm::CheckStop() {
  const int remembered = Run.StopState;
  const int64_t now = MonotonicMs();
  // A negative last_pump_ms_ means nothing was pumped yet. After a pump at 100 ms, a poll at 103
  // skips it and one at 105 pumps again. The pump comes before the state is tested, so a stop
  // requested while it runs is handled in this same call.
  if (last_pump_ms_ < 0 || now - last_pump_ms_ >= kPumpIntervalMs) {
    last_pump_ms_ = now;
    Services::App().ProcessMessages();
  }
  if (Run.StopState == 25) {
    Services::App().SetScreenCursor(form::Cursor::Default);
    // The state is cleared here, so this stop is reported by a single return of 1; a caller that
    // ignores it gets 0 from the next poll.
    Run.StopState = 0;
    Run.BusyDepth = 0;
    if (ZipAbortRequest) ZipAbortRequest();
    StatusMsg(kStopping);
    return 1;
  }
  if (Run.StopState == 1) {
    Services::App().SetScreenCursor(form::Cursor::Default);
    const ModalResult answer = Services::Messages().MessageDlg(
        kStopQuestion, MsgType::Information, form::kMbYes | form::kMbNo);
    int result = 0;
    if (answer == ModalResult::Yes) {
      Run.StopState = 2;
      Run.BusyDepth = 0;
      if (ZipAbortRequest) ZipAbortRequest();
      StatusMsg(kStopping);
      result = 1;
    } else {
      // Clearing the request lets the run go on and keeps the next poll from asking again.
      Run.StopState = 0;
    }
    Services::App().SetScreenCursor(form::Cursor::HourGlass);
    return result;
  }
  return remembered;
}

void TMainSyncForm::ShowFailure(const QString& text) { ReportError(text, ErrorKind::Notice); }

// Shows the message if boxes are wanted, logs some kinds, and adds a report row for every kind.
// The return value is the user's answer or, without a box, the answer the table sets for the kind,
// so callers can act on it in both cases.
ModalResult TMainSyncForm::ReportError(const QString& text, ErrorKind kind) {
  // Rows left to the copy workers come first, as they came before this in the walk.
  FinishPendingRows();
  const ErrorRow& row = RowFor(kind);
  QString shown = DisplayText(text);  // a message may name a path: shown escaped
  QString recorded = text;
  form::MsgButtons buttons = row.buttons;
  ModalResult no_box = row.no_box_answer;
  switch (kind) {
    case ErrorKind::AskToContinue:
      shown = DisplayText(text) + '\r' + kContinueQuestion;
      break;
    case ErrorKind::NetworkPath:
      // The fixed text replaces the caller's in the box and in the report, so whatever was passed
      // in appears in neither.
      shown = recorded = kNetworkError;
      break;
    case ErrorKind::DiskFull:
      // Only a batch with items still to come turns the plain Ok box into a question. Without a
      // box the answer is then Yes, and the batch carries on.
      if (RunBatchList.Checked() && BatchItemsRemain && BatchItemsRemain()) {
        shown = kDiskFullPrefix + DisplayText(text) + '\r' + kContinueBatch;
        buttons = form::kMbYes | form::kMbCancel;
        no_box = ModalResult::Yes;
      }
      break;
    default:
      break;
  }

  ModalResult answer = no_box;
  // LogOnly is tested ahead of the DisplayMessages option, so it never opens a box.
  if (kind == ErrorKind::LogOnly) {
    answer = ModalResult::Ok;
  } else if (DisplayMessages.Checked()) {
    const form::Cursor before = Services::App().ScreenCursor();
    Services::App().SetScreenCursor(form::Cursor::Default);
    answer = Services::Messages().MessageDlg(shown, MsgType::Information, buttons, no_box);
    Services::App().SetScreenCursor(before);
  }
  // The log gets the caller's text as passed, not the escaped and extended one made for the box.
  if (kind == ErrorKind::DiskFull) LogEvent(kDiskFullLog + text, LogFileError);
  if (kind == ErrorKind::LogOnly) LogEvent(text, LogFileError);
  AddReportEntry({}, {}, {}, {}, recorded, ReportMessages);
  return answer;
}

QString TMainSyncForm::FormatSize(int64_t size) const {
  auto with_separators = [this](double value) {
    // Two decimals with the locale's separators: 1234.5 -> "1,234.50". Built digit by
    // digit: a run shows a size or two for every file it copies.
    const int64_t cents = static_cast<int64_t>(value * 100.0 + 0.5);
    char digits[24];
    int n = 0;
    // Digits are stored lowest first, and the n == 0 test makes a whole part of zero still yield
    // one digit. An int64_t has at most 19 digits, so the buffer of 24 is enough.
    for (int64_t whole = cents / 100; n == 0 || whole > 0; whole /= 10) {
      digits[n++] = static_cast<char>('0' + whole % 10);
    }
    QString text;
    text.reserve(n + (n / 3) * Formats.thousands_separator.size() +
                 Formats.decimal_separator.size() + 2 + 3);
    for (int i = n - 1; i >= 0; --i) {
      text += QLatin1Char(digits[i]);
      // i counts the digits still to come, so a separator goes in wherever a multiple of three
      // remains: 1234 gets one after the 1, and none follows the last digit.
      if (i > 0 && i % 3 == 0) text += Formats.thousands_separator;
    }
    text += Formats.decimal_separator;
    text += QLatin1Char(static_cast<char>('0' + (cents % 100) / 10));
    text += QLatin1Char(static_cast<char>('0' + cents % 10));
    return text;
  };
  if (size > 1048575) return with_separators(size / 1048576.0) + texts::kMegabytes;
  if (size > 1023) return with_separators(size / 1024.0) + texts::kKilobytes;
  if (size > 0) return QString::number(size) + QStringLiteral(" bytes");
  // Negative sizes end up here as well as zero.
  return QStringLiteral("0 bytes");
}

}  // namespace qv::ui
