#pragma once
// What every view of the form logic must do, run over each of them: the fake list of the form
// logic's tests, the Qt window and the Win32 window. The suite (ViewContract.cpp) drives a view
// through TMainFormView and reads back what the user sees from the toolkit itself; each test
// program instantiates it with the views it has:
//   INSTANTIATE_TEST_SUITE_P(Qt, ViewContract, testing::Values(ViewMaker{"Qt", &MakeQtView}),
//                            ViewName);

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/FormLogic.h"
#include "platform/text/Text.h"
#include "tests/support/FakeDialogs.h"

namespace quorvane::test {

// One view under test, made as its window is made: its form logic created and FormCreate run,
// over a registry of its own. The readers look past the view, at what the toolkit shows.
class ViewUnderTest {
 public:
  ViewUnderTest() = default;
  ViewUnderTest(const ViewUnderTest&) = delete;
  ViewUnderTest& operator=(const ViewUnderTest&) = delete;
  virtual ~ViewUnderTest() = default;

  [[nodiscard]] virtual TMainFormView& View() = 0;
  // The extension its ContextMenu edits, for planting entries in the registry.
  [[nodiscard]] virtual WideString Ext() const = 0;

  // Selects the row as the user does; -1 clears the selection.
  virtual void UserSelects(int ARow) = 0;

  // The rows, each with its four texts, and the row shown as selected (-1: none).
  [[nodiscard]] virtual std::vector<TListRow> ShownRows() const = 0;
  [[nodiscard]] virtual int ShownSelection() const = 0;
  [[nodiscard]] virtual int ShownColumnWidth(int AColumn) const = 0;
  // The toolkit's own width of a vertical scroll bar.
  [[nodiscard]] virtual int ToolkitScrollBarWidth() const = 0;
  [[nodiscard]] virtual bool ApplyEnabled() const = 0;
  // miAdd, miDelete, miEditCaption, miEditCommand, miEditIcon, in this order.
  [[nodiscard]] virtual std::vector<bool> MenuItemsEnabled() const = 0;
  [[nodiscard]] virtual bool Closed() const = 0;
};

struct ViewMaker {
  const char* Name;
  std::unique_ptr<ViewUnderTest> (*Make)();
};

inline void PrintTo(const ViewMaker& AMaker, std::ostream* AOut) { *AOut << AMaker.Name; }

inline std::string ViewName(const testing::TestParamInfo<ViewMaker>& AInfo) {
  return AInfo.param.Name;
}

class ViewContract : public testing::TestWithParam<ViewMaker> {
 protected:
  void SetUp() override;

  FakeDialogs Dialogs;  // before the view, whose start-up may show an error
  std::unique_ptr<ViewUnderTest> Under;
};

}  // namespace quorvane::test
