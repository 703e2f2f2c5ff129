#pragma once
// doctor: the command verbs whose program or icon file is gone, and their removal after a
// backup.

#include <string>

#include "cli/Verbs.h"

namespace shellverbs {

struct TDoctorRequest {
  // The extension as written; ignored with All.
  std::string Ext;
  // Every extension (and all files) the scope's classes key holds.
  bool All = false;
  // Removes the verbs whose program is missing, after a backup into Place.BackupFolder.
  bool Fix = false;
  bool Json = false;
  // With Fix: no backup line and no change lines (a dry run prints them all the same).
  bool Quiet = false;
};

struct TDoctorReport {
  // Standard output: the problems (and with Fix the backups and changes), or the JSON object.
  std::string Out;
  // Standard error: the extensions that were refused or not checked.
  std::string Err;
  // 0 no problem (with Fix: every stale verb removed), 1 problems left or a refusal.
  int Code = 0;
};

// Checks the command verbs of the place; with Fix removes the stale ones there. A single
// extension that the registry refuses raises; with All the refusal is reported and the others
// are checked.
[[nodiscard]] TDoctorReport RunDoctor(const TDoctorRequest& ARequest, const TPlace& APlace);

}  // namespace shellverbs
