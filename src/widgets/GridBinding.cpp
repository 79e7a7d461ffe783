// String grids on a table: the fixed heading row and column become the table's
// headers; row mode selects whole rows and lets rows be dragged by their heading,
// editing lets the cells be typed into.
#include <QEvent>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>
#include <algorithm>

#include "widgets/Bindings.h"

namespace qv::widgets {

namespace {
constexpr int kRowHeight = 17;  // pixels, every row of the grids
constexpr auto kGrowColumnsProperty = "growColumns";
}  // namespace

StringGridBinding::StringGridBinding(form::StringGrid& grid, QTableWidget& view, FormBinder& binder)
    : Binding(grid, view, binder), grid_(grid), view_(view) {
  // The style's own minimum may be taller than the rows wanted here, so the limit is lowered along
  // with the default.
  view.verticalHeader()->setMinimumSectionSize(kRowHeight);
  view.verticalHeader()->setDefaultSectionSize(kRowHeight);
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.setWordWrap(false);
  ForwardEvents(view.viewport());
  // The property lists model column numbers, fixed columns included: "1, 3" gives 1 and 3. Pieces
  // that are not numbers are dropped, so an unset property leaves the list empty.
  for (const QString& column : view.property(kGrowColumnsProperty).toString().split(u',')) {
    bool ok = false;
    const int c = column.trimmed().toInt(&ok);
    if (ok) grow_columns_.push_back(c);
  }

  connect(&view, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
    // Changes made while the table is being filled from the model are not the user's and must not
    // go back to it. A negative row means that no cell is current.
    if (Updating() || row < 0) return;
    // The table has no cells for the headings, while the model counts them: with one fixed row and
    // one fixed column, table row 2, column 0 is model row 3, column 1.
    const int r = row + grid_.FixedRows(), c = col + grid_.FixedCols();
    UserAction([this, r, c] {
      if (grid_.RowSelect()) {
        grid_.UserSelectRow(r);
      } else {
        grid_.UserSelectCell(c, r);
      }
    });
  });
  connect(&view, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Setting an item's text or flags raises this signal too, so without the test a rebuild would
    // come back as edits.
    if (Updating()) return;
    const int r = item->row() + grid_.FixedRows(), c = item->column() + grid_.FixedCols();
    const QString text = item->text();
    UserAction([this, r, c, text] { grid_.UserEditCell(c, r, text); });
  });
  connect(view.verticalHeader(), &QHeaderView::sectionMoved, this,
          [this](int, int from_visual, int to_visual) {
            // The model moves the row; the header goes back to its plain order.
            {
              // Moving the section back would emit sectionMoved again and enter this handler a
              // second time.
              QSignalBlocker blocker(view_.verticalHeader());
              view_.verticalHeader()->moveSection(to_visual, from_visual);
            }
            const int fr = grid_.FixedRows();
            dirty_ = true;
            UserAction([this, from_visual, to_visual, fr] {
              // With the header in plain order, visual positions are table rows. Dragging row 4 to
              // 1 with one fixed row asks the model to move row 5 to 2.
              grid_.UserMoveRow(from_visual + fr, to_visual + fr);
            });
          });
  Refresh();
}

void StringGridBinding::Apply() {
  ApplyCommon();
  // Set before the visibility test, so that OnShown knows a hidden grid has missed a change.
  dirty_ = true;
  // A hidden grid (the delta list is never shown) is brought up to date when it shows.
  if (!view_.isVisible()) return;
  Rebuild();
}

void StringGridBinding::OnShown() {
  if (dirty_) Refresh();
}

bool StringGridBinding::eventFilter(QObject* watched, QEvent* event) {
  // The viewport also changes size when a scroll bar comes or goes, not only with the window.
  if (watched == view_.viewport() && event->type() == QEvent::Resize) FitColumns();
  return Binding::eventFilter(watched, event);
}

// Shares the free width equally among the growing columns. With a viewport of 500, growing columns
// of 100 and 100 and another of 150, 350 is used, 150 is left, and each growing column becomes 175
// wide. The early return also keeps the division from a zero count.
void StringGridBinding::FitColumns() {
  if (grow_columns_.empty()) return;
  const int fc = grid_.FixedCols();
  const int cols = view_.columnCount();
  // The other columns as the view shows them (a header may keep a column wider than asked).
  int used = 0;
  for (int c = 0; c < cols; ++c) {
    if (view_.isColumnHidden(c)) continue;
    const bool grows =
        std::find(grow_columns_.begin(), grow_columns_.end(), c + fc) != grow_columns_.end();
    // A growing column counts with its model width, not its present one; otherwise the share given
    // last time would be taken as used.
    used += grows ? std::max(0, grid_.ColWidth(c + fc)) : view_.columnWidth(c);
  }
  // When the columns do not fit, nothing is shared out and the growing ones fall back to their
  // model width.
  const int extra = std::max(0, view_.viewport()->width() - used);
  const int share = extra / int(grow_columns_.size());
  for (int model_col : grow_columns_) {
    const int c = model_col - fc;
    if (c < 0 || c >= cols || grid_.ColWidth(model_col) < 0) continue;
    const int width = grid_.ColWidth(model_col) + share;
    if (view_.columnWidth(c) != width) view_.setColumnWidth(c, width);
  }
}

// Brings the table in line with the model, writing only what differs. The order matters: the
// counts come first, then the columns, the cells and finally the current cell, which must exist to
// be selected.
void StringGridBinding::Rebuild() {
  dirty_ = false;
  const int fr = grid_.FixedRows(), fc = grid_.FixedCols();
  const int rows = std::max(0, grid_.RowCount() - fr);
  const int cols = std::max(0, grid_.ColCount() - fc);
  if (view_.rowCount() != rows) view_.setRowCount(rows);
  if (view_.columnCount() != cols) view_.setColumnCount(cols);

  QHeaderView* top = view_.horizontalHeader();
  QHeaderView* side = view_.verticalHeader();
  top->setVisible(fr > 0);
  side->setVisible(fc > 0);
  for (int c = 0; c < cols; ++c) {
    const QString heading = fr > 0 ? grid_.Cell(c + fc, 0) : QString();
    QTableWidgetItem* header = view_.horizontalHeaderItem(c);
    if (!header) view_.setHorizontalHeaderItem(c, header = new QTableWidgetItem);
    if (header->text() != heading) header->setText(heading);
    const int width = grid_.ColWidth(c + fc);
    // A negative width in the model marks a hidden column.
    view_.setColumnHidden(c, width < 0);
    if (width >= 0 && view_.columnWidth(c) != width) view_.setColumnWidth(c, width);
  }
  if (fc > 0 && grid_.ColWidth(0) > 0) side->setFixedWidth(grid_.ColWidth(0));
  // Runs after the loop above because it reads the widths that the other columns have just been
  // given.
  FitColumns();
  for (int r = 0; r < rows; ++r) {
    // Without a fixed column the rows show their model number: with one fixed row the first is 1.
    const QString heading = fc > 0 ? grid_.Cell(0, r + fr) : QString::number(r + fr);
    QTableWidgetItem* header = view_.verticalHeaderItem(r);
    if (!header) view_.setVerticalHeaderItem(r, header = new QTableWidgetItem);
    if (header->text() != heading) header->setText(heading);
  }

  const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                              (grid_.Editing() ? Qt::ItemIsEditable : Qt::NoItemFlags);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const QString text = grid_.Cell(c + fc, r + fr);
      QTableWidgetItem* item = view_.item(r, c);
      // Cells of newly added rows and columns have no item yet; the table takes ownership of the
      // one set here.
      if (!item) view_.setItem(r, c, item = new QTableWidgetItem);
      if (item->text() != text) item->setText(text);
      if (item->flags() != flags) item->setFlags(flags);
    }
  }

  view_.setSelectionBehavior(grid_.RowSelect() ? QAbstractItemView::SelectRows
                                               : QAbstractItemView::SelectItems);
  view_.setEditTriggers(grid_.Editing() ? QAbstractItemView::AllEditTriggers
                                        : QAbstractItemView::NoEditTriggers);
  side->setSectionsMovable(grid_.RowMoving() && grid_.RowSelect());
  const int row = grid_.Row() - fr;
  // In row mode the column has no meaning for the model, so the view's own is kept and only a
  // different row moves the selection.
  const int col = grid_.RowSelect() ? view_.currentColumn() : grid_.Col() - fc;
  if (row >= 0 && row < rows && (view_.currentRow() != row || view_.currentColumn() != col)) {
    // With no current cell the view's column is -1, which becomes 0. The inner max keeps the upper
    // bound from falling below the lower one when there are no columns, as std::clamp requires.
    view_.setCurrentCell(row, std::clamp(col, 0, std::max(0, cols - 1)));
  }
}

}  // namespace qv::widgets
