#pragma once
// The Linux file managers' own action files, written from a plan of the verbs of one extension:
// Dolphin's service menus, Nemo's actions and Thunar's uca.xml. Every file and unique-id written
// starts with "quorvane-"; everything else in those folders and in uca.xml is left as it is.

#include <string>
#include <vector>

#include "component/DesktopCommands.h"

// One menu item.
struct TDesktopAction {
  // Unique within the extension: [a-z0-9-].
  std::string Id;
  // The caption as Windows writes it (UTF-8), & marking the access key.
  std::string Caption;
  // A theme icon name or an image file; empty for none.
  std::string Icon;
  TDesktopCommand Command;
  // Shown with Shift only on Windows: in the submenu "More".
  bool More = false;
  // Position=Top: at the menu's top level in Dolphin.
  bool Top = false;
};

// The actions of one extension, or of the folders' or their backgrounds' menus, and how the
// file managers match their items.
struct TDesktopPlan {
  // "pas", or "*" for every file; empty for folders and backgrounds.
  std::string Ext;
  // Folders and backgrounds: matched as folders, named "shell_directory" and
  // "shell_background" (no extension has an "_").
  TDesktopMatch Match = TDesktopMatch::Files;
  // The extension's MIME type for Dolphin; empty for "*", folders and backgrounds.
  std::string MimeType;
  // The MIME type is the projection's own: no package declares the extension.
  bool OwnMimeType = false;
  std::vector<TDesktopAction> Actions;
};

// Where the files go: $XDG_DATA_HOME, $XDG_CONFIG_HOME and $XDG_CONFIG_DIRS with their
// defaults (~/.local/share, ~/.config, /etc/xdg).
struct TDesktopFolders {
  std::string Data;
  std::string Config;
  std::vector<std::string> ConfigDirs;
};

[[nodiscard]] TDesktopFolders DesktopFolders();

// The MIME type the projection declares for an extension no package declares.
[[nodiscard]] std::string OwnDesktopMimeType(const std::string& AExt);

struct TDesktopWriteResult {
  // What could not be written or read, one message each (UTF-8).
  std::vector<std::string> Failures;
  // Something differs from the plans (with ACheck nothing is written).
  bool Stale = false;
};

// Brings the files of each plan's extension to the plan: writes what differs, each file whole
// (a temporary name in the same folder, then a rename), and removes the projection's files of
// that extension the plan no longer has. With ACheck only compares. AAllExtensions: the plans
// are the whole store, so the projection's files of any other extension are removed as well.
void WriteDesktopFiles(const std::vector<TDesktopPlan>& APlans, const TDesktopFolders& AFolders,
                       bool ACheck, bool AAllExtensions, TDesktopWriteResult& AResult);

// The Thunar actions' texts, for tests and the check: the caption without Windows' access-key
// markers, Nemo's caption with GTK's.
[[nodiscard]] std::string ThunarCaption(const std::string& ACaption);
[[nodiscard]] std::string NemoCaption(const std::string& ACaption);
