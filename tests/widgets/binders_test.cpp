// Every kind of control binds both ways: the model's state shows in the widget at once,
// and a user's action in the widget runs the model's handler exactly once (updating the
// widget from the model never calls back).
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "QtTestApp.h"
#include "form/Buttons.h"
#include "form/Display.h"
#include "form/Edits.h"
#include "form/Form.h"
#include "form/Lists.h"
#include "form/Menus.h"
#include "form/Pages.h"
#include "ui/ControlMacros.h"
#include "widgets/Bindings.h"
#include "widgets/FormBinder.h"
#include "widgets/ListModel.h"

namespace qv::widgets {
namespace {

// Pairs a model form with hand-built Qt widgets and checks the traffic between them in both
// directions. FormBinder matches the two sides by object name, so a widget's name must equal that
// of its control. Tests either call a model setter and look at the widget, or send simulated mouse
// and key events to the widget and look at the model and its handlers. Counters and event lists in
// the handlers reveal a call that is doubled, missing or out of order. Some view updates are
// queued, and those need processEvents before they can be checked.
class KindsForm : public form::Form {
 public:
  KindsForm() : form::Form(QStringLiteral("KindsForm")) {}
  QV_CONTROL(CheckBox, Check);
  // Declared ahead of the radio buttons that are given it, because members are constructed in the
  // order of declaration.
  form::RadioButtonGroup group;
  QV_RADIO(RadioA, group);
  QV_RADIO(RadioB, group);
  QV_CONTROL(RadioGroup, Speed);
  QV_CONTROL(Button, Push);
  QV_CONTROL(Button, Stop);
  QV_CONTROL(SpeedButton, Toggle);
  QV_CONTROL(Edit, Name);
  QV_CONTROL(MaskEdit, Date);
  QV_CONTROL(ComboBox, Pattern);
  QV_CONTROL(DriveComboBox, Drives);
  QV_CONTROL(ListBox, Files);
  QV_CONTROL(ListBox, Report);
  QV_CONTROL(DirectoryListBox, Folders);
  QV_CONTROL(StringGrid, Grid);
  QV_CONTROL(Label, Caption);
  QV_CONTROL(Label, Path);
  QV_CONTROL(Panel, Group);
  QV_CONTROL(Gauge, Bar);
  QV_CONTROL(TabSet, Tabs);
  QV_CONTROL(Notebook, Pages);
  QV_CONTROL(Menu, MainMenu);
  QV_CONTROL(MenuItem, FileMenu);
  QV_CONTROL(MenuItem, Expand);
  QV_CONTROL(MenuItem, Errors);
  QV_CONTROL(Menu, ListPopup);
  QV_CONTROL(MenuItem, PopupItem);
};

// The parent needs a layout before the first call, since the new widget is added to it at once.
// The parent owns the widget, so the returned pointer must not be deleted.
template <class W>
W* Add(QWidget& parent, const char* name) {
  auto* w = new W(&parent);
  w->setObjectName(QString::fromLatin1(name));
  parent.layout()->addWidget(w);
  return w;
}

// The model above with one hand-made widget per control, bound by name.
class BinderTest : public ::testing::Test {
 protected:
  BinderTest() {
    root.setObjectName(QStringLiteral("KindsForm"));
    // Passing the root to the constructor installs the layout there; without it Add would call
    // through a null pointer.
    new QVBoxLayout(&root);
    check = Add<QCheckBox>(root, "Check");
    radio_a = Add<QRadioButton>(root, "RadioA");
    radio_b = Add<QRadioButton>(root, "RadioB");
    // Left empty on purpose: its radio buttons appear when the model's items are set.
    speed = Add<QGroupBox>(root, "Speed");
    push = Add<QPushButton>(root, "Push");
    stop = Add<QPushButton>(root, "Stop");
    toggle = Add<QToolButton>(root, "Toggle");
    name = Add<QLineEdit>(root, "Name");
    date = Add<QLineEdit>(root, "Date");
    pattern = Add<QComboBox>(root, "Pattern");
    drives = Add<QComboBox>(root, "Drives");
    files = Add<QListView>(root, "Files");
    report = Add<QListView>(root, "Report");
    // With this set to false the list keeps its widest extent after deletions. Files lacks the
    // property and shrinks, which gives the extent test its contrast.
    report->setProperty("sizeAfterDel", false);
    // Names the menu that a right click on this list opens.
    report->setProperty("popupMenu", QStringLiteral("ListPopup"));
    folders = Add<QListWidget>(root, "Folders");
    grid = Add<QTableWidget>(root, "Grid");
    caption = Add<QLabel>(root, "Caption");
    path = Add<QLabel>(root, "Path");
    path->setProperty("elide", true);
    path->setProperty("showHint", true);
    // Narrow enough that a long path can't fit, so the label has to shorten it.
    path->setFixedWidth(80);
    group = Add<QGroupBox>(root, "Group");
    bar = Add<QProgressBar>(root, "Bar");
    tabs = Add<QTabBar>(root, "Tabs");
    // Ties the tab bar to the stacked widget of that name, which then changes page with the tabs.
    tabs->setProperty("pageStack", QStringLiteral("Pages"));
    pages = Add<QStackedWidget>(root, "Pages");
    for (const char* page : {"_page0", "_page1"}) {
      auto* w = new QWidget(pages);
      // No control in the model has these names, yet the name test expects no unbound view, so
      // such pages must not be reported.
      w->setObjectName(QString::fromLatin1(page));
      pages->addWidget(w);
    }
    menu_bar = new QMenuBar(&root);
    menu_bar->setObjectName(QStringLiteral("MainMenu"));
    root.layout()->setMenuBar(menu_bar);
    file_menu = new QMenu(menu_bar);
    file_menu->setObjectName(QStringLiteral("FileMenu"));
    menu_bar->addAction(file_menu->menuAction());
    expand = new QAction(&root);
    expand->setObjectName(QStringLiteral("Expand"));
    errors = new QAction(&root);
    errors->setObjectName(QStringLiteral("Errors"));
    file_menu->addAction(expand);
    file_menu->addAction(errors);
    popup = new QMenu(&root);
    popup->setObjectName(QStringLiteral("ListPopup"));
    popup_item = new QAction(&root);
    popup_item->setObjectName(QStringLiteral("PopupItem"));
    popup->addAction(popup_item);

    // The order of adding counts: Expand comes before Errors, and both get the same shortcut
    // below, so the menu order decides which of them runs.
    model.FileMenu.AddItem(&model.Expand);
    model.FileMenu.AddItem(&model.Errors);
    model.MainMenu.AddItem(&model.FileMenu);
    model.ListPopup.AddItem(&model.PopupItem);
    model.Expand.SetShortCut(QStringLiteral("Ctrl+E"));
    model.Errors.SetShortCut(QStringLiteral("Ctrl+E"));
    model.Report.SetMultiSelect(true);
    model.Files.SetMultiSelect(true);
    model.Pages.SetPages({QStringLiteral("One"), QStringLiteral("Two")});

    // Binding comes after the widgets are named, their properties set and the menus filled, so
    // that BindAll finds both sides complete.
    binder = std::make_unique<FormBinder>(model, root);
    binder->BindAll();
    root.resize(400, 1200);
    root.show();
    // Lets the layout settle, because the mouse tests take their click points from the real widget
    // geometry.
    QCoreApplication::processEvents();
  }

  // Members are destroyed in reverse order: the binder goes first, then the widgets, then the
  // model. Keep the model and root above the binder, so that it never outlives what it connects.
  KindsForm model;
  QWidget root;
  // These pointers don't own anything; the widgets belong to the tree under root.
  QCheckBox* check;
  QRadioButton *radio_a, *radio_b;
  QGroupBox *speed, *group;
  QPushButton *push, *stop;
  QToolButton* toggle;
  QLineEdit *name, *date;
  QComboBox *pattern, *drives;
  QListView *files, *report;
  QListWidget* folders;
  QTableWidget* grid;
  QLabel *caption, *path;
  QProgressBar* bar;
  QTabBar* tabs;
  QStackedWidget* pages;
  QMenuBar* menu_bar;
  QMenu *file_menu, *popup;
  QAction *expand, *errors, *popup_item;
  std::unique_ptr<FormBinder> binder;
};

// Both directions are checked: a widget without a control and a control without a widget would
// each be listed by name.
TEST_F(BinderTest, EveryWidgetFindsItsControlByName) {
  EXPECT_TRUE(binder->UnboundViews().isEmpty()) << binder->UnboundViews().join(' ').toStdString();
  EXPECT_TRUE(binder->UnboundControls().isEmpty())
      << binder->UnboundControls().join(' ').toStdString();
}

TEST_F(BinderTest, ModelStateShowsAtOnceAndSettingItRunsNoUserAction) {
  int check_clicks = 0, name_changes = 0, pattern_clicks = 0, drop_downs = 0;
  model.Check.OnClick = [&] { ++check_clicks; };
  model.Name.OnChange = [&] { ++name_changes; };
  model.Pattern.OnClick = [&] { ++pattern_clicks; };
  model.Pattern.OnDropDown = [&] { ++drop_downs; };

  model.Check.SetCaption(QStringLiteral("Read Only"));
  model.Check.SetChecked(true);
  EXPECT_TRUE(check->isChecked());
  EXPECT_EQ(check->text(), "Read Only");
  EXPECT_EQ(check_clicks, 1);  // the program's change runs the handler once, the view none

  model.Name.SetText(QStringLiteral("Quorvane.Log"));
  model.Name.SetPasswordChar('*');
  model.Name.SetEnabled(false);
  EXPECT_EQ(name->text(), "Quorvane.Log");
  EXPECT_EQ(name->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(name->isEnabled());
  EXPECT_EQ(name_changes, 1);

  model.Pattern.SetItems({QStringLiteral("*.*"), QStringLiteral("*.DOC;*.WKS;")});
  // The text equals an entry of the list, so the combo box selects it. That must not count as a
  // choice by the user.
  model.Pattern.SetText(QStringLiteral("*.DOC;*.WKS;"));
  EXPECT_EQ(pattern->count(), 2);
  EXPECT_EQ(pattern->currentText(), "*.DOC;*.WKS;");
  EXPECT_EQ(pattern_clicks, 0);
  EXPECT_EQ(drop_downs, 0);

  // The characters < and & could be taken for markup or a mnemonic, so they must arrive unchanged.
  model.Caption.SetCaption(QStringLiteral("a < b & c"));
  model.Caption.SetFontColor(form::Color::Red);
  EXPECT_EQ(caption->text(), "a < b & c");
  EXPECT_EQ(caption->palette().color(QPalette::WindowText), QColor(Qt::red));
  // Going back to the default has to take the red out of the palette again, not just leave the
  // last colour.
  model.Caption.SetFontColor(form::Color::Default);
  EXPECT_NE(caption->palette().color(QPalette::WindowText), QColor(Qt::red));
  model.Caption.SetVisible(false);
  EXPECT_TRUE(caption->isHidden());
  // Hints go to the status line; only a widget laid out to show its hint has a tip.
  model.Caption.SetHint(QStringLiteral("Current file name"));
  model.Path.SetHint(QStringLiteral("NewBatch.SNC"));
  EXPECT_TRUE(caption->toolTip().isEmpty());
  EXPECT_EQ(path->toolTip(), "NewBatch.SNC");

  model.Bar.SetMaxValue(200);
  model.Bar.SetProgress(50);
  EXPECT_EQ(bar->maximum(), 200);
  EXPECT_EQ(bar->value(), 50);
  // No colour was set on the gauge here; red is what it shows by default.
  EXPECT_EQ(bar->palette().color(QPalette::Highlight), QColor(Qt::red));

  model.Group.SetCaption(QStringLiteral("File Attributes"));
  EXPECT_EQ(group->title(), "File Attributes");
  model.Toggle.SetDown(true);
  EXPECT_TRUE(toggle->isChecked());

  model.Speed.SetItems({QStringLiteral("Normal"), QStringLiteral("Maximum Compression"),
                        QStringLiteral("Maximum Speed")});
  model.Speed.SetItemIndex(2);
  // Looked up after SetItems, since the buttons are made from the items. The size is asserted
  // before indexing so that a short list stops the test.
  const QList<QRadioButton*> items = speed->findChildren<QRadioButton*>();
  ASSERT_EQ(items.size(), 3);
  EXPECT_TRUE(items[2]->isChecked());
  EXPECT_FALSE(items[0]->isChecked());

  model.Drives.SetItems({QStringLiteral("/"), QStringLiteral("/media/usb")});
  model.Drives.SetItemIndex(1);
  EXPECT_EQ(drives->currentText(), "/media/usb");

  model.Tabs.SetTabs({QStringLiteral("One"), QStringLiteral("Two")});
  model.Tabs.SetTabIndex(1);
  EXPECT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->currentIndex(), 1);
  EXPECT_EQ(pages->currentIndex(), 1);  // the page stack named by the tab set follows it
  // Going to page 1 first makes the 0 after it a real change whatever index the model held, so the
  // stack has to move back.
  model.Pages.SetPageIndex(1);
  model.Pages.SetPageIndex(0);
  EXPECT_EQ(pages->currentIndex(), 0);

  model.Expand.SetCaption(QStringLiteral("&Expand Options"));
  model.Expand.SetChecked(true);
  EXPECT_TRUE(expand->isChecked());
  // The action's text is the caption, a tab and then the shortcut. Comparing just the start keeps
  // the test independent of how the key is spelled.
  EXPECT_TRUE(expand->text().startsWith("&Expand Options\t"));
  model.Errors.SetVisible(false);
  EXPECT_FALSE(errors->isVisible());
  model.Expand.SetEnabled(false);
  EXPECT_FALSE(expand->isEnabled());
}

TEST_F(BinderTest, ClicksAndTypingRunTheHandlerOnce) {
  int check = 0, radio_a_clicks = 0, radio_b_clicks = 0, speed_clicks = 0, push_clicks = 0,
      toggle_clicks = 0, name_changes = 0;
  model.Check.OnClick = [&] { ++check; };
  model.RadioA.OnClick = [&] { ++radio_a_clicks; };
  model.RadioB.OnClick = [&] { ++radio_b_clicks; };
  model.Speed.OnClick = [&] { ++speed_clicks; };
  model.Push.OnClick = [&] { ++push_clicks; };
  // The handler itself flips the button, so after one run it is down. A second run, or a widget
  // that toggled by itself on top, would leave it up.
  model.Toggle.OnClick = [&] {
    ++toggle_clicks;
    model.Toggle.SetDown(!model.Toggle.Down());
  };
  model.Name.OnChange = [&] { ++name_changes; };
  model.Speed.SetItems({QStringLiteral("Normal"), QStringLiteral("Maximum Speed")});
  model.RadioA.SetChecked(true);
  // Setting RadioA by program has just run its handler, so the count starts again before the
  // user's clicks.
  radio_a_clicks = 0;
  model.Check.SetCaption(QStringLiteral("Hidden"));
  model.RadioB.SetCaption(QStringLiteral("All"));

  // A check box takes clicks on its box and caption, at its left.
  const QPoint box_point(8, this->check->height() / 2);
  QTest::mouseClick(this->check, Qt::LeftButton, {}, box_point);
  EXPECT_EQ(check, 1);
  EXPECT_TRUE(model.Check.Checked());

  QTest::mouseClick(radio_b, Qt::LeftButton, {}, QPoint(8, radio_b->height() / 2));
  EXPECT_EQ(radio_b_clicks, 1);
  EXPECT_EQ(radio_a_clicks, 0);
  EXPECT_TRUE(model.RadioB.Checked());
  EXPECT_FALSE(radio_a->isChecked());  // the model's group shows in the widgets

  const QList<QRadioButton*> items = speed->findChildren<QRadioButton*>();
  ASSERT_EQ(items.size(), 2);
  QTest::mouseClick(items[1], Qt::LeftButton, {}, QPoint(8, items[1]->height() / 2));
  EXPECT_EQ(speed_clicks, 1);
  EXPECT_EQ(model.Speed.ItemIndex(), 1);

  QTest::mouseClick(push, Qt::LeftButton);
  EXPECT_EQ(push_clicks, 1);
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_EQ(toggle_clicks, 1);
  EXPECT_TRUE(toggle->isChecked());

  QTest::keyClicks(name, QStringLiteral("ab"));
  EXPECT_EQ(model.Name.Text(), "ab");
  // One change per typed character: "ab" makes two, and the update coming back from the model adds
  // none.
  EXPECT_EQ(name_changes, 2);

  // A control the model disables ignores the user.
  model.Push.SetEnabled(false);
  QTest::mouseClick(push, Qt::LeftButton);
  EXPECT_EQ(push_clicks, 1);
}

TEST_F(BinderTest, MaskedBoxKeepsLiteralsAndBlanks) {
  model.Date.SetEditMask(QStringLiteral("!99/99/00;1; "));
  model.Date.SetText(QStringLiteral("  /  /  "));
  // displayText is compared because QLineEdit's text() leaves out the blanks of a mask.
  EXPECT_EQ(date->displayText(), "  /  /  ");
  date->setFocus();
  date->setCursorPosition(0);
  QTest::keyClick(date, Qt::Key_1);
  EXPECT_EQ(model.Date.Text(), "1 /  /  ");
  // Setting a line edit's text normally moves the cursor to the end. Here it must stay behind the
  // typed digit, or the next key would not land in the second position.
  EXPECT_EQ(date->cursorPosition(), 1);
  QTest::keyClick(date, Qt::Key_2);
  EXPECT_EQ(model.Date.Text(), "12/  /  ");
  model.Date.SetText(QStringLiteral("03/14/26"));
  EXPECT_EQ(date->displayText(), "03/14/26");
}

TEST_F(BinderTest, ComboBoxTypingChoosingAndDropDown) {
  std::vector<QString> events;
  // Stores the text as it is when the handler runs, which proves that the model already holds the
  // choice by then.
  model.Pattern.OnChange = [&] { events.push_back("change:" + model.Pattern.Text()); };
  model.Pattern.OnClick = [&] { events.push_back("click"); };
  model.Pattern.OnDropDown = [&] { events.push_back("dropdown"); };
  model.Pattern.SetItems({QStringLiteral("*.*"), QStringLiteral("*.TXT")});
  ASSERT_TRUE(pattern->isEditable());

  pattern->lineEdit()->setFocus();
  QTest::keyClicks(pattern->lineEdit(), QStringLiteral("a"));
  EXPECT_EQ(model.Pattern.Text(), "a");

  // Drops the events from typing, so that the list below covers just the opening and the choice.
  events.clear();
  pattern->showPopup();
  QCoreApplication::processEvents();
  // Emitting the signal doesn't change the combo box's own index. The text checked below can
  // therefore only have come back from the model.
  emit pattern->activated(1);  // the user picks the second entry of the open list
  pattern->hidePopup();
  EXPECT_EQ(events, (std::vector<QString>{"dropdown", "change:*.TXT", "click"}));
  EXPECT_EQ(pattern->currentText(), "*.TXT");
  EXPECT_EQ(pattern->count(), 2);  // Enter and typing never add to the model's list
}

TEST_F(BinderTest, KeysReachTheModelAndEnterEscPressTheFormButtons) {
  std::vector<int> downs, ups;
  model.Name.OnKeyDown = [&](int& key, form::ShiftState) {
    downs.push_back(key);
    // A handler swallows a key by setting it to zero. The key-up still arrives, so Q is in both
    // lists while the box receives just the w.
    if (key == 'Q') key = 0;  // swallowed: the box does not get it
  };
  model.Name.OnKeyUp = [&](int& key, form::ShiftState) { ups.push_back(key); };
  int stop_clicks = 0, push_clicks = 0;
  model.Stop.OnClick = [&] { ++stop_clicks; };
  model.Push.OnClick = [&] { ++push_clicks; };
  // Enter presses the default button and Esc the cancel button, even though the focus is in the
  // text box. Here Stop takes Enter and Push takes Esc.
  model.Stop.SetDefault(true);
  model.Push.SetCancel(true);

  root.activateWindow();
  name->setFocus();
  QTest::keyClick(name, Qt::Key_Q);
  QTest::keyClick(name, Qt::Key_W);
  EXPECT_EQ(name->text(), "w");
  EXPECT_EQ(downs, (std::vector<int>{'Q', 'W'}));
  EXPECT_EQ(ups, (std::vector<int>{'Q', 'W'}));

  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(stop_clicks, 1);
  QTest::keyClick(name, Qt::Key_Escape);
  EXPECT_EQ(push_clicks, 1);
  model.Stop.SetEnabled(false);  // a disabled default button takes no Enter
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(stop_clicks, 1);
}

TEST_F(BinderTest, ListBoxFollowsTheFineSignalsAndTheModelOwnsSelection) {
  int clicks = 0, double_clicks = 0;
  model.Files.OnClick = [&] { ++clicks; };
  model.Files.OnDblClick = [&] { ++double_clicks; };
  for (const char* t : {"b.txt", "c.txt", "d.txt"}) model.Files.Add(QString::fromLatin1(t));
  // The rows are now a, b, c, d; deleting index 3 takes out d and leaves c.txt as row 2.
  model.Files.Insert(0, QStringLiteral("a.txt"));
  ASSERT_EQ(files->model()->rowCount(), 4);
  EXPECT_EQ(files->model()->index(0, 0).data().toString(), "a.txt");
  model.Files.Delete(3);
  EXPECT_EQ(files->model()->rowCount(), 3);

  const QRect row2 = files->visualRect(files->model()->index(2, 0));
  QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, row2.center());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(model.Files.ItemIndex(), 2);
  const QRect row0 = files->visualRect(files->model()->index(0, 0));
  // Ctrl adds row 0 to the selection and keeps row 2, so two entries are selected with a gap
  // between them.
  QTest::mouseClick(files->viewport(), Qt::LeftButton, Qt::ControlModifier, row0.center());
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(model.Files.SelCount(), 2);
  // The model holds the selection at once, but the view takes it over from the event queue.
  QCoreApplication::processEvents();
  EXPECT_TRUE(files->selectionModel()->isRowSelected(0, {}));
  EXPECT_TRUE(files->selectionModel()->isRowSelected(2, {}));
  EXPECT_FALSE(files->selectionModel()->isRowSelected(1, {}));

  // Selection by program shows after the view catches up.
  model.Files.ClearSelection();
  model.Files.SetSelected(1, true);
  QCoreApplication::processEvents();
  EXPECT_TRUE(files->selectionModel()->isRowSelected(1, {}));
  EXPECT_FALSE(files->selectionModel()->isRowSelected(0, {}));

  QTest::mouseDClick(files->viewport(), Qt::LeftButton, {}, row0.center());
  EXPECT_EQ(double_clicks, 1);

  // The archive mark: red entries.
  model.Files.SetFontColor(form::Color::Red);
  EXPECT_EQ(files->palette().color(QPalette::Text), QColor(Qt::red));
}

TEST_F(BinderTest, TabListExtentGrowsWithEntriesAndShrinksOnlyWhenAsked) {
  // Casting to a reference makes a binding of another kind throw here instead of giving a null
  // pointer.
  auto& report_binding = dynamic_cast<ListBoxBinding&>(*binder->BindingFor("Report"));
  auto& files_binding = dynamic_cast<ListBoxBinding&>(*binder->BindingFor("Files"));
  const QString long_line = QStringLiteral("name.txt\t100\t03/14/26\t/a/very/long/folder/path/");
  for (form::ListBox* list : {&model.Report, &model.Files}) {
    list->Add(QStringLiteral("x"));
    list->Add(long_line);
  }
  // Measured while the long line is in the lists, so it is the largest extent in this test. Both
  // lists have the same content and must agree.
  const int short_width = report_binding.ItemModel().Extent();
  EXPECT_GT(short_width, 0);
  EXPECT_EQ(files_binding.ItemModel().Extent(), short_width);
  // Tabs are expanded: the tabbed line is wider than the same text without tabs.
  const ListBoxModel& m = report_binding.ItemModel();
  QString untabbed = long_line;
  untabbed.replace('\t', ' ');
  EXPECT_GT(TabbedTextWidth(m.Font(), m.Tabs(), long_line),
            TabbedTextWidth(m.Font(), m.Tabs(), untabbed));

  model.Report.Delete(1);
  model.Files.Delete(1);
  EXPECT_EQ(report_binding.ItemModel().Extent(), short_width);  // a report list never shrinks
  EXPECT_LT(files_binding.ItemModel().Extent(), short_width);
  // Emptying the list doesn't reset the extent either.
  model.Report.Clear();
  EXPECT_EQ(report_binding.ItemModel().Extent(), short_width);
}

TEST_F(BinderTest, PopupOpensOnRightReleaseAfterTheMouseUpHandler) {
  std::vector<QString> events;
  model.Report.OnMouseUp = [&](form::MouseButton b, form::ShiftState, int, int) {
    if (b == form::MouseButton::Right) events.push_back("mouseup");
  };
  model.ListPopup.OnPopup = [&] { events.push_back("popup"); };
  model.Report.Add(QStringLiteral("entry"));
  // The menu runs its own event loop inside the click, so the timer has to be queued beforehand.
  // It fires within that loop, notes that a menu is open and closes it; otherwise the click would
  // not return.
  QTimer::singleShot(0, [&] {
    if (QWidget* open = QApplication::activePopupWidget()) {
      events.push_back("shown");
      open->close();
    }
  });
  QTest::mouseClick(report->viewport(), Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(events, (std::vector<QString>{"mouseup", "popup", "shown"}));
  EXPECT_EQ(model.Report.SelCount(), 0);  // a right click selects nothing

  // A menu the model has switched off does not open.
  events.clear();
  // No timer is queued for the next click, since no menu opens that would have to be closed.
  model.ListPopup.SetAutoPopup(false);
  QTest::mouseClick(report->viewport(), Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(events, (std::vector<QString>{"mouseup"}));
}

TEST_F(BinderTest, ShortcutRunsTheFirstEnabledItemInMenuOrder) {
  int expand_runs = 0, error_runs = 0, popup_runs = 0;
  model.Expand.OnClick = [&] { ++expand_runs; };
  model.Errors.OnClick = [&] { ++error_runs; };
  model.PopupItem.OnClick = [&] { ++popup_runs; };
  root.activateWindow();
  // Keyboard shortcuts are delivered to the active window, so the form is made active before the
  // key is sent.
  QApplication::setActiveWindow(&root);
  QTest::keyClick(&root, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(expand_runs, 1);
  EXPECT_EQ(error_runs, 0);
  // Both items show the key; only the first has a live one.
  EXPECT_TRUE(expand->shortcut().isEmpty());
  // Neither action carries a Qt shortcut: two equal ones would be ambiguous and Qt would run
  // neither. The binder therefore has to choose the item itself.
  EXPECT_TRUE(errors->shortcut().isEmpty());
  // With the first item disabled, the same key passes on to the next one that has it.
  model.Expand.SetEnabled(false);
  QTest::keyClick(&root, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(error_runs, 1);

  errors->trigger();  // a click on the item
  EXPECT_EQ(error_runs, 2);
  popup_item->trigger();
  EXPECT_EQ(popup_runs, 1);
}

TEST_F(BinderTest, TabClickGoesThroughTheModelWhichMayRefuse) {
  int clicks = 0;
  bool allow = true;
  model.Tabs.SetTabs({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
  model.Tabs.SetTabIndex(0);
  // The handler answers through ok: setting it to false refuses the change of tab.
  model.Tabs.OnChange = [&](int, bool& ok) { ok = allow; };
  model.Tabs.OnClick = [&] { ++clicks; };
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(model.Tabs.TabIndex(), 2);
  EXPECT_EQ(tabs->currentIndex(), 2);
  allow = false;
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  EXPECT_EQ(clicks, 1);
  // A tab bar moves to the clicked tab by itself, so after a refusal the binding has to put it
  // back to 2.
  EXPECT_EQ(tabs->currentIndex(), 2);
}

TEST_F(BinderTest, FolderListShowsThePathThenSubFoldersAndOpensOnDoubleClick) {
  // Set before the directory, which needs it to list the sub-folders. For /data the rows are "/",
  // "data", "photos" and "work", four in all.
  model.Folders.SubFolderProvider = [](const QString& dir) {
    return dir == "/data" ? QStringList{"photos", "work"} : QStringList{};
  };
  int changes = 0, clicks = 0;
  model.Folders.OnChange = [&] { ++changes; };
  model.Folders.OnClick = [&] { ++clicks; };
  model.Folders.SetDirectory(QStringLiteral("/data"));
  ASSERT_EQ(folders->count(), 4);
  EXPECT_EQ(folders->item(0)->text(), "/");
  EXPECT_EQ(folders->item(1)->text(), "data");
  EXPECT_EQ(folders->currentRow(), 1);
  // The path entries step in one level each; the sub-folders one level below the last.
  EXPECT_EQ(folders->item(1)->data(Qt::UserRole).toInt(), 1);
  EXPECT_EQ(folders->item(2)->data(Qt::UserRole).toInt(), 2);
  // Setting the directory by program may have counted as a change, so the count is cleared before
  // the user's clicks.
  changes = 0;

  const QRect work = folders->visualItemRect(folders->item(3));
  QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, work.center());
  EXPECT_EQ(clicks, 1);
  // A single click selects a row without entering the folder; it takes a double click to change
  // the directory.
  EXPECT_EQ(changes, 0);
  QTest::mouseDClick(folders->viewport(), Qt::LeftButton, {}, work.center());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(model.Folders.Directory(), "/data/work");
  // The new folder has no sub-folders, so its own name is now the last row.
  EXPECT_EQ(folders->item(folders->count() - 1)->text(), "work");
}

TEST_F(BinderTest, GridRowsSelectionDragAndEditing) {
  // Row 0 and column 0 of the model become the headings, so 4 by 4 cells show as 3 by 3. Model
  // calls take the column first and item() takes the row first: Cell(1, 2) is item(1, 0).
  model.Grid.SetColCount(4);
  model.Grid.SetRowCount(4);
  model.Grid.SetCell(1, 0, QStringLiteral("Source Directory"));
  for (int r = 1; r < 4; ++r) {
    model.Grid.SetCell(0, r, QString::number(r));
    model.Grid.SetCell(1, r, QStringLiteral("/src%1").arg(r));
  }
  // A width of -1 hides the column; model column 3 is column 2 in the view.
  model.Grid.SetColWidth(3, -1);
  model.Grid.SetRowSelect(true);
  model.Grid.SetRowMoving(true);
  std::vector<std::pair<int, int>> moves;
  int clicks = 0;
  model.Grid.OnClick = [&] { ++clicks; };
  model.Grid.OnRowMoved = [&](int from, int to) { moves.push_back({from, to}); };

  ASSERT_EQ(grid->rowCount(), 3);
  ASSERT_EQ(grid->columnCount(), 3);
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Source Directory");
  EXPECT_EQ(grid->verticalHeaderItem(2)->text(), "3");
  EXPECT_EQ(grid->item(1, 0)->text(), "/src2");
  EXPECT_TRUE(grid->isColumnHidden(2));

  const QRect cell = grid->visualItemRect(grid->item(2, 0));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(model.Grid.Row(), 3);

  // Dragging row 3 to the top by its heading: the model moves it, the view follows.
  grid->verticalHeader()->moveSection(2, 0);
  // The heading moved from 2 to 0, which is 3 to 1 in model rows.
  EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{3, 1}}));
  EXPECT_EQ(grid->item(0, 0)->text(), "/src3");
  // The contents have moved, so the heading's own reordering must be undone. Otherwise the row
  // would be displaced twice.
  EXPECT_EQ(grid->verticalHeader()->visualIndex(0), 0);

  // Cell mode: typing goes into the cell.
  std::vector<QString> edits;
  model.Grid.OnSetEditText = [&](int, int, const QString& t) { edits.push_back(t); };
  model.Grid.SetRowSelect(false);
  model.Grid.SetEditing(true);
  // Changing the item's text stands for finished typing. It must reach the model's cell and run
  // the edit handler once.
  grid->item(1, 0)->setText(QStringLiteral("/typed"));
  EXPECT_EQ(model.Grid.Cell(1, 2), "/typed");
  EXPECT_EQ(edits, (std::vector<QString>{"/typed"}));
}

TEST_F(BinderTest, LongPathLabelIsShortenedInTheMiddle) {
  const QString long_path = QStringLiteral("/home/user/a/very/deep/folder/tree/target/");
  model.Path.SetCaption(long_path);
  EXPECT_NE(path->text(), long_path);
  // The start and the end of the path are both kept, so the cut has to lie between them.
  EXPECT_TRUE(path->text().startsWith("/h"));
  EXPECT_TRUE(path->text().endsWith("et/"));
}

TEST_F(BinderTest, ControlsDestroyedBeforeTheirWidgetsAreLeftAlone) {
  auto temp = std::make_unique<form::CheckBox>(QStringLiteral("Temp"));
  QCheckBox box;
  // Made directly and not through BindAll, because the control has to go away while its widget and
  // binding live on.
  CheckBoxBinding binding(*temp, box, *binder);
  temp.reset();
  QTest::mouseClick(&box, Qt::LeftButton);  // no crash: the binding knows it is gone
  EXPECT_EQ(binding.Model(), nullptr);
}

TEST(InputMask, ModelMasksBecomeQtMasks) {
  struct Case {
    const char* model;
    const char* qt;
  } cases[] = {
      {"!99/99/00;1; ", "00\\/00\\/00; "},
      {"99:99;1;_", "00\\:00;_"},
      {"", "; "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QtInputMask(QString::fromLatin1(c.model)), QString::fromLatin1(c.qt)) << c.model;
  }
}

}  // namespace
}  // namespace qv::widgets
