#pragma once
// shellverbs sync: the Linux desktop's menus projected again from the registry. Not built on
// Windows.

#include <string>

namespace CLI {
class App;
}

namespace shellverbs {

// Adds the command "sync [EXT]" to App; EXT is filled when given.
CLI::App* AddSyncCommand(CLI::App& App, std::string& AExt);

// Projects EXT (or, when empty, every extension of the classes root and "*") into the file
// managers' action files; lists each verb that is not projected, and why. The exit code: 0
// done, 1 when a file could not be written.
int SyncDesktop(const std::string& AExt);

}  // namespace shellverbs
