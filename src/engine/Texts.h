// Texts of the engine that the window shows as well.
#pragma once

#include <QString>

namespace qv::engine::texts {

// The include filter that takes every file: the default of the include text.
inline const QString kAllFiles = QStringLiteral("*.*");
// A file that a copy could not read, write, or read back as it was written.
inline const QString kCouldNotRead = QStringLiteral("Could Not Read File:");
inline const QString kCouldNotWrite = QStringLiteral("Could Not Write File:");
inline const QString kCouldNotVerify = QStringLiteral("Could Not Verify File:");
// A folder that a deletion could not remove.
inline const QString kCouldNotDeleteFolder = QStringLiteral("Could Not Delete Folder:");
// The date and time field of a folder's entry in the report lists: what tells a folder's entry
// from a file's.
inline const QString kFolderMark = QStringLiteral("---");

}  // namespace qv::engine::texts
