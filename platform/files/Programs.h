#pragma once
// Finding a program by its bare name where the system looks for programs to start.

#include "platform/text/Text.h"

// The file a bare program name (no folder in it) is found as on the search path, or the empty
// text. On Windows that is SearchPathW's order: the program's folder, the working folder, the
// system folders, then PATH. Elsewhere the folders of PATH in order (an empty entry is the
// working folder), where only an executable regular file counts, as a shell would start it.
// The name is taken as given: no extension is appended.
[[nodiscard]] WideString FindOnSearchPath(const WideString& AName);
