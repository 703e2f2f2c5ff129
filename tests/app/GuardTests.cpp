// The guard around every handler: whatever a handler throws ends in the error box.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "app/Guard.h"
#include "component/uFileCtrls.h"
#include "platform/classes/Forms.h"
#include "tests/support/FakeDialogs.h"

namespace {

// Runs handlers inside the guard and checks that a component's exception, a standard one and a
// thrown number each give one error box, while a handler that returns normally runs once and gives
// none.
TEST(GuardTest, EveryFailureEndsInTheErrorBox) {
  struct Case {
    std::function<void()> Handler;
    // The exception's message with a full stop added; the number carries no text and gets a fixed
    // one.
    WideString Shown;
  };
  const Case Cases[] = {
      {[] { throw EInvalidExt(u"Invalid file extension value"); },
       u"Invalid file extension value."},
      {[] { throw std::runtime_error("out of luck"); }, u"out of luck."},
      {[] { throw 42; }, u"Unknown failure."},
  };
  for (const Case& C : Cases) {
    // A new recorder for each case, so that one error is the right count every time.
    FakeDialogs Dialogs;
    quorvane::app::Guard(C.Handler);
    ASSERT_EQ(Dialogs.Errors.size(), 1u) << WideToUtf8(C.Shown);
    EXPECT_EQ(Dialogs.Errors[0].Caption, Application().Title());
    EXPECT_EQ(Dialogs.Errors[0].Text, C.Shown);
  }
}

TEST(GuardTest, AHandlerThatSucceedsShowsNothing) {
  FakeDialogs Dialogs;
  int Runs = 0;
  quorvane::app::Guard([&Runs] { ++Runs; });
  EXPECT_EQ(Runs, 1);
  EXPECT_TRUE(Dialogs.Errors.empty());
}

}  // namespace
