#pragma once
// A list as a window's list behaves, for the form logic's tests: it reports every change of its
// rows to the form, keeps the selection on its row, and runs a click of Refresh through the
// guard. The view contract (ViewContract.h) holds it to what the windows do.

#include <optional>
#include <vector>

#include "app/FormLogic.h"
#include "app/Guard.h"

namespace quorvane::test {

class FakeList final : public TMainFormView {
 public:
  int RowCount() const override { return static_cast<int>(List.size()); }
  WideString RowText(int ARow, TListColumn AColumn) const override {
    const TListRow& Row = List.at(static_cast<std::size_t>(ARow));
    switch (AColumn) {
      case lcName:
        return Row.Name;
      case lcCaption:
        return Row.Caption;
      case lcCommand:
        return Row.Command;
      case lcIcon:
        return Row.Icon;
    }
    return {};
  }
  void SetRowText(int ARow, TListColumn AColumn, const WideString& AText) override {
    TListRow& Row = List.at(static_cast<std::size_t>(ARow));
    WideString* Texts[] = {&Row.Name, &Row.Caption, &Row.Command, &Row.Icon};
    *Texts[AColumn] = AText;
    Report();
  }
  void ClearRows() override {
    List.clear();
    Selected = -1;
    Report();
  }
  void AppendRows(const std::vector<TListRow>& ARows) override {
    List.insert(List.end(), ARows.begin(), ARows.end());
    Report();
  }
  void DeleteRow(int ARow) override {
    List.erase(List.begin() + ARow);
    Selected = -1;
    Report();
  }
  int SelectedRow() const override { return Selected; }
  int ListInnerWidth() const override { return InnerWidth; }
  int ScrollBarWidth() const override { return ScrollBar; }
  void SetColumnWidth(int AColumn, int AWidth) override { Widths.push_back({AColumn, AWidth}); }
  void SetApplyEnabled(bool AEnabled) override { ApplyEnabled = AEnabled; }
  void SetRowCommandsEnabled(bool AEnabled) override { RowCommands = AEnabled; }
  void ClickRefresh() override {
    ++RefreshClicks;
    quorvane::app::Guard([this] { Logic->btRefreshClick(); });
  }
  void CloseForm() override { Closed = true; }

  // Selects a row as the user would, -1 none: the list reports it.
  void Select(int ARow) {
    Selected = ARow;
    Report();
  }

  struct Width {
    int Column;
    int Pixels;
    friend bool operator==(const Width&, const Width&) = default;
  };

  TMainFormLogic* Logic = nullptr;
  std::vector<TListRow> List;
  int Selected = -1;
  int InnerWidth = 397;
  int ScrollBar = 17;
  std::vector<Width> Widths;  // every width set, in order
  bool ApplyEnabled = true;   // as a new button is
  std::optional<bool> RowCommands;
  int RefreshClicks = 0;
  bool Closed = false;

 private:
  void Report() {
    if (Logic != nullptr) Logic->lwMenuItemsChange();
  }
};

}  // namespace quorvane::test
