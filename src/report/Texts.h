// Texts of the report lists' entries that more than one part of the program writes or reads.
#pragma once

#include <QString>

namespace qv::report::texts {

// The date and time field of a folder's entry: what tells a folder's entry from a file's.
inline const QString kFolderMark = QStringLiteral("---");
// The date and time field of an UnMatched folder's entry (it holds kFolderMark).
inline const QString kUnmatchedFolderTime = QStringLiteral("Folder-------------");
// The action of a Deletions entry whose file was deleted.
inline const QString kFileDeleted = QStringLiteral("File Deleted");

}  // namespace qv::report::texts
