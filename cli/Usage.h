#pragma once
// What the command line may hold, and the one line a usage error prints: what is wrong, by its
// name, and where the help is.

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace shellverbs {

// A value of the option Name that must be one of Names.
[[nodiscard]] CLI::Validator OneOf(const std::string& Name, std::vector<std::string> Names);
// An extension: anything but the empty one, which would be all files (those are "*").
[[nodiscard]] CLI::Validator ExtensionArgument();

// The command the arguments name (the first that is not an option), when it is not one of
// App's: its name, else empty.
[[nodiscard]] std::string UnknownCommand(const CLI::App& App, int Argc, const char* const* Argv);

// The line for a usage error, without its line end: "shellverbs list: missing EXT; see
// shellverbs list --help". Command is the command being read, or null for none.
[[nodiscard]] std::string UsageLine(const CLI::App* Command, const std::string& What);
// What is wrong, as the parse error of App's command line says it.
[[nodiscard]] std::string UsageProblem(const CLI::App& App, const CLI::ParseError& Error);

}  // namespace shellverbs
