#include "widgets/WindowFace.h"

#include <QApplication>
#include <QStyleFactory>

#include "batch/Startup.h"
#include "platform/Platform.h"
#include "ui/MainSyncForm.h"
#include "ui/Texts.h"
#include "widgets/QtServices.h"
#include "widgets/Screenshots.h"
#include "widgets/Style.h"
#include "widgets/Views.h"

namespace qv::widgets {

namespace {
constexpr auto kStyle = "Fusion";
}  // namespace

int RunWindowFace(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(ui::texts::kApplicationName);
  // One look on every desktop, with the clear sans at the design's size.
  if (QStyle* style = QStyleFactory::create(QString::fromLatin1(kStyle))) {
    QApplication::setStyle(style);
  }
  QApplication::setFont(DefaultFont());
  InstallQtServices(platform::DefaultPlatform());

  QStringList args = QApplication::arguments();
  args.removeFirst();
  const QString screenshots = ScreenshotFolder();
  batch::StartupHooks hooks;
  hooks.has_display = true;
  hooks.windows_created = [screenshots](ui::TMainSyncForm& main) {
    CreateProgramWindows(main);
    if (!screenshots.isEmpty()) StartScreenshots(main, screenshots);
  };
  return batch::RunProgram(args, hooks);
}

}  // namespace qv::widgets
