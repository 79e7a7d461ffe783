// Result codes of the zip component. Every operation except ZipCount returns one of these;
// the callers turn them into a verdict and a message by the code alone, so each outcome the
// component can reach has exactly one code here.
#pragma once

#include <QString>

namespace qv::zip {

// Success family: every value of 10 or less is a success.
inline constexpr int kZipOk = 0;           // done; also: a Fix found the archive sound
inline constexpr int kZipNothingToDo = 1;  // nothing matched or nothing needed work
inline constexpr int kZipRepaired = 2;     // Fix rebuilt the archive; FixLost() names what was lost

// Finished, but some entries or files were skipped; each was announced by OnSkippingFile.
inline constexpr int kZipWarnings = 30;
inline constexpr int kZipEndOfListing = 100;   // normal end of ZipList
inline constexpr int kZipBeyondRepair = 110;   // Fix could salvage nothing
inline constexpr int kZipDiskFull = 150;       // no space left while writing
inline constexpr int kZipAborted = 190;        // the abort request ended the operation
inline constexpr int kZipTestFailed = 200;     // ZipTest found damaged entries
inline constexpr int kZipNothingTested = 210;  // ZipTest had no entry to test
inline constexpr int kZipTempFile = 280;       // the temporary copy could not be made or moved
inline constexpr int kZipNamesRepeated = 370;  // two files or entries share one bare name
// The archive (or one of the files to process) could not be read, created or written.
inline constexpr int kZipAccess = 400;
// Some entries use a compression method (Deflate64, implode, ...) or an encryption that no
// reader of ours handles; they are left in the archive, each announced by OnSkippingFile.
inline constexpr int kZipUnsupportedMethod = 410;

// Maps a libzip error (ZIP_ER_*) and the system error that came with it onto a result code.
// A full disk wins over whatever libzip called it, since that is what the user must act on.
int ResultForLibzipError(int zip_error, int system_error);

// Maps the errno of a failed write of ours (extraction, staging) onto a result code.
int ResultForWriteErrno(int system_error);

// Of two results, the one the caller must hear about (abort > disk full > temp > access ...).
int WorseResult(int a, int b);

}  // namespace qv::zip
