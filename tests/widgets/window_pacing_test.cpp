// The window's cost during a run: counters, gauges, the status line, the current file name and
// the lists follow a run of thousands of files a few dozen times a second, not once per file,
// and the window still ends showing every final figure and every report entry.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QTemporaryDir>

#include "QtTestApp.h"
#include "support/WindowFixture.h"
#include "ui/ReportForm.h"
#include "widgets/Bindings.h"
#include "widgets/DisplayPacer.h"
#include "widgets/FormWindow.h"
#include "widgets/ListModel.h"
#include "widgets/Views.h"

namespace qv::widgets {
namespace {

template <class W>
W* Child(QWidget& window, const QString& name) {
  W* w = window.findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name.toStdString();
  return w;
}

// How often the labels' figures changed on the screen: each time a label is painted showing a
// text other than the one it showed when last painted.
class ShownTextChanges : public QObject {
 public:
  explicit ShownTextChanges(const std::vector<QLabel*>& labels) {
    for (QLabel* label : labels) {
      shown_[label] = label->text();
      label->installEventFilter(this);
    }
  }
  int Of(const QLabel* label) const { return changes_.value(label); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint) return false;
    const QString text = static_cast<QLabel*>(watched)->text();
    if (shown_.value(watched) != text) {
      shown_[watched] = text;
      ++changes_[watched];
    }
    return false;
  }

 private:
  QHash<const QObject*, QString> shown_;
  QHash<const QObject*, int> changes_;
};

// How often a model told its views of new rows or a new content.
struct ModelNotices {
  explicit ModelNotices(const QAbstractItemModel* model) {
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &alive, [this] { ++inserts; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &alive, [this] { ++removes; });
    QObject::connect(model, &QAbstractItemModel::modelReset, &alive, [this] { ++resets; });
  }
  QObject alive;  // the counting ends with this
  int Total() const { return inserts + removes + resets; }
  int inserts = 0;
  int removes = 0;
  int resets = 0;
};

class WindowPacingTest : public test::WindowTest {
 protected:
  WindowPacingTest() {
    form->FormCreate();
    CreateProgramWindows(*form);
    window = EnsureWindow(*form);
    form->Show();
    QCoreApplication::processEvents();
  }
  ~WindowPacingTest() override {
    if (form->ReportForm1) form->ReportForm1->Hide();
    form->Hide();
  }

  FormWindow* window = nullptr;
};

TEST_F(WindowPacingTest,
       ARunOfThousandsOfFilesShowsItsProgressAFewTimesASecondAndEndsOnTheFinalFigures) {
  constexpr int kFolders = 80;
  constexpr int kFilesPerFolder = 75;
  constexpr int kFiles = kFolders * kFilesPerFolder;
  QTemporaryDir work;
  for (int d = 0; d < kFolders; ++d) {
    for (int f = 0; f < kFilesPerFolder; ++f) {
      test::WriteFile(work.path() + QStringLiteral("/source/d%1/f%2.txt").arg(d).arg(f),
                      QByteArray(100 + f, 'x'));
    }
  }
  QDir().mkpath(work.path() + "/target");
  form->CreateSubFolder.SetChecked(false);
  form->DirectoryListBox1.SetDirectory(work.path() + "/source");
  form->DirectoryListBox2.SetDirectory(work.path() + "/target");
  form->TabSet1.SetTabIndex(1);  // the page with the run's figures
  QCoreApplication::processEvents();

  FormWindow* report = EnsureWindow(*form->ReportForm1);
  ASSERT_NE(report, nullptr);
  auto* added_view = Child<QListView>(*report, form->ReportForm1->List(0).Name());
  auto* source_view = Child<QListView>(*window, "SourceFileList");
  ModelNotices added(added_view->model());
  ModelNotices source_pane(source_view->model());
  auto* added_label = Child<QLabel>(*window, "TotFilesAdded");
  auto* file_label = Child<QLabel>(*window, "CurrentFileName");
  auto* status = Child<QLabel>(*window, "StatusPanel");
  int gauge_values = 0;
  QObject counting;
  for (const char* name : {"FolderGauge", "DirGauge", "FileGauge"}) {
    QObject::connect(Child<QProgressBar>(*window, name), &QProgressBar::valueChanged, &counting,
                     [&gauge_values] { ++gauge_values; });
  }

  ShownTextChanges texts({added_label, file_label, status});
  QElapsedTimer clock;
  clock.start();
  form->SyncButtonClick(&form->SyncButton);
  const qint64 elapsed = clock.elapsed();
  QCoreApplication::processEvents();  // the last paint

  ASSERT_EQ(QDir(work.path() + "/target/d79").entryList(QDir::Files).size(), kFilesPerFolder);
  // However long the run took, each view was brought up to date at most once per interval
  // (and once more when the run ended), never once per file.
  const qint64 showings = elapsed / DisplayPacer::kIntervalMs + 8;
  ASSERT_LT(showings, kFiles / 4) << "the run took too long to tell anything apart";
  EXPECT_LE(texts.Of(added_label), showings);
  EXPECT_LE(texts.Of(file_label), showings);
  EXPECT_LE(texts.Of(status), showings);
  EXPECT_LE(gauge_values, 3 * showings);
  EXPECT_LE(added.Total(), showings);
  EXPECT_LE(source_pane.Total(), 2 * showings);

  // The end of the run shows at once, with the final figures and every entry.
  EXPECT_EQ(added_label->text(), QString::number(kFiles));
  EXPECT_EQ(file_label->text(), "none");
  EXPECT_EQ(status->text(), form->StatusPanel.Caption());
  EXPECT_TRUE(status->text().startsWith("Done")) << status->text().toStdString();
  EXPECT_EQ(Child<QProgressBar>(*window, "FileGauge")->value(), form->FileGauge.Progress());
  EXPECT_EQ(Child<QLabel>(*report, "AddedItemCount")->text(), QString::number(kFiles));
  const form::ListBox& added_list = form->ReportForm1->List(0);
  ASSERT_EQ(added_view->model()->rowCount(), kFiles);
  for (int row : {0, kFiles / 2, kFiles - 1}) {
    EXPECT_EQ(added_view->model()->index(row, 0).data().toString(), added_list.Text(row));
  }
  EXPECT_EQ(source_view->model()->rowCount(), form->SourceFileList.Count());
}

// A list box on its own view, changed while the program is busy.
class HeldListTest : public ::testing::Test {
 protected:
  HeldListTest() {
    list.SetMultiSelect(true);
    view.setObjectName(QStringLiteral("Entries"));
    binding = std::make_unique<ListBoxBinding>(list, view, *binder);
    view.resize(300, 200);
    view.show();
    QCoreApplication::processEvents();
  }
  ~HeldListTest() override { form::Services::App().SetBusy(false); }

  // What the view shows: its rows' texts, and which of them are selected.
  QStringList ShownTexts() const {
    QStringList out;
    for (int row = 0; row < view.model()->rowCount(); ++row) {
      out << view.model()->index(row, 0).data().toString();
    }
    return out;
  }
  std::vector<bool> ShownSelection() const {
    std::vector<bool> out;
    for (int row = 0; row < view.model()->rowCount(); ++row) {
      out.push_back(view.selectionModel()->isSelected(view.model()->index(row, 0)));
    }
    return out;
  }
  std::vector<bool> ListSelection() const {
    std::vector<bool> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Selected(i));
    return out;
  }

  form::Form owner{QStringLiteral("HeldForm")};
  form::ListBox list{QStringLiteral("Entries"), &owner};
  QWidget root;
  std::unique_ptr<FormBinder> binder = std::make_unique<FormBinder>(owner, root);
  QListView view;
  std::unique_ptr<ListBoxBinding> binding;
};

TEST_F(HeldListTest, ChangesMadeWhileBusyReachTheViewInBatchesAndShowWhatTheListHolds) {
  struct Case {
    const char* what;
    std::function<void(form::ListBox&, int)> change;
    int most_notices;  // the views hear of the batch at most this often
  };
  const Case cases[] = {
      {"entries inserted at the top",
       [](form::ListBox& l, int i) { l.Insert(0, QStringLiteral("top %1").arg(i)); }, 1},
      {"entries added at the end",
       [](form::ListBox& l, int i) { l.Add(QStringLiteral("end %1").arg(i)); }, 1},
      {"entries inserted just below the top",
       [](form::ListBox& l, int i) {
         l.Insert(std::min(l.Count(), 1), QStringLiteral("second %1").arg(i));
       },
       1},
      {"entries inserted and removed all over",
       [](form::ListBox& l, int i) {
         l.Insert((i * 37) % (l.Count() + 1), QStringLiteral("scattered %1").arg(i));
         if (i % 3 == 0) l.Delete((i * 11) % l.Count());
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list.Clear();
    for (int i = 0; i < 20; ++i) list.Add(QStringLiteral("kept %1").arg(i));
    list.SetSelected(3, true);
    list.SetSelected(7, true);
    QCoreApplication::processEvents();
    ASSERT_EQ(ShownTexts(), list.Texts());

    ModelNotices notices(view.model());
    form::Services::App().SetBusy(true);
    for (int i = 0; i < 600; ++i) c.change(list, i);
    form::Services::App().SetBusy(false);

    EXPECT_LE(notices.Total(), c.most_notices);
    EXPECT_EQ(ShownTexts(), list.Texts());
    QCoreApplication::processEvents();  // the selection follows on the next turn of the loop
    EXPECT_EQ(ShownSelection(), ListSelection());
  }
}

TEST_F(HeldListTest, AListChangedWhileBusyShowsWithinAnIntervalWithoutWaitingForTheEnd) {
  form::Services::App().SetBusy(true);
  list.Add(QStringLiteral("first"));
  list.Add(QStringLiteral("second"));
  QElapsedTimer waited;
  waited.start();
  while (view.model()->rowCount() < 2 && waited.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  EXPECT_EQ(ShownTexts(), (QStringList{"first", "second"}));
  EXPECT_TRUE(form::Services::App().Busy());
}

}  // namespace
}  // namespace qv::widgets
