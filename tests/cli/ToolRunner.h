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

// Program is a path, or on Windows also a name found on the search path (reg.exe).
[[nodiscard]] TRunResult RunProgram(const std::string& Program,
                                    const std::vector<std::string>& Args,
                                    const std::string& Input = {});

}  // namespace quorvane::test
