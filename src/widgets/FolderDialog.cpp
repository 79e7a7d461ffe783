/*
 * Asks for a folder by typing or browsing and closes with OK only once that folder exists. The
 * path box holds the only copy of the choice: Browse writes to it, and Folder() reads it afresh in
 * tidied form for both Browse and accept. When the folder is missing, accept either reports that
 * or, if offer_create_ is set, asks and then creates it.
 */
#include "widgets/FolderDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "form/Services.h"
#include "platform/ErrorText.h"
#include "platform/Platform.h"
#include "widgets/QtServices.h"
#include "platform/QtText.h"

namespace qv::widgets {

namespace {
constexpr auto kTitle = "Select Directory";
constexpr auto kPathLabel = "&Directory:";
constexpr auto kBrowse = "&Browse...";
constexpr auto kCreateFailed = "Could not create the folder %1: %2";
constexpr auto kNotAFolder = "The specified directory does not exist.";
}  // namespace

FolderDialog::FolderDialog(platform::Platform& fs, const QString& start, bool offer_create,
                           QWidget* parent)
    : QDialog(parent), fs_(fs), offer_create_(offer_create), path_(new QLineEdit(start, this)) {
  setWindowTitle(QString::fromLatin1(kTitle));
  auto* label = new QLabel(QString::fromLatin1(kPathLabel), this);
  label->setBuddy(path_);
  auto* browse = new QPushButton(QString::fromLatin1(kBrowse), this);
  // Push buttons in a dialog are auto-default unless told otherwise; this keeps Browse from
  // becoming the button that Enter presses.
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, &FolderDialog::Browse);
  auto* row = new QHBoxLayout;
  row->addWidget(path_, 1);
  row->addWidget(browse);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &FolderDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &FolderDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addLayout(row);
  layout->addWidget(buttons);
  // The height comes from the layout, so this has to follow the adding of its rows.
  resize(420, sizeHint().height());
}

// Typed as " /data//in/ ", the path is returned as "/data/in". Blank input gives an empty string,
// which accept tests for.
QString FolderDialog::Folder() const { return QDir::cleanPath(path_->text().trimmed()); }

void FolderDialog::Browse() {
  const QString chosen = QFileDialog::getExistingDirectory(this, windowTitle(), Folder());
  // A cancelled chooser returns an empty string, and the typed path is kept.
  if (!chosen.isEmpty()) path_->setText(chosen);
}

// Every return that does not call QDialog::accept leaves the dialog open with the typed path in
// place.
void FolderDialog::accept() {
  const QString folder = Folder();
  if (folder.isEmpty()) return;
  if (fs_.FolderExists(Std(folder))) {
    QDialog::accept();
    return;
  }
  form::MessageBoxes& boxes = form::Services::Messages();
  if (!offer_create_) {
    boxes.MessageDlg(QString::fromLatin1(kNotAFolder), form::MsgType::Error, form::kMbOk);
    return;
  }
  // No keeps the dialog open so the path can be corrected.
  if (boxes.MessageDlg(QString::fromLatin1(kCreateFolderQuestion), form::MsgType::Confirmation,
                       form::kMbYes | form::kMbNo) != form::ModalResult::Yes) {
    return;
  }
  // Zero means success; any other value is the error code whose text is shown.
  if (const int error = CreateFolderPath(fs_, folder)) {
    // Both values go into one arg call, so a "%2" inside the folder name is not replaced by the
    // error text.
    boxes.ShowError(QString::fromLatin1(kCreateFailed)
                        .arg(folder, Q(platform::ErrorText(error))));
    return;
  }
  QDialog::accept();
}

}  // namespace qv::widgets
