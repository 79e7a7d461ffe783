// Writing a report list to its file, kept apart from the parsing so that the file format's
// reader stands alone (the fuzzers compile it in without the list boxes).
#include "platform/QtText.h"
#include "report/ReportFile.h"

namespace qv::report {

bool WriteReportFile(const QString& path, const QString& header, const form::ListBox& list,
                     platform::Platform& fs) {
  constexpr qsizetype kBlock = qsizetype{1} << 16;
  // Through a temporary sibling renamed over the name: a link standing there is replaced,
  // never written through.
  auto created = fs.CreateTempSibling(Std(path));
  if (!created.ok()) return false;
  platform::FileWriter& file = *created.value;
  QByteArray block;
  block.reserve(kBlock + 4096);
  auto flush = [&] {
    const bool written = file.Write(block.constData(), block.size()) == platform::kOk;
    block.clear();
    return written;
  };
  block += header.toUtf8() + "\r\n";
  for (int i = 0; i < list.Count(); ++i) {
    block += list.Text(i).toUtf8() + "\r\n";
    if (block.size() >= kBlock && !flush()) return false;  // the writer removes its temporary
  }
  return flush() && file.Commit(std::nullopt, std::nullopt) == platform::kOk;
}

}  // namespace qv::report
