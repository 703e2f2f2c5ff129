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
#include "tests/cli/CliFixture.h"

#ifdef _WIN32
#include "tests/windows/KeySecurity.h"
#endif

namespace quorvane::test {
namespace {

// Runs the tool with real arguments and compares its exit code, output and errors with what the
// registry then holds. The single tests cover set, disable, enable, where, the backups made before
// a write, a refused import and the help. A parameterized fixture repeats the export and import
// round trips for three registry places. Most checks read the registry directly and not through
// the tool, so that an error shared by writing and listing would still show. Snapshots serve where
// everything not named must stay as it was.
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
  // The argument is lower case, the stored value is Top, and list turns it back into top.
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, Verb, u"Position"), u"Top");

  const nlohmann::json List = ListJson();
  // The leading dot given to set is not part of ext, but it stays in explorerKey, which is a
  // registry key name.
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
  // An empty default value on the extension key is data too: set must neither drop nor fill it.
  PutString(HKEY_CURRENT_USER, UserExt, u"", u"");
  PlantVerb(u"Open", u"Old caption", u"old.exe \"%1\"");
  PutString(HKEY_CURRENT_USER, UserShell + u"\\Open", u"icon", u"");
  PutString(HKEY_CURRENT_USER, UserShell + u"\\Open", u"Extended", u"");
  // A value that set has no option for here; it must come through unchanged.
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
    // Adding the NUL to the text makes the loop write it out as well. Each unit gives its low byte
    // first, so O, 0x4F, becomes " 4f 00".
    for (const char16_t C : Text + u'\0') {
      for (const int Byte : {C & 0xFF, C >> 8}) {
        Out += ' ';
        Out += Digits[Byte >> 4];
        Out += Digits[Byte & 0xF];
      }
    }
    return Out;
  };
  const std::string Old = Hex(u"Old caption"), New = Hex(u"New caption");
  std::vector<std::string> Expected = Before;
  bool Replaced = false;
  // Builds the expected snapshot from the old one by exchanging the caption's bytes wherever they
  // occur.
  for (auto& Line : Expected) {
    const auto At = Line.find(Old);
    if (At == std::string::npos) continue;
    Line.replace(At, Old.size(), New);
    Replaced = true;
  }
  // Without this check, a snapshot format that no longer matches Hex would leave Expected unedited
  // and the cause of the failure unclear.
  ASSERT_TRUE(Replaced);
  // The lines also carry the key names, so OPEN must have changed the key spelled Open and not
  // added or renamed one.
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

  // The value none removes Position altogether; it is not stored as text.
  const TRunResult Set = Tool({"set", ExtArg, "open", "--no-extended", "--position", "none"});
  ASSERT_EQ(Set.Code, 0) << Set.Err;
  EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, Verb, u"Extended"));
  EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, Verb, u"Position"));
  // Caption and command were not given, so they keep their planted data.
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, Verb, u""), u"Open");
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, Verb + u"\\command", u""), u"open.exe");
}

TEST_F(ShellVerbsTest, DisableAndEnableTurnLegacyDisableOnAndOff) {
  PlantVerb(u"Open", u"Open", u"open.exe");
  const WideString Verb = UserShell + u"\\Open";

  // Lower case finds the verb planted as Open. Disabling adds a value to the verb's key, and list
  // then reports it as disabled and not shown.
  const TRunResult Disable = Tool({"disable", ExtArg, "open"});
  ASSERT_EQ(Disable.Code, 0) << Disable.Err;
  EXPECT_TRUE(HasValue(HKEY_CURRENT_USER, Verb, u"LegacyDisable"));
  const nlohmann::json List = ListJson();
  ASSERT_EQ(List.at("verbs").size(), 1u);
  EXPECT_EQ(List.at("verbs")[0].at("disabled"), true);
  EXPECT_EQ(List.at("verbs")[0].at("shown"), false);

  const TRunResult Enable = Tool({"enable", ExtArg, "OPEN"});
  ASSERT_EQ(Enable.Code, 0) << Enable.Err;
  // Enabling deletes the value, since its presence alone is what disables the verb.
  EXPECT_FALSE(HasValue(HKEY_CURRENT_USER, Verb, u"LegacyDisable"));
  EXPECT_EQ(ListJson().at("verbs")[0].at("shown"), true);
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, Verb, u""), u"Open");
}

// An extension whose ProgID is registered: Explorer reads the ProgID's key, and that is where
// `set` writes for the current user.
TEST_F(ShellVerbsTest, WhereNamesTheProgIdAndSetWritesThere) {
  const WideString ProgId = Unique(u"prog");
  // Two things make the ProgID count as registered: the extension key's default value names it,
  // and a key of that name exists.
  PutString(HKEY_CLASSES_ROOT, u"." + Ext, u"", ProgId);
  PutString(HKEY_CLASSES_ROOT, ProgId, u"", u"A file type");

  const TRunResult Where = Tool({"where", ExtArg, "--json"});
  ASSERT_EQ(Where.Code, 0) << Where.Err;
  const nlohmann::json Json = nlohmann::json::parse(Where.Out);
  EXPECT_EQ(Json.at("explorerKey"), U8(ProgId));
  EXPECT_EQ(Json.at("reason"), "progId");
  EXPECT_EQ(Json.at("progId"), U8(ProgId));
  EXPECT_EQ(Json.at("userChoice"), "");
  // Three scopes (user, machine, classes) by three targets (explorer, system, extension) make nine
  // places.
  ASSERT_EQ(Json.at("places").size(), 9u);
  // Both stay empty if no place matches, so a place absent from the JSON fails the comparisons
  // below.
  std::optional<std::string> UserExplorer, MachineSystem;
  for (const auto& Place : Json.at("places")) {
    // The default flag must be true for the user's explorer place and false for the other eight.
    const bool WritersUse = Place.at("scope") == "user" && Place.at("target") == "explorer";
    EXPECT_EQ(Place.at("default"), WritersUse) << Place.dump();
    if (WritersUse) UserExplorer = Place.at("key");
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
                          "\\shell  (default)\n"),
            std::string::npos)
      << Text.Out;
  // With the scope narrowed to user, no machine place may be printed.
  EXPECT_EQ(Text.Out.find("machine"), std::string::npos) << Text.Out;
  EXPECT_NE(Text.Out.find("\"Show more options\""), std::string::npos) << Text.Out;
  EXPECT_NE(Text.Out.find("\n  because: the ProgID the extension key names, registered\n"),
            std::string::npos)
      << Text.Out;
  // The default is marked once, on the place the commands that write use.
  const TRunResult All = Tool({"where", ExtArg});
  ASSERT_EQ(All.Code, 0) << All.Err;
  const auto Marked = All.Out.find("(default)");
  ASSERT_NE(Marked, std::string::npos) << All.Out;
  EXPECT_EQ(All.Out.find("(default)", Marked + 1), std::string::npos) << All.Out;
  // Searching backwards from the mark, the last line that begins with user explorer must start at
  // the same newline as the line holding the mark. If the mark stood on a later line, the second
  // position would be greater.
  EXPECT_EQ(All.Out.rfind("\n  user explorer: ", Marked), All.Out.rfind('\n', Marked)) << All.Out;

  const TRunResult Set = Tool({"set", ExtArg, "view", "--command", "viewer.exe"});
  ASSERT_EQ(Set.Code, 0) << Set.Err;
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, kUserClasses + ProgId + u"\\shell\\view\\command", u""),
            u"viewer.exe");
  // The verb went to the ProgID's key, so nothing may have been created below the extension's own.
  EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, UserShell));
}

// One registry place for the round trips: the arguments that send the tool there, and the root and
// key where the test itself reads the result.
struct PlaceCase {
  // Also the last part of the test's name, so it must keep to letters and digits.
  const char* Label;
  std::vector<std::string> Args;
  TRootKey Root;
  // Below Software\Classes; "EXT" stands for the extension key.
  std::string Key;
};

// Lets GoogleTest print the label in place of the struct's bytes.
void PrintTo(const PlaceCase& Case, std::ostream* Os) { *Os << Case.Label; }

// Runs its tests once for each place. ToolIn writes to or exports from that place and Keys reads
// the same place directly, so the two must agree.
class ShellVerbsRestoreTest : public ShellVerbsTest,
                              public ::testing::WithParamInterface<PlaceCase> {
 protected:
  // Args is a copy, so adding the place's options at its end leaves the caller's list alone.
  TRunResult ToolIn(std::vector<std::string> Args, const std::string& Input = {}) {
    Args.insert(Args.end(), GetParam().Args.begin(), GetParam().Args.end());
    return Tool(Args, Input);
  }
  std::vector<std::string> Keys() {
    std::string Key = GetParam().Key;
    // Turns SystemFileAssociations\EXT into the same path ending in the dot and the test's
    // extension. A case whose Key lacks EXT would make replace throw, as find then returns npos.
    Key.replace(Key.find("EXT"), 3, "." + ExtArg);
    return Snapshot(GetParam().Root, kUserClasses + Utf8ToWide(Key));
  }
};

// A backup made by export and restored by import, piped through standard output and input:
// the file alone tells the import where its keys go.
TEST_P(ShellVerbsRestoreTest, ExportPipedIntoImportRestoresTheKeys) {
  // The name begins with a Greek capital omega, so the round trip also covers a key name beyond
  // ASCII.
  const std::string Wide = U8(u"\u03a9pen");
  ASSERT_EQ(ToolIn({"set", ExtArg, Wide, "--caption", "Open", "--command", "open.exe \"%1\"",
                    "--extended"})
                .Code,
            0);
  ASSERT_EQ(ToolIn({"set", ExtArg, "print", "--command", "print.exe", "--position", "bottom"})
                .Code,
            0);
  const std::vector<std::string> Before = Keys();
  // Two empty snapshots would be equal too, so the comparison at the end means something only if
  // there were keys here.
  ASSERT_FALSE(Before.empty());

  const TRunResult Export = ToolIn({"export", ExtArg, "-"});
  ASSERT_EQ(Export.Code, 0) << Export.Err;
  // The system's registry editor's format: UTF-16LE with its byte-order mark.
  ASSERT_GE(Export.Out.size(), 2u);
  EXPECT_EQ(Export.Out.substr(0, 2), "\xff\xfe");

  // Changes the caption and command after the export, so that the import has something to restore.
  ASSERT_EQ(ToolIn({"set", ExtArg, Wide, "--caption", "Changed", "--command", "other.exe"}).Code,
            0);
  ASSERT_NE(Keys(), Before);

  // Calls Tool and not ToolIn: no scope or target is passed, and the keys must still return to the
  // place they came from.
  const TRunResult Import = Tool({"import", ExtArg, "-"}, Export.Out);
  ASSERT_EQ(Import.Code, 0) << Import.Err;
  EXPECT_EQ(Keys(), Before);
}

// A backup restored with --replace: also what was added since goes.
TEST_P(ShellVerbsRestoreTest, ImportWithReplaceRestoresExactly) {
  ASSERT_EQ(ToolIn({"set", ExtArg, "open", "--caption", "Open", "--command", "open.exe"}).Code,
            0);
  const std::vector<std::string> Before = Keys();
  const TRunResult Export = ToolIn({"export", ExtArg, "-"});
  ASSERT_EQ(Export.Code, 0) << Export.Err;

  // Two kinds of later additions: a value on a verb that the file holds, and a whole verb that it
  // does not.
  ASSERT_EQ(ToolIn({"set", ExtArg, "open", "--extended", "--command", "other.exe"}).Code, 0);
  ASSERT_EQ(ToolIn({"set", ExtArg, "added", "--command", "added.exe"}).Code, 0);
  // The merge writes back what the file lists, but Extended and the verb added are not in it and
  // stay.
  const TRunResult Merged = Tool({"import", ExtArg, "-"}, Export.Out);
  ASSERT_EQ(Merged.Code, 0) << Merged.Err;
  // A merge keeps what the file lacks.
  ASSERT_NE(Keys(), Before);

  // The same file with --replace must also remove both additions, and the output must report a
  // deletion.
  const TRunResult Replaced = Tool({"import", ExtArg, "-", "--replace"}, Export.Out);
  ASSERT_EQ(Replaced.Code, 0) << Replaced.Err;
  EXPECT_EQ(Keys(), Before);
  EXPECT_NE(Replaced.Out.find("deleted "), std::string::npos) << Replaced.Out;
}

// The User case passes no options and so tests the places the tool picks by default.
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
  // Looks at this folder only, not below it, and takes the extension .reg in lower case.
  for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
    if (Entry.path().extension() == ".reg") Files.push_back(Entry.path());
  }
  // A directory iterator gives entries in no specified order.
  std::sort(Files.begin(), Files.end());
  return Files;
}

std::string Contents(const std::filesystem::path& File) {
  // Binary mode keeps the bytes as they are. In text mode Windows would translate line ends and so
  // damage UTF-16 data.
  std::ifstream In(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// A command that writes first backs up what it is about to change.
TEST_F(ShellVerbsTest, WritingCommandsBackUpFirstIntoTheBackupFolder) {
  const TempFolder Temp("shellverbs-backups-" + ExtArg);
  const std::filesystem::path& Folder = Temp.Path();
  const std::filesystem::path Saved = Folder / "saved.reg";
  PlantVerb(u"open", u"Open", u"open.exe");

  std::vector<std::string> Expected;
  // Records the export of the state just before the command, which is what the command's own
  // backup must contain, then runs it with the backup folder. The ASSERT macros need a function
  // that returns void, as this lambda does.
  const auto Step = [&](std::vector<std::string> Args) {
    const TRunResult State = Tool({"export", ExtArg, "-"});
    ASSERT_EQ(State.Code, 0) << State.Err;
    Expected.push_back(State.Out);
    Args.push_back("--backup-folder");
    Args.push_back(Folder.string());
    const TRunResult Run = Tool(Args);
    ASSERT_EQ(Run.Code, 0) << Run.Err;
  };
  // Saved without the backup option, before the first change. The file lies in the backup folder
  // itself and is therefore left out when the backups are collected.
  ASSERT_EQ(Tool({"export", ExtArg, Saved.string()}).Code, 0);
  Step({"set", ExtArg, "open", "--caption", "Changed"});
  Step({"disable", ExtArg, "open"});
  Step({"enable", ExtArg, "open"});
  // Puts the caption back from Changed to Open, which the last check of the test relies on.
  Step({"import", ExtArg, Saved.string()});
  // Creates the verb that the next step removes, so these two must stay in this order.
  Step({"set", ExtArg, "gone", "--command", "gone.exe"});
  Step({"remove", ExtArg, "gone"});

  std::vector<std::string> Backups;
  for (const auto& File : RegFilesIn(Folder)) {
    if (File != Saved) Backups.push_back(Contents(File));
  }
  // Both lists are sorted by content, so the names and order of the backup files do not matter.
  // Duplicates still count: the state before disable and the one after enable can export the same
  // bytes, and each needs its own backup.
  std::sort(Backups.begin(), Backups.end());
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Backups, Expected);
  // The import restored the saved caption.
  EXPECT_EQ(GetString(HKEY_CURRENT_USER, UserShell + u"\\open", u""), u"Open");
}

TEST_F(ShellVerbsTest, ImportOfAKeyOutsideTheExtensionIsRefusedWhole) {
  PlantVerb(u"open", u"Open", u"open.exe");
  const std::vector<std::string> Before = Snapshot(HKEY_CURRENT_USER, UserExt);
  // The first key belongs to the extension and would be accepted alone; the second lies outside
  // it. With the valid key first, an import that wrote while reading would be caught.
  const std::string File = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" +
                           U8(UserShell) + "\\open]\r\n@=\"Changed\"\r\n\r\n" +
                           "[HKEY_CURRENT_USER\\Software\\Other" + ExtArg + "]\r\n@=\"x\"\r\n";
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  Menu.SetScope(TContextMenuScope::User);
  // Takes the expected text from the component, given the same bytes and the user scope, so the
  // tool must print that message unaltered and add only a newline.
  const std::string Expected = MessageOf([&] { Menu.ImportFromBytes(File); });

  const TRunResult Run = Tool({"import", ExtArg, "-"}, File);
  EXPECT_EQ(Run.Code, 1);
  EXPECT_EQ(Run.Err, Expected + "\n");
  // Neither key may have been written, not even the permitted one.
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, UserExt), Before);
  EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, u"Software\\Other" + Ext));
}

TEST_F(ShellVerbsTest, HelpAndVersionExitWithZero) {
  TContextMenu Menu(nullptr);
  const TRunResult Version = Tool({"--version"});
  EXPECT_EQ(Version.Code, 0);
  // The expected line is built from the component's own name and version, so a new version needs
  // no change here.
  EXPECT_EQ(Version.Out, U8(Menu.About().Component().ToWide()) + " " +
                             U8(FloatToStr(Menu.About().Version())) + "\n");

  const TRunResult Help = Tool({"list", "--help"});
  EXPECT_EQ(Help.Code, 0);
  EXPECT_NE(Help.Out.find("Usage: shellverbs list"), std::string::npos) << Help.Out;
  // The quotes belong to the search text: "shown" with its closing quote cannot be satisfied by
  // "shownCaption".
  for (const char* Field :
       {"\"explorerKey\"", "\"origin\"", "\"shown\"", "\"position\"", "\"shownCaption\"",
        "\"kind\"", "\"subverbs\"", "\"iconFound\"", "\"appliesTo\"", "\"multiSelectModel\"",
        "\"shield\"", "\"neverDefault\"", "\"separatorBefore\"", "\"separatorAfter\"",
        "\"programmaticOnly\""}) {
    EXPECT_NE(Help.Out.find(Field), std::string::npos) << Field;
  }
}

#ifdef _WIN32
// An extension key that refuses to be read is no missing one: the export says which key it
// could not read, not that there is nothing to export, and writes no file.
TEST_F(ShellVerbsTest, AnExportOfARefusedExtensionKeyNamesItAndWritesNoFile) {
  const WideString Key = u"." + Ext;
  // Gives the extension a verb, so that there is something to export and only the refusal stands
  // in the way.
  PutString(HKEY_CLASSES_ROOT, Key + u"\\shell\\open\\command", u"", u"open.exe");
  const TempFolder Temp("shellverbs-refused-" + ExtArg);
  const std::filesystem::path File = Temp.Path() / "out.reg";
  ASSERT_TRUE(SetKeyRefused(Key, true));
  const TRunResult Run =
      Tool({"export", ExtArg, File.string(), "--scope", "classes", "--target", "extension"});
  // Access is given back right after the run, before any check. The result is asserted last, so
  // that a failure here does not hide the checks on the export.
  const bool Allowed = SetKeyRefused(Key, false);
  EXPECT_EQ(Run.Code, 1) << Run.Out;
  EXPECT_NE(Run.Err.find("\"HKEY_CLASSES_ROOT\\" + U8(Key) + "\""), std::string::npos) << Run.Err;
  EXPECT_EQ(Run.Err.find("Nothing to export"), std::string::npos) << Run.Err;
  // The export must fail before it creates its file, so not even an empty one may be left.
  EXPECT_FALSE(std::filesystem::exists(File));
  ASSERT_TRUE(Allowed);
}
#endif

}  // namespace
}  // namespace quorvane::test
