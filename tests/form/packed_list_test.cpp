// A list box whose entries live in a store of their own behaves, to everyone who reads or
// edits it, exactly as one that keeps them itself.
#include <gtest/gtest.h>

#include <functional>

#include "form/Form.h"
#include "form/Lists.h"

using namespace qv::form;

namespace {

// The simplest store: what it is given, in a vector. The list box must make the same
// entries, selections and announced through it as through its own deque.
class VectorStore : public PackedEntries {
 public:
  int Count() const override { return static_cast<int>(rows_.size()); }
  QString Text(int i) const override { return rows_[i].text; }
  std::any Data(int i) const override { return rows_[i].data; }
  bool Selected(int i) const override { return rows_[i].selected; }
  void SetSelected(int i, bool on) override { rows_[i].selected = on; }
  void Insert(int i, const QString& text, const std::any& data, bool selected) override {
    // No clamping happens here: i must already be within 0..Count(), where Count() itself appends.
    // Anything beyond is undefined behaviour for the vector, so an index such as 99 has to be
    // brought into range before it gets here.
    rows_.insert(rows_.begin() + i, ListItem{text, data, selected});
  }
  void Erase(int i) override { rows_.erase(rows_.begin() + i); }
  void Clear() override { rows_.clear(); }
  // order[k] is the old index of the entry that ends up at k: with a, b, c, the order {2, 0, 1}
  // gives c, a, b. The result is built aside because rows_ is still being read until the last
  // entry is copied.
  void Reorder(const std::vector<int>& order) override {
    std::vector<ListItem> rows;
    for (int from : order) rows.push_back(rows_[from]);
    rows_.swap(rows);
  }

 private:
  std::vector<ListItem> rows_;
};

// What anyone can see of a list: its entries, their records and selection, the focused
// entry, and the announced it gave.
struct Seen {
  QStringList texts;
  std::vector<int> records;
  std::vector<bool> selected;
  int item_index = -1;
  int sel_count = 0;
  QStringList announced;
  bool operator==(const Seen&) const = default;
};

class Watched {
 public:
  explicit Watched(bool packed) {
    // Done before the signals are connected, so the log starts empty for both kinds of list.
    if (packed) list.UsePackedEntries(std::make_unique<VectorStore>());
    QObject::connect(&list, &ListBox::itemsInserted,
                     [this](int i, int n) { announced << QString("+%1,%2").arg(i).arg(n); });
    QObject::connect(&list, &ListBox::itemsRemoved,
                     [this](int i, int n) { announced << QString("-%1,%2").arg(i).arg(n); });
    QObject::connect(&list, &ListBox::itemsReset, [this] { announced << "reset"; });
    QObject::connect(&list, &ListBox::selectionChanged, [this] { announced << "sel"; });
  }
  // Hands over the signals logged since the previous call and empties the log, so calling it also
  // marks where the next check starts.
  Seen Look() {
    Seen seen;
    seen.texts = list.Texts();
    for (int i = 0; i < list.Count(); ++i) {
      const std::any& data = list.Data(i);
      // -1 stands for an entry without a record; the tests use no negative records, so the two
      // can't be confused. A record of a type other than int would make the cast throw.
      seen.records.push_back(data.has_value() ? std::any_cast<int>(data) : -1);
      seen.selected.push_back(list.Selected(i));
      EXPECT_EQ(list.Item(i).text, list.Text(i));
      EXPECT_EQ(list.Item(i).selected, list.Selected(i));
    }
    seen.item_index = list.ItemIndex();
    seen.sel_count = list.SelCount();
    seen.announced = announced;
    announced.clear();
    return seen;
  }

  // Declared before the list, which takes its address, and so destroyed after it.
  Form form{"F"};
  ListBox list{"MemoAdded", &form};
  QStringList announced;
};

struct Step {
  const char* what;
  std::function<void(ListBox&)> act;
};

}  // namespace

TEST(PackedListTest, EveryEditReadsAsInAPlainList) {
  // The steps build on each other: each one starts from the entries, selection and modes the
  // previous ones left, so moving one changes what the later ones exercise.
  const Step steps[] = {
      {"add",
       [](ListBox& l) {
         for (int i = 0; i < 6; ++i) l.Add(QString("e%1").arg(i), i);
       }},
      {"insert at the top and middle",
       [](ListBox& l) {
         // The three inserts leave Top, e0, e1, mid, e2, e3, e4, e5, end.
         l.Insert(0, "Top", 10);
         l.Insert(3, "mid", 11);
         l.Insert(99, "end");  // beyond the end: appended
       }},
      {"multi-select and focus",
       [](ListBox& l) {
         l.SetMultiSelect(true);
         l.SetItemIndex(2);
         l.SetSelected(1, true);
         l.SetSelected(4, true);
         l.SetSelected(4, true);  // no change, no signal
       }},
      {"user clicks",
       [](ListBox& l) {
         l.UserClick(5, kCtrl);
         l.UserClick(3, kShift);
       }},
      {"delete before and at the focus",
       [](ListBox& l) {
         l.Delete(0);
         // The focus is read after the first delete, which has moved the entries up by one.
         l.Delete(l.ItemIndex());
         l.Delete(-1);
       }},
      {"set text keeps the record and the selection",
       [](ListBox& l) {
         l.SetSelected(1, true);
         l.SetText(1, "renamed");
       }},
      {"move", [](ListBox& l) { l.Move(0, 3); }},
      {"delete the selected", [](ListBox& l) { l.DeleteSelected(); }},
      {"index of, case-blind", [](ListBox& l) { l.SetItemIndex(l.IndexOf("E5")); }},
      {"sorted, and added into the order",
       [](ListBox& l) {
         l.SetSorted(true);
         l.Add("b", 20);
         // Differs from "b" only in case, so the place of a near-tie has to match as well.
         l.Add("B", 21);
         l.Add("zz", 22);
       }},
      {"replaced by texts",
       [](ListBox& l) {
         // Sorting is still on from the step before, and these texts come out of order.
         l.SetItems(QStringList{"y", "x", "Y"});
       }},
      {"replaced by items",
       [](ListBox& l) {
         l.SetSorted(false);
         l.SetItems(std::vector<ListItem>{{"q", 1, true}, {"p", {}, false}});
       }},
      {"update announced once",
       [](ListBox& l) {
         l.BeginUpdate();
         l.Add("r", 2);
         // Removes "q", leaving p and r.
         l.Delete(0);
         l.EndUpdate();
       }},
      {"clear", [](ListBox& l) { l.Clear(); }},
  };
  Watched plain(false), packed(true);
  for (const Step& step : steps) {
    step.act(plain.list);
    step.act(packed.list);
    // The plain list supplies the expected values, signals included.
    const Seen want = plain.Look();
    const Seen got = packed.Look();
    EXPECT_EQ(got.texts, want.texts) << step.what;
    EXPECT_EQ(got.records, want.records) << step.what;
    EXPECT_EQ(got.selected, want.selected) << step.what;
    EXPECT_EQ(got.item_index, want.item_index) << step.what;
    EXPECT_EQ(got.sel_count, want.sel_count) << step.what;
    EXPECT_EQ(got.announced, want.announced) << step.what;
  }
}

TEST(PackedListTest, EntriesAskedForTogetherStayApart) {
  Watched packed(true);
  packed.list.Add("one", 1);
  packed.list.Add("two", 2);
  // Two entries held at once, as a comparison of neighbours does.
  const ListItem& a = packed.list.Item(0);
  const ListItem& b = packed.list.Item(1);
  // If Item() refilled one shared entry for each call, this would read "two".
  EXPECT_EQ(a.text, "one");
  EXPECT_EQ(b.text, "two");
  EXPECT_EQ(std::any_cast<int>(a.data), 1);
}

TEST(PackedListTest, DeleteSelectedRemovesTheSelectionInOneChange) {
  for (const bool use_packed : {false, true}) {
    Watched w(use_packed);
    w.list.SetMultiSelect(true);
    for (int i = 0; i < 5; ++i) w.list.Add(QString::number(i));
    // With 1 and 3 selected, erasing by the original indices from the front would go wrong: once 1
    // is gone, index 3 holds "4".
    w.list.SetSelected(1, true);
    w.list.SetSelected(3, true);
    // Throws away the signals of the setup, so that only those of the deletion are compared.
    w.Look();
    w.list.DeleteSelected();
    const Seen seen = w.Look();
    EXPECT_EQ(seen.texts, (QStringList{"0", "2", "4"})) << use_packed;
    // One reset stands for the whole change, with no separate removal or selection signal.
    EXPECT_EQ(seen.announced, QStringList{"reset"}) << use_packed;
    w.list.DeleteSelected();  // nothing selected: nothing changes
    EXPECT_TRUE(w.Look().announced.isEmpty()) << use_packed;
  }
}
