// The view contract: TMainFormView's promises, checked against what the toolkit shows.

#include "tests/app/ViewContract.h"

#include <functional>
#include <string>
#include <vector>

#include "tests/app/Entries.h"
#include "tests/app/Fixture.h"

namespace quorvane::test {

// A fatal failure here makes googletest skip the test body, so the tests use Under without
// checking it for null.
void ViewContract::SetUp() {
  Under = GetParam().Make();
  ASSERT_NE(Under, nullptr);
  ASSERT_TRUE(Dialogs.Errors.empty()) << "the view's start-up showed an error";
}

namespace {

using Rows = std::vector<TListRow>;

// The order matches the enumerators' values, which SetRowTextChangesOneCell also uses as indexes
// into its table of cells.
const TListColumn kColumns[] = {lcName, lcCaption, lcCommand, lcIcon};

// Rows with what a list must keep as given: text beyond the basic plane, a long command,
// empty texts, a name that repeats.
Rows SampleRows() {
  // U+1D11E takes two UTF-16 units, so a view that cuts or converts unit by unit would damage it.
  // The repeated "Build" means that rows can be told apart by index but not by name.
  return {{u"Build", u"&Build", u"bldtool all", u""},
          {u"\u00c4nd\u00e9rn \U0001D11E", u"Caption \u2603", WideString(600, u'c'), u"a.ico"},
          {u"", u"", u"", u""},
          {u"Build", u"second", u"bldtool again", u"b.ico"}};
}

// The rows as the view reads them, through the interface.
Rows ReadRows(const TMainFormView& AView) {
  Rows Result;
  for (int I = 0; I < AView.RowCount(); ++I) {
    Result.push_back({AView.RowText(I, lcName), AView.RowText(I, lcCaption),
                      AView.RowText(I, lcCommand), AView.RowText(I, lcIcon)});
  }
  return Result;
}

TEST_P(ViewContract, AppendedRowsAreShownInOrderWithNoneSelected) {
  TMainFormView& View = Under->View();
  ASSERT_EQ(View.RowCount(), 0) << "an empty registry";
  const Rows Sample = SampleRows();
  // One row, then three, then none: later calls add behind the earlier rows, and an empty batch is
  // valid and changes nothing, which leaves 4.
  View.AppendRows({Sample[0]});
  View.AppendRows({Sample.begin() + 1, Sample.end()});
  View.AppendRows({});
  EXPECT_EQ(View.RowCount(), 4);
  EXPECT_EQ(Under->ShownRows(), Sample);
  // ShownRows asks the toolkit and ReadRows asks the view. Checking both keeps an error in storing
  // from being hidden by a matching error in reading.
  EXPECT_EQ(ReadRows(View), Sample);
  EXPECT_EQ(View.SelectedRow(), -1);
  EXPECT_EQ(Under->ShownSelection(), -1);
}

TEST_P(ViewContract, SetRowTextChangesOneCell) {
  TMainFormView& View = Under->View();
  for (const TListColumn Column : kColumns) {
    SCOPED_TRACE(Column);
    View.ClearRows();
    View.AppendRows({{u"a", u"b", u"c", u"d"}, {u"e", u"f", u"g", u"h"}});
    // Starts from what is shown and changes one cell, then compares the whole list, so a write
    // that also touches another row or column fails.
    Rows Expected = Under->ShownRows();
    WideString* Cells[] = {&Expected[1].Name, &Expected[1].Caption, &Expected[1].Command,
                           &Expected[1].Icon};
    *Cells[Column] = u"new \u00fc";
    View.SetRowText(1, Column, u"new \u00fc");
    EXPECT_EQ(Under->ShownRows(), Expected);
    EXPECT_EQ(View.RowText(1, Column), u"new \u00fc");
  }
}

TEST_P(ViewContract, DeleteRowRemovesItAndLeavesNoRowSelected) {
  struct Case {
    int Selected;
    int Deleted;
  };
  // The selected row itself (the first, one in the middle, the last), and another row.
  const Case Cases[] = {{0, 0}, {1, 1}, {2, 2}, {2, 0}};
  TMainFormView& View = Under->View();
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << "selected " << C.Selected << ", deleted " << C.Deleted);
    View.ClearRows();
    const Rows Before = {{u"Item1"}, {u"Item2"}, {u"Item3"}};
    View.AppendRows(Before);
    Under->UserSelects(C.Selected);
    ASSERT_EQ(View.SelectedRow(), C.Selected);
    View.DeleteRow(C.Deleted);
    Rows Expected = Before;
    Expected.erase(Expected.begin() + C.Deleted);
    EXPECT_EQ(Under->ShownRows(), Expected);
    EXPECT_EQ(View.SelectedRow(), -1);
    EXPECT_EQ(Under->ShownSelection(), -1);
  }
}

TEST_P(ViewContract, ClearRowsRemovesEveryRow) {
  TMainFormView& View = Under->View();
  View.AppendRows(SampleRows());
  // A row is selected first, so clearing also has to take back an existing selection instead of
  // leaving index 1 pointing at nothing.
  Under->UserSelects(1);
  View.ClearRows();
  EXPECT_EQ(View.RowCount(), 0);
  EXPECT_TRUE(Under->ShownRows().empty());
  EXPECT_EQ(View.SelectedRow(), -1);
  View.AppendRows({{u"Item1"}});
  EXPECT_EQ(Under->ShownRows(), (Rows{{u"Item1"}})) << "the list takes rows again";
}

TEST_P(ViewContract, SelectedRowIsTheRowTheUserSelected) {
  TMainFormView& View = Under->View();
  View.AppendRows({{u"Item1"}, {u"Item2"}, {u"Item3"}});
  // Covers moving down, moving up, clearing the selection with -1 and selecting again from none.
  for (const int Row : {0, 2, 1, -1, 2}) {
    Under->UserSelects(Row);
    EXPECT_EQ(View.SelectedRow(), Row);
    EXPECT_EQ(Under->ShownSelection(), Row);
  }
}

TEST_P(ViewContract, ColumnsTakeTheWidthsGivenAndFormCreateSizedThemEqually) {
  TMainFormView& View = Under->View();
  EXPECT_EQ(View.ScrollBarWidth(), Under->ToolkitScrollBarWidth());
  EXPECT_GT(View.ScrollBarWidth(), 0);
  // Checked first because the equal width below is computed from this difference and would
  // otherwise not be positive.
  ASSERT_GT(View.ListInnerWidth(), View.ScrollBarWidth());
  // The window ran FormCreate as it was made.
  const int Equal = (View.ListInnerWidth() - View.ScrollBarWidth()) / ListColumnCount;
  // The division drops its remainder, so up to ListColumnCount - 1 pixels stay unused; the last
  // column does not get them.
  for (int I = 0; I < ListColumnCount; ++I) EXPECT_EQ(Under->ShownColumnWidth(I), Equal) << I;

  for (const int Width : {60, 97}) {
    for (int I = 0; I < ListColumnCount; ++I) View.SetColumnWidth(I, Width);
    // Read back in a second loop, after all columns are set, so a column resized by setting a
    // later one is noticed. The second width shows that a width already set can be changed.
    for (int I = 0; I < ListColumnCount; ++I) {
      EXPECT_EQ(Under->ShownColumnWidth(I), Width) << "column " << I;
    }
  }
}

TEST_P(ViewContract, ApplyAndTheRowCommandsAreEnabledAsTold) {
  TMainFormView& View = Under->View();
  // The state at the start is not assumed: whatever it is, the steps to false and back to true are
  // real changes in both directions.
  for (const bool Enabled : {true, false, true}) {
    View.SetApplyEnabled(Enabled);
    EXPECT_EQ(Under->ApplyEnabled(), Enabled);
    View.SetRowCommandsEnabled(Enabled);
    // miAdd is always enabled.
    EXPECT_EQ(Under->MenuItemsEnabled(),
              (std::vector<bool>{true, Enabled, Enabled, Enabled, Enabled}));
  }
}

// The change reports reach the form, whose handler enables Apply.
TEST_P(ViewContract, EveryChangeOfARowOrTheSelectionReportsToTheForm) {
  // Each change is made on a fresh two-row list with Apply switched off, and Apply coming on is
  // the sign that the report reached the form.
  struct Change {
    const char* Label;
    std::function<void(ViewUnderTest&)> Before;  // steps that lead to the change, if any
    std::function<void(ViewUnderTest&)> Make;
  };
  const auto Nothing = [](ViewUnderTest&) {};
  const Change Changes[] = {
      {"rows appended", Nothing, [](ViewUnderTest& U) { U.View().AppendRows({{u"Item3"}}); }},
      {"a row deleted", Nothing, [](ViewUnderTest& U) { U.View().DeleteRow(0); }},
      {"the selected row deleted", [](ViewUnderTest& U) { U.UserSelects(1); },
       [](ViewUnderTest& U) { U.View().DeleteRow(1); }},
      {"the rows cleared", Nothing, [](ViewUnderTest& U) { U.View().ClearRows(); }},
      {"a name set", Nothing, [](ViewUnderTest& U) { U.View().SetRowText(1, lcName, u"Renamed"); }},
      {"a row selected", Nothing, [](ViewUnderTest& U) { U.UserSelects(1); }},
      {"another row selected", [](ViewUnderTest& U) { U.UserSelects(0); },
       [](ViewUnderTest& U) { U.UserSelects(1); }},
      {"the selection cleared", [](ViewUnderTest& U) { U.UserSelects(0); },
       [](ViewUnderTest& U) { U.UserSelects(-1); }},
  };
  TMainFormView& View = Under->View();
  for (const Change& C : Changes) {
    SCOPED_TRACE(C.Label);
    View.ClearRows();
    View.AppendRows({{u"Item1"}, {u"Item2"}});
    C.Before(*Under);
    // Clearing, appending and the Before step report changes too and so enable Apply. It is
    // switched off just ahead of Make, so that what is seen afterwards comes from the change under
    // test.
    View.SetApplyEnabled(false);
    ASSERT_FALSE(Under->ApplyEnabled());
    C.Make(*Under);
    EXPECT_TRUE(Under->ApplyEnabled()) << "no report";
  }
  EXPECT_TRUE(Dialogs.Errors.empty());
}

TEST_P(ViewContract, ClickRefreshRunsRefreshInsideTheViewsGuard) {
  TMainFormView& View = Under->View();
  Seed({{u"Build", u"Build", u"bldtool"}, {u"Open", u"Open", u"viewer %1"}}, Under->Ext());
  // This row is not in the registry, so it must be gone afterwards: two rows, not three.
  View.AppendRows({{u"Old"}});
  // Enabled beforehand so that Refresh has something to turn off. Filling the list reports
  // changes, which enable Apply, so Refresh must end with it disabled in spite of its own loading.
  View.SetApplyEnabled(true);
  View.ClickRefresh();
  EXPECT_EQ(Under->ShownRows(), Stored(Under->Ext()));
  EXPECT_EQ(Under->ShownRows().size(), 2u);
  EXPECT_FALSE(Under->ApplyEnabled());
  EXPECT_TRUE(Dialogs.Errors.empty());

  // A failing Refresh is shown, not thrown, and leaves the rows as they were.
  const Rows Before = Under->ShownRows();
  // The two good entries are still stored beside the broken one. A Refresh that emptied the list
  // before it met the bad entry would fail the comparison with Before.
  PlantUnreadableEntry(u"Broken", Under->Ext());
  EXPECT_NO_THROW(View.ClickRefresh());
  ExpectOneError(Dialogs, u"Ung\u00fcltiger Datentyp f\u00fcr ''");
  EXPECT_EQ(Under->ShownRows(), Before);
  EXPECT_FALSE(Under->Closed()) << "the window stays";
}

TEST_P(ViewContract, CloseFormClosesTheWindow) {
  // Rules out a view that counts as closed from the start, which would pass the check below
  // without CloseForm doing anything.
  ASSERT_FALSE(Under->Closed());
  Under->View().CloseForm();
  EXPECT_TRUE(Under->Closed());
}

}  // namespace

}  // namespace quorvane::test
