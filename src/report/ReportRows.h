// The entries of a report list, packed: one small record per entry (the name in a shared
// text arena, the folder as an index into a table of the folders met so far, the date-time
// as its digits and the index of its shape, the size as a number), and the line made from
// them when someone asks for it. A run
// that adds a million files keeps a million entries, and a line of its own for each would
// cost ten times their records.
#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "form/Lists.h"
#include "report/ReportEntry.h"

namespace qv::report {

// A report list's line: name (28, left) TAB [action (18, left) TAB] size (8, right) TAB
// date-time (20, right) TAB folder. The name and the folder are shown escaped, so that a tab
// or a line end in a name cannot break the line into fields or lines.
QString ReportLine(const QString& name, const QString& folder, const QString& size,
                   const QString& date_time, const QString* action);

// What names the item of an entry with these fields: a deleted folder is entered with the
// folder itself as its folder field, its record names the folder holding it.
QString RecordFolderOf(const QString& name, const QString& folder, bool is_folder);

// An entry handed to a report list (as the record of ListBox::Insert): the fields of its
// line, exactly as the caller gave them.
struct NewEntry {
  QString name;
  QString folder;
  QString size;  // decimal text
  QString date_time;
  QString action;            // shown in the line only when `with_action`
  bool with_action = false;  // the Excluded list shows why
  bool lower_case = false;   // the line is shown in lower case (archive members)
  int batch_item = 0;
};

// Texts kept once each, by index: the folders of a list, the dates, the times.
class SharedTexts {
 public:
  static constexpr uint32_t kFull = ~uint32_t{0};
  explicit SharedTexts(uint32_t limit, bool keep_shown) : limit_(limit), keep_shown_(keep_shown) {}
  // The index of `text`, taken in when new; kFull when the table cannot take more.
  uint32_t Index(const QString& text);
  const QString& At(uint32_t index) const { return texts_[index]; }
  // The text as a list shows it (escaped), when the table keeps it.
  const QString& Shown(uint32_t index) const { return shown_[index]; }
  void Clear();

 private:
  uint32_t limit_;
  bool keep_shown_;
  QHash<QString, uint32_t> index_;
  std::vector<QString> texts_;
  std::vector<QString> shown_;
  uint32_t last_ = kFull;  // consecutive entries mostly share their folder and date
};

// Texts written one after another into large blocks: one or two bytes a character and a
// two-byte length in front, instead of a string object and an allocation apiece. A text
// stays until the arena is cleared.
class TextArena {
 public:
  uint32_t Put(const QString& text);
  QString Get(uint32_t at) const;
  void Clear();

 private:
  static constexpr size_t kBlock = size_t{1} << 18;
  static constexpr uint32_t kLongText = uint32_t{1} << 31;
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  size_t used_ = kBlock;       // bytes taken in the last block
  std::vector<QString> long_;  // texts too long for a block
};

class ReportRows : public form::PackedEntries {
 public:
  ReportRows();
  int Count() const override { return static_cast<int>(rows_.size()); }
  QString Text(int index) const override;
  // The entry's EntryRecord; nothing for a line without one (read from a report file).
  std::any Data(int index) const override;
  bool Selected(int index) const override { return rows_[index].flags & kSelected; }
  void SetSelected(int index, bool on) override;
  // Takes a NewEntry, an EntryRecord beside its line, or a bare line.
  void Insert(int index, const QString& text, const std::any& data, bool selected) override;
  void Erase(int index) override;
  void Clear() override;
  void Reorder(const std::vector<int>& order) override;

 private:
  enum Flag : uint8_t {
    kSelected = 1,
    kRecord = 2,       // name, folder, size and batch item stand for an item
    kLine = 4,         // the line is kept whole (at `name` without a record, else at `digits`)
    kFolderEntry = 8,  // the entry is a folder
    kLower = 16,       // the line is shown in lower case
    kAction = 32,      // the line shows the action
  };
  // 32 bytes.
  struct Row {
    int64_t size = 0;
    uint64_t digits = 0;  // of the date-time, four bits each; with kLine, the line's offset
    uint32_t name = 0;    // arena offset
    uint32_t folder = 0;  // the line's folder (the record's with kLine)
    int32_t batch_item = 0;
    uint16_t action = 0;
    uint16_t shape : 10 = 0;  // of the date-time
    uint16_t flags : 6 = 0;
  };
  Row Pack(const NewEntry& entry);
  Row PackLine(const QString& line, const EntryRecord* record);

  std::deque<Row> rows_;
  TextArena texts_;
  SharedTexts folders_;
  SharedTexts shapes_;
  SharedTexts actions_;
};

}  // namespace qv::report
