#include "widgets/QtServices.h"

#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBrowser>
#include <QTextOption>
#include <QUrl>
#include <QVBoxLayout>
#include <array>

#include "form/Form.h"
#include "platform/Platform.h"
#include "platform/QtText.h"
#include "widgets/FolderDialog.h"
#include "widgets/FormWindow.h"
#include "widgets/Style.h"
#include "widgets/Views.h"

namespace qv::widgets {

namespace {

using form::ModalResult;

// Ties a bit of the requested button set to Qt's button and to the answer that pressing it gives.
struct BoxButton {
  form::MsgButton bit;
  QMessageBox::StandardButton qt;
  ModalResult result;
};
// In the order the buttons stand in a box; the first present one is the default.
constexpr std::array<BoxButton, 7> kBoxButtons = {{
    {form::kMbYes, QMessageBox::Yes, ModalResult::Yes},
    {form::kMbNo, QMessageBox::No, ModalResult::No},
    {form::kMbOk, QMessageBox::Ok, ModalResult::Ok},
    {form::kMbCancel, QMessageBox::Cancel, ModalResult::Cancel},
    {form::kMbAbort, QMessageBox::Abort, ModalResult::Abort},
    {form::kMbRetry, QMessageBox::Retry, ModalResult::Retry},
    {form::kMbIgnore, QMessageBox::Ignore, ModalResult::Ignore},
}};

// A null caption stands for the application's own title.
struct BoxType {
  form::MsgType type;
  QMessageBox::Icon icon;
  const char* caption;
};
constexpr std::array<BoxType, 5> kBoxTypes = {{
    {form::MsgType::Warning, QMessageBox::Warning, "Warning"},
    {form::MsgType::Error, QMessageBox::Critical, "Error"},
    {form::MsgType::Information, QMessageBox::Information, "Information"},
    {form::MsgType::Confirmation, QMessageBox::Question, "Confirm"},
    {form::MsgType::Custom, QMessageBox::NoIcon, nullptr},
}};

constexpr int kPrintTabChars = 8;  // tab stops of printed lists, in average characters

// The box's text with the design's line breaks (CR, CR LF) as Qt's.
QString BoxText(QString text) {
  // The pairs go first: replacing single CRs first would turn "a\r\nb" into "a\n\nb", an empty
  // line too many.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace('\r', '\n');
  return text;
}

// A box or dialog opens centred over the window it belongs to and stays above it.
QWidget* DialogParent() { return OwnerWindowFor(nullptr); }

// A message box closed by its frame answers no button at all (Esc still presses the
// box's escape button, Cancel or No, as Qt chooses it).
class Box : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  // Skips QMessageBox's own handler, which would ignore the close of a box without an escape
  // button and otherwise record that button as clicked. This way clickedButton() stays null and
  // MessageDlg falls back to Cancel.
  void closeEvent(QCloseEvent* event) override { QDialog::closeEvent(event); }
};

QString WindowTitle() {
  const QString title = form::Services::App().Title();
  return title.isEmpty() ? QApplication::applicationName() : title;
}

std::optional<QString> RunFileDialog(const form::FileDialogOptions& options, bool save) {
  QFileDialog dialog(DialogParent(), options.title, options.initial_dir);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving needs AnyFile, since the name entered may not exist yet.
  dialog.setFileMode(save || !options.must_exist ? QFileDialog::AnyFile
                                                 : QFileDialog::ExistingFile);
  const QStringList filters = QtNameFilters(options.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // The filter index counts from 1 and is brought into range: with three filters, 0 selects the
    // first and 7 the third. The clamp needs at least one filter, hence the check above.
    const int index = std::clamp(options.filter_index, 1, static_cast<int>(filters.size()));
    dialog.selectNameFilter(filters[index - 1]);
  }
  if (!options.default_ext.isEmpty()) dialog.setDefaultSuffix(options.default_ext);
  if (!options.file_name.isEmpty()) dialog.selectFile(options.file_name);
  if (save && !options.overwrite_prompt) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return dialog.selectedFiles().front();
}

}  // namespace

// ---- Message boxes ----

ModalResult QtMessageBoxes::MessageDlg(const QString& text, form::MsgType type,
                                       form::MsgButtons buttons, ModalResult) {
  Box box(DialogParent());
  for (const BoxType& t : kBoxTypes) {
    if (t.type != type) continue;
    box.setIcon(t.icon);
    box.setWindowTitle(t.caption ? QString::fromLatin1(t.caption) : WindowTitle());
  }
  box.setText(BoxText(text));
  // Qt reports the pressed button as a pointer, so the answers are looked up by it.
  QHash<QAbstractButton*, ModalResult> results;
  QPushButton* first = nullptr;
  QPushButton* cancel = nullptr;
  for (const BoxButton& b : kBoxButtons) {
    if (!(buttons & b.bit)) continue;
    QPushButton* button = box.addButton(b.qt);
    results.insert(button, b.result);
    if (!first) first = button;
    if (b.result == ModalResult::Cancel) cancel = button;
  }
  // A set with none of the known bits would leave a box that has nothing to press; it gets an Ok
  // button.
  if (!first) {
    first = box.addButton(QMessageBox::Ok);
    results.insert(first, ModalResult::Ok);
  }
  box.setDefaultButton(first);
  // Without a Cancel button the choice of what Esc presses is left to Qt.
  if (cancel) box.setEscapeButton(cancel);
  box.exec();
  // A box closed without any of its buttons answers Cancel.
  return results.value(box.clickedButton(), ModalResult::Cancel);
}

void QtMessageBoxes::ShowError(const QString& text) {
  QMessageBox box(QMessageBox::Critical, WindowTitle(), BoxText(text), QMessageBox::Ok,
                  DialogParent());
  box.exec();
}

// ---- Dialogs ----

QStringList QtNameFilters(const QString& filter) {
  // Turns "Text (*.txt)|*.txt|All|*.*" into "Text (*.txt *.TXT)" and "All (*)".
  QStringList out;
  const QStringList parts = filter.split('|');
  // Descriptions and patterns alternate. A last description without patterns is dropped, and an
  // empty filter, which splits into one part, gives an empty list.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (QString pattern : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      pattern = pattern.trimmed();
      // As a Qt wildcard "*.*" matches only names with a dot; "*" also takes those without an
      // extension.
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
      // File names may be case-sensitive, so the upper and lower case forms are offered too, each
      // spelling once.
      for (const QString& p : {pattern, pattern.toUpper(), pattern.toLower()}) {
        if (!patterns.contains(p)) patterns << p;
      }
    }
    // Qt reads the patterns from the parentheses at the end of the description.
    QString description = parts[i].trimmed();
    // Removes a pattern list the description already ends with, so that it is not shown twice.
    description.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)\\s*$")));
    out << QStringLiteral("%1 (%2)").arg(description, patterns.join(' '));
  }
  return out;
}

std::optional<QString> QtDialogs::OpenFile(const form::FileDialogOptions& options) {
  return RunFileDialog(options, false);
}

std::optional<QString> QtDialogs::SaveFile(const form::FileDialogOptions& options) {
  return RunFileDialog(options, true);
}

namespace {

// `font` with its family's own name for its style. The font dialog selects the style it is
// given by name; a font without one is shown by a name the family may not know ("Normal"
// where DejaVu Sans Mono says "Book"), and the dialog then falls on another of its styles
// ("Oblique"), which OK would have given every list.
QFont WithStyleName(QFont font) {
  const QString family = QFontInfo(font).family();
  QString fitting;
  for (const QString& style : QFontDatabase::styles(family)) {
    // (The database's own italic() does not count an oblique style as slanted.)
    const QFont candidate = QFontDatabase::font(family, style, font.pointSize());
    const bool slanted = candidate.style() != QFont::StyleNormal;
    if (slanted != font.italic() || candidate.bold() != font.bold()) continue;
    if (fitting.isEmpty()) fitting = style;
    if (candidate.weight() == font.weight()) {
      fitting = style;
      break;
    }
  }
  if (fitting.isEmpty()) return font;
  font.setFamily(family);
  font.setStyleName(fitting);
  return font;
}

}  // namespace

std::optional<form::Font> QtDialogs::ChooseFont(const form::Font& current) {
  bool ok = false;
  const QFont shown = WithStyleName(ToQFont(current, DefaultFont()));
  const QFont chosen = QFontDialog::getFont(&ok, shown, DialogParent());
  if (!ok) return std::nullopt;
  // OK on the font as shown changes nothing, not even how the family is spelled.
  if (chosen.family() == shown.family() && chosen.pointSize() == shown.pointSize() &&
      chosen.bold() == shown.bold() && chosen.italic() == shown.italic()) {
    return current;
  }
  return FromQFont(chosen, current);
}

bool QtDialogs::Print(const form::PrintJob& job) {
  // The dialog writes the user's choices into this printer, so the same object must go on to
  // PrintLines.
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(job.title);
  QPrintDialog dialog(&printer, DialogParent());
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  if (dialog.exec() != QDialog::Accepted) return false;
  return PrintLines(printer, job);
}

bool PrintLines(QPrinter& printer, const form::PrintJob& job) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  QFont font = ToQFont(job.font, QFont(QString::fromLatin1(kMonoFamily), kDefaultPointSize));
  painter.setFont(font);
  // Everything is measured and placed in the printer's own units. The columns are laid out
  // here, piece by piece between the tabs: the text engine's own tab stops are scaled by the
  // printer's resolution over the screen's, which put the columns far beyond the paper.
  const QFontMetricsF metrics(painter.font(), painter.device());
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const qreal width = page.width();
  const qreal height = page.height();
  const qreal tab = kPrintTabChars * metrics.averageCharWidth();
  // What does not fit on a line goes on below, one tab stop in.
  const qreal indent = 2 * tab <= width ? tab : 0;
  const qreal line_height = metrics.lineSpacing();
  qreal y = 0;
  bool first_row = true;
  const auto next_row = [&] {
    if (!first_row) y += line_height;
    first_row = false;
    if (y + line_height > height && y > 0) {
      printer.newPage();
      y = 0;
    }
  };
  // The longest beginning of `text` that fits in `room` (at least one character, whole
  // surrogate pairs).
  const auto fitting = [&](const QString& text, qreal room) {
    qsizetype low = 1;
    qsizetype high = text.size();
    while (low < high) {
      const qsizetype mid = (low + high + 1) / 2;
      if (metrics.horizontalAdvance(text.left(mid)) <= room) {
        low = mid;
      } else {
        high = mid - 1;
      }
    }
    if (low < text.size() && text.at(low).isLowSurrogate() && low > 1) --low;
    return low;
  };
  for (const QString& line : job.lines) {
    next_row();
    qreal x = 0;
    const QStringList pieces = line.split(u'\t');
    for (qsizetype p = 0; p < pieces.size(); ++p) {
      if (p > 0) {
        x = (std::floor(x / tab) + 1) * tab;
        if (x >= width) {
          next_row();
          x = indent;
        }
      }
      QString rest = pieces[p];
      while (!rest.isEmpty()) {
        const qreal advance = metrics.horizontalAdvance(rest);
        if (x + advance <= width) {
          painter.drawText(QPointF(x, y + metrics.ascent()), rest);
          x += advance;
          break;
        }
        if (x > indent && metrics.horizontalAdvance(rest.left(1)) > width - x) {
          next_row();
          x = indent;
          continue;
        }
        const qsizetype n = fitting(rest, width - x);
        painter.drawText(QPointF(x, y + metrics.ascent()), rest.left(n));
        rest = rest.mid(n);
        next_row();
        x = indent;
      }
    }
  }
  return painter.end();
}

// Returns 0 on success, also when the folder is there already, or else the error of the first
// folder that could not be made. Folders made before the failure stay.
int CreateFolderPath(platform::Platform& fs, const QString& path) {
  const QString clean = QDir::cleanPath(path);
  QStringList missing;
  for (QString dir = clean; !dir.isEmpty() && !fs.FolderExists(Std(dir));) {
    // Walking upwards while prepending puts the outermost folder first: for /a/b/c with only /a
    // present the list is /a/b, /a/b/c, so each parent exists before its child is made.
    missing.prepend(dir);
    const QString up = QFileInfo(dir).path();
    // A root is its own parent; without this stop a root reported as absent would keep the loop
    // going forever.
    if (up == dir) break;
    dir = up;
  }
  for (const QString& dir : missing) {
    if (const int error = fs.CreateFolder(Std(dir))) return error;
  }
  return 0;
}

std::optional<QString> QtDialogs::SelectFolder(const QString& start, bool offer_create) {
  if (!offer_create) {
    // Choosing an existing folder: the desktop's own folder dialog.
    const QString chosen = QFileDialog::getExistingDirectory(DialogParent(), QString(), start,
                                                             QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
  }
  FolderDialog dialog(fs_, start, offer_create, DialogParent());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Folder();
}

// ---- Clipboard ----

void QtClipboard::SetText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

QString QtClipboard::Text() const { return QGuiApplication::clipboard()->text(); }

// ---- Application ----

void QtApplication::SetTitle(const QString& title) {
  form::Application::SetTitle(title);
  // A minimized window shows the application title (progress of an unattended run).
  if (main_window_ && main_window_->isMinimized()) main_window_->setWindowTitle(title);
}

void QtApplication::Beep() { QApplication::beep(); }

// Minimize and Restore set the state of the form and leave the widget to follow it.
void QtApplication::Minimize(form::Form& main) { main.SetState(form::WindowState::Minimized); }

void QtApplication::Restore(form::Form& main) { main.SetState(form::WindowState::Normal); }

int QtApplication::ScreenWidth() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the base class gives the size.
  return screen ? screen->geometry().width() : form::Application::ScreenWidth();
}

int QtApplication::ScreenHeight() const {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : form::Application::ScreenHeight();
}

void QtApplication::SetScreenCursor(form::Cursor cursor) {
  form::Application::SetScreenCursor(cursor);
  // The pointer of every window; controls with a pointer of their own (Stop, Exit,
  // Options, the tab sets) keep the arrow while the rest shows the hourglass.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Pop-up menus are top-level widgets as well; they keep their own pointer.
    if (!window->isWindow() || window->inherits("QMenu")) continue;
    switch (cursor) {
      case form::Cursor::HourGlass:
        window->setCursor(Qt::WaitCursor);
        break;
      case form::Cursor::Arrow:
        window->setCursor(Qt::ArrowCursor);
        break;
      case form::Cursor::Default:
        // Removes the window's own pointer instead of setting an arrow.
        window->unsetCursor();
        break;
    }
  }
}

bool QtApplication::ShowDocument(const QString& caption, const QString& html_file) {
  // Checked before anything opens, so that the caller learns from false that no document was
  // shown.
  if (!QFileInfo(html_file).isFile()) return false;
  // The window lives on the stack and owns the layout, browser and buttons made below, which go
  // with it when exec() has returned.
  QDialog window(main_window_);
  window.setWindowTitle(caption);
  auto* layout = new QVBoxLayout(&window);
  auto* browser = new QTextBrowser(&window);
  // Links within the manual are followed here; others go to the desktop, if it has a way.
  browser->setOpenExternalLinks(true);
  browser->setSource(QUrl::fromLocalFile(html_file));
  layout->addWidget(browser);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
  // Close has the reject role in a button box, so pressing it emits rejected and not accepted.
  QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
  layout->addWidget(buttons);
  window.resize(760, 560);
  window.exec();
  return true;
}

void QtApplication::ModalStarted(form::Form& form) {
  if (!EnsureWindow(form)) {
    // A form without a window could never be answered: it is cancelled rather than
    // leaving the program waiting for it.
    qWarning("No window for the form %s", qPrintable(form.Name()));
    form.SetModalResult(form::ModalResult::Cancel);
    // The base class is not told of this form, as it never gets to be shown.
    return;
  }
  form::Application::ModalStarted(form);
}

// Only the dialogs take the platform, which SelectFolder passes to the folder dialog.
void InstallQtServices(platform::Platform& fs) {
  form::Services::Install(std::make_unique<QtMessageBoxes>());
  form::Services::Install(std::make_unique<QtDialogs>(fs));
  form::Services::Install(std::make_unique<QtClipboard>());
  form::Services::Install(std::make_unique<QtApplication>());
}

}  // namespace qv::widgets
