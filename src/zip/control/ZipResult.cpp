/*
 * Turns libzip errors and errno values into the component's result codes, and picks the one to
 * report when there are two. Both mappings put a full disk or quota ahead of other failures, so
 * ENOSPC beside ZIP_ER_WRITE gives kZipDiskFull, not the table's kZipTempFile. Merging uses a
 * ranking of its own because the numbers do not follow urgency: kZipAborted is 190, yet outranks
 * kZipAccess at 400.
 */
#include "zip/control/ZipResult.h"

#include <zip.h>

#include <cerrno>
#include <initializer_list>

namespace qv::zip {

namespace {

struct ErrorRow {
  int zip_error;
  int result;
};

// libzip's errors by what the user can do about them.
constexpr ErrorRow kLibzipErrors[] = {
    {ZIP_ER_CANCELLED, kZipAborted},
    {ZIP_ER_TMPOPEN, kZipTempFile},
    {ZIP_ER_RENAME, kZipTempFile},
    {ZIP_ER_WRITE, kZipTempFile},
    {ZIP_ER_CLOSE, kZipTempFile},
    {ZIP_ER_REMOVE, kZipTempFile},
    {ZIP_ER_OPEN, kZipAccess},
    {ZIP_ER_READ, kZipAccess},
    {ZIP_ER_SEEK, kZipAccess},
    {ZIP_ER_TELL, kZipAccess},
    {ZIP_ER_NOZIP, kZipAccess},
    {ZIP_ER_INCONS, kZipAccess},
    {ZIP_ER_NOENT, kZipAccess},
    {ZIP_ER_EOF, kZipAccess},
    {ZIP_ER_CRC, kZipAccess},
    {ZIP_ER_ZLIB, kZipAccess},
    {ZIP_ER_COMPRESSED_DATA, kZipAccess},
    {ZIP_ER_MULTIDISK, kZipAccess},
    {ZIP_ER_RDONLY, kZipAccess},
    {ZIP_ER_COMPNOTSUPP, kZipUnsupportedMethod},
    {ZIP_ER_ENCRNOTSUPP, kZipUnsupportedMethod},
    {ZIP_ER_MEMORY, kZipAccess},
};

bool IsDiskFull(int system_error) {
  return system_error == ENOSPC
#ifdef EDQUOT
         || system_error == EDQUOT
#endif
      ;
}

// Higher rank = the caller must hear about it first.
int Rank(int result) {
  // The first code gets rank 10, the last rank 1. A code left out, such as kZipOk or kZipRepaired,
  // gets 0 and loses to every listed one.
  constexpr int kOrder[] = {kZipAborted,       kZipDiskFull,     kZipTempFile,
                            kZipAccess,        kZipBeyondRepair, kZipTestFailed,
                            kZipUnsupportedMethod, kZipNamesRepeated, kZipWarnings,     kZipNothingTested};
  int rank = static_cast<int>(std::size(kOrder));
  for (int code : kOrder) {
    if (code == result) return rank;
    --rank;
  }
  return 0;
}

}  // namespace

int ResultForLibzipError(int zip_error, int system_error) {
  // Comes before the errno check, so that a leftover ENOSPC cannot turn a success into a failure.
  if (zip_error == ZIP_ER_OK) return kZipOk;
  if (IsDiskFull(system_error)) return kZipDiskFull;
  for (const ErrorRow& row : kLibzipErrors) {
    if (row.zip_error == zip_error) return row.result;
  }
  return kZipAccess;
}

int ResultForWriteErrno(int system_error) {
  return IsDiskFull(system_error) ? kZipDiskFull : kZipAccess;
}

int WorseResult(int a, int b) {
  if (Rank(b) > Rank(a)) return b;
  if (Rank(a) > Rank(b)) return a;
  // Reached only with equal ranks: the same code twice, or two unlisted ones, where kZipOk and
  // kZipRepaired give kZipRepaired.
  return a > b ? a : b;
}

}  // namespace qv::zip
