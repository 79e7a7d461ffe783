/*
 * Stores listing entries as compact rows and rebuilds a full TFileData only when Data is called.
 * Insert splits a record into plain fields and indexes into three text tables, and Data puts the
 * same parts together again. An entry that doesn't fit this form is kept whole in others_, and the
 * kRecord flag tells the two apart. Rows refer to the tables and to others_ by index, so those
 * only grow until Clear empties everything at once.
 */
#include "ui/run/PaneRows.h"

#include "engine/RunTypes.h"

namespace qv::engine {

uint32_t PaneRows::Table::Index(const QString& text) {
  // Consecutive entries of a listing share their folder and their letters.
  if (last_ != kFull && texts_[last_] == text) return last_;
  for (size_t i = 0; i < texts_.size(); ++i) {
    if (texts_[i] == text) return last_ = static_cast<uint32_t>(i);
  }
  // A full table still finds the texts it holds; only a new one is turned away. The limit of 256
  // keeps indexes within 0 to 255, so they fit the uint8_t fields of Row.
  if (texts_.size() >= kMost) return kFull;
  texts_.push_back(text);
  return last_ = static_cast<uint32_t>(texts_.size() - 1);
}

void PaneRows::Table::Clear() {
  texts_.clear();
  last_ = kFull;
}

std::any PaneRows::Data(int index) const {
  const Row& row = rows_[index];
  if (!(row.flags & kRecord)) return others_[row.other];
  TFileData data;
  data.FileName = row.name;
  data.FileSize = row.size;
  data.FileTime = row.time;
  data.AttrLetters = attributes_.At(row.attributes);
  data.CompressedSize = row.compressed;
  data.FolderPath = folders_.At(row.folder);
  data.ArchiveName = archives_.At(row.archive);
  data.MTimeNs = row.mtime_ns;
  data.IsLink = (row.flags & kLink) != 0;
  data.OutsideDosRange = (row.flags & kOutsideDosRange) != 0;
  return data;
}

void PaneRows::SetSelected(int index, bool on) {
  uint8_t& flags = rows_[index].flags;
  flags = on ? (flags | kSelected) : (flags & ~kSelected);
}

void PaneRows::Insert(int index, const QString& text, const std::any& data, bool selected) {
  Row row;
  row.name = text;
  row.flags = selected ? kSelected : 0;
  const TFileData* file = std::any_cast<TFileData>(&data);
  uint32_t folder = Table::kFull, archive = Table::kFull, attributes = Table::kFull;
  // The name is stored once, as the entry's text, so a record with a different FileName could not
  // be rebuilt from the row.
  if (file != nullptr && file->FileName == text) {
    folder = folders_.Index(file->FolderPath);
    archive = archives_.Index(file->ArchiveName);
    attributes = attributes_.Index(file->AttrLetters);
  }
  // One full table is enough to send the record to others_: with 256 folders known, a file from a
  // 257th is kept whole.
  if (folder != Table::kFull && archive != Table::kFull && attributes != Table::kFull) {
    row.flags |=
        kRecord | (file->IsLink ? kLink : 0) | (file->OutsideDosRange ? kOutsideDosRange : 0);
    row.size = file->FileSize;
    row.mtime_ns = file->MTimeNs;
    row.compressed = file->CompressedSize;
    row.time = file->FileTime;
    row.folder = static_cast<uint8_t>(folder);
    row.archive = static_cast<uint8_t>(archive);
    row.attributes = static_cast<uint8_t>(attributes);
  } else {
    row.other = static_cast<uint32_t>(others_.size());
    others_.push_back(data);
  }
  rows_.insert(rows_.begin() + index, std::move(row));
}

// The tables and others_ keep what the row used, because removing it there would shift the indexes
// held by other rows.
void PaneRows::Erase(int index) { rows_.erase(rows_.begin() + index); }

void PaneRows::Clear() {
  rows_.clear();
  folders_.Clear();
  archives_.Clear();
  attributes_.Clear();
  others_.clear();
}

// Rows are moved out as they are named, so order must hold each index exactly once; a row left out
// is dropped.
void PaneRows::Reorder(const std::vector<int>& order) {
  std::deque<Row> rows;
  for (int i : order) rows.push_back(std::move(rows_[i]));
  rows_.swap(rows);
}

}  // namespace qv::engine
