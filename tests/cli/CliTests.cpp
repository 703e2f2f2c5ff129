// shellverbs end to end: the built program on the test's own registry, its output and exit code
// as a script sees them, and what it left in the registry.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "component/uFileCtrls.h"
#include "platform/Forms.h"
#include "platform/Registry.h"
#include "tests/cli/ToolRunner.h"
#include "tests/support/TestRegistry.h"

namespace quorvane::test {
namespace {

std::string U8(std::u16string_view Text) { return WideToUtf8(Text); }

// The program built next to this test; under Wine its host path through drive Z:.
std::string ToolPath() {
  std::string Path = QUORVANE_SHELLVERBS_PATH;
#ifdef _WIN32
  if (!Path.empty() && Path.front() == '/') Path = "Z:" + Path;
  for (char& C : Path) {
    if (C == '/') C = '\\';
  }
#endif
  return Path;
}

TRunResult Tool(const std::vector<std::string>& Args, const std::string& Input = {}) {
  return RunProgram(ToolPath(), Args, Input);
}

constexpr char16_t kUserClasses[] = u"Software\\Classes\\";

void PutString(TRootKey Root, const WideString& Key, const WideString& Name,
               const WideString& Value) {
  TRegistry Reg;
  Reg.SetRootKey(Root);
  ASSERT_TRUE(Reg.OpenKey(Key, true));
  Reg.WriteString(Name, Value);
}

std::optional<WideString> GetString(TRootKey Root, const WideString& Key, const WideString& Name) {
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(Root);
  if (!Reg.OpenKeyReadOnly(Key) || !Reg.ValueExists(Name)) return std::nullopt;
  return Reg.ReadString(Name);
}

bool HasValue(TRootKey Root, const WideString& Key, const WideString& Name) {
  return GetString(Root, Key, Name).has_value();
}

bool HasKey(TRootKey Root, const WideString& Key) {
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(Root);
  return Reg.KeyExists(Key);
}

// Every key and value below Key, one line each (path, value name, type, data in hex), in the
// registry's enumeration order; empty when the key is missing.
void SnapshotInto(TRegistry& Reg, const WideString& Key, std::vector<std::string>& Lines) {
  static constexpr char Hex[] = "0123456789abcdef";
  Reg.CloseKey();
  if (!Reg.OpenKeyReadOnly(Key)) return;
  Lines.push_back(U8(Key));
  TStringList Values, Keys;
  Reg.GetValueNames(Values);
  Reg.GetKeyNames(Keys);
  for (const auto& Name : Values) {
    std::uint32_t Type = 0;
    std::vector<std::uint8_t> Data;
    Reg.ReadRawData(Name, Type, Data);
    std::string Line = U8(Key) + "|" + U8(Name) + "|" + std::to_string(Type) + "|";
    for (const auto Byte : Data) {
      Line += Hex[Byte >> 4];
      Line += Hex[Byte & 0xF];
    }
    Lines.push_back(Line);
  }
  for (const auto& Name : Keys) SnapshotInto(Reg, Key + u"\\" + Name, Lines);
}

std::vector<std::string> Snapshot(TRootKey Root, const WideString& Key) {
  TRegistry Reg(KEY_READ);
  Reg.SetRootKey(Root);
  std::vector<std::string> Lines;
  SnapshotInto(Reg, Key, Lines);
  return Lines;
}

// The text a window shows for the exception a call raises.
template <class TCall>
std::string MessageOf(TCall Call) {
  try {
    Call();
  } catch (const Exception& E) {
    return U8(ErrorBoxText(E.Message()));
  }
  return "(no exception)";
}

class ShellVerbsTest : public ::testing::Test {
 protected:
  ~ShellVerbsTest() override {
#ifdef _WIN32
    // The user's part of the classes root is not the test registry's to clean.
    try {
      TRegistry Reg;
      for (const TRootKey Root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        Reg.SetRootKey(Root);
        for (const auto& Key : FCreated) Reg.DeleteKey(Key);
      }
    } catch (...) {
      // Best effort: the names are unique to the test.
    }
#endif
  }

  // A verb with its command key, in the user's classes of the extension.
  void PlantVerb(const WideString& Name, const WideString& Caption, const WideString& Command) {
    PutString(HKEY_CURRENT_USER, UserShell + u"\\" + Name, u"", Caption);
    PutString(HKEY_CURRENT_USER, UserShell + u"\\" + Name + u"\\command", u"", Command);
  }

  nlohmann::json ListJson(const std::vector<std::string>& Extra = {"--scope", "user"}) {
    std::vector<std::string> Args{"list", ExtArg, "--json"};
    Args.insert(Args.end(), Extra.begin(), Extra.end());
    const TRunResult Run = Tool(Args);
    EXPECT_EQ(Run.Code, 0) << Run.Err;
    return nlohmann::json::parse(Run.Out);
  }

  static const nlohmann::json* FindVerb(const nlohmann::json& List, const std::string& Name) {
    for (const auto& Verb : List.at("verbs")) {
      if (Verb.at("name") == Name) return &Verb;
    }
    return nullptr;
  }

  WideString Unique(const WideString& Stem) {
    WideString Name = Registry.UniqueName(Stem);
    FCreated.push_back(kUserClasses + Name);
    FCreated.push_back(kUserClasses + (u"." + Name));
    FCreated.push_back(kUserClasses + (u"SystemFileAssociations\\." + Name));
    return Name;
  }

  TestRegistry Registry;
  std::vector<WideString> FCreated;
  WideString Ext = Unique(u"qv");
  std::string ExtArg = U8(Ext);
  WideString UserExt = kUserClasses + (u"." + Ext);
  WideString UserShell = UserExt + u"\\shell";
};

TEST_F(ShellVerbsTest, SetAddsAVerbThatListShows) {
  const TRunResult Set = Tool({"set", "." + ExtArg, "open", "--caption", "Open with Editor",
                               "--command", "editor.exe \"%1\"", "--extended", "--position",
                               "top"});
  ASSERT_EQ(Set.Code, 0) << Set.Err;
  EXPECT_EQ(Set.Err, "");

  // For the current user, in the key Explorer reads: here the extension key, no ProgID.
  const WideString Verb = UserShell + u"\\open";
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, Verb, u""), u"Open with Editor");
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, Verb + u"\\command", u""), u"editor.exe \"%1\"");
  EXPECT_TRUE(HasValue(HKEY_CURRENT_USER, Verb, u"Extended"));
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, Verb, u"Position"), u"Top");

  const nlohmann::json List = ListJson();
  EXPECT_EQ(List.at("ext"), ExtArg);
  EXPECT_EQ(List.at("explorerKey"), "." + ExtArg);
  ASSERT_EQ(List.at("verbs").size(), 1u);
  const nlohmann::json& Open = List.at("verbs")[0];
  EXPECT_EQ(Open.at("name"), "open");
  EXPECT_EQ(Open.at("caption"), "Open with Editor");
  EXPECT_EQ(Open.at("command"), "editor.exe \"%1\"");
  EXPECT_EQ(Open.at("icon"), "");
  EXPECT_EQ(Open.at("extended"), true);
  EXPECT_EQ(Open.at("disabled"), false);
  EXPECT_EQ(Open.at("position"), "top");
  EXPECT_EQ(Open.at("origin"), "user");
  EXPECT_EQ(Open.at("shown"), true);

  const TRunResult Text = Tool({"list", ExtArg, "--scope", "user"});
  ASSERT_EQ(Text.Code, 0) << Text.Err;
  EXPECT_NE(Text.Out.find("\nopen\n  caption  Open with Editor\n"), std::string::npos) << Text.Out;
  EXPECT_NE(Text.Out.find("  options  extended, position top\n"), std::string::npos) << Text.Out;

#ifdef _WIN32
  // What Wine's own registry tool reads back.
  const TRunResult Reg = RunProgram("reg.exe", {"query", "HKCU\\" + U8(Verb)});
  ASSERT_EQ(Reg.Code, 0) << Reg.Err;
  EXPECT_NE(Reg.Out.find("Open with Editor"), std::string::npos) << Reg.Out;
  EXPECT_NE(Reg.Out.find("Extended"), std::string::npos) << Reg.Out;
  EXPECT_NE(Reg.Out.find("Top"), std::string::npos) << Reg.Out;
#endif
}

TEST_F(ShellVerbsTest, SetChangesOnlyWhatIsGiven) {
  PutString(HKEY_CURRENT_USER, UserExt, u"", u"");
  PlantVerb(u"Open", u"Old caption", u"old.exe \"%1\"");
  PutString(HKEY_CURRENT_USER, UserShell + u"\\Open", u"icon", u"");
  PutString(HKEY_CURRENT_USER, UserShell + u"\\Open", u"Extended", u"");
  PutString(HKEY_CURRENT_USER, UserShell + u"\\Open", u"MUIVerb", u"another program's");
  PlantVerb(u"print", u"Print", u"print.exe");
  const std::vector<std::string> Before = Snapshot(HKEY_CURRENT_USER, UserExt);

  // Found without regard to case; only the caption is given.
  const TRunResult Set = Tool({"set", ExtArg, "OPEN", "--caption", "New caption"});
  ASSERT_EQ(Set.Code, 0) << Set.Err;

  // Only the caption's data differs: the same text, UTF-16LE with its NUL, in hex.
  const auto Hex = [](const WideString& Text) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string Out;
    for (const char16_t C : Text + u'\0') {
      for (const int Byte : {C & 0xFF, C >> 8}) {
        Out += Digits[Byte >> 4];
        Out += Digits[Byte & 0xF];
      }
    }
    return Out;
  };
  const std::string Old = Hex(u"Old caption"), New = Hex(u"New caption");
  std::vector<std::string> Expected = Before;
  bool Replaced = false;
  for (auto& Line : Expected) {
    const auto At = Line.find(Old);
    if (At == std::string::npos) continue;
    Line.replace(At, Old.size(), New);
    Replaced = true;
  }
  ASSERT_TRUE(Replaced);
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, UserExt), Expected);
}

// What a new verb on an extension the user's classes do not have yet leaves: the extension key
// without a default value (an empty one would hide the machine's ProgID), and the verb's missing
// values written empty.
TEST_F(ShellVerbsTest, SetOfANewVerbWritesItsMissingValuesEmpty) {
  const TRunResult Set = Tool({"set", ExtArg, "edit", "--command", "ed.exe"});
  ASSERT_EQ(Set.Code, 0) << Set.Err;
  EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, UserExt, u""));
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, UserShell + u"\\edit", u""), u"");
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, UserShell + u"\\edit", u"icon"), u"");
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, UserShell + u"\\edit\\command", u""), u"ed.exe");
  // No option was given: none is written.
  EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, UserShell + u"\\edit", u"Extended"));
  EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, UserShell + u"\\edit", u"LegacyDisable"));
  EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, UserShell + u"\\edit", u"Position"));
}

TEST_F(ShellVerbsTest, SetTurnsOptionsOff) {
  PlantVerb(u"open", u"Open", u"open.exe");
  const WideString Verb = UserShell + u"\\open";
  PutString(HKEY_CURRENT_USER, Verb, u"Extended", u"");
  PutString(HKEY_CURRENT_USER, Verb, u"Position", u"Bottom");

  const TRunResult Set = Tool({"set", ExtArg, "open", "--no-extended", "--position", "none"});
  ASSERT_EQ(Set.Code, 0) << Set.Err;
  EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, Verb, u"Extended"));
  EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, Verb, u"Position"));
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, Verb, u""), u"Open");
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, Verb + u"\\command", u""), u"open.exe");
}

TEST_F(ShellVerbsTest, DisableAndEnableTurnLegacyDisableOnAndOff) {
  PlantVerb(u"Open", u"Open", u"open.exe");
  const WideString Verb = UserShell + u"\\Open";

  const TRunResult Disable = Tool({"disable", ExtArg, "open"});
  ASSERT_EQ(Disable.Code, 0) << Disable.Err;
  EXPECT_TRUE(HasValue(HKEY_CURRENT_USER, Verb, u"LegacyDisable"));
  const nlohmann::json List = ListJson();
  ASSERT_EQ(List.at("verbs").size(), 1u);
  EXPECT_EQ(List.at("verbs")[0].at("disabled"), true);
  EXPECT_EQ(List.at("verbs")[0].at("shown"), false);

  const TRunResult Enable = Tool({"enable", ExtArg, "OPEN"});
  ASSERT_EQ(Enable.Code, 0) << Enable.Err;
  EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, Verb, u"LegacyDisable"));
  EXPECT_EQ(ListJson().at("verbs")[0].at("shown"), true);
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, Verb, u""), u"Open");
}

// An extension whose ProgID is registered: Explorer reads the ProgID's key, and that is where
// `set` writes for the current user.
TEST_F(ShellVerbsTest, WhereNamesTheProgIdAndSetWritesThere) {
  const WideString ProgId = Unique(u"prog");
  PutString(HKEY_CLASSES_ROOT, u"." + Ext, u"", ProgId);
  PutString(HKEY_CLASSES_ROOT, ProgId, u"", u"A file type");

  const TRunResult Where = Tool({"where", ExtArg, "--json"});
  ASSERT_EQ(Where.Code, 0) << Where.Err;
  const nlohmann::json Json = nlohmann::json::parse(Where.Out);
  EXPECT_EQ(Json.at("explorerKey"), U8(ProgId));
  EXPECT_EQ(Json.at("reason"), "progId");
  EXPECT_EQ(Json.at("progId"), U8(ProgId));
  EXPECT_EQ(Json.at("userChoice"), "");
  ASSERT_EQ(Json.at("places").size(), 9u);
  std::optional<std::string> UserExplorer, MachineSystem;
  for (const auto& Place : Json.at("places")) {
    if (Place.at("scope") == "user" && Place.at("target") == "explorer") {
      UserExplorer = Place.at("key");
    }
    if (Place.at("scope") == "machine" && Place.at("target") == "system") {
      MachineSystem = Place.at("key");
    }
  }
  EXPECT_EQ(UserExplorer, "HKEY_CURRENT_USER\\Software\\Classes\\" + U8(ProgId) + "\\shell");
  EXPECT_EQ(MachineSystem,
            "HKEY_LOCAL_MACHINE\\Software\\Classes\\SystemFileAssociations\\." + ExtArg + "\\shell");

  const TRunResult Text = Tool({"where", ExtArg, "--scope", "user", "--target", "explorer"});
  ASSERT_EQ(Text.Code, 0) << Text.Err;
  EXPECT_NE(Text.Out.find("  user explorer: HKEY_CURRENT_USER\\Software\\Classes\\" + U8(ProgId) +
                          "\\shell\n"),
            std::string::npos)
      << Text.Out;
  EXPECT_EQ(Text.Out.find("machine"), std::string::npos) << Text.Out;

  const TRunResult Set = Tool({"set", ExtArg, "view", "--command", "viewer.exe"});
  ASSERT_EQ(Set.Code, 0) << Set.Err;
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, kUserClasses + ProgId + u"\\shell\\view\\command", u""),
            u"viewer.exe");
  EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, UserShell));
}

struct UsageCase {
  const char* Label;
  std::vector<std::string> Args;  // "EXT" stands for the test's extension
};

void PrintTo(const UsageCase& Case, std::ostream* Os) { *Os << Case.Label; }

class ShellVerbsUsageTest : public ShellVerbsTest,
                            public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ShellVerbsUsageTest, ExitsWithTwoAndTheUsageAndWritesNothing) {
  std::vector<std::string> Args = GetParam().Args;
  for (auto& Arg : Args) {
    if (Arg == "EXT") Arg = ExtArg;
  }
  const TRunResult Run = Tool(Args);
  EXPECT_EQ(Run.Code, 2) << Run.Err;
  EXPECT_NE(Run.Err.find("Usage: shellverbs"), std::string::npos) << Run.Err;
  EXPECT_EQ(Run.Out, "");
  EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, UserExt));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellVerbsUsageTest,
    ::testing::Values(
        UsageCase{"NoCommand", {}}, UsageCase{"UnknownCommand", {"remove", "EXT", "open"}},
        UsageCase{"ListWithoutExt", {"list"}}, UsageCase{"ListTwoExts", {"list", "EXT", "txt"}},
        UsageCase{"UnknownScope", {"list", "EXT", "--scope", "global"}},
        UsageCase{"UnknownTarget", {"set", "EXT", "open", "--target", "progid"}},
        UsageCase{"SetWithoutVerb", {"set", "EXT"}},
        UsageCase{"UnknownPosition", {"set", "EXT", "open", "--position", "middle"}},
        UsageCase{"ExtendedBothWays", {"set", "EXT", "open", "--extended", "--no-extended"}},
        UsageCase{"CaptionWithoutText", {"set", "EXT", "open", "--caption"}},
        UsageCase{"UnknownOption", {"set", "EXT", "open", "--colour", "red"}},
        UsageCase{"JsonOnAWrite", {"set", "EXT", "open", "--json"}},
        UsageCase{"DisableWithoutVerb", {"disable", "EXT"}}),
    [](const ::testing::TestParamInfo<UsageCase>& Info) { return Info.param.Label; });

struct RefusedCase {
  const char* Label;
  std::vector<std::string> Args;  // "EXT" the test's extension, "MISSING" a missing file
  // The message the component raises for the same input.
  std::string (*Expected)(const std::string& Missing);
};

void PrintTo(const RefusedCase& Case, std::ostream* Os) { *Os << Case.Label; }

class ShellVerbsRefusedTest : public ShellVerbsTest,
                              public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ShellVerbsRefusedTest, ExitsWithOneAndTheMessageAndWritesNothing) {
  PlantVerb(u"open", u"Open", u"open.exe");
  const std::vector<std::string> Before = Snapshot(HKEY_CURRENT_USER, UserExt);
  const std::string Missing =
      (std::filesystem::temp_directory_path() / ("missing-" + ExtArg + ".ico")).string();
  std::vector<std::string> Args = GetParam().Args;
  for (auto& Arg : Args) {
    if (Arg == "EXT") Arg = ExtArg;
    if (Arg == "MISSING") Arg = Missing;
  }
  const TRunResult Run = Tool(Args);
  EXPECT_EQ(Run.Code, 1) << Run.Err;
  EXPECT_EQ(Run.Err, GetParam().Expected(Missing) + "\n");
  EXPECT_EQ(Run.Out, "");
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, UserExt), Before);
}

std::string NameMessage(const std::string&) {
  TContextMenuItems Items;
  return MessageOf([&] { Items.Add()->SetName(u"a\\b"); });
}
std::string IconMessage(const std::string& Missing) {
  TContextMenuItems Items;
  return MessageOf([&] { Items.Add()->SetIcon(Utf8ToWide(Missing)); });
}
std::string ExtMessage(const std::string&) {
  TContextMenu Menu(nullptr);
  return MessageOf([&] { Menu.SetExt(ShortString(u"p-s")); });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellVerbsRefusedTest,
    ::testing::Values(
        RefusedCase{"NameWithBackslash", {"set", "EXT", "a\\b", "--command", "x"}, NameMessage},
        RefusedCase{"MissingIcon", {"set", "EXT", "new", "--icon", "MISSING"}, IconMessage},
        // The caption alone would pass: a failed check writes nothing.
        RefusedCase{"MissingIconOnAnExistingVerb",
                    {"set", "EXT", "open", "--caption", "Changed", "--icon", "MISSING"},
                    IconMessage},
        RefusedCase{"ExtWithADash", {"set", "p-s", "open", "--command", "x"}, ExtMessage},
        RefusedCase{"ListOfABadExt", {"list", "p-s"}, ExtMessage}),
    [](const ::testing::TestParamInfo<RefusedCase>& Info) { return Info.param.Label; });

TEST_F(ShellVerbsTest, DisableOfAMissingVerbIsRefused) {
  PlantVerb(u"open", u"Open", u"open.exe");
  const std::vector<std::string> Before = Snapshot(HKEY_CURRENT_USER, UserExt);
  const TRunResult Run = Tool({"disable", ExtArg, "print"});
  EXPECT_EQ(Run.Code, 1);
  EXPECT_EQ(Run.Err, "No verb \"print\" in HKEY_CURRENT_USER\\" + U8(UserShell) + ".\n");
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, UserExt), Before);
}

// A name beyond the narrow code page with a control character, given on the command line.
TEST_F(ShellVerbsTest, AWideNameWithAControlCharacterRoundTrips) {
  const WideString Name = u"\u03a9mega\u2192\x1b[2J";
  const TRunResult Set = Tool({"set", ExtArg, U8(Name), "--command", "run.exe"});
  ASSERT_EQ(Set.Code, 0) << Set.Err;
  EXPECT_TRUE(HasKey(HKEY_CURRENT_USER, UserShell + u"\\" + Name + u"\\command"));

  const nlohmann::json List = ListJson();
  ASSERT_EQ(List.at("verbs").size(), 1u);
  EXPECT_EQ(List.at("verbs")[0].at("name"), U8(Name));

  const TRunResult Text = Tool({"list", ExtArg, "--scope", "user"});
  ASSERT_EQ(Text.Code, 0) << Text.Err;
  EXPECT_NE(Text.Out.find("\n\u03a9mega\u2192\\x1b[2J\n"), std::string::npos) << Text.Out;
  EXPECT_EQ(Text.Out.find('\x1b'), std::string::npos);
}

struct EscapeCase {
  const char* Label;
  WideString Name;
  std::string Printed;
};

void PrintTo(const EscapeCase& Case, std::ostream* Os) { *Os << Case.Label; }

class ShellVerbsEscapeTest : public ShellVerbsTest,
                             public ::testing::WithParamInterface<EscapeCase> {};

// Names from the registry cannot move the cursor or fake a line of the listing.
TEST_P(ShellVerbsEscapeTest, ListPrintsTheNameEscaped) {
  PlantVerb(GetParam().Name, u"Caption", u"C:\\tools\\run.exe");
  const TRunResult Text = Tool({"list", ExtArg, "--scope", "user"});
  ASSERT_EQ(Text.Code, 0) << Text.Err;
  EXPECT_NE(Text.Out.find("\n" + GetParam().Printed + "\n  caption  Caption\n"),
            std::string::npos)
      << Text.Out;
  // The backslash is escaped too, so that "\x" in a value is told from an escape.
  EXPECT_NE(Text.Out.find("  command  C:\\\\tools\\\\run.exe\n"), std::string::npos) << Text.Out;
  for (const char C : Text.Out) {
    const auto Byte = static_cast<unsigned char>(C);
    EXPECT_TRUE(Byte >= 0x20 || Byte == '\n') << "control byte " << int(Byte);
  }
  // The JSON holds the name itself.
  const nlohmann::json List = ListJson();
  ASSERT_EQ(List.at("verbs").size(), 1u);
  EXPECT_EQ(List.at("verbs")[0].at("name"), U8(GetParam().Name));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellVerbsEscapeTest,
    ::testing::Values(EscapeCase{"Escape", u"a\x1b[1Ab", "a\\x1b[1Ab"},
                      EscapeCase{"NewLine", u"a\nopen", "a\\x0aopen"},
                      EscapeCase{"CarriageReturn", u"a\rb", "a\\x0db"},
                      EscapeCase{"Delete", u"a\x7f", "a\\x7f"},
                      EscapeCase{"C1NextLine", u"a\u0085b", "a\\x85b"},
                      EscapeCase{"Greek", u"\u03b1\u03b2", "\u03b1\u03b2"},
                      // Text the registry holds but UTF-8 cannot: the replacement character.
                      EscapeCase{"UnpairedSurrogate", u"a\xd800" u"b", "a\xef\xbf\xbd" "b"}),
    [](const ::testing::TestParamInfo<EscapeCase>& Info) { return Info.param.Label; });

struct PlaceCase {
  const char* Label;
  std::vector<std::string> Args;
  TRootKey Root;
  // Below Software\Classes; "EXT" stands for the extension key.
  std::string Key;
};

void PrintTo(const PlaceCase& Case, std::ostream* Os) { *Os << Case.Label; }

class ShellVerbsRestoreTest : public ShellVerbsTest,
                              public ::testing::WithParamInterface<PlaceCase> {
 protected:
  TRunResult ToolIn(std::vector<std::string> Args, const std::string& Input = {}) {
    Args.insert(Args.end(), GetParam().Args.begin(), GetParam().Args.end());
    return Tool(Args, Input);
  }
  std::vector<std::string> Keys() {
    std::string Key = GetParam().Key;
    Key.replace(Key.find("EXT"), 3, "." + ExtArg);
    return Snapshot(GetParam().Root, kUserClasses + Utf8ToWide(Key));
  }
};

// A backup made by export and restored by import, piped through standard output and input:
// the file alone tells the import where its keys go.
TEST_P(ShellVerbsRestoreTest, ExportPipedIntoImportRestoresTheKeys) {
  const std::string Wide = U8(u"\u03a9pen");
  ASSERT_EQ(ToolIn({"set", ExtArg, Wide, "--caption", "Open", "--command", "open.exe \"%1\"",
                    "--extended"})
                .Code,
            0);
  ASSERT_EQ(ToolIn({"set", ExtArg, "print", "--command", "print.exe", "--position", "bottom"})
                .Code,
            0);
  const std::vector<std::string> Before = Keys();
  ASSERT_FALSE(Before.empty());

  const TRunResult Export = ToolIn({"export", ExtArg, "-"});
  ASSERT_EQ(Export.Code, 0) << Export.Err;
  // The system's registry editor's format: UTF-16LE with its byte-order mark.
  ASSERT_GE(Export.Out.size(), 2u);
  EXPECT_EQ(Export.Out.substr(0, 2), "\xff\xfe");

  ASSERT_EQ(ToolIn({"set", ExtArg, Wide, "--caption", "Changed", "--command", "other.exe"}).Code,
            0);
  ASSERT_NE(Keys(), Before);

  const TRunResult Import = Tool({"import", "-"}, Export.Out);
  ASSERT_EQ(Import.Code, 0) << Import.Err;
  EXPECT_EQ(Keys(), Before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShellVerbsRestoreTest,
    ::testing::Values(
        PlaceCase{"User", {}, HKEY_CURRENT_USER, "EXT"},
        PlaceCase{"UserSystem",
                  {"--target", "system"},
                  HKEY_CURRENT_USER,
                  "SystemFileAssociations\\EXT"},
        PlaceCase{"Machine", {"--scope", "machine"}, HKEY_LOCAL_MACHINE, "EXT"}),
    [](const ::testing::TestParamInfo<PlaceCase>& Info) { return Info.param.Label; });

// The .reg files in a folder, by name.
std::vector<std::filesystem::path> RegFilesIn(const std::filesystem::path& Folder) {
  std::vector<std::filesystem::path> Files;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
    if (Entry.path().extension() == ".reg") Files.push_back(Entry.path());
  }
  std::sort(Files.begin(), Files.end());
  return Files;
}

std::string Contents(const std::filesystem::path& File) {
  std::ifstream In(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// A command that writes first backs up what it is about to change.
TEST_F(ShellVerbsTest, WritingCommandsBackUpFirstIntoTheBackupFolder) {
  const std::filesystem::path Folder =
      std::filesystem::temp_directory_path() / ("shellverbs-backups-" + ExtArg);
  std::filesystem::create_directories(Folder);
  struct RemoveFolder {
    std::filesystem::path Path;
    ~RemoveFolder() {
      std::error_code Ignored;
      std::filesystem::remove_all(Path, Ignored);
    }
  } Cleanup{Folder};
  const std::filesystem::path Saved = Folder / "saved.reg";
  PlantVerb(u"open", u"Open", u"open.exe");

  std::vector<std::string> Expected;
  const auto Step = [&](std::vector<std::string> Args) {
    const TRunResult State = Tool({"export", ExtArg, "-"});
    ASSERT_EQ(State.Code, 0) << State.Err;
    Expected.push_back(State.Out);
    Args.push_back("--backup-folder");
    Args.push_back(Folder.string());
    const TRunResult Run = Tool(Args);
    ASSERT_EQ(Run.Code, 0) << Run.Err;
  };
  ASSERT_EQ(Tool({"export", ExtArg, Saved.string()}).Code, 0);
  Step({"set", ExtArg, "open", "--caption", "Changed"});
  Step({"disable", ExtArg, "open"});
  Step({"enable", ExtArg, "open"});
  Step({"import", Saved.string()});

  std::vector<std::string> Backups;
  for (const auto& File : RegFilesIn(Folder)) {
    if (File != Saved) Backups.push_back(Contents(File));
  }
  std::sort(Backups.begin(), Backups.end());
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Backups, Expected);
  // The import restored the saved caption.
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, UserShell + u"\\open", u""), u"Open");
}

TEST_F(ShellVerbsTest, ImportOfAKeyOutsideTheExtensionIsRefusedWhole) {
  PlantVerb(u"open", u"Open", u"open.exe");
  const std::vector<std::string> Before = Snapshot(HKEY_CURRENT_USER, UserExt);
  const std::string File = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" +
                           U8(UserShell) + "\\open]\r\n@=\"Changed\"\r\n\r\n" +
                           "[HKEY_CURRENT_USER\\Software\\Other" + ExtArg + "]\r\n@=\"x\"\r\n";
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  Menu.SetScope(TContextMenuScope::User);
  const std::string Expected = MessageOf([&] { Menu.ImportFromBytes(File); });

  const TRunResult Run = Tool({"import", "-"}, File);
  EXPECT_EQ(Run.Code, 1);
  EXPECT_EQ(Run.Err, Expected + "\n");
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, UserExt), Before);
  EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, u"Software\\Other" + Ext));
}

TEST_F(ShellVerbsTest, HelpAndVersionExitWithZero) {
  TContextMenu Menu(nullptr);
  const TRunResult Version = Tool({"--version"});
  EXPECT_EQ(Version.Code, 0);
  EXPECT_EQ(Version.Out, U8(Menu.About().Component().ToWide()) + " " +
                             U8(FloatToStr(Menu.About().Version())) + "\n");

  const TRunResult Help = Tool({"list", "--help"});
  EXPECT_EQ(Help.Code, 0);
  EXPECT_NE(Help.Out.find("Usage: shellverbs list"), std::string::npos) << Help.Out;
  for (const char* Field : {"\"explorerKey\"", "\"origin\"", "\"shown\"", "\"position\""}) {
    EXPECT_NE(Help.Out.find(Field), std::string::npos) << Field;
  }
}

}  // namespace
}  // namespace quorvane::test
