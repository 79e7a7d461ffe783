// The texts of the zip component's OnSkippingFile messages, in one place. "%1" is the file or
// entry, "%2" the cause.
#pragma once

namespace qv::zip::msg {

// Two kinds of text stand here: whole messages, which start with a capital and hold %1, and
// lower-case fragments without places, worded to fit the brackets around %2. With a.txt and kGrew
// this one reads "Could not read file: a.txt (grew while it was being written)".
inline constexpr char kCouldNotRead[] = "Could not read file: %1 (%2)";
inline constexpr char kNotFoundOnDisk[] = "not found";
inline constexpr char kChangedSinceQueued[] = "changed since it was queued";
inline constexpr char kGrew[] = "grew while it was being written";
inline constexpr char kShrank[] = "shrank while it was being written";
inline constexpr char kNotRegularFile[] = "Not a regular file, not compressed: %1";
inline constexpr char kHiddenNotCompressed[] = "Hidden file not compressed: %1";
inline constexpr char kSameNameQueued[] = "A file of the same name is already being compressed: %1";
inline constexpr char kNotInArchive[] = "Not in the archive: %1";
inline constexpr char kNotTestedPassword[] = "Not tested, the password does not open it: %1";
// If filled with QString::arg, pass both values in one call: chained calls put the name in first,
// so an entry named a%2.txt would have its own %2 replaced by the cause too.
inline constexpr char kDamagedEntry[] = "Damaged entry: %1 (%2)";
inline constexpr char kUnsafeName[] = "Entry not extracted, its name is not a usable file name: %1";
inline constexpr char kLinkEntry[] = "Link entry not extracted: %1";
inline constexpr char kSameNameExtracted[] =
    "Entry not extracted, an entry of the same name was: %1";
inline constexpr char kFolderInTheWay[] = "Entry not extracted, a folder has its name: %1";
inline constexpr char kNotReplaced[] = "Existing file not replaced: %1";
inline constexpr char kCouldNotWrite[] = "Could not write file: %1 (%2)";
// Here %1 is the folder, and the text speaks for the whole extraction, not for one entry.
inline constexpr char kNoFolderToExtractTo[] =
    "Nothing extracted, a link or a file stands where the folder should be: %1";
inline constexpr char kCouldNotMakeFolder[] = "Could not create folder: %1 (%2)";
inline constexpr char kExtractPassword[] = "Entry not extracted, the password does not open it: %1";
inline constexpr char kExtractDamaged[] = "Entry not extracted, its data is damaged: %1";
inline constexpr char kLostInRepair[] = "Entry lost while repairing the archive: %1 (%2)";
// The three messages below spell out these same words and take no cause, so a new wording has to
// be made in all four.
inline constexpr char kMethodNotSupported[] = "compression method not supported";
inline constexpr char kExtractUnsupported[] =
    "Entry not extracted, compression method not supported: %1";
inline constexpr char kNotTestedUnsupported[] =
    "Not tested, compression method not supported: %1";
inline constexpr char kKeptUnsupported[] =
    "Entry kept unchecked, compression method not supported: %1";
inline constexpr char kRecoveredPart[] = "Readable part of a damaged entry saved as: %1";
// The quotes around the drive belong to the text, so the value goes in without its own.
inline constexpr char kDiskFullOn[] =
    "Target Drive \"%1\" Does Not Have Enough Available Space!";
inline constexpr char kKeptUnchecked[] = "Entry kept unchecked, the password does not open it: %1";
inline constexpr char kDamagedData[] = "damaged data";
inline constexpr char kUnreadableData[] = "unreadable data";
// This cause and the next say "its", so they need a message that names the entry before them.
inline constexpr char kArchiveEndsInEntry[] = "the archive ends inside its data";
inline constexpr char kLocalHeaderDamaged[] = "its local header is damaged";

}  // namespace qv::zip::msg
