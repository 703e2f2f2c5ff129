// A read operation that lists a key's subkeys reads them, their own subkeys and the values of
// both ahead, within its snapshot: whatever it then asks reads exactly as the same questions
// asked one by one, each on its own, outside any operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "tests/support/TestRegistry.h"

namespace {

std::string U8(const WideString& S) { return WideToUtf8(S); }

WideString Number(std::size_t I) { return Utf8ToWide(std::to_string(I)); }

void Put(TRegistry& Reg, const WideString& Key, const WideString& Name, const WideString& Text) {
  ASSERT_TRUE(Reg.OpenKey(Key, true));
  Reg.WriteString(Name, Text);
  Reg.CloseKey();
}

// What a load asks below each subkey of Shell, in its order: the keys at each of the paths
// below it, whether they exist, and their values.
std::vector<std::string> Walk(const WideString& Shell) {
  static const WideString kBelow[] = {u"",         u"\\command",         u"\\command\\deeper",
                                      u"\\missing", u"\\command\\missing", u"\\missing\\deeper"};
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  std::vector<std::string> Out;
  if (!Reg.OpenKeyReadOnly(Shell)) return {"no shell key"};
  TStringList Names;
  Reg.GetKeyNames(Names);
  Reg.CloseKey();
  for (const WideString& Name : Names) {
    Out.push_back("verb " + U8(Name));
    for (const WideString& Below : kBelow) {
      const WideString Key = Shell + u"\\" + Name + Below;
      const std::string Where = "  " + U8(Below);
      if (!Reg.KeyExists(Key)) {
        Out.push_back(Where + " missing");
        continue;
      }
      if (!Reg.OpenKeyReadOnly(Key)) {
        Out.push_back(Where + " exists but does not open");
        continue;
      }
      TStringList Values;
      Reg.GetValueNames(Values);
      Out.push_back(Where + " " + std::to_string(Values.size()) + " values");
      for (const WideString& Value : Values) {
        Out.push_back(Where + " [" + U8(Value) + "] " + U8(Reg.ReadString(Value)));
      }
      // Asked by a name in other letters, as a load asks "icon".
      Out.push_back(Where + " ICON " + (Reg.ValueExists(u"ICON") ? "yes" : "no"));
      Reg.CloseKey();
    }
  }
  return Out;
}

struct Tree {
  const char* Name;
  // Subkeys below the shell key: every one with a caption, each Nth with a command key.
  std::size_t Verbs;
  std::size_t CommandEach;
  bool HandMade;
};

void PrintTo(const Tree& T, std::ostream* Out) { *Out << T.Name; }

class StoreReadAheadTest : public ::testing::TestWithParam<Tree> {};

// Verbs of every shape a load meets, in both parts of the classes; and listings beyond what is
// read ahead: more subkeys and command keys together than it keeps, and more subkeys.
TEST_P(StoreReadAheadTest, ALoadInAnOperationReadsWhatTheStoreHolds) {
  TestRegistry Registry;
  const WideString Ext = u"." + Registry.UniqueName();
  const WideString Shell = Ext + u"\\shell";
  const Tree& T = GetParam();
  {
    const TRegistryOperation Fill;
    TRegistry Reg;
    Reg.SetRootKey(HKEY_CLASSES_ROOT);
    for (std::size_t I = 0; I < T.Verbs; ++I) {
      const WideString Verb = Shell + u"\\Verb" + Number(I);
      Put(Reg, Verb, u"", u"Caption " + Number(I));
      if (I % T.CommandEach == 0) Put(Reg, Verb + u"\\command", u"", u"tool " + Number(I));
    }
    if (T.HandMade) {
      Put(Reg, Shell + u"\\Open", u"", u"Open it");
      Put(Reg, Shell + u"\\Open", u"Icon", u"/usr/share/a.png");
      Put(Reg, Shell + u"\\Open\\command", u"", u"cat \"%1\"");
      Put(Reg, Shell + u"\\Open\\command\\deeper", u"", u"below the command");
      ASSERT_TRUE(Reg.OpenKey(Shell + u"\\EmptyCommand\\command", true));
      Reg.CloseKey();
      Put(Reg, Shell + u"\\NoCommand", u"", u"nothing to run");
      // More value data than one key's values are kept for.
      for (int V = 0; V < 24; ++V) {
        Put(Reg, Shell + u"\\Big", u"v" + Number(static_cast<std::size_t>(V)),
            WideString(1000, static_cast<char16_t>(u'a' + V)));
      }
      Put(Reg, Shell + u"\\Big\\command", u"", u"big");
      // The user's part: a verb of its own, and a caption over the machine's.
      Reg.SetRootKey(HKEY_CURRENT_USER);
      const WideString User = u"Software\\Classes\\" + Shell;
      Put(Reg, User + u"\\UserOnly", u"", u"the user's");
      Put(Reg, User + u"\\UserOnly\\command", u"", u"mine");
      Put(Reg, User + u"\\open", u"", u"the user's Open");
    }
  }
  const std::vector<std::string> OneByOne = Walk(Shell);
  std::vector<std::string> InOperation;
  {
    const TRegistryOperation Load(TRegistryOperationKind::Read);
    InOperation = Walk(Shell);
  }
  EXPECT_EQ(InOperation, OneByOne);
  ASSERT_GT(OneByOne.size(), T.Verbs);
  if (!T.HandMade) return;
  const auto Has = [&InOperation](const std::string& Line) {
    return std::find(InOperation.begin(), InOperation.end(), Line) != InOperation.end();
  };
  EXPECT_TRUE(Has("   [] the user's Open")) << ::testing::PrintToString(InOperation);
  EXPECT_TRUE(Has("  \\command\\deeper [] below the command"));
  EXPECT_TRUE(Has("  \\command 0 values"));
  EXPECT_TRUE(Has("   [v23] " + std::string(1000, 'x')));
  EXPECT_TRUE(Has("  \\command [] mine"));
  EXPECT_TRUE(Has("   ICON yes"));
}

INSTANTIATE_TEST_SUITE_P(Trees, StoreReadAheadTest,
                         ::testing::Values(Tree{"every_shape", 3, 2, true},
                                           Tree{"more_keys_than_read_ahead", 2100, 1, false},
                                           Tree{"more_subkeys_than_read_ahead", 4100, 4100, false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
