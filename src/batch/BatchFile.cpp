#include "batch/BatchFile.h"

#include <QStringDecoder>

#include "platform/QtText.h"

namespace qv::batch {

using E = BatchEncoding;

// Entries must stand in index order without gaps. FormatBatchList writes the fields in table
// order, while ParseBatchLine stores them by position, so a swapped pair would come back in each
// other's columns.
const std::array<BatchColumnInfo, kBatchColumnCount> kBatchColumns = {{
    {kItemNumber, "ItemNumber", "item number", E::kItemNumber, ""},
    {kSourceFolder, "SourceFolder", "source folder", E::kPath, "Source Directory"},
    {kReserved2, "Reserved2", "reserved, a narrow spacer column in the grids", E::kReserved, ""},
    {kTargetFolder, "TargetFolder", "target folder", E::kPath, "Target Directory"},
    {kFileAttributes, "FileAttributes", "file attributes to include", E::kAttributeSum, ""},
    {kDateMode, "DateMode", "date mode", E::kDateMode, ""},
    {kUseDateFrom, "UseDateFrom", "from date", E::kDateText, ""},
    {kUseDateTo, "UseDateTo", "to date", E::kDateText, ""},
    {kPastDaysCount, "PastDaysCount", "number of past days", E::kText, ""},
    {kIncludeSubFolderOption, "IncludeSubFolderOption", "include sub-folders", E::kFlag, ""},
    {kUseCompression, "UseCompression", "use compression", E::kFlag, ""},
    {kUpdateFilesOption, "UpdateFilesOption", "update files", E::kFlag, ""},
    {kAddFilesOption, "AddFilesOption", "add files", E::kFlag, ""},
    {kIncludeString, "IncludeString", "include pattern", E::kText, ""},
    {kExcludeString, "ExcludeString", "exclude pattern", E::kText, ""},
    {kMaxFileSize, "MaxFileSize", "maximum file size", E::kText, ""},
    {kMinFileSize, "MinFileSize", "minimum file size", E::kText, ""},
    {kCreateSubFolder, "CreateSubFolder", "create sub-folder", E::kFlag, ""},
    {kReserved18, "Reserved18", "reserved", E::kReserved, ""},
    {kUseLogFileCheck, "UseLogFileCheck", "use log file", E::kFlag, ""},
    {kReportLogOverwrite, "ReportLogOverwrite", "overwrite log", E::kFlag, ""},
    {kReserved21, "Reserved21", "reserved", E::kReserved, ""},
    {kLogFileName, "LogFileName", "log file name", E::kLogName, ""},
    {kReportLogOverwrite2, "ReportLogOverwrite2", "overwrite log (second copy, equal to column 20)",
     E::kFlag, ""},
    {kReserved24, "Reserved24", "reserved", E::kReserved, ""},
    {kReplicateFolders, "ReplicateFolders", "replicate folders", E::kFlag, ""},
    {kDeleteWarningDelay, "DeleteWarningDelay", "deletion warning delay", E::kSeconds, ""},
    {kDeleteUnmatched, "DeleteUnmatched", "delete unmatched", E::kFlag, ""},
    {kCompressExpand, "CompressExpand", "compress (0) or expand (1)", E::kItemIndex, ""},
    {kCompressionSpeed, "CompressionSpeed", "compression speed", E::kItemIndex, ""},
    {kPassWordName, "PassWordName", "compression password, scrambled", E::kScrambled, ""},
    {kReserved31, "Reserved31", "reserved", E::kReserved, ""},
}};

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr QChar kFieldEnd = u'\t';

// Messages of this file; none of them quotes a field, which may hold a password.
constexpr char kShortLineText[] = "Line %1 has fewer than 32 fields; the missing ones are empty.";
constexpr char kUnterminatedText[] = "Line %1 ends without a tab; its last field was dropped.";
constexpr char kExtraFieldsText[] = "Line %1 has more than 32 fields; the extra ones were dropped.";
constexpr char kInvalidEncodingText[] =
    "The file is not valid UTF-8 text; some characters could not be read.";
constexpr char kUnstorableFieldText[] =
    "Batch item %1, column %2 (%3), holds a tab or a line end and cannot be saved.";
constexpr char kRefusedFieldText[] =
    "Batch item %1, column %2 (%3), holds the control character %4; the item is not run.";
constexpr char kUnreadableFieldText[] =
    "Batch item %1, column %2 (%3), holds \"%4\", which is not a number; the item is not run.";
constexpr QChar kDelete = u'\x7f';

// Either character alone counts, since a stray one inside a field would damage the line when the
// list is read back.
bool HasLineBreak(QStringView text) { return text.contains(u'\r') || text.contains(u'\n'); }

// Item lines of the text, each without its line end; a final line end opens no new line.
std::vector<QStringView> SplitLines(QStringView text) {
  std::vector<QStringView> lines;
  qsizetype start = 0;
  // Text "a\r\nb\n" gives "a" and "b": after the last line end, start equals the size and the loop
  // stops. A lone "\n" gives one empty line, and empty text gives none. The returned views point
  // into the caller's text, which must outlive them.
  while (start < text.size()) {
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0) end = text.size();
    QStringView line = text.sliced(start, end - start);
    // Only a carriage return right before the line feed is dropped; one elsewhere stays in the
    // line as data.
    if (line.endsWith(u'\r')) line.chop(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A null list means that the caller does not want diagnostics.
void Note(std::vector<BatchDiagnostic>* diagnostics, int line, BatchDiagnostic::Kind kind) {
  if (diagnostics) diagnostics->push_back({line, kind});
}

}  // namespace

// The comparison is exact, so any other text, even the flag with a space beside it, reads as off.
bool IsFlagOn(QStringView field) { return field == QLatin1String(kFlagOn); }

QString FlagField(bool on) { return on ? QString::fromLatin1(kFlagOn) : QString(); }

QString DiagnosticText(const BatchDiagnostic& diagnostic) {
  using Kind = BatchDiagnostic::Kind;
  switch (diagnostic.kind) {
    case Kind::kShortLine:
      return QString::fromLatin1(kShortLineText).arg(diagnostic.line);
    case Kind::kUnterminatedText:
      return QString::fromLatin1(kUnterminatedText).arg(diagnostic.line);
    case Kind::kExtraFields:
      return QString::fromLatin1(kExtraFieldsText).arg(diagnostic.line);
    // This kind concerns the whole file, so its text takes no line number.
    case Kind::kInvalidEncoding:
      break;
  }
  return QString::fromLatin1(kInvalidEncodingText);
}

// A field counts only once its tab is found. "a\tb" stores "a" in column 0, drops "b", and notes
// both an unterminated text and a short line. Columns that were not reached stay empty.
BatchRow ParseBatchLine(QStringView line, int line_number,
                        std::vector<BatchDiagnostic>* diagnostics) {
  using Kind = BatchDiagnostic::Kind;
  BatchRow row;
  int field = 0;
  qsizetype start = 0;
  for (qsizetype tab = line.indexOf(kFieldEnd); tab >= 0; tab = line.indexOf(kFieldEnd, start)) {
    if (field < kBatchColumnCount) {
      row[field] = line.sliced(start, tab - start).toString();
    } else if (field == kBatchColumnCount) {
      Note(diagnostics, line_number, Kind::kExtraFields);
    }
    ++field;
    start = tab + 1;
  }
  // A blank line is an empty row without diagnostics, yet it still takes a place in the list, so
  // later rows keep their item numbers.
  if (line.isEmpty()) return row;
  if (start < line.size()) Note(diagnostics, line_number, Kind::kUnterminatedText);
  if (field < kBatchColumnCount) Note(diagnostics, line_number, Kind::kShortLine);
  return row;
}

BatchList ParseBatchList(QByteArrayView bytes) {
  BatchList list;
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
  QStringDecoder decoder(QStringDecoder::Utf8);
  // Paths keep their bytes, whatever they are; a file that is no UTF-8 is still told of.
  const QString text = Q(std::string_view(bytes.data(), static_cast<size_t>(bytes.size())));
  // (Decoded for the decoder's verdict alone.)
  if ([[maybe_unused]] const QString decoded = decoder(bytes); decoder.hasError())
    list.diagnostics.push_back({0, BatchDiagnostic::Kind::kInvalidEncoding});

  const std::vector<QStringView> lines = SplitLines(text);
  if (lines.empty()) return list;
  list.has_description = true;
  list.description = lines.front().toString();
  for (size_t i = 1; i < lines.size(); ++i) {
    list.rows.push_back(ParseBatchLine(lines[i], static_cast<int>(i) + 1, &list.diagnostics));
  }
  return list;
}

// Returns the character in a printable form, so that a message never carries the raw control
// character: a tab becomes "\x09", delete becomes "\x7F". Empty means that none was found.
QString FirstControlCharacter(QStringView text) {
  for (const QChar c : text) {
    if (c.unicode() >= 0x20 && c != kDelete) continue;
    return QStringLiteral("\\x") +
           QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
  }
  return {};
}

// Only the path and log name columns are examined, and the first offending one in table order is
// reported. An empty result means the row is not refused.
QString RowRefusal(const QStringList& fields, int item) {
  for (const BatchColumnInfo& column : kBatchColumns) {
    if (column.encoding != E::kPath && column.encoding != E::kLogName) continue;
    // The list may be shorter than the table; columns beyond its end are skipped.
    if (column.index >= fields.size()) continue;
    const QString control = FirstControlCharacter(fields[column.index]);
    if (control.isEmpty()) continue;
    return QString::fromLatin1(kRefusedFieldText)
        .arg(item)
        .arg(column.index)
        .arg(QLatin1String(column.name), control);
  }
  return {};
}

QString RowValueProblem(const QStringList& fields, int item) {
  for (const int col :
       {int(kFileAttributes), int(kDateMode), int(kPastDaysCount), int(kMaxFileSize),
        int(kMinFileSize), int(kCompressExpand), int(kCompressionSpeed)}) {
    if (col >= fields.size()) continue;
    const QString text = fields[col].trimmed();
    if (text.isEmpty()) continue;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok && value >= 0) continue;
    return QString::fromLatin1(kUnreadableFieldText)
        .arg(item)
        .arg(col)
        .arg(QLatin1String(kBatchColumns[col].name), fields[col]);
  }
  return {};
}

// Any column counts, not just the folders: a from date written as 01/02/2024 also makes the row
// one that is kept.
bool RowHoldsPath(const BatchRow& row) {
  for (const QString& field : row) {
    if (field.contains(u'/') || field.contains(u'\\')) return true;
  }
  return false;
}

bool RowsHoldPassword(std::span<const BatchRow> rows) {
  for (const BatchRow& row : rows) {
    // Rows without a path are left out when the list is written, so a password in one of them
    // never reaches the file.
    if (RowHoldsPath(row) && !row[kPassWordName].isEmpty()) return true;
  }
  return false;
}

std::optional<QByteArray> FormatBatchList(const QString& description,
                                          std::span<const BatchRow> rows, QString* problem) {
  QString text = description;
  // The description must stay on the first line, or its remainder would be read back as an item.
  // Each character becomes one space, so "A\r\nB" gets two.
  text.replace(u'\r', u' ').replace(u'\n', u' ');
  text += QLatin1String(kLineEnd);
  for (size_t r = 0; r < rows.size(); ++r) {
    const BatchRow& row = rows[r];
    // Skipped rows still count in r, so a problem in rows[1] is reported as item 2 even when
    // rows[0] was left out.
    if (!RowHoldsPath(row)) continue;
    for (const BatchColumnInfo& column : kBatchColumns) {
      const QString& field = row[column.index];
      if (field.contains(kFieldEnd) || HasLineBreak(field)) {
        if (problem) {
          *problem = QString::fromLatin1(kUnstorableFieldText)
                         .arg(r + 1)
                         .arg(column.index)
                         .arg(QLatin1String(column.name));
        }
        return std::nullopt;
      }
      text += field;
      // The last field gets its tab too: a full line has 32 tabs, and ParseBatchLine would drop a
      // final field without one.
      text += kFieldEnd;
    }
    text += QLatin1String(kLineEnd);
  }
  return StdBytes(text);  // a byte of a path that is no UTF-8 is written back as itself
}

}  // namespace qv::batch
