// Finding the verbs that removed programs left behind: the program of a command line, where it
// is found, whether an icon's file exists, and the problems of a menu's verbs. Every folder is
// made at run time, so the same cases run on Linux and under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "component/VerbDoctor.h"
#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"
#include "platform/classes/SysUtils.h"
#include "tests/support/TestRegistry.h"

namespace fs = std::filesystem;

// Beside the enumeration, where the test framework looks for it.
static void PrintTo(TProgramStatus Status, std::ostream* Os) {
  constexpr const char* Names[] = {"AbsolutePath", "SearchPath", "AppPaths", "Missing",
                                   "NoProgram"};
  *Os << Names[static_cast<int>(Status)];
}

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Sets a variable of the process's environment for one test, and puts back what it was.
class ScopedVariable {
 public:
  ScopedVariable(const char* AName, const WideString& Value) : FName(AName) {
#ifdef _WIN32
    if (const wchar_t* Old = _wgetenv(Wide().c_str())) FOld = WideString(Old, Old + wcslen(Old));
#else
    if (const char* Old = std::getenv(AName)) FOld = Utf8ToWide(Old);
#endif
    Set(Value);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() {
    if (FOld) {
      Set(*FOld);
    } else {
#ifdef _WIN32
      _wputenv_s(Wide().c_str(), L"");
#else
      ::unsetenv(FName.c_str());
#endif
    }
  }

 private:
  std::wstring Wide() const { return std::wstring(FName.begin(), FName.end()); }
  void Set(const WideString& Value) {
#ifdef _WIN32
    _wputenv_s(Wide().c_str(), std::wstring(Value.begin(), Value.end()).c_str());
#else
    ::setenv(FName.c_str(), WideToUtf8(Value).c_str(), 1);
#endif
  }

  std::string FName;
  std::optional<WideString> FOld;
};

// A program registered under App Paths for one test; the store of the test's registry holds it
// off Windows, and it is deleted again on Windows.
class ScopedAppPath {
 public:
  ScopedAppPath(TRootKey ARoot, const WideString& AName, const WideString& APath, bool AExpand)
      : FRoot(ARoot), FKey(WideString(AppPathsKey) + u"\\" + AName) {
    TRegistry Reg;
    Reg.SetRootKey(FRoot);
    if (!Reg.OpenKey(FKey, true)) throw Exception(u"cannot create " + FKey);
    if (AExpand) {
      Reg.WriteExpandString(u"", APath);
    } else {
      Reg.WriteString(u"", APath);
    }
  }
  ScopedAppPath(const ScopedAppPath&) = delete;
  ScopedAppPath& operator=(const ScopedAppPath&) = delete;
  ~ScopedAppPath() {
    TRegistry Reg;
    Reg.SetRootKey(FRoot);
    static_cast<void>(Reg.DeleteKey(FKey));
  }

 private:
  TRootKey FRoot;
  WideString FKey;
};

// The test's registry and a folder of its own, removed when the test ends.
class DoctorFixture {
 public:
  DoctorFixture() {
    std::random_device Random;
    FDir = fs::temp_directory_path() / ("quorvane-doctor-" + std::to_string(Random()));
    fs::create_directories(FDir);
    FName = FRegistry.UniqueName(u"qvdoc");
  }
  DoctorFixture(const DoctorFixture&) = delete;
  DoctorFixture& operator=(const DoctorFixture&) = delete;
  ~DoctorFixture() {
    std::error_code Ignored;
    fs::remove_all(FDir, Ignored);
  }

  // The text with {dir} as the folder and {name} as a name unique to the test; a backslash of
  // the text itself becomes the system's separator.
  [[nodiscard]] WideString Text(std::u16string_view ATemplate) const {
    WideString T(ATemplate);
    if (!kWindows) {
      for (char16_t& C : T) {
        if (C == u'\\') C = u'/';
      }
    }
    Replace(T, u"{dir}", FDir.u16string());
    Replace(T, u"{name}", FName);
    return T;
  }

  // Makes the file (its folders too), executable or not.
  void Make(std::u16string_view ARelative, bool AExecutable = true) const {
    const fs::path Path(Text(u"{dir}\\" + WideString(ARelative)));
    fs::create_directories(Path.parent_path());
    std::ofstream(Path) << "program\n";
    using P = fs::perms;
    fs::permissions(Path, AExecutable ? P::owner_all : P::owner_read | P::owner_write);
  }

 private:
  static void Replace(WideString& T, std::u16string_view What, const WideString& With) {
    for (std::size_t At = T.find(What); At != WideString::npos;
         At = T.find(What, At + With.size())) {
      T.replace(At, What.size(), With);
    }
  }

  TestRegistry FRegistry;
  fs::path FDir;
  WideString FName;
};

TEST(ProgramOfCommand, TakesTheFirstWordQuotedOrNotAfterExpanding) {
  const ScopedVariable Folder("QVDOCTORSPACED", u"C:\\A B");
  struct Case {
    const char16_t* Command;
    const char16_t* Program;
    std::vector<WideString> Candidates;
  };
  const Case Cases[] = {
      {u"\"C:\\Program Files\\Tool\\tool.exe\" \"%1\"",
       u"C:\\Program Files\\Tool\\tool.exe",
       {u"C:\\Program Files\\Tool\\tool.exe"}},
      {u"notepad.exe %1", u"notepad.exe", {u"notepad.exe", u"notepad.exe %1"}},
      {u"C:\\Tools\\t.exe /x", u"C:\\Tools\\t.exe", {u"C:\\Tools\\t.exe", u"C:\\Tools\\t.exe /x"}},
      {u"  C:\\Program Files\\Tool\\tool.exe\t %1 ",
       u"C:\\Program",
       {u"C:\\Program", u"C:\\Program Files\\Tool\\tool.exe",
        u"C:\\Program Files\\Tool\\tool.exe\t %1"}},
      {u"tool.exe", u"tool.exe", {u"tool.exe"}},
      {u"\"C:\\Open\\x.exe %1", u"C:\\Open\\x.exe %1", {u"C:\\Open\\x.exe %1"}},
      // Expanded before it is split, as the shell runs an expandable command.
      {u"%QVDOCTORSPACED%\\x.exe %1",
       u"C:\\A",
       {u"C:\\A", u"C:\\A B\\x.exe", u"C:\\A B\\x.exe %1"}},
      {u"\"%QVDOCTORSPACED%\\x.exe\"", u"C:\\A B\\x.exe", {u"C:\\A B\\x.exe"}},
      {u"\"\" %1", u"", {}},
      {u"", u"", {}},
      {u" \t ", u"", {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(WideToUtf8(C.Command));
    EXPECT_EQ(ProgramOfCommand(C.Command), C.Program);
    EXPECT_EQ(ProgramCandidates(C.Command), C.Candidates);
  }
}

// One case of a command line's program: the files, variables and registrations around it,
// and what the lookup decides.
struct ProgramCase {
  const char* Label;
  friend void PrintTo(const ProgramCase& C, std::ostream* Os) { *Os << C.Label; }
  const char16_t* Command;
  std::vector<std::pair<const char16_t*, bool>> Files;  // below {dir}; executable or not
  TProgramStatus Status;
  // Not checked when nullptr (the system's own folder).
  const char16_t* Program;
  // The file it is found as; nullptr for one not known in advance (the system's).
  const char16_t* Path = nullptr;
  // The status off Windows when it differs.
  std::optional<TProgramStatus> ElsewhereStatus = std::nullopt;
  // QVDOCTORDIR's value; {dir}\bin goes first on PATH when OnPath.
  const char16_t* Variable = nullptr;
  bool OnPath = false;
  // A registration under App Paths for {name}.exe, in the hive given.
  TRootKey AppPathsRoot = 0;
  const char16_t* AppPath = nullptr;
  bool AppPathExpand = false;
};

class ProgramTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramTest, FindsTheProgramWhereTheSystemWould) {
  const ProgramCase& C = GetParam();
  const DoctorFixture Fixture;
  for (const auto& [File, Executable] : C.Files) Fixture.Make(File, Executable);
  std::optional<ScopedVariable> Variable;
  if (C.Variable) Variable.emplace("QVDOCTORDIR", Fixture.Text(C.Variable));
  std::optional<ScopedVariable> Path;
  if (C.OnPath) {
    const char* Old = std::getenv("PATH");
    Path.emplace("PATH", Fixture.Text(u"{dir}\\bin") + (kWindows ? u";" : u":") +
                             (Old ? Utf8ToWide(Old) : WideString()));
  }
  std::optional<ScopedAppPath> Registered;
  if (C.AppPath) {
    Registered.emplace(C.AppPathsRoot, Fixture.Text(u"{name}.exe"), Fixture.Text(C.AppPath),
                       C.AppPathExpand);
  }

  const TProgramCheck Check = FindProgram(Fixture.Text(C.Command));
  const TProgramStatus Expected = kWindows ? C.Status : C.ElsewhereStatus.value_or(C.Status);
  EXPECT_EQ(Check.Status, Expected);
  if (C.Program) {
    EXPECT_EQ(Check.Program, Fixture.Text(C.Program));
  }
  const bool Found = Expected == TProgramStatus::AbsolutePath ||
                     Expected == TProgramStatus::SearchPath || Expected == TProgramStatus::AppPaths;
  if (!Found) {
    EXPECT_TRUE(Check.Path.empty()) << WideToUtf8(Check.Path);
    return;
  }
  ASSERT_TRUE(FileExists(Check.Path)) << WideToUtf8(Check.Path);
  // The system may spell the folder another way (case, short names): compare the files.
  if (C.Path) {
    EXPECT_TRUE(fs::equivalent(fs::path(Check.Path), fs::path(Fixture.Text(C.Path))))
        << WideToUtf8(Check.Path);
  }
}

using S = TProgramStatus;
const ProgramCase kProgramCases[] = {
    {"MissingBareName", u"{name}.exe \"%1\"", {}, S::Missing, u"{name}.exe"},
    {"MissingPath", u"{dir}\\Gone\\tool.exe /x", {}, S::Missing, u"{dir}\\Gone\\tool.exe"},
    {"QuotedPathWithSpaces",
     u"\"{dir}\\My Tools\\tool.exe\" \"%1\"",
     {{u"My Tools\\tool.exe", true}},
     S::AbsolutePath,
     u"{dir}\\My Tools\\tool.exe",
     u"{dir}\\My Tools\\tool.exe"},
    {"QuotedPathWithSpacesMissing",
     u"\"{dir}\\My Tools\\gone.exe\" \"%1\"",
     {{u"My Tools\\tool.exe", true}},
     S::Missing,
     u"{dir}\\My Tools\\gone.exe"},
    {"UnquotedPathWithSpaces",
     u"{dir}\\My Tools\\tool.exe %1",
     {{u"My Tools\\tool.exe", true}},
     S::AbsolutePath,
     u"{dir}\\My Tools\\tool.exe",
     u"{dir}\\My Tools\\tool.exe"},
    // Named by what it meant to start, not by "{dir}\My".
    {"UnquotedPathWithSpacesMissing",
     u"{dir}\\My Tools\\gone.exe %1",
     {{u"My Tools\\tool.exe", true}},
     S::Missing,
     u"{dir}\\My Tools\\gone.exe"},
    // The system starts the first stretch that exists, with ".exe" appended.
    {"UnquotedShorterStretchWins",
     u"{dir}\\My Tools\\tool.exe %1",
     {{u"My Tools\\tool.exe", true}, {u"My.exe", true}},
     S::AbsolutePath,
     u"{dir}\\My",
     u"{dir}\\My.exe"},
    {"PathWithoutExtension",
     u"{dir}\\tool /x",
     {{u"tool.exe", true}},
     S::AbsolutePath,
     u"{dir}\\tool",
     u"{dir}\\tool.exe"},
    {"PathIsAFolder", u"{dir}\\bin %1", {{u"bin\\x.exe", true}}, S::Missing, u"{dir}\\bin"},
    {"VariableNamesTheFolder",
     u"\"%QVDOCTORDIR%\\tool.exe\" \"%1\"",
     {{u"tool.exe", true}},
     S::AbsolutePath,
     u"{dir}\\tool.exe",
     u"{dir}\\tool.exe",
     std::nullopt,
     u"{dir}"},
    {"VariableWithSpacesUnquoted",
     u"%QVDOCTORDIR%\\tool.exe %1",
     {{u"My Tools\\tool.exe", true}},
     S::AbsolutePath,
     u"{dir}\\My Tools\\tool.exe",
     u"{dir}\\My Tools\\tool.exe",
     std::nullopt,
     u"{dir}\\My Tools"},
    {"VariableNamesAMissingFolder",
     u"\"%QVDOCTORDIR%\\tool.exe\"",
     {{u"tool.exe", true}},
     S::Missing,
     u"{dir}\\Gone\\tool.exe",
     nullptr,
     std::nullopt,
     u"{dir}\\Gone"},
    {"OnTheSearchPath",
     u"{name}.exe \"%1\"",
     {{u"bin\\{name}.exe", true}},
     S::SearchPath,
     u"{name}.exe",
     u"{dir}\\bin\\{name}.exe",
     std::nullopt,
     nullptr,
     true},
    {"OnTheSearchPathWithoutExtension",
     u"{name} \"%1\"",
     {{u"bin\\{name}.exe", true}},
     S::SearchPath,
     u"{name}",
     u"{dir}\\bin\\{name}.exe",
     std::nullopt,
     nullptr,
     true},
    // Only an executable file starts from PATH off Windows.
    {"OnTheSearchPathNotExecutable",
     u"{name}.exe",
     {{u"bin\\{name}.exe", false}},
     S::SearchPath,
     u"{name}.exe",
     u"{dir}\\bin\\{name}.exe",
     S::Missing,
     nullptr,
     true},
    {"NotOnTheSearchPath", u"{name}.exe", {{u"{name}.exe", true}}, S::Missing, u"{name}.exe"},
    {"AppPathsOfTheUser",
     u"{name}.exe \"%1\"",
     {{u"Apps\\real.exe", true}},
     S::AppPaths,
     u"{name}.exe",
     u"{dir}\\Apps\\real.exe",
     std::nullopt,
     nullptr,
     false,
     HKEY_CURRENT_USER,
     u"\"{dir}\\Apps\\real.exe\""},
    {"AppPathsOfTheMachineExpanded",
     u"{name} \"%1\"",
     {{u"Apps\\real.exe", true}},
     S::AppPaths,
     u"{name}",
     u"{dir}\\Apps\\real.exe",
     std::nullopt,
     u"{dir}",
     false,
     HKEY_LOCAL_MACHINE,
     u"%QVDOCTORDIR%\\Apps\\real.exe",
     true},
    {"AppPathsOfARemovedProgram",
     u"{name}.exe \"%1\"",
     {},
     S::Missing,
     u"{name}.exe",
     nullptr,
     std::nullopt,
     nullptr,
     false,
     HKEY_CURRENT_USER,
     u"{dir}\\Apps\\real.exe"},
    {"EmptyCommand", u"", {}, S::NoProgram, u""},
    {"WhiteSpaceOnly", u"  \t", {}, S::NoProgram, u""},
    // The system's own programs, which exist under Wine as on Windows.
    {"SystemProgramByName",
     u"notepad.exe %1",
     {},
     S::SearchPath,
     u"notepad.exe",
     nullptr,
     S::Missing},
    {"SystemProgramByVariable",
     u"%SystemRoot%\\system32\\notepad.exe %1",
     {},
     S::AbsolutePath,
     kWindows ? nullptr : u"%SystemRoot%\\system32\\notepad.exe",
     nullptr,
     S::Missing},
};

INSTANTIATE_TEST_SUITE_P(Programs, ProgramTest, ::testing::ValuesIn(kProgramCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

struct IconCase {
  const char* Label;
  friend void PrintTo(const IconCase& C, std::ostream* Os) { *Os << C.Label; }
  const char16_t* Icon;
  TIconStatus Status;
  // Not checked when nullptr (the system's own folder).
  const char16_t* File;
  std::optional<TIconStatus> ElsewhereStatus = std::nullopt;
};

class IconTest : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconTest, FindsTheIconsFileAfterExpanding) {
  const IconCase& C = GetParam();
  const DoctorFixture Fixture;
  Fixture.Make(u"Icons\\app.ico");
  Fixture.Make(u"Icons\\a,1");
  const ScopedVariable Variable("QVDOCTORDIR", Fixture.Text(u"{dir}"));
  const TIconCheck Check = CheckIconLocation(Fixture.Text(C.Icon));
  EXPECT_EQ(Check.Status, kWindows ? C.Status : C.ElsewhereStatus.value_or(C.Status));
  if (C.File) {
    EXPECT_EQ(Check.File, Fixture.Text(C.File));
  }
}

const IconCase kIconCases[] = {
    {"NoIcon", u"", TIconStatus::NoIcon, u""},
    {"QuotedFileWithIndex", u"\"{dir}\\Icons\\app.ico\",3", TIconStatus::Found,
     u"{dir}\\Icons\\app.ico"},
    {"FileWithNegativeIndex", u"{dir}\\Icons\\app.ico,-3", TIconStatus::Found,
     u"{dir}\\Icons\\app.ico"},
    {"MissingFile", u"{dir}\\Icons\\gone.ico,-3", TIconStatus::Missing, u"{dir}\\Icons\\gone.ico"},
    {"MissingQuotedFile", u"\"{dir}\\Gone\\app.ico\",0", TIconStatus::Missing,
     u"{dir}\\Gone\\app.ico"},
    {"CommaInTheFileName", u"{dir}\\Icons\\a,1", TIconStatus::Found, u"{dir}\\Icons\\a,1"},
    {"VariableNamesTheFolder", u"%QVDOCTORDIR%\\Icons\\app.ico,0", TIconStatus::Found,
     u"{dir}\\Icons\\app.ico"},
    {"VariableNamesAMissingFile", u"%QVDOCTORDIR%\\Icons\\gone.ico", TIconStatus::Missing,
     u"{dir}\\Icons\\gone.ico"},
    {"SystemLibraryByVariable", u"%SystemRoot%\\System32\\shell32.dll,-3", TIconStatus::Found,
     nullptr, TIconStatus::Missing},
    {"SystemLibraryByName", u"shell32.dll,4", TIconStatus::Found, u"shell32.dll",
     TIconStatus::Missing},
};

INSTANTIATE_TEST_SUITE_P(Icons, IconTest, ::testing::ValuesIn(kIconCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST(VerbProblems, NameTheMissingProgramThenTheMissingIcon) {
  const DoctorFixture Fixture;
  Fixture.Make(u"tool.exe");
  Fixture.Make(u"app.ico");
  const WideString Gone = Fixture.Text(u"{dir}\\Removed\\tool.exe");
  const WideString GoneIcon = Fixture.Text(u"{dir}\\Removed\\tool.ico");
  const WideString Tool = Fixture.Text(u"\"{dir}\\tool.exe\" \"%1\"");
  const WideString Icon = Fixture.Text(u"{dir}\\app.ico,0");

  const auto Both = VerbProblems(u"open", u"\"" + Gone + u"\" \"%1\"", GoneIcon + u",2");
  ASSERT_EQ(Both.size(), 2u);
  EXPECT_EQ(Both[0].Kind, TVerbProblem::TKind::ProgramMissing);
  EXPECT_EQ(Both[0].Verb, u"open");
  EXPECT_EQ(Both[0].Detail, Gone);
  EXPECT_EQ(Both[1].Kind, TVerbProblem::TKind::IconMissing);
  EXPECT_EQ(Both[1].Verb, u"open");
  EXPECT_EQ(Both[1].Detail, GoneIcon);

  EXPECT_TRUE(VerbProblems(u"open", Tool, Icon).empty());
  EXPECT_TRUE(VerbProblems(u"open", Tool, u"").empty());

  const auto IconOnly = VerbProblems(u"edit", Tool, GoneIcon);
  ASSERT_EQ(IconOnly.size(), 1u);
  EXPECT_EQ(IconOnly[0].Kind, TVerbProblem::TKind::IconMissing);

  // Without a command line the verb is carried out another way: never a stale program.
  const auto NoCommand = VerbProblems(u"more", u"", GoneIcon);
  ASSERT_EQ(NoCommand.size(), 1u);
  EXPECT_EQ(NoCommand[0].Kind, TVerbProblem::TKind::IconMissing);

  const TVerbCheck Check = CheckVerb(u"open", Tool, Icon);
  EXPECT_EQ(Check.Verb, u"open");
  EXPECT_EQ(Check.Program.Status, TProgramStatus::AbsolutePath);
  EXPECT_EQ(Check.Icon.Status, TIconStatus::Found);
}

TEST(VerbProblems, OfAMenuCheckTheVerbsWithACommandLineInOrder) {
  const DoctorFixture Fixture;
  Fixture.Make(u"tool.exe");
  Fixture.Make(u"Removed\\tool.ico");
  TContextMenu Menu(nullptr);
  const auto Add = [&Menu](const WideString& Name, const WideString& Command,
                           const WideString& Icon) {
    TContextMenuItem* Item = Menu.Items().Add();
    Item->SetName(Name);
    Item->SetCommand(AnsiString(Command));
    Item->SetIcon(Icon);
  };
  Add(u"open", Fixture.Text(u"\"{dir}\\tool.exe\" \"%1\""), u"");
  Add(u"stale", Fixture.Text(u"\"{dir}\\Removed\\tool.exe\" \"%1\""),
      Fixture.Text(u"{dir}\\Removed\\tool.ico,0"));
  Add(u"submenu", u"", u"");
  Add(u"blank", u"   ", u"");
  Add(u"print", Fixture.Text(u"{dir}\\tool.exe /p \"%1\""),
      Fixture.Text(u"{dir}\\Removed\\tool.ico"));
  // The program was removed with its icon.
  fs::remove(fs::path(Fixture.Text(u"{dir}\\Removed\\tool.ico")));

  const std::vector<TVerbCheck> Checks = CheckVerbs(Menu.Items());
  ASSERT_EQ(Checks.size(), 3u);
  EXPECT_EQ(Checks[0].Verb, u"open");
  EXPECT_EQ(Checks[1].Verb, u"stale");
  EXPECT_EQ(Checks[2].Verb, u"print");
  EXPECT_EQ(Checks[2].Program.Status, TProgramStatus::AbsolutePath);

  const std::vector<TVerbProblem> Problems = VerbProblems(Menu.Items());
  ASSERT_EQ(Problems.size(), 3u);
  EXPECT_EQ(Problems[0].Kind, TVerbProblem::TKind::ProgramMissing);
  EXPECT_EQ(Problems[0].Verb, u"stale");
  EXPECT_EQ(Problems[0].Detail, Fixture.Text(u"{dir}\\Removed\\tool.exe"));
  EXPECT_EQ(Problems[1].Kind, TVerbProblem::TKind::IconMissing);
  EXPECT_EQ(Problems[1].Verb, u"stale");
  EXPECT_EQ(Problems[1].Detail, Fixture.Text(u"{dir}\\Removed\\tool.ico"));
  EXPECT_EQ(Problems[2].Kind, TVerbProblem::TKind::IconMissing);
  EXPECT_EQ(Problems[2].Verb, u"print");

  // A verb whose program is there stays, whatever its icon.
  EXPECT_EQ(StaleVerbs(Menu.Items()), std::vector<WideString>{u"stale"});
}

}  // namespace

namespace {

void PutText(const WideString& AKey, const WideString& AName, const WideString& AValue) {
  TRegistry Reg;
  Reg.SetRootKey(HKEY_CLASSES_ROOT);
  if (!Reg.OpenKey(AKey, true)) throw Exception(u"cannot create " + AKey);
  Reg.WriteString(AName, AValue);
}

// Verbs read by the AllVerbs load: the command line exactly as stored, letters beyond the
// narrow code page included, and what the verb is. A submenu and a COM verb run no command
// line, also when a command key is left below them.
TEST(VerbProblems, OfLoadedVerbsUseTheStoredCommandAndTheKind) {
  const DoctorFixture Fixture;
  Fixture.Make(u"Программы\\tool.exe");
  Fixture.Make(u"編集\\tool.exe");
  WideString Shell = Fixture.Text(u"{name}");
  Shell.insert(0, 1, u'.');
  Shell.append(u"\\shell\\");
  const WideString Gone = Fixture.Text(u"{dir}\\Удалено\\tool.exe");
  struct Verb {
    const char16_t* Name;
    WideString Command;
    const char16_t* Extra;  // a value of the verb key, or "command\..." of its command key
  } const Verbs[] = {
      {u"cyrillic", Fixture.Text(u"\"{dir}\\Программы\\tool.exe\" \"%1\""), nullptr},
      {u"cjk", Fixture.Text(u"{dir}\\編集\\tool.exe \"%1\""), nullptr},
      {u"gone", Fixture.Text(u"\"{dir}\\Удалено\\tool.exe\" \"%1\""), nullptr},
      {u"submenu", Fixture.Text(u"\"{dir}\\Removed\\tool.exe\""), u"SubCommands"},
      {u"com", Fixture.Text(u"\"{dir}\\Removed\\tool.exe\""), u"command\\DelegateExecute"},
  };
  for (const Verb& V : Verbs) {
    PutText(Shell + V.Name + u"\\command", u"", V.Command);
    if (!V.Extra) continue;
    const WideString Extra(V.Extra);
    const auto Slash = Extra.find(u'\\');
    if (Slash == WideString::npos) {
      PutText(Shell + V.Name, Extra, u"");
    } else {
      PutText(Shell + V.Name + u"\\" + Extra.substr(0, Slash), Extra.substr(Slash + 1),
              u"{11dbb47c-a525-400b-9e80-a54615a090c0}");
    }
  }
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Fixture.Text(u"{name}")));
  Menu.SetLoadMode(TContextMenuLoadMode::AllVerbs);
  Menu.LoadFromRegistry();
  ASSERT_EQ(Menu.Items().Count(), 5);

  std::vector<WideString> Checked;
  for (const TVerbCheck& Check : CheckVerbs(Menu.Items())) Checked.push_back(Check.Verb);
  // In the registry's order, which differs between the backends.
  std::sort(Checked.begin(), Checked.end());
  EXPECT_EQ(Checked, (std::vector<WideString>{u"cjk", u"cyrillic", u"gone"}));
  EXPECT_EQ(StaleVerbs(Menu.Items()), std::vector<WideString>{u"gone"});
  const std::vector<TVerbProblem> Problems = VerbProblems(Menu.Items());
  ASSERT_EQ(Problems.size(), 1u);
  EXPECT_EQ(Problems[0].Verb, u"gone");
  EXPECT_EQ(WideToUtf8(Problems[0].Detail), WideToUtf8(Gone)) << "named as stored, not as ?";

  for (int I = 0; I < Menu.Items().Count(); ++I) {
    const TContextMenuItem& Item = *Menu.Items()[I];
    SCOPED_TRACE(WideToUtf8(Item.Name()));
    const std::optional<TVerbCheck> Check = CheckVerb(Item);
    const bool Runs = Item.Kind() == TContextMenuVerbKind::Command;
    ASSERT_EQ(Check.has_value(), Runs);
    if (Runs && Item.Name() != u"gone") {
      EXPECT_EQ(Check->Program.Status, TProgramStatus::AbsolutePath);
    }
  }
}

}  // namespace
