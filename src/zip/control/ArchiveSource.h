// The archive file as libzip sees it: read through the platform's reader of the archive (a
// link at its name is refused, never followed) and written to a temporary beside it that
// replaces the archive only when libzip has written everything. libzip's own file source
// opens the archive by path and writes its temporary by path, both through links.
#pragma once

#include <zip.h>

#include <QString>
#include <functional>
#include <string>

#include "platform/Platform.h"

namespace qv::zip::internal {

// Opens the archive at path with zip_open's flags (ZIP_CREATE, ZIP_RDONLY, ZIP_TRUNCATE,
// ZIP_CHECKCONS). On failure archive is null and the result code is returned: a link at
// the archive's name, or anything but a regular file there, gives kZipAccess.
// With keep_original_as, the archive that a write replaces is not dropped but renamed to the
// first free name of path + ".bak", ".bak1", ".bak2", ... (set in *keep_original_as once
// done; it must outlive the archive's zip_close).
//
// With replace_hooks (and no keep_original_as), keep is asked to move the archive that a
// write replaces out of the way first (false: the write fails and the archive stays), and
// restore to bring it back when the new archive could not take its name. The hooks must
// outlive the archive's zip_close.
//
// With verify in the hooks, the written temporary is handed to it before it replaces the
// archive; false discards it and fails the write (the archive stays as it was).
struct ReplaceHooks {
  std::function<bool(const std::string& native_path)> keep;
  std::function<void(const std::string& native_path)> restore;
  std::function<bool(platform::FileWriter& temp)> verify;
};
int OpenArchive(platform::Platform& fs, const QString& path, int flags, zip_t*& archive,
                std::string* keep_original_as = nullptr,
                const ReplaceHooks* replace_hooks = nullptr);

}  // namespace qv::zip::internal
