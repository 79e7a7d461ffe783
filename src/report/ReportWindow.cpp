// The report window's commands: copy, print, save, load, select, clear and font, and the
// main window's shortcuts that open it on a page.
#include <limits>

#include "form/Services.h"
#include "platform/FileHelpers.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "report/ReportFile.h"
#include "settings/ProfileFile.h"
#include "settings/SettingKeys.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {

const QString kReportFilter = QStringLiteral("Quorvane Report Files (*.QVR)|*.QVR");
const QString kReportExt = QStringLiteral("QVR");
const QString kReplaceQuestion =
    QStringLiteral("Are you sure you want to replace the %1 report listing?");
const QString kLoadError = QStringLiteral("File Load Error: %1!");
const QString kSaveError = QStringLiteral("File Save Error: %1!");
const QString kUnMatchedHint = QStringLiteral(
    "You must enable the \"List UnMatched Target Files\" optionin the \"Misc File Options\" "
    "screen prior to running the Synchronization in order to view any UnMatched files.");
using texts::kDisplayReports;
using texts::kDoneWithMessages;
const QString kOutOfRangeValue = QStringLiteral("Settings file QV30.INI, %1");
// The report window's size in its layout, until it has been shown, and room kept for window
// frames (title bars) and between the windows when the report window goes beside the main one.
constexpr int kReportLayoutWidth = 760;
constexpr int kReportLayoutHeight = 330;
constexpr int kFrameRoom = 32;
constexpr int kWindowGap = 8;

// Whether a window at `other` would hide most of the window at `main` (over half of it).
bool Hides(const QRect& other, const QRect& main) {
  const QRect common = other.intersected(main);
  return qint64(common.width()) * common.height() * 2 > qint64(main.width()) * main.height();
}
constexpr int kPrintRuleWidth = 80;

}  // namespace

// Runs for the page about to be shown. It sets the delete commands for that page and may show a
// hint, but `allow` ends up true on every path, so the switch itself is not refused here.
void TMainSyncForm::ReportPageChange(int new_page, bool& allow) {
  TReportForm1& report = *ReportForm1;
  const bool can_delete = new_page != ReportExcluded && new_page != ReportMessages &&
                          new_page != ReportDeletions;
  report.Delete1.SetEnabled(can_delete);
  report.Delete2.SetEnabled(can_delete);
  // Goes by the option as it stands now, not by whether the page has entries. LoadReport1Click
  // relies on this when it holds the option on to keep the hint away.
  if (new_page == ReportUnMatched && !ListUnMatchedFiles.Checked()) {
    form::Services::Messages().MessageDlg(kUnMatchedHint, form::MsgType::Information,
                                          form::kMbOk);
  }
  allow = true;
}

// Like the other list commands here, does nothing while a run is in progress and otherwise acts on
// the page on display.
void TMainSyncForm::SelectAll1Click() {
  if (Run.RunInProgress) return;
  form::ListBox& list = ReportForm1->List(ReportForm1->TabbedNotebook1.TabIndex());
  for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, true);
}

void TMainSyncForm::UnSelectAll1Click() {
  if (Run.RunInProgress) return;
  ReportForm1->List(ReportForm1->TabbedNotebook1.TabIndex()).ClearSelection();
}

// Copies the selected lines, or the whole list when none is selected. With three entries and no
// selection, all three are selected, copied and deselected again; with one of three selected, only
// that one is copied and it stays selected.
void TMainSyncForm::Copy1Click() {
  if (Run.RunInProgress) return;
  form::ListBox& list = ReportForm1->List(ReportForm1->TabbedNotebook1.TabIndex());
  if (list.SelCount() == 0) {
    for (int i = 0; i < list.Count(); ++i) list.SetSelected(i, true);
  }
  QString text;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.Selected(i)) text += list.Text(i) + QStringLiteral("\r\n");
  }
  // Each copied line ends in CR LF, so the split yields an empty last piece ("a", "b", "" for two
  // lines). Skipping empty parts keeps it out of the memo.
  ReportForm1->Memo1.SetItems(text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
  form::Services::Clip().SetText(text);
  // Undoes the selection made above for a whole-list copy. A full selection the user made looks
  // the same by count and is cleared too.
  if (list.SelCount() == list.Count()) list.ClearSelection();
}

void TMainSyncForm::Print1Click() {
  if (Run.RunInProgress) return;
  TReportForm1& report = *ReportForm1;
  const int page = report.TabbedNotebook1.TabIndex();
  form::ListBox& list = report.List(page);
  const QStringList heading = {
      QStringLiteral("List Name: ") + TReportForm1::PageCaption(page) + QStringLiteral("\t\t") +
          QStringLiteral("Report Printed: ") + DateTimeTextNow(),
      QStringLiteral("Total Number of Items: ") + report.ItemCountLabel(page).Caption() + '\t' +
          QStringLiteral("Total Size of Files: ") + FormatSize(report.SizeTotal(page)),
      QString(kPrintRuleWidth, '-')};
  // The printed text goes to the clipboard as well, as a copy of the whole list does.
  QStringList lines = heading;
  lines += list.Texts();
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  form::PrintJob job{TReportForm1::PageCaption(page), lines, list.GetFont()};
  if (!form::Services::Dialog().Print(job)) return;
  form::Services::Clip().SetText(text);
  list.ClearSelection();
}

void TMainSyncForm::ClearList1Click() {
  if (Run.RunInProgress) return;
  const int page = ReportForm1->TabbedNotebook1.TabIndex();
  ReportForm1->List(page).Clear();
  ReportForm1->SetItemCount(page, 0);
  ReportForm1->SetSizeTotal(page, 0);
}

// The dialog starts from the font of the ReportAdded page, and one choice is applied to every
// page. A cancelled dialog changes nothing.
void TMainSyncForm::Font1Click() {
  if (Run.RunInProgress) return;
  TReportForm1& report = *ReportForm1;
  const std::optional<form::Font> chosen =
      form::Services::Dialog().ChooseFont(report.List(ReportAdded).GetFont());
  if (!chosen) return;
  for (int c = 0; c < TReportForm1::kCategoryCount; ++c) {
    // A fresh copy for each page, since the colour put into it differs from page to page.
    form::Font font = *chosen;
    font.color = report.List(c).FontColor();  // the archive mark keeps its colour
    report.List(c).SetFont(font);
  }
}

namespace {
// Serves both the save and the open dialog. The suggested name is the page's caption without its
// spaces: a caption "Two Words" would give "TwoWords.QVR".
form::FileDialogOptions ReportDialogOptions(const QString& folder, int page) {
  form::FileDialogOptions o;
  o.filter = kReportFilter;
  o.default_ext = kReportExt;
  o.initial_dir = folder;
  o.file_name = QString(TReportForm1::PageCaption(page)).remove(' ') + '.' + kReportExt;
  o.overwrite_prompt = true;
  return o;
}
}  // namespace

bool TMainSyncForm::SaveReportFile(const QString& path) {
  TReportForm1& report = *ReportForm1;
  const int page = report.TabbedNotebook1.TabIndex();
  form::ListBox& list = report.List(page);
  const QString header = (report.ArchiveMark[page] ? QStringLiteral(">") : QString()) +
                         TReportForm1::PageCaption(page) + '\t' + DateTimeTextNow() + '\t' +
                         report.ItemCountLabel(page).Caption() + '\t' +
                         report.SizeTotalLabel(page).Caption() + '\t';
  if (!report::WriteReportFile(path, header, list, *Fs)) {
    form::Services::Messages().ShowError(kSaveError.arg(path));
    return false;
  }
  return true;
}

void TMainSyncForm::SaveAs1Click() {
  if (Run.RunInProgress) return;
  const int page = ReportForm1->TabbedNotebook1.TabIndex();
  const auto path = form::Services::Dialog().SaveFile(
      ReportDialogOptions(Q(Fs->ProgramFolder()), page));
  // No path means the dialog was cancelled, and nothing is written.
  if (path) SaveReportFile(*path);
}

namespace {

// Anything but an explicit Yes counts as a refusal, so the list is kept when in doubt.
bool ConfirmReplaceReport(int page) {
  return form::Services::Messages().MessageDlg(
             kReplaceQuestion.arg(TReportForm1::PageCaption(page)), form::MsgType::Warning,
             form::kMbYes | form::kMbNo) == form::ModalResult::Yes;
}

}  // namespace

void TMainSyncForm::LoadReportFile(const QString& path) {
  TReportForm1& report = *ReportForm1;
  auto fail = [&] {
    form::Services::Messages().MessageDlg(kLoadError.arg(path), form::MsgType::Information,
                                          form::kMbOk);
  };
  // Read whole before anything changes: a file that cannot be read leaves the list as it is.
  const platform::Result<std::string> read = platform::ReadWholeFile(*Fs, Std(path));
  if (!read) return fail();
  const QByteArray bytes = QByteArray::fromStdString(read.value);
  const std::optional<report::ReportFileContents> contents = report::ParseReportFile(bytes);
  if (!contents) {
    // A file without even a header line still replaces the list: the old entries go
    // (after the usual question), then the load is reported as failed.
    if (QString::fromUtf8(bytes).trimmed().isEmpty()) {
      const int page = report.TabbedNotebook1.TabIndex();
      form::ListBox& list = report.List(page);
      if (list.Count() > 0 && !ConfirmReplaceReport(page)) return;
      list.Clear();
    }
    return fail();
  }
  if (contents->has_header) {
    for (int c = 0; c < TReportForm1::kCategoryCount; ++c) {
      if (QString::compare(TReportForm1::PageCaption(c), contents->page_caption,
                           Qt::CaseInsensitive) == 0) {
        report.TabbedNotebook1.SetTabIndex(c);
        break;
      }
    }
  }
  const int page = report.TabbedNotebook1.TabIndex();
  form::ListBox& list = report.List(page);
  if (list.Count() > 0 && !ConfirmReplaceReport(page)) return;
  list.SetItems(contents->entries);
  if (contents->has_header) {
    report.SetCountersFromText(page, contents->item_count, contents->size_total);
  }
  report.SetArchiveMark(page, contents->archive_mark);
}

void TMainSyncForm::LoadReport1Click() {
  if (Run.RunInProgress) return;
  // Held on while loading, so that a switch to the UnMatched page shows no hint.
  const bool unmatched = ListUnMatchedFiles.Checked();
  ListUnMatchedFiles.SetChecked(true);
  const int page = ReportForm1->TabbedNotebook1.TabIndex();
  const auto path = form::Services::Dialog().OpenFile(
      ReportDialogOptions(Q(Fs->ProgramFolder()), page));
  if (path) LoadReportFile(*path);
  // Reached after a cancelled dialog as well as after every early return of LoadReportFile, so the
  // user's own setting comes back however the load ends. An early return added above would have to
  // restore it too.
  ListUnMatchedFiles.SetChecked(unmatched);
}

// A button that already reads kDisplayReports is left alone, since toggling from that state is how
// OpenReportPage brings the window up.
void TMainSyncForm::ReportCloseClick() {
  ReportForm1->Hide();
  // The display toggle, run with the window hidden, leaves the button reading "Display".
  if (DisplayReportFormButton.Caption() != kDisplayReports) DisplayReportFormButtonClick();
}

void TMainSyncForm::ReportFormShow() {
  const settings::ProfileFile ini = settings::ReadProfileFile(SettingsFilePath(), nullptr, *Fs);
  // A position no int can hold is refused, never cut to one: the window is placed at the
  // default and the key is named in the error log.
  using settings::SettingId;
  auto read_position = [&](SettingId id) {
    const settings::SettingKey& key = settings::Key(id);
    QString problem;
    const qint64 value = ini.ReadInteger(
        key.Section(), key.Name(), key.FallbackNumber(), std::numeric_limits<int>::min(),
        std::numeric_limits<int>::max(), settings::ProfileFile::OutOfRange::kRefuse, &problem);
    if (!problem.isEmpty()) LogEvent(kOutOfRangeValue.arg(problem), LogAppError);
    return int(value);
  };
  auto present = [&](SettingId id) {
    const settings::SettingKey& key = settings::Key(id);
    return ini.Value(key.Section(), key.Name()).has_value();
  };
  const bool stored = present(SettingId::kReportLeft) && present(SettingId::kReportTop);
  TReportForm1& report = *ReportForm1;
  const QSize size(report.Width() > 0 ? report.Width() : kReportLayoutWidth,
                   report.Height() > 0 ? report.Height() : kReportLayoutHeight);
  QRect place(QPoint(read_position(SettingId::kReportLeft), read_position(SettingId::kReportTop)),
              size);
  const QRect main(Left(), Top(), Width(), Height() + kFrameRoom);
  if (!stored || Hides(place, main)) place.moveTopLeft(BesideMainWindow(size));
  report.SetLeft(place.left());
  report.SetTop(place.top());
}

QPoint TMainSyncForm::BesideMainWindow(const QSize& size) const {
  const form::Application& app = form::Services::App();
  const QRect screen(0, 0, app.ScreenWidth(), app.ScreenHeight());
  const QRect main(Left(), Top(), Width(), Height() + kFrameRoom);
  // To the right, below, to the left, above: the first place where it fits on the screen.
  const QPoint beside[] = {
      {main.right() + 1 + kWindowGap, main.top()},
      {main.left(), main.bottom() + 1 + kWindowGap},
      {main.left() - kWindowGap - size.width(), main.top()},
      {main.left(), main.top() - kWindowGap - kFrameRoom - size.height()},
  };
  for (const QPoint& at : beside) {
    if (screen.contains(QRect(at, size + QSize(0, kFrameRoom)))) return at;
  }
  // No room beside it: over its lower half, so that its title, menus and tabs stay in sight.
  QPoint at(main.left() + kWindowGap * 4, main.top() + main.height() / 2);
  at.setX(std::max(0, std::min(at.x(), screen.width() - size.width())));
  at.setY(std::max(0, std::min(at.y(), screen.height() - size.height() - kFrameRoom)));
  return at;
}

// Does nothing when the report window is switched off in the options. The page is set before the
// window is brought up, so it appears on the right one.
void TMainSyncForm::OpenReportPage(int category) {
  if (!UseReportForm.Checked()) return;
  ReportForm1->TabbedNotebook1.SetTabIndex(category);
  if (DisplayReportFormButton.Caption() == kDisplayReports) {
    DisplayReportFormButtonClick();
  } else {
    ReportForm1->Show();
    ReportForm1->BringToFront();
  }
}

void TMainSyncForm::WireReportHandlers() {
  TReportForm1& r = *ReportForm1;
  r.TabbedNotebook1.OnChange = [this](int page, bool& allow) { ReportPageChange(page, allow); };
  r.LoadReport1.OnClick = [this] { LoadReport1Click(); };
  r.SaveAs1.OnClick = [this] { SaveAs1Click(); };
  r.Print1.OnClick = [this] { Print1Click(); };
  r.Close1.OnClick = [this] { ReportCloseClick(); };
  r.Button1.OnClick = [this] { ReportCloseClick(); };
  r.OnCloseQuery = [this](bool& can_close) {
    can_close = false;  // closing hides the window; it lives as long as the program
    ReportCloseClick();
  };
  r.OnShow = [this] { ReportFormShow(); };
  r.OnColumnClick = [this](int category, int field) { ReportColumnClick(category, field); };
  for (form::MenuItem* item : {&r.Copy1, &r.Copy2}) item->OnClick = [this] { Copy1Click(); };
  for (form::MenuItem* item : {&r.SelectAll1, &r.SelectAll2})
    item->OnClick = [this] { SelectAll1Click(); };
  for (form::MenuItem* item : {&r.UnSelectAll1, &r.UnSelectAll2})
    item->OnClick = [this] { UnSelectAll1Click(); };
  for (form::MenuItem* item : {&r.ClearList1, &r.ClearList2})
    item->OnClick = [this] { ClearList1Click(); };
  r.Delete2.OnClick = [this] { Delete1Click(&ReportForm1->Delete2); };
  r.Font1.OnClick = [this] { Font1Click(); };
  // The hidden Ctrl+S command hands the keyboard back to the main window, report left open.
  r.Hide1.OnClick = [this] { BringToFront(); };
  // Right-button shortcuts of the main window that open a report page.
  TotFilesAdded.OnMouseUp = [this](form::MouseButton b, form::ShiftState, int, int) {
    if (b == form::MouseButton::Right && TotFilesAdded.Caption() != "0")
      OpenReportPage(ReportAdded);
  };
  TotFilesUpdated.OnMouseUp = [this](form::MouseButton b, form::ShiftState, int, int) {
    if (b == form::MouseButton::Right && TotFilesUpdated.Caption() != "0")
      OpenReportPage(ReportUpdated);
  };
  StatusPanel.OnMouseUp = [this](form::MouseButton b, form::ShiftState, int, int) {
    if (b == form::MouseButton::Right && StatusPanel.Caption() == kDoneWithMessages)
      OpenReportPage(ReportMessages);
  };
}

}  // namespace qv::ui
