/*
 * Turns the bytes of a report file into its header fields and entry lines, cutting line ends and
 * the mark before ReportField picks fields by number.
 */
#include "report/ReportFile.h"

namespace qv::report {

QString ReportField(const QString& line, int n) {
  const QStringList parts = line.split('\t');
  if (parts.isEmpty() || n < 1) return {};
  // With two fields, n = 4 gives index 1, the last field, not an empty text.
  const int index = std::min<int>(n - 1, parts.size() - 1);
  return parts[index].trimmed();
}

std::optional<ReportFileContents> ParseReportFile(QByteArrayView bytes) {
  QStringList lines = QString::fromUtf8(bytes).split('\n');
  for (QString& line : lines) {
    if (line.endsWith('\r')) line.chop(1);
  }
  // A final line end opens no further entry.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  // Empty input splits into one empty line, dropped above; a lone "\n" still leaves one.
  if (lines.isEmpty()) return std::nullopt;

  ReportFileContents contents;
  QString header = lines.takeFirst();
  contents.archive_mark = header.startsWith('>');
  // Removed before the emptiness test, so a header of just ">" counts as none.
  if (contents.archive_mark) header.remove(0, 1);
  contents.has_header = !header.isEmpty();
  if (contents.has_header) {
    contents.page_caption = ReportField(header, 1);
    contents.item_count = ReportField(header, 3);
    contents.size_total = ReportField(header, 4);
  }
  contents.entries = lines;
  return contents;
}

}  // namespace qv::report
