// The entries of a pane's file listing, packed: one small record per listed file (its name,
// size, times and flags, with the folder, the archive and the attribute letters as indexes
// into short tables of those met so far), and the file's TFileData made when someone asks for
// it. A pane of a folder of a hundred thousand files otherwise holds a record object and an
// allocation apiece beside every name.
#pragma once

#include <QString>
#include <any>
#include <cstdint>
#include <deque>
#include <vector>

#include "form/Lists.h"

namespace qv::engine {

class PaneRows : public form::PackedEntries {
 public:
  int Count() const override { return static_cast<int>(rows_.size()); }
  QString Text(int index) const override { return rows_[index].name; }
  // The entry's TFileData, or the record it was given when that was something else.
  std::any Data(int index) const override;
  bool Selected(int index) const override { return rows_[index].flags & kSelected; }
  void SetSelected(int index, bool on) override;
  void Insert(int index, const QString& text, const std::any& data, bool selected) override;
  void Erase(int index) override;
  void Clear() override;
  void Reorder(const std::vector<int>& order) override;

 private:
  enum Flag : uint8_t {
    kSelected = 1,
    kRecord = 2,  // the fields below stand for a TFileData named like the entry
    kLink = 4,
    kOutsideDosRange = 8,
  };
  // Texts kept once each, by index (few of them: one folder per listing, as a rule).
  class Table {
   public:
    static constexpr uint32_t kFull = ~uint32_t{0};
    // The index of `text`, taken in when new; kFull when the table holds all it may.
    uint32_t Index(const QString& text);
    const QString& At(uint32_t index) const { return texts_[index]; }
    void Clear();

   private:
    static constexpr size_t kMost = 256;
    std::vector<QString> texts_;
    uint32_t last_ = kFull;
  };
  struct Row {
    QString name;
    int64_t size = 0;
    int64_t mtime_ns = 0;
    int64_t compressed = -1;
    uint32_t time = 0;
    // With kRecord: the table indexes; without, `other` indexes the record kept as given.
    uint32_t other = 0;
    uint8_t folder = 0;
    uint8_t archive = 0;
    uint8_t attributes = 0;
    uint8_t flags = 0;
  };

  std::deque<Row> rows_;
  Table folders_, archives_, attributes_;
  // Records that are not a listed file's (or not named like their entry), as given.
  std::vector<std::any> others_;
};

}  // namespace qv::engine
