#include "report/ReportRows.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/PathNames.h"
#include "platform/QtText.h"
#include "report/Texts.h"

namespace qv::report {

namespace {

constexpr qsizetype kNameColumn = 28;
constexpr qsizetype kActionColumn = 18;
constexpr qsizetype kSizeColumn = 8;
constexpr qsizetype kDateColumn = 20;
using texts::kFolderMark;
// A date-time text is kept as its digits, four bits each, and its shape: the text with every
// digit taken out ("##/##/## #:##:## PM", "## Jul #### ##:##:##"). A run meets few shapes
// whatever the locale's formats; a text of more digits, or of a shape past the table's
// room, is kept whole in the entry's line.
constexpr uint32_t kShapeLimit = 1 << 10;  // the bits an entry keeps for it
constexpr uint32_t kActionLimit = 0xFFFF;
constexpr int kMaxDigits = 16;
constexpr QChar kDigitPlace = QChar(0);

// The line from texts already shown escaped, made in one buffer; the date-time is `shape`
// with its digit places filled from `digits` (or `shape` itself when `digits` is null).
QString LineOf(const QString& name, const QString& folder, const QString& size,
               const QString& shape, const uint64_t* digits, const QString* action) {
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
  if (shape.size() < kDateColumn) line.resize(line.size() + kDateColumn - shape.size(), u' ');
  if (digits == nullptr) {
    line += shape;
  } else {
    uint64_t rest = *digits;
    for (QChar c : shape) {
      if (c == kDigitPlace) {
        c = QChar(u'0' + static_cast<char16_t>(rest & 0xF));
        rest >>= 4;
      }
      line += c;
    }
  }
  line += u'\t';
  line += folder;
  return line;
}

// The shape and the digits of a date-time text; false when it holds too many digits.
bool SplitDigits(const QString& text, QString& shape, uint64_t& digits) {
  shape = text;
  digits = 0;
  int count = 0;
  for (QChar& c : shape) {
    if (c < u'0' || c > u'9') continue;
    if (count == kMaxDigits) return false;
    digits |= uint64_t(c.unicode() - u'0') << (4 * count++);
    c = kDigitPlace;
  }
  return true;
}

// The entry whose line `line` is and whose item `record` names, when they agree: an entry
// that comes back as its line and record (a list rebuilt from its own entries) is packed
// again instead of being kept as a whole line.
std::optional<NewEntry> EntryOfLine(const QString& line, const EntryRecord& record) {
  const QStringList fields = line.split(u'\t');
  if (fields.size() != 4 && fields.size() != 5) return std::nullopt;
  const int skip = static_cast<int>(fields.size()) - 4;
  NewEntry entry{
      record.name, record.folder,    QString::number(record.size), fields[2 + skip], {}, skip == 1,
      false,       record.batch_item};
  qsizetype blanks = 0;
  while (blanks < entry.date_time.size() && entry.date_time[blanks] == u' ') ++blanks;
  entry.date_time.remove(0, blanks);
  if (entry.with_action) {
    entry.action = fields[1];
    while (entry.action.endsWith(u' ')) entry.action.chop(1);
  }
  if (entry.date_time.contains(kFolderMark) != record.is_folder) return std::nullopt;
  // A deleted folder's line shows the folder itself where its record names the one above.
  QStringList folders{record.folder};
  if (record.is_folder) folders << record.folder + record.name;
  for (const QString& folder : folders) {
    if (RecordFolderOf(record.name, folder, record.is_folder) != record.folder) continue;
    entry.folder = folder;
    const QString made = ReportLine(entry.name, entry.folder, entry.size, entry.date_time,
                                    entry.with_action ? &entry.action : nullptr);
    if (made == line) return entry;
    if (made.toLower() == line) {
      entry.lower_case = true;
      return entry;
    }
  }
  return std::nullopt;
}

}  // namespace

QString ReportLine(const QString& name, const QString& folder, const QString& size,
                   const QString& date_time, const QString* action) {
  return LineOf(DisplayText(name), DisplayText(folder), size, date_time, nullptr, action);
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
      shapes_(kShapeLimit, false),
      actions_(kActionLimit, false) {}

ReportRows::Row ReportRows::Pack(const NewEntry& entry) {
  EntryRecord record{
      entry.name, RecordFolderOf(entry.name, entry.folder, entry.date_time.contains(kFolderMark)),
      entry.date_time.contains(kFolderMark), entry.size.toLongLong(), entry.batch_item};
  QString shape_text;
  uint64_t digits = 0;
  const uint32_t shape = SplitDigits(entry.date_time, shape_text, digits)
                             ? shapes_.Index(shape_text)
                             : SharedTexts::kFull;
  const uint32_t action = entry.with_action ? actions_.Index(entry.action) : 0;
  const uint32_t folder = folders_.Index(entry.folder);
  // The line shows the size as given; a text that is not the number's own is kept whole.
  const bool plain_size = QString::number(record.size) == entry.size;
  if (shape == SharedTexts::kFull || action == SharedTexts::kFull || folder == SharedTexts::kFull ||
      !plain_size) {
    QString line = ReportLine(entry.name, entry.folder, entry.size, entry.date_time,
                              entry.with_action ? &entry.action : nullptr);
    return PackLine(entry.lower_case ? line.toLower() : line, &record);
  }
  Row row;
  row.size = record.size;
  row.name = texts_.Put(entry.name);
  row.folder = folder;
  row.digits = digits;
  row.shape = static_cast<uint16_t>(shape);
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
  row.digits = texts_.Put(line);
  row.batch_item = record->batch_item;
  return row;
}

QString ReportRows::Text(int index) const {
  const Row& row = rows_[index];
  if (row.flags & kLine) {
    return texts_.Get(row.flags & kRecord ? static_cast<uint32_t>(row.digits) : row.name);
  }
  // Only the Excluded list's entries have an action to show (the table may be empty).
  const QString* action = (row.flags & kAction) ? &actions_.At(row.action) : nullptr;
  const QString line = LineOf(DisplayText(texts_.Get(row.name)), folders_.Shown(row.folder),
                              QString::number(row.size), shapes_.At(row.shape), &row.digits,
                              action);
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
  } else if (const auto* record = std::any_cast<EntryRecord>(&data)) {
    const std::optional<NewEntry> again = EntryOfLine(text, *record);
    row = again ? Pack(*again) : PackLine(text, record);
  } else {
    // Report lists hold no other records than their own.
    row = PackLine(text, nullptr);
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
  shapes_.Clear();
  actions_.Clear();
}

void ReportRows::Reorder(const std::vector<int>& order) {
  std::deque<Row> rows;
  for (int from : order) rows.push_back(rows_[from]);
  rows_.swap(rows);
}

}  // namespace qv::report
