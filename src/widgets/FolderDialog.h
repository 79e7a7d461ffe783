// The folder selection dialog: the user browses to a folder or types a path; a path
// that does not exist may be created on request.
#pragma once

#include <QDialog>

namespace qv::platform {
class Platform;
}

class QLineEdit;

namespace qv::widgets {

inline constexpr auto kCreateFolderQuestion = "The specified directory does not exist. Create it?";

class FolderDialog : public QDialog {
  Q_OBJECT
 public:
  FolderDialog(platform::Platform& fs, const QString& start, bool offer_create, QWidget* parent);
  QString Folder() const;
  QLineEdit* PathEdit() const { return path_; }

  void accept() override;

 private:
  void Browse();

  platform::Platform& fs_;
  bool offer_create_;
  QLineEdit* path_;
};

}  // namespace qv::widgets
