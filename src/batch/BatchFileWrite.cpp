// Reading and writing a batch list file through the platform layer, kept apart from the
// parsing so that the file format's reader stands alone (the fuzzers compile it in without the
// platform).
#include <cerrno>

#include "batch/BatchFile.h"
#include "platform/ErrorText.h"
#include "platform/FileHelpers.h"
#include "platform/QtText.h"

namespace qv::batch {

BatchFileStatus ReadBatchListFile(const QString& path, BatchList* list, platform::Platform& fs) {
  *list = BatchList();
  const platform::Result<std::string> read = platform::ReadWholeFile(fs, Std(path));
  if (!read) {
    // Nothing at the name (or a file where a folder of the path should be): no list.
    if (read.error == ENOENT || read.error == ENOTDIR)
      return {BatchFileStatus::Code::kMissing, 0, QString()};
    return {BatchFileStatus::Code::kNotAccessible, read.error, Q(platform::ErrorText(read.error))};
  }
  *list = ParseBatchList(QByteArrayView(read.value.data(), qsizetype(read.value.size())));
  return {};
}

BatchFileStatus WriteBatchListFile(const QString& path, const QString& description,
                                   std::span<const BatchRow> rows, platform::Platform& fs) {
  QString problem;
  const std::optional<QByteArray> bytes = FormatBatchList(description, rows, &problem);
  if (!bytes) return {BatchFileStatus::Code::kNotStorable, 0, problem};
  // Through a temporary sibling renamed over the name: a link standing there is replaced,
  // never written through. A password is never in a file others may read, not even in the
  // temporary: it is made for its owner only before anything is written to it.
  constexpr uint32_t kOwnerOnly = 0600;
  const std::optional<uint32_t> mode =
      RowsHoldPassword(rows) ? std::optional<uint32_t>(kOwnerOnly) : std::nullopt;
  const int error = platform::WriteWholeFile(
      fs, Std(path), std::string_view(bytes->constData(), size_t(bytes->size())), mode);
  if (error != platform::kOk) {
    return {BatchFileStatus::Code::kNotAccessible, error, Q(platform::ErrorText(error))};
  }
  return {};
}

}  // namespace qv::batch
