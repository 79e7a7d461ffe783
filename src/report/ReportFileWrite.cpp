// Writing a report list to its file, kept apart from the parsing so that the file format's
// reader stands alone (the fuzzers compile it in without the list boxes).
#include "report/ReportFile.h"

#include <QSaveFile>

namespace qv::report {

bool WriteReportFile(const QString& path, const QString& header, const form::ListBox& list) {
  constexpr qsizetype kBlock = qsizetype{1} << 16;
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray block;
  block.reserve(kBlock + 4096);
  auto flush = [&] {
    const bool written = file.write(block) == block.size();
    block.clear();
    return written;
  };
  block += header.toUtf8() + "\r\n";
  for (int i = 0; i < list.Count(); ++i) {
    block += list.Text(i).toUtf8() + "\r\n";
    if (block.size() >= kBlock && !flush()) return false;
  }
  return flush() && file.commit();
}

}  // namespace qv::report
