// Sorting a report list by one of its columns, at a click on the column's heading.
#include <QDateTime>
#include <algorithm>
#include <optional>
#include <vector>

#include "report/ReportEntry.h"
#include "report/ReportFile.h"
#include "ui/MainSyncForm.h"
#include "ui/ReportForm.h"

namespace qv::ui {

namespace {

enum class Column { Name, Reason, Size, DateTime, Folder };

// The columns of a list by field number, from 1.
std::vector<Column> ColumnsOf(int category) {
  if (category == TMainSyncForm::ReportExcluded)
    return {Column::Name, Column::Reason, Column::Size, Column::DateTime, Column::Folder};
  return {Column::Name, Column::Size, Column::DateTime, Column::Folder};
}

// Two-digit years read as 19xx; a file time is never before 1980.
constexpr int kFirstYear = 1980;

std::optional<QDateTime> ParseDateTime(const platform::LocaleFormats& formats,
                                       const QString& text) {
  // The time is left out at exactly midnight.
  QDateTime moment = QDateTime::fromString(text, formats.short_date + u' ' + formats.long_time);
  if (!moment.isValid()) {
    const QDate day = QDate::fromString(text, formats.short_date);
    if (!day.isValid()) return std::nullopt;
    moment = QDateTime(day, QTime(0, 0));
  }
  if (moment.date().year() < kFirstYear) moment = moment.addYears(100);
  return moment;
}

// What an entry sorts by in one column.
struct SortKey {
  QString text;
  qint64 number = 0;
  bool known = true;  // a size or time that could be read (others go first)
};

}  // namespace

void TMainSyncForm::ReportColumnClick(int category, int field) {
  if (Run.RunInProgress || !ReportForm1) return;
  const std::vector<Column> columns = ColumnsOf(category);
  if (category == ReportMessages || field < 1 || field > int(columns.size())) return;
  TReportForm1& report = *ReportForm1;
  form::ListBox& list = report.List(category);
  const bool descending = report.SortedBy(category) == field && !report.SortDescending[category];
  report.SortField[category] = field;
  report.SortDescending[category] = descending;

  const Column column = columns[field - 1];
  std::vector<SortKey> keys(list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    const QString line = list.Text(i);
    const report::EntryRecord* record = std::any_cast<report::EntryRecord>(&list.Data(i));
    SortKey& key = keys[i];
    switch (column) {
      case Column::Name:
        key.text = record ? record->name : report::ReportField(line, field);
        break;
      case Column::Folder:
        key.text = record ? record->folder : report::ReportField(line, field);
        break;
      case Column::Reason:
        key.text = report::ReportField(line, field);
        break;
      case Column::Size: {
        bool ok = false;
        key.number = record ? record->size : report::ReportField(line, field).toLongLong(&ok);
        // A folder's entry has no size of its own.
        key.known = record ? !record->is_folder : ok;
        break;
      }
      case Column::DateTime: {
        const std::optional<QDateTime> moment =
            ParseDateTime(Formats, report::ReportField(line, field));
        key.known = moment.has_value();
        if (moment) key.number = moment->toSecsSinceEpoch();
        break;
      }
    }
  }
  const bool by_text =
      column == Column::Name || column == Column::Folder || column == Column::Reason;
  auto less = [&](int a, int b) {
    const SortKey& x = keys[a];
    const SortKey& y = keys[b];
    if (by_text) {
      const int folded = x.text.compare(y.text, Qt::CaseInsensitive);
      return (folded != 0 ? folded : x.text.compare(y.text)) < 0;
    }
    if (x.known != y.known) return !x.known;
    return x.number < y.number;
  };
  std::vector<int> order(list.Count());
  for (int i = 0; i < int(order.size()); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return descending ? less(b, a) : less(a, b); });
  list.Reorder(order);
  report.SortRevision[category] = list.Revision();
}

}  // namespace qv::ui
