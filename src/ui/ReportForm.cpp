/*
 * Sets up the report window and keeps the figures of its pages in step with their labels. One
 * category index, 0 to 5, picks the same page in every table here: tab captions, lists, labels and
 * stored figures, so the tables must share one order. The constructor first fills captions and
 * menus through InitControls, then gives each list its font and its row store. Heading lines are
 * laid out with the same field widths as the entries, so that both line up in the fixed-pitch
 * font.
 */
#include "ui/ReportForm.h"

#include <QStringList>
#include <array>

#include "report/ReportRows.h"
#include "ui/Texts.h"

namespace qv::ui {

namespace {

constexpr auto kWindowCaption = "Quorvane - Expanded Reporting Screen";
constexpr auto kItemCountCaption = "Item Count:";
constexpr auto kSizeTotalCaption = "File Size Total:";

// Tab captions in category order.
constexpr std::array<const char*, TReportForm1::kCategoryCount> kPageCaptions = {
    "Added", "Updated", "Excluded", "UnMatched", "Messages", "Deletions"};

// These two indexes must match the positions in kPageCaptions and in the table of List():
// "Messages" stands at 4 and "Excluded" at 2.
constexpr int kMessagesCategory = 4;
constexpr int kExcludedCategory = 2;

// Column headings of the lists, as their entries' fields are.
const QStringList kFileHeadings = {"Name", "Size", "Date / Time", "Folder"};
// The extra Reason field shifts the ones after it: Size is field 3 here but field 2 in the other
// lists, so a sort field number has a meaning only together with its category.
const QStringList kExcludedHeadings = {"Name", "Reason", "Size", "Date / Time", "Folder"};
// The widths the entries pad their fields to: name left 28, reason left 18, size right 8,
// date and time right 20.
constexpr int kNameWidth = 28;
constexpr int kReasonWidth = 18;
constexpr int kSizeWidth = 8;
constexpr int kDateTimeWidth = 20;

// One row of a menu table. The item points to a control of the form, and the order of the rows is
// the order in the menu.
struct MenuEntry {
  form::MenuItem* item;
  const char* caption;
  const char* shortcut;
};

}  // namespace

namespace {
// The lists' fixed-pitch font (the design's Courier New 8 maps to the monospaced font the
// program installs).
const form::Font kReportListFont{QStringLiteral("DejaVu Sans Mono"), 8};
}  // namespace

// Each list gets a ReportRows of its own, handed over by unique_ptr, so no two lists share their
// entries.
TReportForm1::TReportForm1() : form::Form(QStringLiteral("TReportForm1")) {
  InitControls();
  for (int category = 0; category < kCategoryCount; ++category) {
    List(category).SetFont(kReportListFont);
    List(category).UsePackedEntries(std::make_unique<report::ReportRows>());
  }
}

// The empty result also covers an index out of range; HeadingLine relies on it before it reads the
// first heading.
QStringList TReportForm1::Headings(int category) {
  if (category == kMessagesCategory || category < 0 || category >= kCategoryCount) return {};
  return category == kExcludedCategory ? kExcludedHeadings : kFileHeadings;
}

// The index next walks the headings so that one body serves both layouts: with Reason, Size is
// heading 2 and Folder heading 4; without it, they are 1 and 3. Folder comes last and is not
// padded, since no column follows it.
QString TReportForm1::HeadingLine(int category, int sort_field, bool descending) {
  QStringList headings = Headings(category);
  if (headings.isEmpty()) return {};
  // The mark is added before the padding, so it uses up blanks of the column and does not widen
  // it: "Size" with its mark has 6 characters and still fits the width of 8. A sort field of 0, or
  // one past the last heading, marks nothing.
  if (sort_field >= 1 && sort_field <= headings.size())
    headings[sort_field - 1] += descending ? QStringLiteral(" \u25BC") : QStringLiteral(" \u25B2");
  QStringList fields = {headings[0].leftJustified(kNameWidth)};
  int next = 1;
  if (category == kExcludedCategory) fields << headings[next++].leftJustified(kReasonWidth);
  fields << headings[next++].rightJustified(kSizeWidth);
  fields << headings[next++].rightJustified(kDateTimeWidth);
  fields << headings[next];
  return fields.join(u'\t');
}

form::ListBox& TReportForm1::List(int category) {
  // The order of this table decides which list a category means. The array is local, but its
  // pointers lead to members of the form, so the returned reference stays valid. A category
  // outside 0 to 5 makes at() throw.
  std::array<form::ListBox*, kCategoryCount> lists = {&MemoAdded,     &MemoUpdated,  &MemoExcluded,
                                                      &MemoUnmatched, &MemoMessages, &MemoDeletion};
  return *lists.at(category);
}

form::Label& TReportForm1::ItemCountLabel(int category) {
  std::array<form::Label*, kCategoryCount> labels = {&AddedItemCount,    &UpdatedItemCount,
                                                     &ExcludedItemCount, &UnMatchedItemCount,
                                                     &MessagesItemCount, &DeletionItemCount};
  return *labels.at(category);
}

// Messages has an entry here too, though its label is hidden, so that the index fits and callers
// need no special case.
form::Label& TReportForm1::SizeTotalLabel(int category) {
  std::array<form::Label*, kCategoryCount> labels = {
      &AddedFileSizeTotal,     &UpdatedFileSizeTotal,  &ExcludedFileSizeTotal,
      &UnMatchedFileSizeTotal, &MessagesFileSizeTotal, &DeletionFileSizeTotal};
  return *labels.at(category);
}

// Sets figure and label together, so that ItemCount() and the screen agree. A bad category throws
// at the first line, before anything has changed.
void TReportForm1::SetItemCount(int category, int64_t count) {
  item_count_.at(category) = count;
  ItemCountLabel(category).SetCaption(QString::number(count));
}

void TReportForm1::SetSizeTotal(int category, int64_t total) {
  size_total_.at(category) = total;
  SizeTotalLabel(category).SetCaption(QString::number(total));
}

// Here label and figure may differ: a count of "12 files" is shown as it is, while the stored
// figure becomes 0.
void TReportForm1::SetCountersFromText(int category, const QString& count, const QString& total) {
  item_count_.at(category) = count.toLongLong();
  size_total_.at(category) = total.toLongLong();
  ItemCountLabel(category).SetCaption(count);
  SizeTotalLabel(category).SetCaption(total);
}

QString TReportForm1::PageCaption(int category) {
  return QString::fromLatin1(kPageCaptions.at(category));
}

// Runs once, from the constructor. The counters are started through their setters, so that the
// labels show 0 from the beginning.
void TReportForm1::InitControls() {
  SetCaption(QString::fromLatin1(kWindowCaption));

  QStringList tabs;
  for (const char* caption : kPageCaptions) tabs << QString::fromLatin1(caption);
  TabbedNotebook1.SetTabs(tabs);
  TabbedNotebook1.SetTabIndex(0);

  std::array<form::Label*, kCategoryCount> count_captions = {
      &AddedCountCaption,     &UpdatedCountCaption,  &ExcludedCountCaption,
      &UnMatchedCountCaption, &MessagesCountCaption, &DeletionCountCaption};
  std::array<form::Label*, kCategoryCount> size_captions = {
      &AddedSizeCaption,     &UpdatedSizeCaption,  &ExcludedSizeCaption,
      &UnMatchedSizeCaption, &MessagesSizeCaption, &DeletionSizeCaption};
  for (int category = 0; category < kCategoryCount; ++category) {
    // Select All needs a list that can hold more than one selected entry.
    List(category).SetMultiSelect(true);
    SetItemCount(category, 0);
    SetSizeTotal(category, 0);
    count_captions[category]->SetCaption(QString::fromLatin1(kItemCountCaption));
    size_captions[category]->SetCaption(QString::fromLatin1(kSizeTotalCaption));
  }
  // Messages have no sizes: the size pair of that page is not shown.
  SizeTotalLabel(kMessagesCategory).SetVisible(false);
  size_captions[kMessagesCategory]->SetVisible(false);

  Button1.SetCaption(QStringLiteral("&Close"));
  Memo1.SetVisible(false);

  const MenuEntry file_menu[] = {{&LoadReport1, "&Load Report", ""},
                                 {&SaveAs1, "&Save Report", ""},
                                 {&N1, "-", ""},
                                 {&Print1, "&Print Current List", ""},
                                 {&N2, "-", ""},
                                 {&Close1, "&Close", ""},
                                 {&Hide1, "Hide", "Ctrl+S"}};
  const MenuEntry edit_menu[] = {{&Copy1, "&Copy", "Ctrl+C"},
                                 {&N3, "-", ""},
                                 {&Delete1, "&Delete", "Del"},
                                 {&N4, "-", ""},
                                 {&SelectAll1, "&Select All", ""},
                                 {&UnSelectAll1, "&UnSelect All", ""},
                                 {&N5, "-", ""},
                                 {&ClearList1, "Clear &List", ""}};
  const MenuEntry view_menu[] = {{&Font1, "&Font", ""}};
  // The pop-up menu has items of its own, because those of the Edit menu already belong to Edit1.
  // Its shortcut column is not read: Ctrl+C and Del are set on the Edit menu's items only.
  const MenuEntry popup_menu[] = {{&Copy2, "Copy", ""},
                                  {&N6, "-", ""},
                                  {&Delete2, "Delete", ""},
                                  {&N7, "-", ""},
                                  {&SelectAll2, "Select All", ""},
                                  {&UnSelectAll2, "UnSelect All", ""},
                                  {&N8, "-", ""},
                                  {&ClearList2, "Clear List", ""}};

  // The entries parameter is generic because the tables differ in length (7, 8 and 1 rows) and the
  // loop needs the array's real size.
  auto fill = [](form::MenuItem& parent, const auto& entries) {
    for (const MenuEntry& entry : entries) {
      entry.item->SetCaption(QString::fromLatin1(entry.caption));
      entry.item->SetShortCut(QString::fromLatin1(entry.shortcut));
      parent.AddItem(entry.item);
    }
  };
  File1.SetCaption(texts::kFileMenu);
  Edit1.SetCaption(QStringLiteral("&Edit"));
  View1.SetCaption(texts::kViewMenu);
  fill(File1, file_menu);
  fill(Edit1, edit_menu);
  fill(View1, view_menu);
  MainMenu1.AddItem(&File1);
  MainMenu1.AddItem(&Edit1);
  MainMenu1.AddItem(&View1);
  // The focus command works by its shortcut only.
  Hide1.SetVisible(false);

  // The helper above takes a menu item as parent, while PopupMenu1 is itself a menu, hence a loop
  // of its own.
  for (const MenuEntry& entry : popup_menu) {
    entry.item->SetCaption(QString::fromLatin1(entry.caption));
    PopupMenu1.AddItem(entry.item);
  }
}

// An index out of range is ignored here, whereas List() throws. The test must come first, as
// ArchiveMark is a plain array without a bounds check. Switching the mark off gives the list and
// both counters the default colour again.
void TReportForm1::SetArchiveMark(int category, bool on) {
  if (category < 0 || category >= kCategoryCount) return;
  ArchiveMark[category] = on;
  const form::Color color = on ? form::Color::Red : form::Color::Default;
  List(category).SetFontColor(color);
  ItemCountLabel(category).SetFontColor(color);
  SizeTotalLabel(category).SetFontColor(color);
}

}  // namespace qv::ui
