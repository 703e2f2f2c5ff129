// Which verbs the projection meets, as the component's AllVerbs load reads them: values of a
// type that is no text, a verb without a command against one with an empty command, and a
// key Explorer reads that no load can use.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "component/DesktopProjection.h"
#include "platform/registry/Registry.h"
#include "tests/desktop/DesktopFixture.h"

namespace {

void PutString(TRootKey ARoot, const WideString& AKey, const WideString& AName,
               const WideString& AValue) {
  TRegistry Reg;
  Reg.SetRootKey(ARoot);
  ASSERT_TRUE(Reg.OpenKey(AKey, true));
  Reg.WriteString(AName, AValue);
}

void PutDword(const WideString& AKey, const WideString& AName, std::int32_t AValue) {
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(Reg.OpenKey(AKey, true));
  Reg.WriteInteger(AName, AValue);
}

const TDesktopVerbState* StateOf(const TDesktopReport& AReport, const WideString& AKey) {
  for (const TDesktopVerbState& State : AReport.Verbs) {
    if (State.Key == AKey) return &State;
  }
  return nullptr;
}

class DesktopVerbs : public DesktopFixture {
 protected:
  void SetUp() override {
    DesktopFixture::SetUp();
    Ext = Registry.UniqueName();
    Shell = u"." + Ext + u"\\shell\\";
  }
  WideString Ext;
  WideString Shell;
};

TEST_F(DesktopVerbs, EachVerbGetsItsStateAndValuesOfAnotherTypeReadAsMissing) {
  // A caption and an icon that are numbers: the verb shows its name, without an icon.
  PutDword(Shell + u"typed", u"", 7);
  PutDword(Shell + u"typed", u"Icon", 3);
  PutString(HKEY_CLASSES_ROOT, Shell + u"typed\\command", u"", u"cat \"%1\"");
  PutString(HKEY_CLASSES_ROOT, Shell + u"nocommand", u"", u"No command");
  PutString(HKEY_CLASSES_ROOT, Shell + u"empty\\command", u"", u"");
  PutDword(Shell + u"numeric\\command", u"", 1);
  const TDesktopReport Report = ProjectDesktop(Ext);
  EXPECT_TRUE(Report.Failures.empty());
  const struct {
    const char16_t* Verb;
    bool Projected;
    const char* Reason;
  } Rows[] = {{u"typed", true, ""},
              {u"nocommand", false, "it has no command"},
              {u"empty", false, "the command is empty"},
              {u"numeric", false, "it has no command"}};
  for (const auto& Row : Rows) {
    SCOPED_TRACE(U8(Row.Verb));
    const TDesktopVerbState* State = StateOf(Report, Shell + Row.Verb);
    ASSERT_NE(State, nullptr);
    EXPECT_EQ(State->Projected, Row.Projected);
    EXPECT_EQ(U8(State->Reason), Row.Reason);
  }
  const auto Nemo = DesktopFixture::Nemo(U8(Ext), "typed");
  EXPECT_EQ(KeyString(Nemo, "Nemo Action", "Name"), "typed");
  EXPECT_EQ(KeyString(Nemo, "Nemo Action", "Icon-Name"), "<missing>");
}

// A user's choice whose name would be a key below another: no load reads it, and the report
// says so rather than project verbs Explorer may not show.
TEST_F(DesktopVerbs, AUserChoiceNamingNoKeyExplorerReadsIsAFailureThatWritesNothing) {
  PutString(HKEY_CLASSES_ROOT, u"." + Ext, u"", Ext + u"file");
  PutString(HKEY_CLASSES_ROOT, Ext + u"file\\shell\\open\\command", u"", u"cat \"%1\"");
  PutString(HKEY_CURRENT_USER,
            u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\." + Ext +
                u"\\UserChoice",
            u"ProgId", u"Some\\Where");
  const TDesktopReport Report = ProjectDesktop(Ext);
  ASSERT_EQ(Report.Failures.size(), 1u);
  EXPECT_NE(U8(Report.Failures[0]).find("Some\\Where"), std::string::npos)
      << U8(Report.Failures[0]);
  EXPECT_TRUE(Report.Verbs.empty());
  EXPECT_FALSE(std::filesystem::exists(Dolphin(U8(Ext))));
  EXPECT_FALSE(std::filesystem::exists(DesktopFixture::Nemo(U8(Ext), "open")));
}

}  // namespace
