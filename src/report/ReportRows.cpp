#include "report/ReportRows.h"

#include <algorithm>
#include <cstring>

#include "platform/PathNames.h"
#include "platform/QtText.h"

namespace qv::report {

namespace {

constexpr qsizetype kNameColumn = 28;
constexpr qsizetype kActionColumn = 18;
constexpr qsizetype kSizeColumn = 8;
constexpr qsizetype kDateColumn = 20;
const QString kFolderMark = QStringLiteral("---");
// Dates and times are kept as two 16-bit indexes; a list that meets more of either keeps the
// lines of the others whole.
constexpr uint32_t kPartLimit = 0xFFFF;
constexpr uint32_t kActionLimit = 0xFFFF;

// The line from texts already shown escaped, made in one buffer.
QString LineOf(const QString& name, const QString& folder, const QString& size,
               QStringView date_time_a, QStringView date_time_b, const QString* action) {
  QString line;
  line.reserve(std::max(name.size(), kNameColumn) + kActionColumn + kSizeColumn + kDateColumn +
               folder.size() + 8);
  auto left = [&line](const QString& text, qsizetype width) {
    line += text;
    if (text.size() < width) line.resize(line.size() + width - text.size(), u' ');
  };
  left(name, kNameColumn);
  line += u'\t';
  if (action != nullptr) {
    left(*action, kActionColumn);
    line += u'\t';
  }
  if (size.size() < kSizeColumn) line.resize(line.size() + kSizeColumn - size.size(), u' ');
  line += size;
  line += u'\t';
  const qsizetype when = date_time_a.size() + date_time_b.size();
  if (when < kDateColumn) line.resize(line.size() + kDateColumn - when, u' ');
  line += date_time_a;
  line += date_time_b;
  line += u'\t';
  line += folder;
  return line;
}

// Where the date of a date-time text ends: at its first blank (the time follows with it).
qsizetype DatePartEnd(const QString& date_time) {
  const qsizetype blank = date_time.indexOf(u' ');
  return blank < 0 ? date_time.size() : blank;
}

}  // namespace

QString ReportLine(const QString& name, const QString& folder, const QString& size,
                   const QString& date_time, const QString* action) {
  return LineOf(DisplayText(name), DisplayText(folder), size, date_time, {}, action);
}

QString RecordFolderOf(const QString& name, const QString& folder, bool is_folder) {
  if (is_folder && !folder.isEmpty() && !folder.endsWith(u'/') &&
      Q(platform::FileNameOf(Std(folder))) == name) {
    return Q(platform::FolderOf(Std(folder)));
  }
  return folder;
}

// ---- SharedTexts ----

uint32_t SharedTexts::Index(const QString& text) {
  if (last_ != kFull && texts_[last_] == text) return last_;
  if (const auto it = index_.constFind(text); it != index_.constEnd()) return last_ = it.value();
  if (texts_.size() >= limit_) return kFull;
  QString kept = text;
  kept.squeeze();
  const auto index = static_cast<uint32_t>(texts_.size());
  texts_.push_back(kept);
  if (keep_shown_) shown_.push_back(DisplayText(kept));
  index_.insert(kept, index);
  return last_ = index;
}

void SharedTexts::Clear() {
  index_.clear();
  texts_.clear();
  texts_.shrink_to_fit();
  shown_.clear();
  shown_.shrink_to_fit();
  last_ = kFull;
}

// ---- TextArena ----

uint32_t TextArena::Put(const QString& text) {
  const qsizetype n = text.size();
  const bool wide =
      std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
  const size_t bytes = 2 + size_t(n) * (wide ? 2 : 1);
  if (bytes > kBlock / 16 || blocks_.size() >= kLongText / kBlock) {
    long_.push_back(text);
    return kLongText | static_cast<uint32_t>(long_.size() - 1);
  }
  used_ += used_ & 1;  // lengths and wide characters sit on even offsets
  if (used_ + bytes > kBlock) {
    blocks_.push_back(std::make_unique<unsigned char[]>(kBlock));
    used_ = 0;
  }
  unsigned char* at = blocks_.back().get() + used_;
  const auto header = static_cast<uint16_t>((n << 1) | (wide ? 1 : 0));
  std::memcpy(at, &header, 2);
  if (wide) {
    std::memcpy(at + 2, text.constData(), size_t(n) * 2);
  } else {
    for (qsizetype i = 0; i < n; ++i) at[2 + i] = static_cast<unsigned char>(text[i].unicode());
  }
  const auto offset = static_cast<uint32_t>((blocks_.size() - 1) * kBlock + used_);
  used_ += bytes;
  return offset;
}

QString TextArena::Get(uint32_t at) const {
  if (at & kLongText) return long_[at & ~kLongText];
  const unsigned char* p = blocks_[at / kBlock].get() + at % kBlock;
  uint16_t header = 0;
  std::memcpy(&header, p, 2);
  const qsizetype n = header >> 1;
  if (header & 1) return QString(reinterpret_cast<const QChar*>(p + 2), n);
  return QString::fromLatin1(reinterpret_cast<const char*>(p + 2), n);
}

void TextArena::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  long_.clear();
  long_.shrink_to_fit();
  used_ = kBlock;
}

// ---- ReportRows ----

ReportRows::ReportRows()
    : folders_(SharedTexts::kFull - 1, true),
      dates_(kPartLimit, false),
      times_(kPartLimit, false),
      actions_(kActionLimit, false) {}

ReportRows::Row ReportRows::Pack(const NewEntry& entry) {
  EntryRecord record{
      entry.name, RecordFolderOf(entry.name, entry.folder, entry.date_time.contains(kFolderMark)),
      entry.date_time.contains(kFolderMark), entry.size.toLongLong(), entry.batch_item};
  const qsizetype date_end = DatePartEnd(entry.date_time);
  const uint32_t date = dates_.Index(entry.date_time.left(date_end));
  const uint32_t time = times_.Index(entry.date_time.mid(date_end));
  const uint32_t action = entry.with_action ? actions_.Index(entry.action) : 0;
  const uint32_t folder = folders_.Index(entry.folder);
  // The line shows the size as given; a text that is not the number's own is kept whole.
  const bool plain_size = QString::number(record.size) == entry.size;
  if (date == SharedTexts::kFull || time == SharedTexts::kFull || action == SharedTexts::kFull ||
      folder == SharedTexts::kFull || !plain_size) {
    QString line = ReportLine(entry.name, entry.folder, entry.size, entry.date_time,
                              entry.with_action ? &entry.action : nullptr);
    return PackLine(entry.lower_case ? line.toLower() : line, &record);
  }
  Row row;
  row.size = record.size;
  row.name = texts_.Put(entry.name);
  row.folder = folder;
  row.when = date << 16 | time;
  row.batch_item = entry.batch_item;
  row.action = static_cast<uint16_t>(action);
  row.flags = kRecord | (record.is_folder ? kFolderEntry : 0) | (entry.lower_case ? kLower : 0) |
              (entry.with_action ? kAction : 0);
  return row;
}

ReportRows::Row ReportRows::PackLine(const QString& line, const EntryRecord* record) {
  Row row;
  row.flags = kLine;
  if (record == nullptr) {
    row.name = texts_.Put(line);
    return row;
  }
  const uint32_t folder = folders_.Index(record->folder);
  row.flags |= kRecord | (record->is_folder ? kFolderEntry : 0);
  row.size = record->size;
  row.name = texts_.Put(record->name);
  row.folder = folder == SharedTexts::kFull ? 0 : folder;  // four thousand million folders
  row.when = texts_.Put(line);
  row.batch_item = record->batch_item;
  return row;
}

QString ReportRows::Text(int index) const {
  const Row& row = rows_[index];
  if (row.flags & kLine) return texts_.Get(row.flags & kRecord ? row.when : row.name);
  const QString& action = actions_.At(row.action);
  const QString line =
      LineOf(DisplayText(texts_.Get(row.name)), folders_.Shown(row.folder),
             QString::number(row.size), dates_.At(row.when >> 16), times_.At(row.when & 0xFFFF),
             (row.flags & kAction) ? &action : nullptr);
  return (row.flags & kLower) ? line.toLower() : line;
}

std::any ReportRows::Data(int index) const {
  const Row& row = rows_[index];
  if (!(row.flags & kRecord)) return {};
  const QString name = texts_.Get(row.name);
  const bool is_folder = row.flags & kFolderEntry;
  const QString& folder = folders_.At(row.folder);
  return EntryRecord{name, (row.flags & kLine) ? folder : RecordFolderOf(name, folder, is_folder),
                     is_folder, row.size, row.batch_item};
}

void ReportRows::SetSelected(int index, bool on) {
  Row& row = rows_[index];
  row.flags = on ? (row.flags | kSelected) : (row.flags & ~kSelected);
}

void ReportRows::Insert(int index, const QString& text, const std::any& data, bool selected) {
  Row row;
  if (const auto* entry = std::any_cast<NewEntry>(&data)) {
    row = Pack(*entry);
  } else {
    // Report lists hold no other records than their own.
    row = PackLine(text, std::any_cast<EntryRecord>(&data));
  }
  if (selected) row.flags |= kSelected;
  rows_.insert(rows_.begin() + index, row);
}

void ReportRows::Erase(int index) { rows_.erase(rows_.begin() + index); }

void ReportRows::Clear() {
  rows_.clear();
  rows_.shrink_to_fit();
  texts_.Clear();
  folders_.Clear();
  dates_.Clear();
  times_.Clear();
  actions_.Clear();
}

void ReportRows::Reorder(const std::vector<int>& order) {
  std::deque<Row> rows;
  for (int from : order) rows.push_back(rows_[from]);
  rows_.swap(rows);
}

}  // namespace qv::report
