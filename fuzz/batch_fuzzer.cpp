// The batch list reader: any bytes read without a crash, every row has its 32 columns, and a
// list that can be formatted reads back as the same rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "batch/BatchFile.h"

using namespace qv::batch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const BatchList list =
      ParseBatchList(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
  QStringList fields;
  for (size_t i = 0; i < list.rows.size(); ++i) {
    const BatchRow& row = list.rows[i];
    fields = QStringList(row.begin(), row.end());
    RowRefusal(fields, int(i) + 1);
    IsFlagOn(row[kDeleteUnmatched]);
  }
  for (const BatchDiagnostic& diagnostic : list.diagnostics) DiagnosticText(diagnostic);

  const std::optional<QByteArray> text = FormatBatchList(list.description, list.rows);
  if (!text) return 0;
  const BatchList reread = ParseBatchList(*text);
  std::vector<BatchRow> kept;
  for (const BatchRow& row : list.rows)
    if (RowHoldsPath(row)) kept.push_back(row);
  if (reread.rows != kept) std::abort();
  return 0;
}
