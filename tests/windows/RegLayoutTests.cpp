// What a save leaves in the registry, read back by the system's own reg.exe rather than by our
// accessor: the layout is checked by a program that shares no code with us.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "component/uFileCtrls.h"
#include "platform/classes/Forms.h"
#include "tests/support/TestRegistry.h"

namespace {

// Key path -> value name -> (type, data), as "reg query <key> /s" lists them.
using Values = std::map<std::string, std::pair<std::string, std::string>>;
using Layout = std::map<std::string, Values>;

std::string Ascii(const WideString& S) { return std::string(S.begin(), S.end()); }

// Runs reg.exe; its output uses the console's code page, plain ASCII for the names used here.
std::string RunReg(const std::string& Arguments) {
  const std::string Command = "reg.exe " + Arguments + " 2>&1";
  FILE* Pipe = _popen(Command.c_str(), "rb");
  if (Pipe == nullptr) return {};
  std::string Out;
  char Buffer[4096];
  std::size_t Got;
  while ((Got = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0) Out.append(Buffer, Got);
  _pclose(Pipe);
  return Out;
}

std::string Trim(std::string S) {
  while (!S.empty() && (S.back() == '\r' || S.back() == ' ')) S.pop_back();
  return S;
}

// Key lines start with the hive's name; value lines are indented and hold name, type and data
// separated by four spaces.
Layout ParseQuery(const std::string& Output) {
  Layout Result;
  std::string Key;
  std::size_t Start = 0;
  while (Start < Output.size()) {
    std::size_t End = Output.find('\n', Start);
    if (End == std::string::npos) End = Output.size();
    std::string Line = Output.substr(Start, End - Start);
    Start = End + 1;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.rfind("HKEY_", 0) == 0) {
      Key = Line;
      Result[Key];
    } else if (Line.rfind("    ", 0) == 0 && !Key.empty()) {
      const std::string Fields = Line.substr(4);
      const std::size_t TypeAt = Fields.find("    ");
      if (TypeAt == std::string::npos) continue;
      const std::size_t DataAt = Fields.find("    ", TypeAt + 4);
      const std::string Type = Trim(Fields.substr(TypeAt + 4, DataAt - (TypeAt + 4)));
      const std::string Data = DataAt == std::string::npos ? "" : Trim(Fields.substr(DataAt + 4));
      Result[Key][Fields.substr(0, TypeAt)] = {Type, Data};
    }
  }
  return Result;
}

TEST(RegLayout, SaveLeavesTheDocumentedLayoutAsRegExeShowsIt) {
  TestRegistry Store;
  const WideString Ext = Store.UniqueName(u"qvreg");
  const std::string Icon = Ascii(ExeFileName());
  ASSERT_FALSE(Icon.empty());
  {
    TContextMenu Menu(nullptr);
    Menu.SetExt(ShortString(Ext));
    Menu.SetAlias(ShortString(u"QvAlias1"));
    auto& Open = *Menu.Items().Add();
    Open.SetName(u"open");
    Open.SetCaption(ShortString(u"Open it"));
    Open.SetCommand(AnsiString(u"qvedit.exe \"%1\""));
    Open.SetIcon(ExeFileName());
    auto& Print = *Menu.Items().Add();
    Print.SetName(u"Print");
    Print.SetCaption(ShortString(u"Print"));
    Print.SetCommand(AnsiString(u"qvprint.exe /q %1"));
    Menu.SaveToRegistry();
  }

  const std::string Root = "HKEY_CLASSES_ROOT\\." + Ascii(Ext);
  const std::string Output = RunReg("query \"HKCR\\." + Ascii(Ext) + "\" /s");
  const Layout Expected = {
      {Root, {{"(Default)", {"REG_SZ", "QvAlias1"}}}},
      {Root + "\\shell", {}},
      {Root + "\\shell\\open", {{"(Default)", {"REG_SZ", "Open it"}}, {"icon", {"REG_SZ", Icon}}}},
      {Root + "\\shell\\open\\command", {{"(Default)", {"REG_SZ", "qvedit.exe \"%1\""}}}},
      {Root + "\\shell\\Print", {{"(Default)", {"REG_SZ", "Print"}}, {"icon", {"REG_SZ", ""}}}},
      {Root + "\\shell\\Print\\command", {{"(Default)", {"REG_SZ", "qvprint.exe /q %1"}}}},
  };
  EXPECT_EQ(ParseQuery(Output), Expected) << Output;
}

TEST(RegLayout, TheParserSeesWhatRegExeListsOfAPlantedKey) {
  // Guards the check above against a parser that reads nothing: a layout written by reg.exe
  // itself must come back as written.
  TestRegistry Store;
  const std::string Key = "HKCR\\." + Ascii(Store.UniqueName(u"qvplant"));
  RunReg("add \"" + Key + "\\a\" /v x /t REG_DWORD /d 7 /f");
  RunReg("add \"" + Key + "\" /ve /d hello /f");
  const Layout Got = ParseQuery(RunReg("query \"" + Key + "\" /s"));
  const std::string Root = "HKEY_CLASSES_ROOT" + Key.substr(4);
  const Layout Expected = {{Root, {{"(Default)", {"REG_SZ", "hello"}}}},
                           {Root + "\\a", {{"x", {"REG_DWORD", "0x7"}}}}};
  EXPECT_EQ(Got, Expected);
}

}  // namespace
