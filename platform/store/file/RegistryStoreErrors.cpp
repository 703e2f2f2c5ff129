/*
 * Turns error numbers, SQLite result codes and refusals into German sentence parts, and throws
 * them as exceptions that name the store. The cause functions only return text; the Raise
 * functions put it behind a prefix chosen by the action that failed. An SQLite code may pass
 * through two tables: CauseOfSqlite hands disk and file size failures to CauseOfErrno, and damaged
 * or foreign files to the refusal texts, so that one condition reads the same whichever layer
 * noticed it. Nothing is kept between calls.
 */
#include "platform/store/file/RegistryStoreErrors.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/registry/RegistryError.h"

namespace quorvane::registry::store {
namespace {

WideString Wide(const std::string& Text) { return Utf8ToWide(Text); }

// An exhausted quota (EDQUOT) counts as a full disk, as it does in CauseOfErrno.
bool DiskFull(int SystemError) { return SystemError == ENOSPC || SystemError == EDQUOT; }

// A write beyond the limit of `ulimit -f` fails with EFBIG, which SQLite reports as a plain
// write error; the error number may be gone by then, the limit is not.
bool FileSizeLimited() {
  rlimit Limit{};
  // The soft limit is the one the kernel enforces. If getrlimit fails, no limit is assumed and the
  // caller falls back to the general I/O error.
  return ::getrlimit(RLIMIT_FSIZE, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY;
}

}  // namespace

WideString CauseOfErrno(int Error) {
  switch (Error) {
    case ENOSPC:
    case EDQUOT:
      return u"Der Datentr\u00e4ger ist voll";
    case EFBIG:
      return u"Die erlaubte Dateigr\u00f6\u00dfe ist \u00fcberschritten";
    case EACCES:
    case EPERM:
      return u"Zugriff verweigert";
    case EROFS:
      return u"Die Datei ist schreibgesch\u00fctzt";
    case ENOENT:
    case ENOTDIR:
      return u"Der Ordner existiert nicht";
    case EISDIR:
      return u"Der Pfad ist ein Ordner, keine Datei";
    case ENAMETOOLONG:
      return u"Der Pfad oder einer seiner Namen ist zu lang";
    case ELOOP:
      return u"Der Pfad enth\u00e4lt zu viele symbolische Verkn\u00fcpfungen";
    case EMFILE:
    case ENFILE:
      return u"Es sind zu viele Dateien ge\u00f6ffnet";
    default:
      // The system's own text, which follows the process's locale and so need not be German.
      return Wide(std::strerror(Error));
  }
}

// SystemError must be saved before any cleanup call can overwrite errno, as ReadHead does before
// it closes the file; 0 stands for none known.
WideString CauseOfSqlite(int Code, int SystemError, bool ReadOnly) {
  // The low byte of an extended code is its primary code: SQLITE_IOERR_WRITE is 778, and 778 &
  // 0xFF gives 10, SQLITE_IOERR.
  switch (Code & 0xFF) {
    case SQLITE_NOTADB:
      return CauseOf(Refusal::NotADatabase);
    case SQLITE_CORRUPT:
      return CauseOf(Refusal::Damaged);
    case SQLITE_READONLY:
      return u"Die Datei ist schreibgesch\u00fctzt";
    case SQLITE_FULL:
      return CauseOfErrno(ENOSPC);
    case SQLITE_CANTOPEN:
      // Tested before SystemError, so a read-only store gets this cause whatever the error number
      // says.
      if (ReadOnly) return u"Die Datei ist schreibgesch\u00fctzt";
      return SystemError ? CauseOfErrno(SystemError) : u"Die Datei ist nicht zug\u00e4nglich";
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return u"Zugriff verweigert";
    case SQLITE_IOERR:
      if (DiskFull(SystemError) || SystemError == EFBIG) return CauseOfErrno(SystemError);
      // Compares the whole code, since the masked one no longer tells a failed write from a failed
      // read.
      if (Code == SQLITE_IOERR_WRITE && FileSizeLimited()) return CauseOfErrno(EFBIG);
      return u"Ein-/Ausgabefehler";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return u"Die Datenbank ist von einem anderen Prozess gesperrt";
    case SQLITE_NOMEM:
      return u"Nicht gen\u00fcgend Arbeitsspeicher";
    case SQLITE_TOOBIG:
      return u"Die Daten sind zu gro\u00df";
    default:
      return u"SQLite-Fehler " + Wide(std::to_string(Code)) + u" (" + Wide(sqlite3_errstr(Code)) +
             u")";
  }
}

WideString CauseOf(Refusal Why) {
  switch (Why) {
    case Refusal::NotADatabase:
      return u"Die Datei ist keine Datenbank";
    case Refusal::Damaged:
      return u"Die Datenbank ist besch\u00e4digt";
    case Refusal::NotAStore:
      return u"Die Datei ist keine Registrierungsdatenbank";
    case Refusal::UnknownFormat:
      return u"Die Registrierungsdatenbank hat ein unbekanntes Format";
    case Refusal::MissingTables:
      return u"Der Registrierungsdatenbank fehlen Tabellen; sie ist nicht verwendbar";
    case Refusal::NotAFile:
      return u"Der Pfad ist keine gew\u00f6hnliche Datei";
    case Refusal::DanglingLink:
      return u"Die symbolische Verkn\u00fcpfung zeigt auf eine Datei, die nicht existiert";
  }
  // Reached only by a value outside the enumeration; without a default label, compilers can warn
  // when a new Refusal has no text.
  return {};
}

WideString CauseOfForeignWrite() {
  return u"Eine Transaktion dieses Threads ist offen, zu der dieser Zugriff nicht geh\u00f6rt";
}

void Raise(const std::filesystem::path& Path, Action What, const WideString& Cause) {
  const WideString Name = Wide(Path.string());
  WideString Message;
  switch (What) {
    case Action::Open:
      Message = u"Die Registrierungsdatenbank '" + Name + u"' kann nicht ge\u00f6ffnet werden: ";
      break;
    case Action::Read:
      Message = u"Die Registrierungsdatenbank '" + Name + u"' kann nicht gelesen werden: ";
      break;
    case Action::Write:
      Message = u"Die \u00c4nderungen an der Registrierungsdatenbank '" + Name +
                u"' k\u00f6nnen nicht gespeichert werden: ";
      break;
  }
  throw ERegistryException(Message + Cause);
}

// A refusal is reported as a failure to open.
void Raise(const std::filesystem::path& Path, Refusal Why) {
  Raise(Path, Action::Open, CauseOf(Why));
}

// Takes no path because there is none to name: DefaultStorePath returns an empty one when the home
// folder is unknown or relative.
void RaiseNoHomeFolder() {
  throw ERegistryException(
      u"Die Registrierungsdatenbank kann nicht ge\u00f6ffnet werden: Es ist kein "
      u"Benutzerordner bekannt (HOME ist nicht gesetzt oder kein absoluter Pfad)");
}

}  // namespace quorvane::registry::store
