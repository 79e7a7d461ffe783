// Report files (".QVR"): a header line, an optional ">" (the list had the archive mark) and
// tab-separated fields (page caption, time of saving, item count, size total), then the
// list's entries one per line. Reading works on bytes in memory, so that the report window
// and anything else that checks a file read it alike.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

#include "form/Lists.h"
#include "platform/Platform.h"

namespace qv::report {

struct ReportFileContents {
  bool has_header = false;    // false when the first line is empty
  bool archive_mark = false;  // the header began with ">"
  QString page_caption;       // header field 1: the page the list belongs to
  QString item_count;         // header field 3, as shown
  QString size_total;         // header field 4, as shown
  QStringList entries;        // every line after the header, top first
};

// Field n (from 1) of a report file line: the text between the (n-1)-th and n-th tab,
// blanks and tabs trimmed; after the last tab when there are fewer.
QString ReportField(const QString& line, int n);

// Reads a whole file (UTF-8, LF or CR LF line ends). Nothing when it holds no line at all.
std::optional<ReportFileContents> ParseReportFile(QByteArrayView bytes);

// Writes a report file: the header line, then each entry's line as the list shows it, in
// UTF-8 with CR LF line ends. The lines are made and written a block at a time, never held
// all at once, and the file takes its name only when complete. False when it could not be
// written (an old file of that name is then left as it was).
bool WriteReportFile(const QString& path, const QString& header, const form::ListBox& list,
                     platform::Platform& fs = platform::DefaultPlatform());

}  // namespace qv::report
