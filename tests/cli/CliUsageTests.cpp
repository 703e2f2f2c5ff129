// shellverbs end to end, its edges: usage errors, refusals, what it prints of registry text, and
// output that cannot be written.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "component/uFileCtrls.h"
#include "tests/cli/CliFixture.h"

namespace quorvane::test {
namespace {

// Runs shellverbs through the fixture's Tool and holds its exit code, standard output and standard
// error against tables of cases: 2 for a command line it cannot read, 1 for a request it refuses
// or cannot finish, 0 for success. The tables are built when the suites are registered, before a
// test has an extension of its own, so rows carry placeholder words that the test body swaps in
// its own copy of the arguments. Where a run must write nothing, the test looks at the registry or
// the file system afterwards.
struct UsageCase {
  const char* Label;
  std::vector<std::string> Args;  // "EXT" stands for the test's extension
  // The one line on standard error, without its line end.
  std::string Line;
};

// GoogleTest finds this overload through the argument's namespace and shows a case by its label;
// without it the value would appear as a dump of raw bytes.
void PrintTo(const UsageCase& Case, std::ostream* Os) { *Os << Case.Label; }

// ShellVerbsTest already brings GoogleTest's base class, so WithParamInterface is added just for
// GetParam; TestWithParam would bring that base in a second time.
class ShellVerbsUsageTest : public ShellVerbsTest,
                            public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ShellVerbsUsageTest, ExitsWithTwoAndOneLineAndWritesNothing) {
  // GetParam returns a const reference to the registered row, so the placeholders are replaced in
  // a copy.
  std::vector<std::string> Args = GetParam().Args;
  for (auto& Arg : Args) {
    // Whole arguments are compared, so "", "." and ":nowhere" pass through untouched, while
    // {"list", "EXT", "txt"} becomes list, the test's extension and txt.
    if (Arg == "EXT") Arg = ExtArg;
  }
  const TRunResult Run = Tool(Args);
  EXPECT_EQ(Run.Code, 2) << Run.Err;
  // The whole stream is compared: a second line, a usage text after the message or a lost line end
  // fails the row.
  EXPECT_EQ(Run.Err, GetParam().Line + "\n");
  EXPECT_EQ(Run.Out, "");
  // This test plants no verb, so a key found here would have come from the run.
  EXPECT_FALSE(HasKey(HKEY_CURRENT_USER, UserExt));
  // A verb named as the extension, in case an empty extension were taken for all files.
  for (const TRootKey Root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    EXPECT_FALSE(HasKey(Root, kUserClasses + (u"*\\shell\\" + Ext)));
  }
}

// The label becomes the last part of the test's name, so it must be unique within the suite and
// hold only letters, digits and underscores. The start of a line tells how far parsing came:
// "shellverbs:" while no command is known, "shellverbs list:" once one is, even if the bad option
// stood before it, as in --colour list EXT. Bytes quoted from the command line are escaped too:
// the single byte 0x1b is expected as the four characters \x1b.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellVerbsUsageTest,
    ::testing::Values(
        UsageCase{"NoCommand", {}, "shellverbs: a command is required; see shellverbs --help"},
        UsageCase{"UnknownCommand",
                  {"lst", "EXT"},
                  "shellverbs: unknown command \"lst\"; see shellverbs --help"},
        UsageCase{"UnknownCommandWithAnEscape",
                  {"l\x1b[2Jst"},
                  "shellverbs: unknown command \"l\\x1b[2Jst\"; see shellverbs --help"},
        UsageCase{"UnknownOptionBeforeTheCommand",
                  {"--colour", "list", "EXT"},
                  "shellverbs list: unknown option \"--colour\"; see shellverbs list --help"},
        UsageCase{
            "ListWithoutExt", {"list"}, "shellverbs list: missing EXT; see shellverbs list --help"},
        UsageCase{"ListTwoExts",
                  {"list", "EXT", "txt"},
                  "shellverbs list: unexpected argument \"txt\"; see shellverbs list --help"},
        UsageCase{"UnknownScope",
                  {"list", "EXT", "--scope", "global"},
                  "shellverbs list: bad value \"global\" for --scope (classes, user or machine); "
                  "see shellverbs list --help"},
        UsageCase{"UnknownTarget",
                  {"set", "EXT", "open", "--target", "progid"},
                  "shellverbs set: bad value \"progid\" for --target (extension, explorer or "
                  "system); see shellverbs set --help"},
        UsageCase{"SetWithoutVerb",
                  {"set", "EXT"},
                  "shellverbs set: missing VERB; see shellverbs set --help"},
        UsageCase{"UnknownPosition",
                  {"set", "EXT", "open", "--position", "middle"},
                  "shellverbs set: bad value \"middle\" for --position (top, bottom or none); see "
                  "shellverbs set --help"},
        UsageCase{"ExtendedBothWays",
                  {"set", "EXT", "open", "--extended", "--no-extended"},
                  "shellverbs set: --extended and --no-extended cannot be given together; see "
                  "shellverbs set --help"},
        UsageCase{"CaptionWithoutText",
                  {"set", "EXT", "open", "--caption"},
                  "shellverbs set: --caption needs a value; see shellverbs set --help"},
        UsageCase{"UnknownOption",
                  {"set", "EXT", "open", "--colour", "red"},
                  "shellverbs set: unknown option \"--colour\"; see shellverbs set --help"},
        UsageCase{"JsonOnAWrite",
                  {"set", "EXT", "open", "--json"},
                  "shellverbs set: unknown option \"--json\"; see shellverbs set --help"},
        UsageCase{"NewVerbWithoutCommand",
                  {"set", "EXT", "new", "--caption", "New"},
                  "shellverbs set: a new verb needs --command; see shellverbs set --help"},
        UsageCase{"DisableWithoutVerb",
                  {"disable", "EXT"},
                  "shellverbs disable: missing VERB; see shellverbs disable --help"},
        UsageCase{"ImportWithoutFile",
                  {"import", "EXT"},
                  "shellverbs import: missing FILE; see shellverbs import --help"},
        // All files are "*", never the empty extension.
        UsageCase{"SetOfTheEmptyExt",
                  {"set", "", "EXT", "--command", "x"},
                  "shellverbs set: empty extension \"\" (all files are *); see shellverbs set "
                  "--help"},
        UsageCase{"SetOfAPeriod",
                  {"set", ".", "EXT", "--command", "x"},
                  "shellverbs set: empty extension \".\" (all files are *); see shellverbs set "
                  "--help"},
        UsageCase{"EnableOfTheEmptyExt",
                  {"enable", "", "EXT"},
                  "shellverbs enable: empty extension \"\" (all files are *); see shellverbs "
                  "enable --help"},
        UsageCase{"ListOfTheEmptyExt",
                  {"list", ""},
                  "shellverbs list: empty extension \"\" (all files are *); see shellverbs list "
                  "--help"},
        UsageCase{"ExportOfAPeriod",
                  {"export", ".", "-"},
                  "shellverbs export: empty extension \".\" (all files are *); see shellverbs "
                  "export --help"},
        UsageCase{"UnknownPlace",
                  {"list", ":nowhere"},
                  "shellverbs list: unknown place \":nowhere\" (:directory, :background, "
                  ":drive, :folder, :allobjects or :desktop); see shellverbs list --help"},
        UsageCase{"DoctorWithoutExt", {"doctor"},
                  "shellverbs doctor: missing EXT (or --all); see shellverbs doctor --help"},
        UsageCase{"DoctorOfExtAndAll",
                  {"doctor", "EXT", "--all"},
                  "shellverbs doctor: EXT and --all cannot be given together; see shellverbs "
                  "doctor --help"},
        UsageCase{"DoctorFixWithoutBackupFolder",
                  {"doctor", "EXT", "--fix"},
                  "shellverbs doctor: --fix requires --backup-folder; see shellverbs doctor "
                  "--help"},
        UsageCase{"DoctorDryRunWithoutFix",
                  {"doctor", "EXT", "--dry-run"},
                  "shellverbs doctor: --dry-run requires --fix; see shellverbs doctor --help"}),
    [](const ::testing::TestParamInfo<UsageCase>& Info) { return Info.param.Label; });

// A row for input that parses but is then refused. Expected is a function and not a text because
// the icon message depends on a path known only while the test runs; the builders that have no use
// for the path ignore it.
struct RefusedCase {
  const char* Label;
  std::vector<std::string> Args;  // "EXT" the test's extension, "MISSING" a missing file
  // The message the component raises for the same input.
  std::string (*Expected)(const std::string& Missing);
};

void PrintTo(const RefusedCase& Case, std::ostream* Os) { *Os << Case.Label; }

class ShellVerbsRefusedTest : public ShellVerbsTest,
                              public ::testing::WithParamInterface<RefusedCase> {};

// Comparing snapshots from before and after the run also catches a partial write: in
// MissingIconOnAnExistingVerb the valid caption "Changed" must not have replaced "Open" when the
// icon is refused.
TEST_P(ShellVerbsRefusedTest, ExitsWithOneAndTheMessageAndWritesNothing) {
  // Gives the rows that name "open" an existing verb to change, and gives the snapshot something
  // to lose.
  PlantVerb(u"open", u"Open", u"open.exe");
  // Must follow the planting, or the planted verb itself would count as a change.
  const std::vector<std::string> Before = Snapshot(HKEY_CURRENT_USER, UserExt);
  // The test's extension is part of the file name, which keeps the path from matching a file that
  // happens to lie in the shared temporary folder.
  const std::string Missing =
      (std::filesystem::temp_directory_path() / ("missing-" + ExtArg + ".ico")).string();
  std::vector<std::string> Args = GetParam().Args;
  for (auto& Arg : Args) {
    if (Arg == "EXT") Arg = ExtArg;
    if (Arg == "MISSING") Arg = Missing;
  }
  const TRunResult Run = Tool(Args);
  EXPECT_EQ(Run.Code, 1) << Run.Err;
  // The component is made to raise its own message for the same input, so a rewording there needs
  // no change here. The tool has to pass the text on as it is, with a line end but without the
  // "shellverbs:" prefix and the pointer to the help that usage errors carry.
  EXPECT_EQ(Run.Err, GetParam().Expected(Missing) + "\n");
  EXPECT_EQ(Run.Out, "");
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, UserExt), Before);
}

// The literal is the three characters a, backslash, b, and must stay equal to the name in the
// NameWithBackslash row. A backslash separates keys in a registry path, so it cannot be part of a
// key's name.
std::string NameMessage(const std::string&) {
  TContextMenuItems Items;
  return MessageOf([&] { Items.Add()->SetName(u"a\\b"); });
}
// Takes the path the test put in place of MISSING, so both sides complain about the same file. It
// serves the new verb and the existing one alike.
std::string IconMessage(const std::string& Missing) {
  TContextMenuItems Items;
  return MessageOf([&] { Items.Add()->SetIcon(Utf8ToWide(Missing)); });
}
// "p-s" must match the extension written out in the two rows that use this function. One of them
// is a list, so a bad extension is refused for reading with the same message as for writing.
std::string ExtMessage(const std::string&) {
  TContextMenu Menu(nullptr);
  return MessageOf([&] { Menu.SetExt(ShortString(u"p-s")); });
}

// In the two ext rows the bad extension takes the place of EXT, so the unchanged snapshot there
// only shows that the planted verb of the test's own extension was left alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellVerbsRefusedTest,
    ::testing::Values(
        RefusedCase{"NameWithBackslash", {"set", "EXT", "a\\b", "--command", "x"}, NameMessage},
        RefusedCase{"MissingIcon",
                    {"set", "EXT", "new", "--command", "x", "--icon", "MISSING"},
                    IconMessage},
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
  // The command line is well formed and the verb is what fails to exist, hence code 1 and not the
  // 2 of a usage error. The planted "open" makes sure the shell key is there, so the lookup fails
  // on the name alone.
  const TRunResult Run = Tool({"disable", ExtArg, "print"});
  EXPECT_EQ(Run.Code, 1);
  EXPECT_EQ(Run.Err, "No verb \"print\" in HKEY_CURRENT_USER\\" + U8(UserShell) + ".\n");
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, UserExt), Before);
}

// A name beyond the narrow code page with a control character, given on the command line.
TEST_F(ShellVerbsTest, AWideNameWithAControlCharacterRoundTrips) {
  // Omega and the arrow must survive as characters while the escape byte must not reach a
  // terminal. In the literal, \x1b ends at the bracket because a bracket is no hexadecimal digit.
  const WideString Name = u"\u03a9mega\u2192\x1b[2J";
  const TRunResult Set = Tool({"set", ExtArg, U8(Name), "--command", "run.exe"});
  ASSERT_EQ(Set.Code, 0) << Set.Err;
  // The key is looked up by the unescaped name: escaping belongs to printing and must not leak
  // into what is stored.
  EXPECT_TRUE(HasKey(HKEY_CURRENT_USER, UserShell + u"\\" + Name + u"\\command"));

  const nlohmann::json List = ListJson();
  ASSERT_EQ(List.at("verbs").size(), 1u);
  // Parsing undoes JSON's own escapes, so this compares the name itself and not its printed form.
  EXPECT_EQ(List.at("verbs")[0].at("name"), U8(Name));

  const TRunResult Text = Tool({"list", ExtArg, "--scope", "user"});
  ASSERT_EQ(Text.Code, 0) << Text.Err;
  // The line ends on both sides demand that the name stands alone on its line. Only the escape
  // byte is rewritten; the two wide characters appear as UTF-8.
  EXPECT_NE(Text.Out.find("\n\u03a9mega\u2192\\x1b[2J\n"), std::string::npos) << Text.Out;
  EXPECT_EQ(Text.Out.find('\x1b'), std::string::npos);
}

// One registry name and the bytes expected for it on output. The tests below use each row twice,
// for the listing and for an error message.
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
  // Planted straight into the registry, so the name reaches the listing without first passing
  // through a command line, which could not carry an unpaired surrogate as it is.
  PlantVerb(GetParam().Name, u"Caption", u"C:\\tools\\run.exe");
  const TRunResult Text = Tool({"list", ExtArg, "--scope", "user"});
  ASSERT_EQ(Text.Code, 0) << Text.Err;
  // Printed raw, the NewLine row's name would put "open" on a line of its own, looking like
  // another verb. Expected instead is the one line a\x0aopen, with the caption directly below it.
  EXPECT_NE(Text.Out.find("\n" + GetParam().Printed + "\n  caption  Caption\n"), std::string::npos)
      << Text.Out;
  // A path prints as it is, to be copied.
  EXPECT_NE(Text.Out.find("  command  C:\\tools\\run.exe\n"), std::string::npos) << Text.Out;
  // This loop catches raw bytes below 0x20. Delete, the C1 controls and the direction marks are
  // 0x7f or above in UTF-8 and would pass it, so those rows rest on the exact match above.
  for (const char C : Text.Out) {
    // Where char is signed, the bytes of a UTF-8 character beyond ASCII are negative and would
    // fail the comparison with 0x20 without this cast.
    const auto Byte = static_cast<unsigned char>(C);
    EXPECT_TRUE(Byte >= 0x20 || Byte == '\n') << "control byte " << int(Byte);
  }
  // The JSON holds the name itself.
  const nlohmann::json List = ListJson();
  // A count of one shows that a line end inside a name does not split it into two verbs.
  ASSERT_EQ(List.at("verbs").size(), 1u);
  EXPECT_EQ(List.at("verbs")[0].at("name"), U8(GetParam().Name));
}

// A message names what came from the command line by the same rule.
TEST_P(ShellVerbsEscapeTest, AnErrorMessagePrintsTheNameEscaped) {
  PlantVerb(u"open", u"Open", u"open.exe");
  // No row is named exactly "open", so the lookup fails each time and the message has to quote the
  // name.
  const TRunResult Run = Tool({"disable", ExtArg, U8(GetParam().Name)});
  EXPECT_EQ(Run.Code, 1);
  EXPECT_EQ(Run.Err, "No verb \"" + GetParam().Printed + "\" in HKEY_CURRENT_USER\\" +
                         U8(UserShell) + ".\n");
}

// The rows come in pairs of limits: U+202A, U+202C and U+202E are escaped but U+202F is not,
// U+2066 and U+2069 are but U+206A is not. Keep a neighbour on the plain side when adding a range.
// The surrogate literals are split in two because \x takes in as many hexadecimal digits as
// follow, and b is one of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellVerbsEscapeTest,
    ::testing::Values(EscapeCase{"Escape", u"a\x1b[1Ab", "a\\x1b[1Ab"},
                      EscapeCase{"NewLine", u"a\nopen", "a\\x0aopen"},
                      EscapeCase{"CarriageReturn", u"a\rb", "a\\x0db"},
                      EscapeCase{"Tab", u"a\tb", "a\\x09b"},
                      EscapeCase{"Delete", u"a\x7f", "a\\x7f"},
                      EscapeCase{"C1NextLine", u"a\u0085b", "a\\x85b"},
                      EscapeCase{"C1ControlSequence", u"a\u009b2Jb", "a\\x9b2Jb"},
                      EscapeCase{"RightToLeftOverride", u"a\u202Etxt.exe", "a\\u202Etxt.exe"},
                      EscapeCase{"LeftToRightEmbedding", u"a\u202Ab", "a\\u202Ab"},
                      EscapeCase{"PopDirectionalFormatting", u"a\u202Cb", "a\\u202Cb"},
                      EscapeCase{"LeftToRightIsolate", u"a\u2066b", "a\\u2066b"},
                      EscapeCase{"PopDirectionalIsolate", u"a\u2069b", "a\\u2069b"},
                      EscapeCase{"LineSeparator", u"a\u2028open", "a\\u2028open"},
                      EscapeCase{"ParagraphSeparator", u"a\u2029b", "a\\u2029b"},
                      // Only those: a mark, a joiner and the next code points stay as they are.
                      EscapeCase{"RightToLeftMark", u"a\u200Fb", "a\u200Fb"},
                      EscapeCase{"AfterTheEmbeddings", u"a\u202Fb", "a\u202Fb"},
                      EscapeCase{"AfterTheIsolates", u"a\u206Ab", "a\u206Ab"},
                      EscapeCase{"Greek", u"\u03b1\u03b2", "\u03b1\u03b2"},
                      // Text the registry holds but UTF-8 cannot: the replacement character.
                      EscapeCase{"UnpairedSurrogate",
                                 u"a\xd800"
                                 u"b",
                                 "a\xef\xbf\xbd"
                                 "b"}),
    [](const ::testing::TestParamInfo<EscapeCase>& Info) { return Info.param.Label; });

struct OutputCase {
  const char* Label;
  std::vector<std::string> Args;  // "EXT" stands for the test's extension
  // Where the run's standard output leads; standard error is still captured, since the test reads
  // the message from it.
  TRunOutput Output;
};

void PrintTo(const OutputCase& Case, std::ostream* Os) { *Os << Case.Label; }

class ShellVerbsOutputTest : public ShellVerbsTest,
                             public ::testing::WithParamInterface<OutputCase> {};

// Output that does not arrive fails the command, with one line on standard error; a closed
// pipe ends nothing by a signal.
TEST_P(ShellVerbsOutputTest, OutputThatCannotBeWrittenFailsTheCommand) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test body, so a skipped row neither plants a verb nor runs the
  // tool.
  if (GetParam().Output == TRunOutput::FullDisk) GTEST_SKIP() << "no full device on Windows";
#endif
  // Without a verb the export rows would stop at "Nothing to export" and never come to the write
  // that has to fail.
  PlantVerb(u"open", u"Open", u"open.exe");
  std::vector<std::string> Args = GetParam().Args;
  for (auto& Arg : Args) {
    if (Arg == "EXT") Arg = ExtArg;
  }
  const TRunResult Run = Tool(Args, {}, GetParam().Output);
  EXPECT_EQ(Run.Code, 1) << Run.Err;
  // Only the beginning is fixed, which leaves the tool free to add a cause after it.
  const std::string Start = "Cannot write to standard output";
  EXPECT_EQ(Run.Err.substr(0, Start.size()), Start) << Run.Err;
  // Has to stop the test here. For an empty text, find returns npos and size() - 1 wraps round to
  // the same value, so the next check would pass with no message at all.
  ASSERT_FALSE(Run.Err.empty());
  // The first line end is also the last character, which means exactly one complete line.
  EXPECT_EQ(Run.Err.find('\n'), Run.Err.size() - 1) << Run.Err;
}

// Help and version are included because they take no part in reading the registry, yet their
// output can be lost just the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellVerbsOutputTest,
    ::testing::Values(
        OutputCase{"ListOnAFullDisk", {"list", "EXT", "--scope", "user"}, TRunOutput::FullDisk},
        OutputCase{"JsonOnAFullDisk", {"list", "EXT", "--json"}, TRunOutput::FullDisk},
        OutputCase{"WhereOnAFullDisk", {"where", "EXT"}, TRunOutput::FullDisk},
        OutputCase{"ExportOnAFullDisk", {"export", "EXT", "-"}, TRunOutput::FullDisk},
        OutputCase{"HelpOnAFullDisk", {"list", "--help"}, TRunOutput::FullDisk},
        OutputCase{"VersionOnAFullDisk", {"--version"}, TRunOutput::FullDisk},
        OutputCase{
            "ListIntoAClosedPipe", {"list", "EXT", "--scope", "user"}, TRunOutput::ClosedPipe},
        OutputCase{"ExportIntoAClosedPipe", {"export", "EXT", "-"}, TRunOutput::ClosedPipe}),
    [](const ::testing::TestParamInfo<OutputCase>& Info) { return Info.param.Label; });

// An export of nothing would be a backup that restores nothing.
TEST_F(ShellVerbsTest, AnExportOfAnExtensionWithoutKeysFailsAndWritesNoFile) {
  // The extension in the name keeps a file left by another test from being taken for this one's
  // output.
  const std::filesystem::path File =
      std::filesystem::temp_directory_path() / ("shellverbs-empty-" + ExtArg + ".reg");
  const TRunResult Run = Tool({"export", ExtArg, File.string()});
  EXPECT_EQ(Run.Code, 1);
  EXPECT_EQ(Run.Err, "Nothing to export: HKEY_CURRENT_USER\\" + U8(UserExt) + " does not exist.\n");
  // The file must not even be created empty, so the check for keys has to come before the file is
  // opened for good.
  EXPECT_FALSE(std::filesystem::exists(File));

  const TRunResult Piped = Tool({"export", ExtArg, "-"});
  EXPECT_EQ(Piped.Code, 1);
  // With "-" the export goes to standard output, where a lone file header would already look like
  // a valid export to the program reading the pipe.
  EXPECT_EQ(Piped.Out, "");
}

#ifndef _WIN32
// A store that is not there yet, for the tool alone: QUORVANE_REGISTRY points below a folder
// that does not exist, until the end of the test.
class MissingStoreSetting {
 public:
  explicit MissingStoreSetting(const std::filesystem::path& Store) {
    // The value is copied at once, because the pointer from getenv may no longer be valid after
    // the setenv below.
    if (const char* Old = std::getenv("QUORVANE_REGISTRY")) FOld = Old;
    ::setenv("QUORVANE_REGISTRY", Store.c_str(), 1);
  }
  // A copy would put the old value back a second time, possibly while the first object is still in
  // use.
  MissingStoreSetting(const MissingStoreSetting&) = delete;
  MissingStoreSetting& operator=(const MissingStoreSetting&) = delete;
  // A variable that was not set is removed again and not set to an empty text, which a program can
  // tell apart.
  ~MissingStoreSetting() {
    if (FOld) {
      ::setenv("QUORVANE_REGISTRY", FOld->c_str(), 1);
    } else {
      ::unsetenv("QUORVANE_REGISTRY");
    }
  }

 private:
  // Empty optional: the variable was not set. An empty string inside it: it was set to nothing.
  std::optional<std::string> FOld;
};

// A command that only reads makes no store: a missing one reads as empty.
TEST_F(ShellVerbsTest, CommandsThatReadMakeNoStore) {
  const std::filesystem::path Folder = Registry.StorePath().parent_path() / "not-made";
  // Lies in a folder that exists, so a missing file at the end is the export's doing and not that
  // of a missing folder.
  const std::filesystem::path File = Registry.StorePath().parent_path() / "export.reg";
  // Must be in place before the first run and must outlive the last one, hence a named object and
  // not a temporary.
  const MissingStoreSetting Setting(Folder / "registry.db");

  const TRunResult List = Tool({"list", ExtArg, "--json"});
  EXPECT_EQ(List.Code, 0) << List.Err;
  // The key "verbs" has to be present with an empty array; at() throws if it is left out.
  EXPECT_EQ(nlohmann::json::parse(List.Out).at("verbs"), nlohmann::json::array());
  const TRunResult Where = Tool({"where", ExtArg});
  EXPECT_EQ(Where.Code, 0) << Where.Err;
  const TRunResult Export = Tool({"export", ExtArg, File.string()});
  // Fails because there is nothing to export, as with a store that exists but lacks the extension.
  EXPECT_EQ(Export.Code, 1) << Export.Err;
  EXPECT_FALSE(std::filesystem::exists(Folder));
  EXPECT_FALSE(std::filesystem::exists(File));

  // A command that writes makes it.
  const TRunResult Set = Tool({"set", ExtArg, "open", "--command", "open.exe"});
  EXPECT_EQ(Set.Code, 0) << Set.Err;
  // Also proves that the setting reached the tool: had it been ignored, the folder would have been
  // missing above for the wrong reason.
  EXPECT_TRUE(std::filesystem::exists(Folder / "registry.db"));
}
#endif

}  // namespace
// The help names each value an option takes, and each of the shell's places with its key.
struct HelpCase {
  const char* Label;
  std::vector<std::string> Args;
  // A piece of the help, compared character by character; each row's text runs to a line end, so
  // wrapping the sentence differently breaks the match.
  std::string Text;
};

void PrintTo(const HelpCase& Case, std::ostream* Os) { *Os << Case.Label; }

class ShellVerbsHelpTest : public ShellVerbsTest, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(ShellVerbsHelpTest, NamesEveryValue) {
  // The arguments go in as written, since no row here uses the EXT placeholder.
  const TRunResult Run = Tool(GetParam().Args);
  EXPECT_EQ(Run.Code, 0) << Run.Err;
  EXPECT_NE(Run.Out.find(GetParam().Text), std::string::npos) << Run.Out;
}

// A value added to an option has to be added to its row here, and to the usage error in the first
// table that lists the same values.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellVerbsHelpTest,
    ::testing::Values(
        HelpCase{"Places",
                 {"--help"},
                 "written with a leading colon: :directory (Directory, a folder), :background "
                 "(Directory\\Background, a folder window's background), :drive (Drive), :folder "
                 "(Folder, every folder, virtual ones too), :allobjects (AllFilesystemObjects) or "
                 ":desktop (DesktopBackground).\n"},
        HelpCase{"Scopes",
                 {"list", "--help"},
                 "the registry: classes (the merged classes root), user or machine; default "
                 "classes\n"},
        HelpCase{"Targets",
                 {"set", "--help"},
                 "whose shell key: extension (the extension key), explorer (the key Explorer "
                 "reads) or system (SystemFileAssociations); default explorer\n"},
        HelpCase{"Positions", {"set", "--help"}, "its place in the menu: top, bottom or none\n"}),
    [](const auto& Info) { return std::string(Info.param.Label); });

}  // namespace quorvane::test
