#pragma once
// Another process on a store, for tests that this one's locks hold nobody up and that what this
// one has not committed stays unseen: forked before this process opens the store (SQLite keeps
// per-file lock state in the process, which a fork would copy), it reads or writes whenever it
// is asked to, through the store; it writes once it has seen within a short busy timeout that
// the write lock is free. Off Windows only.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/text/Text.h"

class TOtherWriter {
 public:
  // Forks the process; call it while this one has no connection to the store open.
  explicit TOtherWriter(std::filesystem::path AStore);
  TOtherWriter(const TOtherWriter&) = delete;
  TOtherWriter& operator=(const TOtherWriter&) = delete;
  // Ends the process.
  ~TOtherWriter();

  // Writes Text as the default value of HKEY_CLASSES_ROOT\Key; false when another held the
  // write lock longer than the short busy timeout, or the write failed.
  bool Write(const WideString& Key, const WideString& Text);
  // The default value of HKEY_CLASSES_ROOT\Key as that process reads it; "<missing>" when the
  // key or the value is missing, "<failed>" when the read failed.
  [[nodiscard]] WideString Read(const WideString& Key);

 private:
  std::filesystem::path FStore;
  bool Ask(char What, const WideString& Key, const WideString& Text, std::string& Answer);

  pid_t FPid = -1;
  int FRequests = -1;
  int FAnswers = -1;
};
