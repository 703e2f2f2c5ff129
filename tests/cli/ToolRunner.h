#pragma once
// Runs a program as a script would: arguments in UTF-8, standard input from a text, standard
// output and error captured through files (redirected, as a pipe or a file would be).

#include <string>
#include <vector>

namespace quorvane::test {

struct TRunResult {
  int Code = -1;
  std::string Out;
  std::string Err;
};

// Where the program's standard output goes: captured in Out, or somewhere a write fails.
enum class TRunOutput {
  Captured,
  FullDisk,    // a device that is always full (/dev/full); not on Windows
  ClosedPipe,  // a pipe whose reading end is closed
};

// Program is a path, or on Windows also a name found on the search path (reg.exe).
[[nodiscard]] TRunResult RunProgram(const std::string& Program,
                                    const std::vector<std::string>& Args,
                                    const std::string& Input = {},
                                    TRunOutput Output = TRunOutput::Captured);

}  // namespace quorvane::test
