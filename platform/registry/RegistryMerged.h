#pragma once
// HKEY_CLASSES_ROOT as Windows shows it: a merged view of HKEY_CURRENT_USER\Software\Classes
// (the user's part) over HKEY_LOCAL_MACHINE\Software\Classes (the machine's part), built over a
// backend whose classes root is not merged (the embedded store). Windows merges by itself: never
// wrap its backend.
//
// The rules, from Windows' documentation of the classes root:
// - a key exists when it exists in either part; its values are the union of both, the user's
//   value winning where both have one; its subkeys are listed once each, in the store's order
//   (by folded name), with the user's spelling where both have one;
// - a value written through the view goes to the user's copy of the key when it has one, else
//   to the machine's;
// - a key created through the view is created in the machine's part. Where the documentation is
//   silent, when the deepest existing key above the new one exists in the user's part only, the
//   new key goes below it in the user's part: a key of the user's alone keeps its subtree
//   together, in the part its owner may write;
// - deleting a key or a value through the view removes the user's copy first; the machine's
//   copy, if any, then shows through;
// - the view's depth and name limits count from the classes root.
// Every other hive passes through unchanged.

#include <memory>
#include <string_view>

#include "platform/registry/RegistryBackend.h"
#include "platform/registry/RegistryNames.h"

namespace quorvane::registry {

// The view over Inner.
[[nodiscard]] std::unique_ptr<Backend> CreateMergedBackend(std::unique_ptr<Backend> Inner);

}  // namespace quorvane::registry
