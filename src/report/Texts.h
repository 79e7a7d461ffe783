// Texts of the report lists' entries that more than one part of the program writes or reads.
#pragma once

#include <QString>

#include "engine/Texts.h"

namespace qv::report::texts {

using engine::texts::kFolderMark;
// The date and time field of an UnMatched folder's entry (it holds kFolderMark).
inline const QString kUnmatchedFolderTime = QStringLiteral("Folder-------------");
// The action of a Deletions entry whose file was deleted.
inline const QString kFileDeleted = QStringLiteral("File Deleted");

}  // namespace qv::report::texts
