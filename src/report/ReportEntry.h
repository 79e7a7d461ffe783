// What an entry of a report list stands for, kept beside its line. The line is for reading:
// its name is padded to a column and its fields are trimmed when read back, so a name with
// leading or trailing blanks, or one differing from another only in letter case, cannot be
// recovered from it. Deleting what an entry names always goes by this record.
#pragma once

#include <QString>
#include <any>
#include <cstdint>

#include "form/Lists.h"

namespace qv::report {

struct EntryRecord {
  QString name;    // exactly as listed
  QString folder;  // the folder holding it, with a trailing separator, exactly as listed
  bool is_folder = false;
  int64_t size = 0;
  // The item of a batch run it was listed under (0 outside batch runs): an item's deletions
  // act on its own entries only, never on those an earlier item with other options left.
  int batch_item = 0;
};

inline const EntryRecord* RecordOf(const form::ListItem& item) {
  return std::any_cast<EntryRecord>(&item.data);
}

}  // namespace qv::report
