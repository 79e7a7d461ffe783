// The batch list file (".SNC"): line 1 is the list's description, every further line one
// batch item of 32 fields, each field followed by a tab. The same 32 fields make one row of
// both batch grids, so the column table here is shared by the grids, the editor and the runner.
// Parsing and formatting work on bytes in memory; ReadBatchListFile and WriteBatchListFile are
// the only file I/O, both through the platform layer.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <optional>
#include <span>
#include <vector>

#include "platform/Platform.h"

namespace qv::batch {

inline constexpr int kBatchColumnCount = 32;

// One batch item: column k is field k of a file line.
using BatchRow = std::array<QString, kBatchColumnCount>;

// Column indexes, named after the control each field is captured from and applied to.
enum BatchColumn : int {
  kItemNumber = 0,
  kSourceFolder = 1,
  kReserved2 = 2,
  kTargetFolder = 3,
  kFileAttributes = 4,
  kDateMode = 5,
  kUseDateFrom = 6,
  kUseDateTo = 7,
  kPastDaysCount = 8,
  kIncludeSubFolderOption = 9,
  kUseCompression = 10,
  kUpdateFilesOption = 11,
  kAddFilesOption = 12,
  kIncludeString = 13,
  kExcludeString = 14,
  kMaxFileSize = 15,
  kMinFileSize = 16,
  kCreateSubFolder = 17,
  kReserved18 = 18,
  kUseLogFileCheck = 19,
  kReportLogOverwrite = 20,
  kReserved21 = 21,
  kLogFileName = 22,
  kReportLogOverwrite2 = 23,
  kReserved24 = 24,
  kReplicateFolders = 25,
  kDeleteWarningDelay = 26,
  kDeleteUnmatched = 27,
  kCompressExpand = 28,
  kCompressionSpeed = 29,
  kPassWordName = 30,
  kReserved31 = 31,
};

// How a column's text is to be read.
enum class BatchEncoding {
  kItemNumber,    // decimal, 1-based
  kPath,          // a full folder path, possibly with the drive token
  kReserved,      // always written empty, carried through unchanged
  kAttributeSum,  // decimal sum: archive 32, read-only 1, hidden 2, system 4; empty = none
  kDateMode,      // "1" from-to range, "2" today and past days, "3" all dates
  kDateText,      // the date field's text as shown ("99/99/99"), only in date mode 1
  kText,          // free text as the control holds it
  kFlag,          // "-1" on, anything else off
  kSeconds,       // decimal seconds
  kItemIndex,     // a drop-down's item index, decimal
  kLogName,       // a log file name with the extension ".Log"
  kScrambled,     // a password passed through ScramblePassword; empty when there is none
};

struct BatchColumnInfo {
  BatchColumn index;
  const char* name;     // the column's name (the control it belongs to, where there is one)
  const char* meaning;  // what the field holds, in words
  BatchEncoding encoding;
  const char* header;  // the grids' header caption of the column, "" for none
};

extern const std::array<BatchColumnInfo, kBatchColumnCount> kBatchColumns;

// Flag fields: on only when the text is exactly "-1"; off is an empty field.
inline constexpr char kFlagOn[] = "-1";
bool IsFlagOn(QStringView field);
QString FlagField(bool on);

// Names and dialog texts of batch list files.
inline constexpr char kBatchFileExtension[] = ".SNC";
inline constexpr char kBatchDefaultExtension[] = "SNC";
inline constexpr char kNewBatchName[] = "NewBatch";
inline constexpr char kBatchFileFilter[] = "Quorvane Batch Files (*.SNC)|*.SNC";

// Something about a file line that reading had to settle by the format's rules.
struct BatchDiagnostic {
  enum class Kind {
    kShortLine,         // fewer than 32 tab-ended fields; the missing ones are empty
    kUnterminatedText,  // text after the line's last tab, which is dropped
    kExtraFields,       // more than 32 fields; those after the 32nd are dropped
    kInvalidEncoding,   // bytes that are not UTF-8; they read as replacement characters
  };
  int line = 0;  // 1-based line of the file; 0 for the whole file
  Kind kind = Kind::kShortLine;
};
// A message for the user. It never quotes field contents, which may hold a password.
QString DiagnosticText(const BatchDiagnostic& diagnostic);

struct BatchList {
  bool has_description = false;  // false only for an empty file
  QString description;
  std::vector<BatchRow> rows;  // one per item line, in file order, empty lines included
  std::vector<BatchDiagnostic> diagnostics;
};

// Reads a whole file's bytes (UTF-8, LF or CR LF line ends). The description line is kept
// whole, tabs included. Never fails: every oddity becomes a diagnostic.
BatchList ParseBatchList(QByteArrayView bytes);
// Splits one item line into its row; `line_number` only labels the diagnostics.
BatchRow ParseBatchLine(QStringView line, int line_number,
                        std::vector<BatchDiagnostic>* diagnostics = nullptr);

// A text that names a file or folder may hold no control character (0x00-0x1F, 0x7F): a NUL
// would cut the path short at the system call, so that another folder than the one named is
// reached, and the others garble the log and report lines that show it. Gives the first such
// character as "\xNN", or an empty text when there is none.
QString FirstControlCharacter(QStringView text);
// Why a batch item may not run: the first of its path and file-name columns (source, target,
// log file name) that holds a control character, named by item and column; empty when the
// item may run. `fields` are the row's columns in order (missing ones count as empty), `item`
// its 1-based place in the list.
QString RowRefusal(const QStringList& fields, int item);

// Why a batch item may not run though its paths are sound: the first of its number columns
// (attributes, date mode, past days, size limits, compression mode and speed) whose text is
// not a whole number of at least 0, named by item, column and text; empty when there is none.
// Applied, such a text would end the row's options there (or, as a size limit, leave out
// every file), and the item would run on options it does not hold.
QString RowValueProblem(const QStringList& fields, int item);

// A row is worth saving when some field holds a path (a separator of either kind).
bool RowHoldsPath(const BatchRow& row);
// True when a row that would be saved carries a password.
bool RowsHoldPassword(std::span<const BatchRow> rows);

// The file text: the description line, then every row that holds a path, in order, each
// field followed by a tab, CR LF line ends. Line ends in the description become blanks.
// A field holding a tab or a line end cannot be stored without shifting or splitting the
// row, so then nothing is formatted and *problem says which field it is.
std::optional<QByteArray> FormatBatchList(const QString& description,
                                          std::span<const BatchRow> rows,
                                          QString* problem = nullptr);

struct BatchFileStatus {
  enum class Code { kOk, kMissing, kNotAccessible, kNotStorable };
  Code code = Code::kOk;
  int os_error = 0;    // errno of the failed call, 0 when unknown
  QString error_text;  // the system's or the formatter's description
};

// Reads the file at `path`. A missing file gives kMissing and an empty list.
BatchFileStatus ReadBatchListFile(const QString& path, BatchList* list,
                                  platform::Platform& fs = platform::DefaultPlatform());
// Writes the file through a temporary sibling and a rename. When a saved row carries a
// password the file is made readable and writable by its owner only before anything is
// written to it.
BatchFileStatus WriteBatchListFile(const QString& path, const QString& description,
                                   std::span<const BatchRow> rows,
                                   platform::Platform& fs = platform::DefaultPlatform());

}  // namespace qv::batch
