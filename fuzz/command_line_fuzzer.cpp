// The command-line parser: any words (one per input line) are sorted into the batch list or
// folder pair and the words AUTORUN, MIN and the delay without a crash, in a folder that holds
// folders named like the words, so that both readings of each position are reached (the
// folders are looked up as a start looks them up). Nothing is run.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ui/MainSyncForm.h"

namespace {

// Made once and never destroyed: the process ends straight from the fuzzer's loop, after
// Qt's own statics may be gone.
QCoreApplication* app = nullptr;
QTemporaryDir* home = nullptr;
qv::ui::TMainSyncForm* form = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static int app_argc = 1;
  app = new QCoreApplication(app_argc, *argv);
  home = new QTemporaryDir();
  home->setAutoRemove(false);
  qputenv("QUORVANE_HOME", home->path().toUtf8());
  for (const char* folder : {"a", "m", "D5", "src", "dst"}) QDir(home->path()).mkpath(folder);
  QFile list(home->path() + "/LIST.SNC");
  if (list.open(QIODevice::WriteOnly)) list.write("Fuzz\r\n");
  list.close();
  // Relative words are looked up in the current folder (the corpus folders are given as
  // absolute paths, see scripts/fuzz).
  if (chdir(home->path().toLocal8Bit().constData()) != 0) std::abort();
  form = new qv::ui::TMainSyncForm();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  form->AppArguments = QStringList{"quorvane"} + text.split('\n');
  for (const QString& word :
       {QStringLiteral("AUTORUN"), QStringLiteral("MIN"), QStringLiteral("D")}) {
    const int at = form->FindParam(word);
    if (at == 0 || at >= form->AppArguments.size()) std::abort();
  }
  return 0;
}
