/*
 * Registers the sync command with the parser, then runs it. The parser fills the caller's string
 * and the run takes that string: empty means the whole store, a leading colon a place, anything
 * else an extension. Each way yields reports, which are folded into one text for standard output
 * and one for failures, and the failure text alone decides the exit code.
 */
#include "cli/Sync.h"

#include <CLI/CLI.hpp>

#include "cli/Console.h"
#include "cli/Usage.h"
#include "cli/Verbs.h"
#include "cli/VerbText.h"
#include "component/DesktopProjection.h"

namespace shellverbs {

namespace {

constexpr char kSyncHelp[] =
    "Writes the verbs Explorer would show for a file of EXT into the action files of Dolphin "
    "(~/.local/share/kio/servicemenus), Nemo (~/.local/share/nemo/actions) and Thunar "
    "(~/.config/Thunar/uca.xml), and removes those of its verbs that are gone; without EXT "
    "every extension key of the classes root and * (all files), and the files of extensions "
    "that are gone. Every save does this by itself unless QUORVANE_DESKTOP=off; sync does it "
    "whatever QUORVANE_DESKTOP says. Each verb that is not projected is listed with the "
    "reason; a file that cannot be written ends with exit code 1.";

std::string Text(std::u16string_view Wide) { return Printable(Wide); }

}  // namespace

CLI::App* AddSyncCommand(CLI::App& App, std::string& AExt) {
  CLI::App* Sync =
      App.add_subcommand("sync", "Project the verbs into the Linux file managers' menus again");
  Sync->footer(kSyncHelp);
  // AExt is bound by reference, so it must outlive the parse. The check refuses an EXT given as ""
  // or ".", so an empty AExt means that none was given.
  Sync->add_option("EXT", AExt, "the extension; every one when left out")
      ->check(ExtensionArgument());
  return Sync;
}

int SyncDesktop(const std::string& AExt) {
  std::vector<TDesktopReport> Reports;
  if (AExt.empty()) {
    Reports = ProjectDesktopStore();
  } else {
    const auto Place = PlaceOf(AExt);
    Reports.push_back(Place ? ProjectDesktop(*Place) : ProjectDesktop(ExtOf(AExt).ToWide()));
  }
  std::string Out;
  std::string Err;
  std::size_t Projected = 0;
  for (const TDesktopReport& Report : Reports) {
    for (const TDesktopVerbState& Verb : Report.Verbs) {
      if (Verb.Projected) ++Projected;
      const std::string Where = Text(Report.Ext) + ": " + Text(Verb.Name) + ": ";
      if (!Verb.Projected) Out += Where + "not projected: " + Text(Verb.Reason) + "\n";
      // Notes are listed for projected verbs too, so a projected verb can still have lines here.
      for (const WideString& Note : Verb.Notes) Out += Where + Text(Note) + "\n";
    }
    for (const WideString& Failure : Report.Failures) Err += Text(Failure) + "\n";
  }
  // The count is printed even when files failed, and before the failures: 0 gives "0 verbs
  // projected.", 1 gives "1 verb projected.".
  Out += std::to_string(Projected) + (Projected == 1 ? " verb" : " verbs") + " projected.\n";
  WriteText(TStream::Out, Out);
  if (Err.empty()) return 0;
  WriteText(TStream::Err, Err);
  return 1;
}

}  // namespace shellverbs
