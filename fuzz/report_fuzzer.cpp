// The report file loader: any bytes read without a crash, one entry per line after the header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "report/ReportFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::optional<qv::report::ReportFileContents> contents = qv::report::ParseReportFile(bytes);
  if (!contents) {
    // Only a file without any line is refused: nothing, or one line end.
    const QByteArray text(bytes.data(), bytes.size());
    if (!text.isEmpty() && text != "\n" && text != "\r" && text != "\r\n") std::abort();
    return 0;
  }
  for (const QString& entry : contents->entries) {
    if (entry.contains(u'\n')) std::abort();
    for (int n = 0; n <= 6; ++n) qv::report::ReportField(entry, n);
  }
  return 0;
}
