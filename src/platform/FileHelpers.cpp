/*
 * Reading gathers a file in blocks until the end, and writing goes through a temporary that takes
 * the final name only on Commit. Leftovers of that scheme are found by name and deleted.
 */
#include "platform/FileHelpers.h"

#include "platform/PathNames.h"

namespace qv::platform {

Result<std::string> ReadWholeFile(Platform& platform, const std::string& path) {
  auto opened = platform.OpenForRead(path, Follow::kYes);
  if (!opened) return Result<std::string>::Fail(opened.error);
  std::string content;
  char buf[65536];
  for (;;) {
    const Result<int64_t> got = opened.value->Read(buf, sizeof buf);
    if (!got) return Result<std::string>::Fail(got.error);
    // Only a read of 0 bytes ends the loop; a short one is appended and reading goes on.
    if (got.value == 0) break;
    content.append(buf, static_cast<size_t>(got.value));
  }
  return Result<std::string>::Ok(std::move(content));
}

int WriteWholeFile(Platform& platform, const std::string& path, std::string_view data,
                   std::optional<uint32_t> mode) {
  auto created = platform.CreateTempSibling(path);
  if (!created) return created.error;
  if (int error = created.value->Write(data.data(), static_cast<int64_t>(data.size())))
    return error;  // the writer's destructor removes the temporary
  return created.value->Commit(std::nullopt, mode);
}

int RemoveLeftoverTemps(Platform& platform, const std::string& folder) {
  const auto listed = platform.ListFolder(folder);
  // An unreadable folder gives 0, the same as one without leftovers.
  if (!listed) return 0;
  int removed = 0;
  for (const DirEntry& entry : listed.value) {
    // The kind is checked too, so a folder or link with such a name stays.
    if (entry.kind != EntryKind::kFile || !IsTempName(entry.name)) continue;
    if (platform.DeleteFile(WithTrailingSeparator(folder) + entry.name) == kOk) ++removed;
  }
  return removed;
}

}  // namespace qv::platform
