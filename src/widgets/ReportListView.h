// The report lists as the window shows them: an entry's last field is its folder, the one
// column that can be far longer than the window is wide. The columns before it always show
// whole; the folder shows as far as the list's visible width reaches, cut with "..." at its
// end when it does not fit, and the whole folder is the list's tooltip over it. Scrolling the
// list to the right shows more of it, up to all of it.
#pragma once

#include <QFontMetrics>
#include <QString>

#include "widgets/ListModel.h"

class QListView;

namespace qv::widgets {

class FormWindow;

// How the folder column of one entry shows.
struct FolderColumn {
  bool present = false;  // the entry has fields (a message has none)
  int left = 0;          // where the folder starts, from the entry's text origin
  QString full;          // the folder as the entry holds it
  QString shown;         // what of it is drawn: all of it, or its start and "..."
  bool Cut() const { return shown != full; }
};

// The folder column of `line` (fields between tabs, drawn with `tabs`) when the list shows
// `visible` pixels from the entry's text origin on.
FolderColumn LayOutFolderColumn(const QFontMetrics& metrics, const TabLayout& tabs,
                                const QString& line, int visible);

// Gives the window's lists that carry the "folderColumn" property their folder column.
void InstallFolderColumns(FormWindow& window);

// Puts the column headings of each report list above it, laid out as the list's entries are
// and scrolled with them; a click on a heading sorts the list by that column.
void InstallReportHeadings(FormWindow& window);

// The column (a field number from 1) at `x` pixels from the start of a heading line.
int HeadingFieldAt(const QFontMetrics& metrics, const TabLayout& tabs, const QString& line, int x);

}  // namespace qv::widgets
