// shellverbs: the component's verbs from the command line, for scripts and installers.
// Exit codes: 0 done, 1 the registry or a check refused, 2 a usage error.

#include <CLI/CLI.hpp>

#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Console.h"
#include "cli/Doctor.h"
#include "cli/Names.h"
#include "cli/Usage.h"
#include "cli/Verbs.h"
#ifndef _WIN32
#include "cli/Sync.h"
#endif
#include "platform/classes/Forms.h"

#ifndef _WIN32
#include "platform/store/RegistryStore.h"
#endif

namespace {

using namespace shellverbs;

// Returned for a refusal by the component or a check, for other standard exceptions and for output
// that cannot be written. EWritesCutShort ends with this code too, so a script must not take 1 to
// mean that the registry is unchanged.
constexpr int kExitRefused = 1;
// Covers three cases: an unknown command found before the parse, a parse error of CLI11 whatever
// code the library gives it, and an EUsageError raised once a command runs.
constexpr int kExitUsage = 2;

// Scripts rely on the field names given here, so a change to the JSON of ListVerbs needs the same
// change in this text. Like the other help constants it ends without a newline, because Explained
// puts a blank line and the shared footer after it.
constexpr char kListHelp[] =
    "Reads the classes root (the merged view) unless --scope says otherwise. Every verb is "
    "listed as Explorer shows it, in its order (the verb order first, then Position): commands, submenus with their verbs, COM verbs, with their "
    "conditions; an icon whose file is missing is marked, not refused.\n"
    "  kind: \"command\" (runs its command line), \"submenu\" (opens its sub-verbs) or "
    "\"handler\" (a COM object). shown as: the caption Explorer shows (MUIVerb, else the "
    "default value, else the name).\n"
    "  origin: where the verb's key is, with the same target: \"user\" (HKEY_CURRENT_USER\\"
    "Software\\Classes), \"machine\" (HKEY_LOCAL_MACHINE\\Software\\Classes), \"both\", or "
    "\"none\" when neither part holds it (a registry whose classes root is not merged).\n"
    "  shown: the listed key, taken below the classes root, is the key Explorer reads (see "
    "`where`), and the verb is neither disabled nor for programs only; an extended verb counts "
    "as shown (with Shift).\n"
    "  --json prints one object: {\"ext\", \"explorerKey\", \"order\", \"verbs\": "
    "[{\"name\", "
    "\"caption\", \"shownCaption\", \"kind\", \"command\", \"icon\", \"iconFound\", "
    "\"appliesTo\", \"multiSelectModel\", \"shield\", \"neverDefault\", \"separatorBefore\", "
    "\"separatorAfter\", \"programmaticOnly\", \"extended\", \"disabled\", \"position\", "
    "\"origin\", \"shown\", \"desktop\" (not on Windows), \"subverbs\"}]}; \"explorerKey\" is "
    "below HKEY_CLASSES_ROOT; \"ext\" is EXT without its dot, a place as written; \"order\" "
    "is the verb order as stored (the shell key's default value as a list, the default verb "
    "first); caption and command are the stored text exactly; \"kind\" is "
    "\"command\", \"submenu\" or \"handler\"; \"appliesTo\" and \"multiSelectModel\" are a "
    "string or null; \"iconFound\", \"shield\", \"neverDefault\", \"separatorBefore\", "
    "\"separatorAfter\", \"programmaticOnly\", \"extended\", \"disabled\" and \"shown\" are "
    "booleans; \"position\" is \"none\", \"top\" or \"bottom\"; \"subverbs\" holds a "
    "submenu's verbs as objects of the fields up to \"programmaticOnly\" and an empty "
    "\"subverbs\".";

// The default place is spelled out here as text, while its value is kWriteScope and kWriteTarget
// in Verbs.h; a change there has to be repeated here.
constexpr char kWhereHelp[] =
    "Every scope and target unless --scope or --target names one; the place the commands that "
    "write use unless told otherwise (user explorer) is marked default.\n"
    "  --json prints one object: {\"ext\", \"explorerKey\", \"reason\" (\"userChoice\", "
    "\"progId\" or \"extension\"), \"userChoice\", \"progId\", \"places\": [{\"scope\", "
    "\"target\", \"key\", \"default\"}]}; a place that cannot be used has \"error\" in place "
    "of \"key\"; \"default\" is a boolean.";

// The promise that just the given fields are written rests on RunCommand, which fills a field of
// TVerbChange only when its option was on the command line.
constexpr char kSetHelp[] =
    "The verb of that name is found without regard to letter case; only what is given is "
    "written, and other verbs are not touched. Caption and command are stored exactly as "
    "given. A new verb needs --command (its caption and icon are then written empty); a "
    "submenu or a COM verb takes options and a caption, never a command line. Writes for the "
    "current user into the key Explorer reads unless --scope or --target says otherwise; the "
    "extension key's default value is written only in the classes root (an empty one in the "
    "user's or the machine's classes would hide the other part's ProgID). A set that changes "
    "nothing writes nothing and says so.";

constexpr char kImportHelp[] =
    "FILE is a .reg file as export writes it (or REGEDIT4); - reads standard input. Its keys "
    "go to EXT's keys: in the scope of the file's first key, and to the system target when "
    "that key is below SystemFileAssociations, else to the key Explorer reads; --scope and "
    "--target take their place. The whole file is checked before the first write: a key that "
    "is not one of EXT's keys there, an unknown header or a malformed line writes nothing. "
    "Without --replace the file's values are added or replaced and what it lacks stays; with "
    "it the keys end up exactly as the file holds them, which restores a backup.";

// The exit codes described here reach the shell through the Code of the doctor's report, which
// RunCommand returns as it stands.
constexpr char kDoctorHelp[] =
    "Checks each command verb of EXT (or with --all of every place, extension of letters and "
    "digits, and *, that the classes key holds): whether the program its command starts exists (a "
    "path, with its variables expanded and quotes or spaces read as the system reads them, or "
    "a bare name on the search path or under App Paths), and whether its icon file exists. "
    "Submenus and COM verbs run no command line and are not checked. One line for each "
    "problem: the verb, its key, what is missing. Reads the classes root (the merged view) "
    "unless --scope says otherwise.\n"
    "  --fix removes the verbs whose program is missing, and nothing else (a missing icon alone "
    "is left), after one backup of the extension into a new .reg file in --backup-folder, "
    "which `import EXT FILE --replace` restores; it works where the commands that write do, "
    "for the current user in the key Explorer reads, unless --scope or --target says "
    "otherwise, and names each stale verb of the other part (the machine's, or the user's) "
    "that it leaves, with the --scope that removes it.\n"
    "  Exit codes: 0 no problem (with --fix: every stale verb of the place removed), 1 a "
    "problem found (with --fix: a stale verb left in the other part), or an extension the "
    "registry refused (its message on standard error; --all checks the others).\n"
    "  --json prints one object: {\"scope\", \"target\", \"fix\", \"dryRun\", "
    "\"places\": [{\"ext\", \"key\", \"verbs\": [{\"name\", \"key\", \"origin\", "
    "\"command\", \"program\", \"programFound\", \"programPath\", \"icon\", "
    "\"iconFile\", \"iconFound\"}]}], \"problems\": [{\"ext\", \"verb\", \"key\", "
    "\"origin\", \"problem\", \"missing\"}], \"errors\": [{\"ext\", \"message\"}], "
    "\"notChecked\": [...]}; with --fix also \"removed\": [{\"ext\", \"verb\", \"key\"}], "
    "\"backups\": [...], \"changes\": [...] and \"notRemoved\": [{\"ext\", \"verb\", "
    "\"key\", \"missing\", \"reason\"}]. \"ext\" is EXT as written; each \"key\" is a "
    "full key path; \"places\" holds each verbs key checked, once even when extensions share "
    "it; \"program\" is the program the command names, variables expanded, \"programPath\" "
    "the file found for it (empty when none); \"programFound\" and \"iconFound\" are "
    "booleans, null for a verb without a program or without an icon; \"iconFile\" is the "
    "icon's file without its index; \"problem\" is \"program\" or \"icon\", \"missing\" "
    "the program or file not found; \"origin\" is \"user\", \"machine\", \"both\" or "
    "\"none\" as in list; \"backups\" holds the backup files written, \"changes\" the change "
    "lines; \"notChecked\" the extension keys (with --all) of other characters.";

// Holds the names as typed. An empty string means that the option was not given; no default is
// stored here because the default differs between commands and is chosen after the parse.
struct TCommon {
  std::string Scope;
  std::string Target;
};

// Default goes into the help text and nowhere else: the value used when the option is absent is
// picked in RunCommand, so the two must be changed together. The allowed names come from the table
// that ValueOf later searches. CLI11 keeps a reference to Common, which must therefore live until
// the parse is over.
CLI::Option* AddScope(CLI::App& Command, TCommon& Common, const char* Default) {
  return Command
      .add_option("--scope", Common.Scope,
                  "the registry: " + HelpNames(kScopeNames) + "; default " + Default)
      ->check(OneOf("--scope", NamesOf(kScopeNames)));
}

// Works as AddScope does, with Default again being mere help text. An absent option leaves
// Common.Target empty, which most commands read as kWriteTarget, while where and import treat it
// as no choice made.
CLI::Option* AddTarget(CLI::App& Command, TCommon& Common, const char* Default) {
  return Command
      .add_option("--target", Common.Target,
                  "whose shell key: " + HelpNames(kTargetNames) + "; default " + Default)
      ->check(OneOf("--target", NamesOf(kTargetNames)));
}

// The places for the help text: each with its key and what it says of it.
std::string PlacesHelp() {
  // Each entry has the form "name (key, help)", or "name (key)" for a place whose Help is null;
  // the closing parenthesis is added last so that both forms share it.
  std::vector<std::string> Places;
  for (const auto& Place : kPlaceNames) {
    std::string Text = std::string(Place.Name) + " (" + WideToUtf8(ShellObjectKey(Place.Value));
    if (Place.Help) Text.append(", ").append(Place.Help);
    Places.push_back(Text + ")");
  }
  return Alternatives(Places);
}

// A message on standard error, printable: the names in it come from the registry or the command
// line. Nothing more can be said when standard error itself fails.
void ReportError(const WideString& Message) {
  // Nothing may escape for a failed stream here: Run calls this from its own handler, where a
  // second EStreamError would leave main uncaught and end the program without its exit code.
  try {
    WriteText(TStream::Err, Printable(Message) + "\n");
  } catch (const EStreamError&) {
  }
}

// Declares the commands, parses the line into the local variables below, then runs the one command
// that was parsed and turns its exceptions into exit codes. An EStreamError from writing the help
// or a usage line is not caught here but goes up to Run.
int RunCommand(int Argc, const char* const* Argv) {
  CLI::App App("Lists, adds and changes the Explorer context-menu verbs of one file extension.",
               "shellverbs");
  // Exactly one command must be given. The dispatch at the end depends on this: its last branch
  // takes whatever is left to be enable or disable, and without this rule a bare call would end up
  // there.
  App.require_subcommand(1);
  App.set_version_flag("--version", WideToUtf8(ContextMenuComponent_Name) + " " +
                                        WideToUtf8(FloatToStr(ContextMenuComponent_Version)));
  // Kept in a named string because Explained holds a reference to it and appends it to the text of
  // each command it wraps.
  const std::string Footer(
      "EXT is an extension such as pas (a leading dot is accepted), * for all files, or one of "
      "the shell's places, written with a leading colon: " + PlacesHelp() + ".\n"
      "The commands that write print one line for each value they set or delete and each key "
      "they delete (-q: none); --dry-run prints them as \"would ...\" and writes nothing.\n"
      "Exit codes: 0 done, 1 the registry or a check refused, or output could not be written "
      "(the message on standard error), 2 a usage error.\nRun shellverbs COMMAND --help for "
      "each command.");
  // Has to come before the first add_subcommand: CLI11 copies the parent's footer into a new
  // subcommand at that moment. That is how disable and enable, which are not wrapped in Explained,
  // get it.
  App.footer(Footer);
  // Replaces the inherited footer with the command's own text followed by the shared one, and
  // hands the command back so that the call can wrap add_subcommand.
  const auto Explained = [&Footer](CLI::App* Command, const char* Text) {
    Command->footer(std::string(Text) + "\n\n" + Footer);
    return Command;
  };

  // One set of variables serves all the commands, which is possible because a single command runs
  // per call. CLI11 writes into them through references during the parse, so they must stay in
  // scope until then; whatever is not given keeps its empty or false start value.
  std::string Ext, Verb, Caption, Command, Icon, Position, BackupFolder;
  TCommon Common;
  bool Json = false, Extended = false, NoExtended = false;

  CLI::App* List = Explained(
      App.add_subcommand("list", "List the verbs of EXT: name, caption, command, icon, options, "
                                 "where each lives, whether Explorer shows it"),
      kListHelp);
  List->add_option("EXT", Ext, "the extension")->required()->check(ExtensionArgument());
  // The word "classes" matches the fallback for commands that do not write, chosen where Place is
  // built.
  AddScope(*List, Common, "classes");
  AddTarget(*List, Common, "explorer");
  List->add_flag("--json", Json, "one JSON object, for scripts");

  CLI::App* Where = Explained(
      App.add_subcommand("where", "Show which key Explorer reads the verbs of EXT from and why, "
                                  "and where a new verb would be written"),
      kWhereHelp);
  Where->add_option("EXT", Ext, "the extension")->required()->check(ExtensionArgument());
  // "all" is no value of the option: an absent scope or target is passed to DescribeWhere as
  // nullopt, which lifts the restriction.
  AddScope(*Where, Common, "all");
  AddTarget(*Where, Common, "all");
  Where->add_flag("--json", Json, "one JSON object, for scripts");

  CLI::App* Set = Explained(
      App.add_subcommand("set", "Add the verb VERB to EXT, or change it"), kSetHelp);
  Set->add_option("EXT", Ext, "the extension")->required()->check(ExtensionArgument());
  Set->add_option("VERB", Verb, "the verb's key name")->required();
  // The options are kept as pointers because the text alone cannot tell an absent option from an
  // empty one: --caption "" asks for an empty caption, no --caption leaves the stored one alone.
  CLI::Option* CaptionOption = Set->add_option("--caption", Caption, "the text Explorer shows");
  CLI::Option* CommandOption = Set->add_option("--command", Command, "the command it runs");
  CLI::Option* IconOption =
      Set->add_option("--icon", Icon, "an existing icon file, optionally \"file\",index");
  // Two flags give three states: --extended sets the option, --no-extended clears it, and neither
  // leaves it as it is.
  CLI::Option* ExtendedOption = Set->add_flag("--extended", Extended, "shown only with Shift");
  CLI::Option* NoExtendedOption = Set->add_flag("--no-extended", NoExtended, "shown without Shift too");
  // Giving both flags is then a parse error with exit code 2, so the dispatch never has to decide
  // between them.
  ExtendedOption->excludes(NoExtendedOption);
  CLI::Option* PositionOption =
      Set->add_option("--position", Position, "its place in the menu: " + HelpNames(kPositionNames))
          ->check(OneOf("--position", NamesOf(kPositionNames)));
  AddScope(*Set, Common, "user");
  AddTarget(*Set, Common, "explorer");

  CLI::App* Disable = App.add_subcommand("disable", "Hide the verb (its LegacyDisable value).");
  CLI::App* Enable =
      App.add_subcommand("enable", "Show the verb again (remove its LegacyDisable value).");
  CLI::App* Remove = Explained(
      App.add_subcommand("remove", "Delete the verb VERB of EXT with its subkeys"),
      "The verb's key below the shell key (found without regard to letter case) and everything "
      "below it, nothing else; a verb that is not there is refused. For the current user in "
      "the key Explorer reads unless --scope or --target says otherwise: what an uninstaller "
      "needs.");
  // The three commands take the same arguments into the same variables; later, parsed() tells
  // which of them was called.
  for (CLI::App* Toggle : {Disable, Enable, Remove}) {
    Toggle->add_option("EXT", Ext, "the extension")->required()->check(ExtensionArgument());
    Toggle->add_option("VERB", Verb, "the verb's key name")->required();
    AddScope(*Toggle, Common, "user");
    AddTarget(*Toggle, Common, "explorer");
  }

  std::vector<std::string> OrderNames;
  CLI::App* Order = Explained(
      App.add_subcommand("order", "Set the order Explorer shows the verbs of EXT in"),
      "Writes the shell key's default value: the verbs named, in that order, come first, the "
      "first of them the default verb (the one a double click runs); the others keep their "
      "place after them, as Explorer shows them, and a Position of top or bottom still moves a "
      "verb to its end. Each VERB must be a verb there (found without regard to letter case) "
      "and named once. Writes nothing when the order is already so. For the current user in "
      "the key Explorer reads unless --scope or --target says otherwise.");
  // Positional arguments are filled in the order they are added, so EXT has to come before the
  // list. For example, "order pas open edit" gives Ext "pas" and OrderNames "open", "edit".
  Order->add_option("EXT", Ext, "the extension")->required()->check(ExtensionArgument());
  // Being bound to a vector, VERB takes all the remaining names and keeps their order, which is
  // the order to be written; required() asks for at least one.
  Order->add_option("VERB", OrderNames, "the verbs' key names, the default verb first")
      ->required();
  AddScope(*Order, Common, "user");
  AddTarget(*Order, Common, "explorer");

  // Shared by export, which writes it, and import, which reads it. The name "-" is compared in the
  // dispatch and stands for the standard stream.
  std::string File;
  CLI::App* Export = Explained(
      App.add_subcommand("export", "Write the extension's keys into a .reg file"),
      "The extension key and the shell key of its verbs with their whole subtrees, as the "
      "system's registry editor writes them (version 5.00, UTF-16LE). Exports the current "
      "user's keys, where the commands that write work, unless --scope or --target says "
      "otherwise.");
  Export->add_option("EXT", Ext, "the extension")->required()->check(ExtensionArgument());
  Export->add_option("FILE", File, "the .reg file to write, - for standard output")->required();
  AddScope(*Export, Common, "user");
  AddTarget(*Export, Common, "explorer");

  CLI::App* Import = Explained(
      App.add_subcommand("import", "Restore an extension's keys from a .reg file"), kImportHelp);
  Import->add_option("EXT", Ext, "the extension")->required()->check(ExtensionArgument());
  Import->add_option("FILE", File, "the .reg file to read, - for standard input")->required();
  // Without the option GivenScope stays empty, and ImportVerbs takes the scope from the file
  // rather than from the place's default.
  AddScope(*Import, Common, "the file's");
  AddTarget(*Import, Common, "the file's");
  bool Replace = false;
  Import->add_flag("--replace", Replace,
                   "leave the keys exactly as the file holds them: what it lacks below them is "
                   "deleted (to restore a backup)");

  bool DryRun = false, Quiet = false;
  // A new command that writes to the registry belongs in this list, after its creation above, or
  // it lacks the backup, dry-run and quiet options. Export is left out because it changes no key,
  // and doctor adds its own versions tied to --fix.
  for (CLI::App* Writer : {Set, Disable, Enable, Remove, Order, Import}) {
    Writer->add_option("--backup-folder", BackupFolder,
                       "first export the keys the command writes into a new .reg file there");
    Writer->add_flag("--dry-run", DryRun,
                     "write nothing (no backup either); print each write it would make");
    Writer->add_flag("-q,--quiet", Quiet, "print nothing of the writes made");
  }

  CLI::App* Doctor = Explained(
      App.add_subcommand("doctor", "Find the verbs of EXT whose program or icon file is gone; "
                                   "--fix removes those whose program is"),
      kDoctorHelp);
  bool All = false, Fix = false;
  // Not marked required, because --all can take its place. CLI11 refuses both together through
  // excludes below; neither of them is caught after the parse, before the doctor runs.
  CLI::Option* DoctorExt =
      Doctor->add_option("EXT", Ext, "the extension")->check(ExtensionArgument());
  CLI::Option* AllOption =
      Doctor->add_flag("--all", All, "every extension the classes key holds, and all files (*)");
  AllOption->excludes(DoctorExt);
  // The default depends on --fix: the doctor counts as a writing command with it and as a reading
  // one without it.
  AddScope(*Doctor, Common, "classes, with --fix user");
  AddTarget(*Doctor, Common, "explorer");
  Doctor->add_flag("--json", Json, "one JSON object, for scripts");
  CLI::Option* FixOption =
      Doctor->add_flag("--fix", Fix, "remove the verbs whose program is missing");
  // Makes --fix without a backup folder a usage error, so no verb is removed by a command line
  // that names no place for the backup.
  FixOption->needs(Doctor->add_option("--backup-folder", BackupFolder,
                                      "the folder for the backup --fix writes first"));
  // Without --fix the doctor writes nothing anyway, so --dry-run and --quiet are refused there
  // instead of being silently ignored.
  Doctor->add_flag("--dry-run", DryRun, "with --fix: write nothing; print each write it would make")
      ->needs(FixOption);
  Doctor->add_flag("-q,--quiet", Quiet, "with --fix: print no backup or change lines")
      ->needs(FixOption);

#ifndef _WIN32
  CLI::App* Sync = AddSyncCommand(App, Ext);
#endif

  // Comes after the last command is added, since it is given App to compare the arguments with,
  // and before the parse, so that a mistyped command gets this message and not one of CLI11's. An
  // empty result means that nothing is wrong.
  if (const std::string Unknown = UnknownCommand(App, Argc, Argv); !Unknown.empty()) {
    ReportError(Utf8ToWide(
        UsageLine(nullptr, "unknown command \"" + Printable(Utf8ToWide(Unknown)) + "\"")));
    return kExitUsage;
  }
  try {
    App.parse(Argc, Argv);
  } catch (const CLI::ParseError& E) {
    // CLI11 throws for --help and --version as well, with the code for success; that code is what
    // separates them from real errors.
    const int Code = E.get_exit_code();
    if (Code == static_cast<int>(CLI::ExitCodes::Success)) {
      // --help and --version.
      std::ostringstream Out, Err;
      // The library's text is caught in string streams and then written by WriteText, so that a
      // failed write raises EStreamError and ends with exit code 1 instead of passing unnoticed.
      App.exit(E, Out, Err);
      WriteText(TStream::Out, Out.str());
      return 0;
    }
    // Holds the commands recognised before the parse failed. It is empty when the line names no
    // command, and back() on an empty vector is undefined, hence the test for the null pointer.
    const std::vector<CLI::App*> Commands = App.get_subcommands();
    ReportError(Utf8ToWide(UsageLine(Commands.empty() ? nullptr : Commands.back(),
                                     UsageProblem(App, E))));
    return kExitUsage;
  }

#ifndef _WIN32
  // A command that reads the registry, or a dry run, leaves a missing store missing: it reads
  // as empty.
  if (List->parsed() || Where->parsed() || Export->parsed() || Sync->parsed() || DryRun ||
      (Doctor->parsed() && !Fix)) {
    // Has to be set before a command first touches the registry. For example, "doctor pas" and
    // "doctor pas --fix" with --dry-run both get here, while a real --fix run keeps the store's
    // normal setting.
    quorvane::registry::SetCreateMissingStore(false);
  }
#endif

  try {
    // A writing command works for the current user on the key Explorer reads unless told.
    const bool Writes = !List->parsed() && !Where->parsed() && !(Doctor->parsed() && !Fix);
    // Kept apart from Place, where defaults fill the gaps: where and import need to know whether
    // the user named a scope at all.
    const std::optional<TContextMenuScope> GivenScope =
        Common.Scope.empty() ? std::nullopt : ValueOf(kScopeNames, Common.Scope);
    const std::optional<TContextMenuTarget> GivenTarget =
        Common.Target.empty() ? std::nullopt : ValueOf(kTargetNames, Common.Target);
    // Writes is also true for export, which changes no key but has to read where the writing
    // commands work. So "list pas" uses the classes scope, "export pas a.reg" the user scope, and
    // "doctor pas" moves from classes to user once --fix is given. An explicit --scope wins in
    // each case.
    const TPlace Place{
        GivenScope.value_or(Writes ? kWriteScope : TContextMenuScope::Classes),
        GivenTarget.value_or(kWriteTarget), BackupFolder, DryRun};
#ifndef _WIN32
    if (Sync->parsed()) return SyncDesktop(Ext);
#endif
    if (Doctor->parsed()) {
      // This either-or cannot be stated with required() on EXT. Thrown inside the try block, it is
      // reported below like other usage errors, with exit code 2.
      if (!All && DoctorExt->count() == 0) throw EUsageError(u"missing EXT (or --all)");
      // The doctor returns finished text and an exit code instead of printing, so a code of 1 for
      // a problem found comes back without an exception.
      const TDoctorReport Report = RunDoctor(TDoctorRequest{Ext, All, Fix, Json, Quiet}, Place);
      if (!Report.Err.empty()) WriteText(TStream::Err, Report.Err);
      WriteText(TStream::Out, Report.Out);
      return Report.Code;
    }
    if (List->parsed()) {
      WriteText(TStream::Out, ListVerbs(Ext, Place, Json));
    } else if (Where->parsed()) {
      WriteText(TStream::Out, DescribeWhere(Ext, GivenScope, GivenTarget, Json));
    } else if (Export->parsed()) {
      // The export is UTF-16LE, so its bytes go out through WriteBytes and not through WriteText,
      // which is used for the readable output.
      if (File == "-") {
        WriteBytes(ExportVerbs(Ext, Place));
      } else {
        ExportVerbsToFile(Ext, Place, File);
      }
    } else {
      TChanges Changes;
      if (Import->parsed()) {
        const TRegImportMode Mode = Replace ? TRegImportMode::Replace : TRegImportMode::Merge;
        // The scope and target go in as given, beside a Place whose own are already filled with
        // defaults; what is absent lets the file decide. Place still supplies the backup folder
        // and the dry-run switch.
        Changes = File == "-"
                      ? ImportVerbs(Ext, ReadAllInput(), GivenScope, GivenTarget, Place, Mode)
                      : ImportVerbsFromFile(Ext, File, GivenScope, GivenTarget, Place, Mode);
      } else if (Set->parsed()) {
        // Starts with no field set, and SetVerb leaves such fields as they are. "set pas open
        // --icon a.ico", for instance, fills Icon alone.
        TVerbChange Change;
        if (CaptionOption->count() > 0) Change.Caption = Caption;
        if (CommandOption->count() > 0) Change.Command = Command;
        if (IconOption->count() > 0) Change.Icon = Icon;
        if (Extended) Change.Extended = true;
        if (NoExtended) Change.Extended = false;
        if (PositionOption->count() > 0) Change.Position = ValueOf(kPositionNames, Position);
        Changes = SetVerb(Ext, Place, Verb, Change);
      } else if (Remove->parsed()) {
        Changes = RemoveVerb(Ext, Place, Verb);
      } else if (Order->parsed()) {
        Changes = OrderVerbs(Ext, Place, OrderNames);
      } else {
        // The last branch serves both disable and enable, told apart by the flag. A new command
        // without a branch of its own above would land here and act as enable.
        Changes = SetVerbDisabled(Ext, Place, Verb, Disable->parsed());
      }
      // An installer's log shows what changed; a dry run is only its list.
      if (DryRun || !Quiet) WriteText(TStream::Out, ChangeLines(Changes, DryRun));
    }
  } catch (const EUsageError& E) {
    // This handler and the next must stand before the one for Exception, their base class: behind
    // it they would not be reached, and a usage error would end with 1 instead of 2.
    const std::vector<CLI::App*> Commands = App.get_subcommands();
    ReportError(Utf8ToWide(UsageLine(Commands.empty() ? nullptr : Commands.back(),
                                     Printable(E.Message()))));
    return kExitUsage;
  } catch (const EWritesCutShort& E) {
    // The installer's log shows what did change before the refusal.
    if (!Quiet) WriteText(TStream::Out, ChangeLines(E.Made(), false));
    // The lines on standard output come first, then the reason on standard error. If those lines
    // cannot be written, the new exception leaves for Run, since handlers of the same try block do
    // not catch it, and the exit code is still 1.
    ReportError(ErrorBoxText(E.Message()));
    return kExitRefused;
  } catch (const Exception& E) {
    ReportError(ErrorBoxText(E.Message()));
    return kExitRefused;
  } catch (const std::exception& E) {
    // Takes what the standard library or CLI11 may throw; what() is narrow text and is read as
    // UTF-8.
    ReportError(ErrorBoxText(Utf8ToWide(E.what())));
    return kExitRefused;
  }
  // Reached by commands that finished without an exception, also when a write command found
  // nothing to change. Doctor and sync have returned their own codes before.
  return 0;
}

// The outer guard for EStreamError raised where RunCommand has no handler: during the help and
// usage output, and inside its own catch blocks.
int Run(int Argc, const char* const* Argv) {
  try {
    return RunCommand(Argc, Argv);
  } catch (const EStreamError& E) {
    // The help, or a usage error's line, could not be written.
    ReportError(ErrorBoxText(E.Message()));
    return kExitRefused;
  }
}

}  // namespace

#ifdef _WIN32
// The wide command line, so that no argument passes through the narrow code page.
int wmain(int Argc, wchar_t** Argv) {
  InitConsole();
  std::vector<std::string> Args;
  for (int I = 0; I < Argc; ++I) {
    // The cast relies on wchar_t being a 16-bit UTF-16 unit on Windows. From here on the arguments
    // are UTF-8, as on the other platforms.
    Args.push_back(WideToUtf8(reinterpret_cast<const char16_t*>(Argv[I])));
  }
  std::vector<const char*> Pointers;
  // Filled in a second loop once Args is complete: a push_back may move the strings and leave
  // earlier c_str pointers dangling. Args must also outlive the call to Run.
  for (const auto& Arg : Args) Pointers.push_back(Arg.c_str());
  return Run(Argc, Pointers.data());
}
#else
// The arguments are passed on as the system gives them and are treated as UTF-8 from there.
int main(int Argc, char** Argv) {
  InitConsole();
  return Run(Argc, Argv);
}
#endif
