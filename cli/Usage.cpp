/*
 * Checks argument values while the command line is parsed and turns a failed parse into one short
 * message. The validators follow CLI11's convention that an empty string accepts the value and any
 * other text is the complaint. That complaint comes back inside a ValidationError, from which
 * UsageProblem cuts it out again; UsageLine then puts the command's name before it and the pointer
 * to the help after it.
 */
#include "cli/Usage.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "cli/Console.h"
#include "cli/VerbText.h"
#include "platform/text/Text.h"

namespace shellverbs {

namespace {

// A text from the command line inside a message: quoted, and printable.
std::string Quoted(const std::string& Text) { return "\"" + Printable(Utf8ToWide(Text)) + "\""; }

bool StartsWith(std::string_view Text, std::string_view Prefix) {
  return Text.substr(0, Prefix.size()) == Prefix;
}

// The size test comes first: for a text shorter than the suffix the subtraction would wrap round
// and substr would throw.
bool EndsWith(std::string_view Text, std::string_view Suffix) {
  return Text.size() >= Suffix.size() && Text.substr(Text.size() - Suffix.size()) == Suffix;
}

}  // namespace

std::string Alternatives(const std::vector<std::string>& Names) {
  std::string Out;
  for (std::size_t I = 0; I < Names.size(); ++I) {
    // The last name gets " or ", those between get ", ": one name stands alone, two give "a or b",
    // none gives an empty text.
    if (I > 0) Out += I + 1 == Names.size() ? " or " : ", ";
    Out += Names[I];
  }
  return Out;
}

CLI::Validator OneOf(const std::string& Name, std::vector<std::string> Names) {
  // Built before Names is moved into the validator below; afterwards the list would be empty.
  const std::string Choices = Alternatives(Names);
  return CLI::Validator(
      [Name, Choices, Names = std::move(Names)](std::string& Value) -> std::string {
        if (std::find(Names.begin(), Names.end(), Value) != Names.end()) return {};
        return "bad value " + Quoted(Value) + " for " + Name + " (" + Choices + ")";
      },
      "");
}

CLI::Validator ExtensionArgument() {
  return CLI::Validator(
      [](std::string& Value) -> std::string {
        if (IsPlaceArgument(Value)) {
          if (PlaceOf(Value)) return {};
          return "unknown place " + Quoted(Value) + " (" + Alternatives(NamesOf(kPlaceNames)) +
                 ")";
        }
        // ExtOf drops one leading dot, so "." would end up as the empty extension just like "".
        if (!Value.empty() && Value != ".") return {};
        return "empty extension " + Quoted(Value) + " (all files are *)";
      },
      "");
}

std::string UnknownCommand(const CLI::App& App, int Argc, const char* const* Argv) {
  for (int I = 1; I < Argc; ++I) {
    const std::string_view Arg(Argv[I]);
    if (!Arg.empty() && Arg.front() == '-') continue;
    // The empty filter asks CLI11 for every subcommand defined; the call without an argument would
    // give only those already parsed.
    for (const CLI::App* Command : App.get_subcommands({})) {
      if (Command->get_name() == Arg) return {};
    }
    return std::string(Arg);
  }
  return {};
}

std::string UsageLine(const CLI::App* Command, const std::string& What) {
  const std::string Program =
      Command ? "shellverbs " + Command->get_name() : std::string("shellverbs");
  return Program + ": " + What + "; see " + Program + " --help";
}

// Tells the cases apart by the error's type, then cuts the names out of CLI11's English message.
// Each cut is made only when the expected wording is found; otherwise control falls through to the
// last line, which shows the message as it is. A change in the library's wording therefore costs
// clarity, not correctness.
std::string UsageProblem(const CLI::App& App, const CLI::ParseError& Error) {
  const std::string Text = Error.what();
  if (dynamic_cast<const CLI::RequiredError*>(&Error)) {
    constexpr std::string_view Required = " is required";
    // Must precede the suffix test: this message also ends in " is required" and would come out as
    // "missing A subcommand".
    if (StartsWith(Text, "A subcommand")) {
      // No command, but perhaps an option the program does not have.
      const std::vector<std::string> Left = App.remaining(true);
      if (!Left.empty()) return "unknown option " + Quoted(Left.front());
      return "a command is required";
    }
    // "EXT is required" becomes "missing EXT".
    if (EndsWith(Text, Required)) return "missing " + Text.substr(0, Text.size() - Required.size());
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&Error)) {
    // What was left over, in the command line's order; the message lists it the other way.
    const std::vector<std::string> Left = App.remaining(true);
    if (!Left.empty()) {
      const std::string& First = Left.front();
      if (!First.empty() && First.front() == '-') return "unknown option " + Quoted(First);
      return "unexpected argument " + Quoted(First);
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&Error)) {
    // "--caption: 1 required TEXT missing".
    const auto Colon = Text.find(':');
    if (Colon != std::string::npos) return Text.substr(0, Colon) + " needs a value";
  }
  if (dynamic_cast<const CLI::ValidationError*>(&Error)) {
    // "NAME: " and the validator's own text.
    const auto Colon = Text.find(": ");
    // Skips the colon and the blank; only the first ": " counts, so later ones in the validator's
    // text survive.
    if (Colon != std::string::npos) return Text.substr(Colon + 2);
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&Error)) {
    // "--extended excludes --no-extended".
    const auto Excludes = Text.find(" excludes ");
    if (Excludes != std::string::npos) {
      // 10 is the length of " excludes ": the example gives "--extended and --no-extended cannot
      // be given together".
      return Text.substr(0, Excludes) + " and " + Text.substr(Excludes + 10) +
             " cannot be given together";
    }
  }
  return Printable(Utf8ToWide(Text));
}

}  // namespace shellverbs
