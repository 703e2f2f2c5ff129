// The main window over a fresh store per test, with the recording dialog service.

#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/qt/uMain.h"
#include "component/uFileCtrls.h"
#include "tests/app/Entries.h"
#include "tests/app/Fixture.h"
#include "tests/app/QtEnvironment.h"
#include "tests/app/ViewContract.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/TestRegistry.h"

namespace {

using quorvane::test::Entry;
using quorvane::test::PlantUnreadableEntry;
using quorvane::test::Seed;
using quorvane::test::Stored;
using quorvane::test::ViewContract;

// Drives the real Qt window the way a user does, with clicks, menu actions, keys and a context
// menu event, and reads the results back from its widgets. Entries are seeded before the window is
// made, because its construction already runs the first refresh. Tests that depend on focus, an
// open editor, the popup or the final geometry show the window and wait until it is exposed.
// Dialogs are answered and recorded by the fake service, and the last class hands the window to
// the shared view contract.
WideString W(const QString& Text) { return Text.toStdU16String(); }

// Reads the cells from the tree widget itself and not through the form's own view, so the result
// is what the user sees.
std::vector<Entry> Rows(const TfmMain& Form) {
  std::vector<Entry> Result;
  for (int I = 0; I < Form.lwMenuItems->topLevelItemCount(); ++I) {
    const QTreeWidgetItem* Row = Form.lwMenuItems->topLevelItem(I);
    // Asked for separately, because text() gives an empty string for a cell that was never set and
    // would hide the gap.
    EXPECT_EQ(Row->columnCount(), 4) << "row " << I;
    Result.push_back({W(Row->text(0)), W(Row->text(1)), W(Row->text(2)), W(Row->text(3))});
  }
  return Result;
}

// The list allows a single selection, so making a row current also selects it.
void Select(TfmMain& Form, int Row) {
  Form.lwMenuItems->setCurrentItem(Form.lwMenuItems->topLevelItem(Row));
}

// Edits the row's name in place with the list's own gesture (F2), started while another
// column has the focus, and finishes the editor with Finish.
void RenameInPlace(TfmMain& Form, int Row, const QString& Text, Qt::Key Finish = Qt::Key_Return) {
  QTreeWidget* List = Form.lwMenuItems;
  // Column 2 holds the command. The editor must open on the name all the same.
  List->setCurrentItem(List->topLevelItem(Row), 2);
  QTest::keyClick(List, Qt::Key_F2);
  QLineEdit* Editor = nullptr;
  // Qt may delete a finished editor only later, so a hidden one from an earlier edit can still be
  // among the children. The visible one is the editor just opened.
  for (QLineEdit* Candidate : List->viewport()->findChildren<QLineEdit*>()) {
    if (Candidate->isVisible()) Editor = Candidate;
  }
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_NE(Editor, nullptr) << "F2 started no editor";
  Editor->selectAll();
  // Typing an empty text would press no key and leave the selected old name in place, so it is
  // deleted explicitly.
  if (Text.isEmpty()) {
    QTest::keyClick(Editor, Qt::Key_Backspace);
  } else {
    QTest::keyClicks(Editor, Text);
  }
  QTest::keyClick(Editor, Finish);
  // The editor is hidden once the list has taken or dropped the text.
  ASSERT_TRUE(quorvane::test::WaitFor([List] {
    const QList<QLineEdit*> Editors = List->viewport()->findChildren<QLineEdit*>();
    return std::none_of(Editors.begin(), Editors.end(),
                        [](QLineEdit* E) { return E->isVisible(); });
  }));
}

class MainWindowTest : public testing::Test {
 protected:
  WideString MakeFile(const char* Name) {
    // The file goes into the folder that holds the test's own store.
    return quorvane::test::MakeFile(Registry.StorePath().parent_path(), Name);
  }

  void ExpectOneError(const WideString& Text) { quorvane::test::ExpectOneError(Dialogs, Text); }

  // Both members exist before a test makes its window and outlive it, so the refresh during
  // construction finds the test's store and the fake dialogs.
  TestRegistry Registry;
  FakeDialogs Dialogs;
};

TEST_F(MainWindowTest, EmptyStoreGivesEmptyListAndApplyDisabled) {
  TfmMain Form;
  EXPECT_TRUE(Rows(Form).empty());
  EXPECT_FALSE(Form.btApply->isEnabled());
  EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(MainWindowTest, StartUpListsTheStoredEntriesInRegistryOrder) {
  const WideString Icon = MakeFile("pas.ico");
  Seed({{u"Open", u"&Open", u"\"qvedit.exe\" \"%1\"", Icon},
        {u"compile", u"Compile", u"pascomp %1", u""}});
  TfmMain Form;
  // No button has been clicked: the rows come from the refresh that runs while the window is
  // constructed.
  EXPECT_EQ(Rows(Form), Stored());
  // The comparison above would also hold for two empty lists.
  ASSERT_EQ(Rows(Form).size(), 2u);
  EXPECT_FALSE(Form.btApply->isEnabled());
  EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(MainWindowTest, ApplyStateFollowsRefreshApplyAndChangeReports) {
  Seed({{u"Open", u"Open", u"qvedit %1", u""}});
  TfmMain Form;
  EXPECT_FALSE(Form.btApply->isEnabled());
  // Focus on the column that RenameInPlace starts from, so that only the rename reports.
  Form.lwMenuItems->setCurrentItem(Form.lwMenuItems->topLevelItem(0), 2);
  EXPECT_TRUE(Form.btApply->isEnabled()) << "selecting a row";
  // click() does nothing on a disabled button, so this relies on the selection above having
  // enabled Apply.
  Form.btApply->click();
  EXPECT_FALSE(Form.btApply->isEnabled()) << "after Apply";
  // Shown before the rename, since RenameInPlace looks for a visible editor and a child of a
  // hidden window never counts as visible.
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  RenameInPlace(Form, 0, QStringLiteral("Edit"));
  EXPECT_TRUE(Form.btApply->isEnabled()) << "renaming a row";
  Form.btRefresh->click();
  EXPECT_FALSE(Form.btApply->isEnabled()) << "after Refresh";
  EXPECT_TRUE(Dialogs.Errors.empty());
}

struct RenameCase {
  const char* Label;
  QString Typed;
  // Return takes the typed text and Escape drops it.
  Qt::Key Finish;
  WideString Expected;  // the row's name afterwards
};
void PrintTo(const RenameCase& C, std::ostream* Out) { *Out << C.Label; }

class RenameInPlaceTest : public MainWindowTest, public testing::WithParamInterface<RenameCase> {};

// The list takes any name, even an empty one or one with a backslash. Such names are refused only
// when Apply makes entries of the rows.
TEST_P(RenameInPlaceTest, EditsOnlyTheName) {
  Seed({{u"Open", u"Open", u"qvedit"}});
  TfmMain Form;
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  RenameInPlace(Form, 0, GetParam().Typed, GetParam().Finish);
  // Caption and command are compared as well, so an edit that landed in another column would show.
  EXPECT_EQ(Rows(Form), (std::vector<Entry>{{GetParam().Expected, u"Open", u"qvedit"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, RenameInPlaceTest,
    testing::Values(RenameCase{"Confirmed", QStringLiteral("Edit it"), Qt::Key_Return, u"Edit it"},
                    RenameCase{"ConfirmedEmpty", QString(), Qt::Key_Return, u""},
                    RenameCase{"ConfirmedBackslash", QStringLiteral("a\\b"), Qt::Key_Return,
                               u"a\\b"},
                    RenameCase{"Cancelled", QStringLiteral("Edit it"), Qt::Key_Escape, u"Open"}),
    [](const testing::TestParamInfo<RenameCase>& Info) { return std::string(Info.param.Label); });

// The popup menu's items reach their handlers.
TEST_F(MainWindowTest, MenuCommandsReachTheirHandlers) {
  Seed({{u"Open", u"Open", u"viewer"}});
  TfmMain Form;
  // trigger() fires the action without the popup being open.
  Form.miAdd->trigger();
  // One row was there, so the new one is Item2. It has no caption, command or icon yet.
  ASSERT_EQ(Rows(Form), (std::vector<Entry>{{u"Open", u"Open", u"viewer"}, {u"Item2"}}));
  // Add does not select the new row, and the edit commands need a selection.
  Select(Form, 0);
  // Each dialog's answer is scripted just before the command that asks for it.
  Dialogs.Script(u"caption");
  Form.miEditCaption->trigger();
  Dialogs.Script(u"command");
  Form.miEditCommand->trigger();
  const WideString Icon = MakeFile("chosen.ico");
  Dialogs.Script(Icon);
  Form.miEditIcon->trigger();
  EXPECT_EQ(Rows(Form)[0], (Entry{u"Open", u"caption", u"command", Icon}));
  // The edits changed the cells in place and left the selection alone, so this deletes the first
  // row and Item2 remains.
  Form.miDelete->trigger();
  EXPECT_EQ(Rows(Form), (std::vector<Entry>{{u"Item2"}}));
  EXPECT_EQ(Dialogs.InputQueries.size(), 2u);
  EXPECT_EQ(Dialogs.OpenFiles.size(), 1u);
  EXPECT_TRUE(Dialogs.Errors.empty());
}

struct PopupCase {
  const char* Label;
  int Rows;
  int Selected;  // -1: none
  // Clears the selection after a row was selected. In Qt the row stays the current one, so this
  // case tells a check of the selection from a check of the current item.
  bool Deselect;
  // The state expected for Delete and the three edit commands while the popup is open.
  bool RowCommands;
};
void PrintTo(const PopupCase& C, std::ostream* Out) { *Out << C.Label; }

class PopupTest : public MainWindowTest, public testing::WithParamInterface<PopupCase> {};

TEST_P(PopupTest, RowCommandsNeedASelectedRow) {
  TfmMain Form;
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  for (int I = 0; I < GetParam().Rows; ++I) Form.miAddClick();
  // With -1 nothing is selected at all, which is the state that adding rows leaves.
  if (GetParam().Selected >= 0) Select(Form, GetParam().Selected);
  if (GetParam().Deselect) Form.lwMenuItems->clearSelection();

  QWidget* Viewport = Form.lwMenuItems->viewport();
  const QPoint At = Viewport->rect().center();
  // The event carries the same point twice, in the viewport's coordinates and in those of the
  // screen.
  QContextMenuEvent Event(QContextMenuEvent::Mouse, At, Viewport->mapToGlobal(At));
  QApplication::sendEvent(Viewport, &Event);
  ASSERT_TRUE(quorvane::test::WaitFor([&Form] { return Form.pmMenuItems->isVisible(); }));

  // Add works without a row, so it is enabled in every case.
  EXPECT_TRUE(Form.miAdd->isEnabled());
  for (QAction* Item : {Form.miDelete, Form.miEditCaption, Form.miEditCommand, Form.miEditIcon}) {
    EXPECT_EQ(Item->isEnabled(), GetParam().RowCommands) << qPrintable(Item->objectName());
  }
  // Closed here so that no popup is left open when the window is destroyed.
  Form.pmMenuItems->hide();
}

INSTANTIATE_TEST_SUITE_P(Selections, PopupTest,
                         testing::Values(PopupCase{"EmptyList", 0, -1, false, false},
                                         PopupCase{"NoneSelected", 2, -1, false, false},
                                         PopupCase{"RowSelected", 2, 1, false, true},
                                         PopupCase{"SelectionCleared", 2, 1, true, false}),
                         [](const testing::TestParamInfo<PopupCase>& Info) {
                           return std::string(Info.param.Label);
                         });

// A keyboard without a Menu key reaches the popup through Shift+F10, which opens it where the
// Menu key does: at the list's current row.
TEST_F(MainWindowTest, ShiftF10OpensThePopupAtTheSelectedRow) {
  TfmMain Form;
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  Form.miAddClick();
  // Two rows with the second one selected: a popup opened at the first row would fall outside the
  // rectangle checked below.
  Form.miAddClick();
  Select(Form, 1);
  // The window passes a key on to the widget that has the focus, so the list must have it before
  // the key is sent.
  Form.lwMenuItems->setFocus();
  ASSERT_TRUE(quorvane::test::WaitFor([&Form] { return Form.lwMenuItems->hasFocus(); }));

  // Through the window, as the system delivers a key.
  QTest::keyClick(Form.windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(quorvane::test::WaitFor([&Form] { return Form.pmMenuItems->isVisible(); }));
  EXPECT_TRUE(Form.miDelete->isEnabled()) << "the popup handler ran";
  const QRect Row = Form.lwMenuItems->visualItemRect(Form.lwMenuItems->topLevelItem(1));
  // The row's rectangle is given in the viewport's coordinates and the popup's position in those
  // of the screen, so the rectangle is moved over before the two are compared.
  const QRect Global(Form.lwMenuItems->viewport()->mapToGlobal(Row.topLeft()), Row.size());
  EXPECT_TRUE(Global.contains(Form.pmMenuItems->pos())) << "at the selected row";
  Form.pmMenuItems->hide();
  EXPECT_EQ(Rows(Form).size(), 2u) << "the key itself changes nothing";
}

TEST_F(MainWindowTest, ColumnsAreEqualAndCannotBeResized) {
  TfmMain Form;
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  QTreeWidget* List = Form.lwMenuItems;
  const int ScrollBar = List->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, List);
  // The form logic's own rule worked out from the live widget: a list 397 wide inside its frame
  // with a bar of 17 would give columns of 95.
  const int Expected = (List->contentsRect().width() - ScrollBar) / 4;
  ASSERT_GT(Expected, 0);
  QHeaderView* Header = List->header();
  ASSERT_EQ(Header->count(), 4);
  for (int I = 0; I < 4; ++I) {
    EXPECT_EQ(Header->sectionSize(I), Expected) << "column " << I;
    EXPECT_EQ(Header->sectionResizeMode(I), QHeaderView::Fixed) << "column " << I;
  }
  // With the smallest and the largest size equal, the header has no other width to give a column.
  EXPECT_EQ(Header->minimumSectionSize(), Expected);
  EXPECT_EQ(Header->maximumSectionSize(), Expected);
  EXPECT_FALSE(List->verticalScrollBar()->isVisible()) << "the bar's width is taken anyway";

  // Dragging a column's edge changes nothing.
  const int Edge = Header->sectionViewportPosition(0) + Header->sectionSize(0) - 1;
  const int Middle = Header->height() / 2;
  QTest::mousePress(Header->viewport(), Qt::LeftButton, {}, QPoint(Edge, Middle));
  // A drag of 40 pixels to the right, which would widen the first column if its edge could be
  // moved.
  QTest::mouseMove(Header->viewport(), QPoint(Edge + 40, Middle));
  QTest::mouseRelease(Header->viewport(), Qt::LeftButton, {}, QPoint(Edge + 40, Middle));
  for (int I = 0; I < 4; ++I) EXPECT_EQ(Header->sectionSize(I), Expected) << "column " << I;
}

TEST_F(MainWindowTest, FailingFirstRefreshStillOpensTheWindow) {
  PlantUnreadableEntry(u"Broken");
  // The refresh fails while the window is being constructed. The error goes to the dialog service
  // and not out of the constructor, so there is a window to show afterwards.
  TfmMain Form;
  ExpectOneError(u"Ung\u00fcltiger Datentyp f\u00fcr ''");
  EXPECT_TRUE(Rows(Form).empty());
  EXPECT_TRUE(Form.btApply->isEnabled());
  Form.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&Form));
}

TEST_F(MainWindowTest, FormDescriptionGivesTheControlsTheirSettings) {
  TfmMain Form;
  EXPECT_EQ(Form.objectName(), QStringLiteral("fmMain"));
  EXPECT_EQ(W(Form.windowTitle()), u"Quorvane \"TContextMenu\" Example");
  EXPECT_EQ(Form.size(), QSize(449, 259));
  EXPECT_EQ(Form.minimumSize(), Form.maximumSize()) << "not resizable";
  EXPECT_TRUE(Form.windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(Form.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(Form.windowFlags() & Qt::WindowMaximizeButtonHint);

  struct Control {
    QWidget* Widget;
    const char* Name;
    QWidget* Parent;
    // Relative to the parent. The button panel starts at 218 and is 41 high, so it ends at 259,
    // the height of the window.
    QRect Geometry;
    // Compared for the buttons and the group box only; the panel and the list leave it empty.
    QString Text;
  };
  const Control Controls[] = {
      {Form.pnButtons, "pnButtons", &Form, {0, 218, 449, 41}, {}},
      {Form.btClose, "btClose", Form.pnButtons, {8, 8, 75, 25}, QStringLiteral("Close")},
      {Form.btApply, "btApply", Form.pnButtons, {364, 8, 75, 25}, QStringLiteral("Apply")},
      {Form.btRefresh, "btRefresh", Form.pnButtons, {283, 8, 75, 25}, QStringLiteral("Refresh")},
      {Form.gbMenuItems,
       "gbMenuItems",
       &Form,
       {8, 8, 433, 204},
       QStringLiteral("Context menu items for *.pas files")},
      {Form.lwMenuItems, "lwMenuItems", Form.gbMenuItems, {16, 24, 401, 169}, {}},
  };
  for (const Control& C : Controls) {
    SCOPED_TRACE(C.Name);
    // The object found by name must be the very widget that the form's member points to.
    EXPECT_EQ(Form.findChild<QWidget*>(QLatin1String(C.Name)), C.Widget);
    EXPECT_EQ(C.Widget->parentWidget(), C.Parent);
    EXPECT_EQ(C.Widget->geometry(), C.Geometry);
    // The cast gives null for any other kind of widget, so each text is compared only where the
    // control has one.
    if (auto* Button = qobject_cast<QPushButton*>(C.Widget)) {
      EXPECT_EQ(Button->text(), C.Text);
    }
    if (auto* Box = qobject_cast<QGroupBox*>(C.Widget)) {
      EXPECT_EQ(Box->title(), C.Text);
    }
  }

  QTreeWidget* List = Form.lwMenuItems;
  const QTreeWidgetItem* Header = List->headerItem();
  ASSERT_EQ(Header->columnCount(), 4);
  const QString Columns[] = {QStringLiteral("Name"), QStringLiteral("Caption"),
                             QStringLiteral("Command"), QStringLiteral("Icon")};
  for (int I = 0; I < 4; ++I) EXPECT_EQ(Header->text(I), Columns[I]);
  EXPECT_EQ(List->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(List->selectionBehavior(), QAbstractItemView::SelectRows);
  // Rows stay in the order in which they were put in, which for stored entries is the registry's
  // order.
  EXPECT_FALSE(List->isSortingEnabled());
  EXPECT_FALSE(List->header()->sectionsMovable());

  const QList<QAction*> Items = Form.pmMenuItems->actions();
  // The separator is an action too, so there are six, and the one at index 2 has no caption to
  // compare.
  const char* Names[] = {"miAdd",         "miDelete",      "miSeparator",
                         "miEditCaption", "miEditCommand", "miEditIcon"};
  const QString Captions[] = {
      QStringLiteral("Add"),        QStringLiteral("Delete"),     QString(),
      QStringLiteral("Caption..."), QStringLiteral("Command..."), QStringLiteral("Icon...")};
  ASSERT_EQ(Items.size(), 6);
  for (int I = 0; I < 6; ++I) {
    EXPECT_EQ(Items[I]->objectName(), QLatin1String(Names[I]));
    EXPECT_EQ(Items[I]->isSeparator(), I == 2);
    if (I != 2) {
      EXPECT_EQ(Items[I]->text(), Captions[I]);
    }
  }

  ASSERT_NE(Form.ContextMenu, nullptr);
  EXPECT_EQ(Form.ContextMenu->Name(), u"ContextMenu");
  EXPECT_NE(Form.ContextMenu->Owner(), nullptr) << "the window owns it";
  EXPECT_EQ(Form.ContextMenu->Ext().Bytes(), "pas");
  EXPECT_FALSE(Form.ContextMenu->AutoLoad());
  EXPECT_TRUE(Form.ContextMenu->Alias().IsEmpty());
  ASSERT_NE(Form.odIcon, nullptr);
  EXPECT_EQ(Form.odIcon->Name(), u"odIcon");

  // Tab order: Close, Refresh, Apply, then the list.
  const auto NextTabStop = [](QWidget* From) {
    // The focus chain also runs through widgets that the Tab key does not stop at, so those are
    // skipped.
    QWidget* Next = From->nextInFocusChain();
    while ((Next->focusPolicy() & Qt::TabFocus) == 0) Next = Next->nextInFocusChain();
    return Next;
  };
  // The chain is a ring. Coming back to Close after the list shows that there is no further stop.
  QWidget* Stop = Form.btClose;
  for (QWidget* Next :
       {static_cast<QWidget*>(Form.btRefresh), static_cast<QWidget*>(Form.btApply),
        static_cast<QWidget*>(Form.lwMenuItems), static_cast<QWidget*>(Form.btClose)}) {
    Stop = NextTabStop(Stop);
    EXPECT_EQ(Stop, Next) << qPrintable(Next->objectName());
  }
}

// Placed at the centre of the screen as a whole window, frame and title bar included.
TEST_F(MainWindowTest, WindowIsCentredByItsFrame) {
  TfmMain Form;
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  const QRect Frame = Form.frameGeometry();
  const QRect Client = Form.geometry();
  // On a platform without window frames the two rectangles would be the same, and the test could
  // not tell centring by the frame from centring by the client area.
  ASSERT_NE(Frame, Client) << "the platform draws a frame";
  const QPoint Centre = Form.screen()->geometry().center();
  EXPECT_EQ(Frame.center(), Centre);
  EXPECT_EQ(Client.size(), QSize(449, 259));
}

// Apply makes the entries anew from the rows, which show no option: every option stays as
// stored, unedited and edited.
TEST_F(MainWindowTest, ApplyLeavesEveryVerbsOptionsAsStored) {
  quorvane::test::SeedWithOptions();
  const std::vector<std::string> Before = quorvane::test::StoredBytes();
  // Makes sure there are options to lose; with none stored, the comparison at the end would hold
  // for nothing.
  ASSERT_EQ(quorvane::test::OptionLines(Before).size(), 6u);
  TfmMain Form;
  ASSERT_EQ(Rows(Form).size(), 3u);
  // A window just opened has Apply disabled and a click would be ignored. Selecting a row counts
  // as a change and enables it.
  Select(Form, 0);
  ASSERT_TRUE(Form.btApply->isEnabled());
  Form.btApply->click();
  // The bytes of the whole store are compared, as an Apply without edits must change nothing at
  // all.
  EXPECT_EQ(quorvane::test::StoredBytes(), Before) << "an unedited Apply";

  Select(Form, 1);
  Dialogs.Script(u"Changed");
  Form.miEditCaption->trigger();
  Form.btApply->click();
  // Apply is disabled only after a save that succeeded.
  EXPECT_FALSE(Form.btApply->isEnabled());
  EXPECT_EQ(quorvane::test::StoredCaption(u"edit"), u"Changed");
  // The caption has changed on purpose, so only the lines with options are compared this time.
  EXPECT_EQ(quorvane::test::OptionLines(quorvane::test::StoredBytes()),
            quorvane::test::OptionLines(Before));
  EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_F(MainWindowTest, CloseClosesTheWindow) {
  TfmMain Form;
  Form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
  Form.btClose->click();
  EXPECT_FALSE(Form.isVisible());
}

// The window held to the contract of the form logic's views (tests/app/ViewContract.h).
class QtWindowUnderTest final : public quorvane::test::ViewUnderTest {
 public:
  // The window has to be on screen, because Closed() takes a hidden window for a closed one.
  QtWindowUnderTest() {
    Form.show();
    // EXPECT and not ASSERT: a fatal assertion returns from the function, which GoogleTest does
    // not allow in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Form));
  }

  TMainFormView& View() override { return Form.FormView(); }
  // The window keeps its built-in extension, where the fake uses a unique one.
  WideString Ext() const override { return u"pas"; }
  void UserSelects(int ARow) override {
    // A negative row means no selection, the counterpart of the -1 that ShownSelection returns.
    if (ARow < 0) {
      Form.lwMenuItems->clearSelection();
    } else {
      Select(Form, ARow);
    }
  }
  std::vector<TListRow> ShownRows() const override { return Rows(Form); }
  int ShownSelection() const override {
    const QList<QTreeWidgetItem*> Selected = Form.lwMenuItems->selectedItems();
    if (Selected.isEmpty()) return -1;
    EXPECT_EQ(Selected.size(), 1);
    return Form.lwMenuItems->indexOfTopLevelItem(Selected.front());
  }
  int ShownColumnWidth(int AColumn) const override {
    return Form.lwMenuItems->header()->sectionSize(AColumn);
  }
  int ToolkitScrollBarWidth() const override {
    return Form.lwMenuItems->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                  Form.lwMenuItems);
  }
  bool ApplyEnabled() const override { return Form.btApply->isEnabled(); }
  // The same order as the fake list reports, with the separator left out, so that one contract can
  // check both.
  std::vector<bool> MenuItemsEnabled() const override {
    std::vector<bool> Enabled;
    for (const QAction* Item :
         {Form.miAdd, Form.miDelete, Form.miEditCaption, Form.miEditCommand, Form.miEditIcon}) {
      Enabled.push_back(Item->isEnabled());
    }
    return Enabled;
  }
  bool Closed() const override { return !Form.isVisible(); }

 private:
  // Must come before Form, whose constructor already reads the store, and it is destroyed after
  // Form.
  TestRegistry Registry;
  TfmMain Form;
};

INSTANTIATE_TEST_SUITE_P(Qt, ViewContract,
                         testing::Values(quorvane::test::ViewMaker{
                             "QtWindow",
                             []() -> std::unique_ptr<quorvane::test::ViewUnderTest> {
                               // Each call opens a new window over a store of its own; the caller
                               // owns it.
                               return std::make_unique<QtWindowUnderTest>();
                             }}),
                         quorvane::test::ViewName);

}  // namespace
