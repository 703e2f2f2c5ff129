/*
 * Looks up a file name's MIME type through three functions that Open finds with dlopen and dlsym.
 * Open and Bind fill a TGio, and Guess calls through it or hands its error back. One overload
 * keeps a single TGio, the other opens its library on each call.
 */
#include "component/DesktopMime.h"

#include <dlfcn.h>
// For the functions' types only: the library is opened at run time.
#include <gio/gio.h>

namespace {

constexpr char kGioLibrary[] = "libgio-2.0.so.0";

// Error is empty only when all three pointers are set, so it must be checked before one of them is
// called.
struct TGio {
  decltype(&g_content_type_guess) Guess = nullptr;
  decltype(&g_content_type_get_mime_type) MimeType = nullptr;
  decltype(&g_free) Free = nullptr;
  std::string Error;
};

template <class TFunction>
void Bind(void* ALibrary, const char* AName, TFunction& AFunction, std::string& AError) {
  AFunction = reinterpret_cast<TFunction>(dlsym(ALibrary, AName));
  if (!AFunction && AError.empty()) AError = std::string(AName) + " is missing from GIO";
}

// GIO stays loaded for the process's life: GLib's types cannot be unloaded.
TGio Open(const char* ALibrary) {
  TGio Gio;
  void* Library = dlopen(ALibrary, RTLD_NOW | RTLD_LOCAL);
  if (!Library) {
    const char* Why = dlerror();
    Gio.Error = std::string("GIO could not be opened (") + (Why ? Why : ALibrary) +
                "); install GLib's libglib2.0-0";
    return Gio;
  }
  Bind(Library, "g_content_type_guess", Gio.Guess, Gio.Error);
  Bind(Library, "g_content_type_get_mime_type", Gio.MimeType, Gio.Error);
  Bind(Library, "g_free", Gio.Free, Gio.Error);
  return Gio;
}

TMimeGuess Guess(const TGio& AGio, const std::string& AFileName) {
  if (!AGio.Error.empty()) return {{}, AGio.Error};
  gboolean Uncertain = FALSE;
  // With no data and a size of 0 only the name is judged; the file need not exist.
  gchar* Type = AGio.Guess(AFileName.c_str(), nullptr, 0, &Uncertain);
  gchar* Mime = Type ? AGio.MimeType(Type) : nullptr;
  TMimeGuess Result{Mime ? Mime : "", {}};
  AGio.Free(Mime);
  AGio.Free(Type);
  return Result;
}

}  // namespace

TMimeGuess GuessMimeType(const std::string& AFileName) {
  // A failed opening is kept too: later calls return the same error without trying again.
  static const TGio Gio = Open(kGioLibrary);
  return Guess(Gio, AFileName);
}

TMimeGuess GuessMimeType(const std::string& AFileName, const char* ALibrary) {
  return Guess(Open(ALibrary), AFileName);
}
