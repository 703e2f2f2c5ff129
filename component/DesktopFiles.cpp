/*
 * Turns plans of menu actions into the files that Dolphin, Nemo and Thunar read, plus MIME
 * packages for extensions that need a type of their own. For each plan the Sync functions build
 * the wanted text and hand it to TFileSync, which compares it with the disk and then writes it, or
 * in check mode just marks the result stale. Stem puts a plan's key into file names and Thunar
 * ids, and StemOf reads it back, so a later run can recognise and remove what is no longer
 * planned. Thunar keeps its actions in one file shared with the user's own, so that file is edited
 * as an XML tree rather than replaced. Failures are collected in the result and the remaining
 * files are still handled.
 */
#include "component/DesktopFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// This prefix is how a later run knows its own files and Thunar actions; entries under a different
// prefix are taken for somebody else's and left alone. It must stay an array, because StemOf takes
// its length with sizeof.
constexpr char kPrefix[] = "quorvane-";
// Used for Thunar's submenu element and Nemo's caption prefix. SyncDolphin spells the same word
// out in its X-KDE-Submenu line, so a change has to be made in both places.
constexpr char kMoreMenu[] = "More";

// The plan's part of every name: "pas", or for "*", folders and backgrounds a text with an "_",
// which no extension has.
std::string Stem(const TDesktopPlan& Plan) {
  // A stem must hold no "-" or ".", since StemOf ends it at the first of either.
  switch (Plan.Match) {
    case TDesktopMatch::Files:
      break;
    case TDesktopMatch::Folders:
      return "shell_directory";
    case TDesktopMatch::Background:
      return "shell_background";
  }
  return Plan.Ext == "*" ? "all_files" : Plan.Ext;
}

// The stem of one of the projection's names ("quorvane-pas-open" -> "pas"); empty for another.
std::string StemOf(std::string_view Name) {
  // substr clamps to the length of Name, so a name shorter than the prefix simply compares
  // unequal.
  if (Name.substr(0, sizeof kPrefix - 1) != kPrefix) return {};
  Name.remove_prefix(sizeof kPrefix - 1);
  // "quorvane-all_files-top.desktop" gives "all_files". With neither character present the whole
  // rest is the stem.
  return std::string(Name.substr(0, Name.find_first_of("-.")));
}

std::string ErrorText(int Error) { return std::strerror(Error); }

bool ReadFile(const std::string& Path, std::string& Bytes) {
  // An empty file counts as read: inserting no characters sets the fail bit on Text, not on In.
  std::ifstream In(Path, std::ios::binary);
  if (!In) return false;
  std::ostringstream Text;
  Text << In.rdbuf();
  Bytes = Text.str();
  return !In.bad();
}

bool Exists(const std::string& Path) {
  struct stat Info {};
  // lstat does not follow links, so a symbolic link with a missing target still counts as present
  // and can be removed.
  return ::lstat(Path.c_str(), &Info) == 0;
}

bool MakeFolders(const std::string& Path, std::string& Error) {
  std::string Part;
  std::size_t At = 0;
  // Creates the parents from the top down: for "/a/b" the search starts after the leading slash,
  // giving "/a" and then, when no further slash is found, "/a/b". A folder that is already there
  // is reported as EEXIST and passed over.
  while (At != std::string::npos) {
    At = Path.find('/', At + 1);
    Part = Path.substr(0, At);
    if (Part.empty() || ::mkdir(Part.c_str(), 0755) == 0 || errno == EEXIST) continue;
    Error = "cannot create the folder " + Part + ": " + ErrorText(errno);
    return false;
  }
  return true;
}

// Path must contain a "/": without one rfind gives npos and the whole text comes back.
std::string FolderOf(const std::string& Path) { return Path.substr(0, Path.rfind('/')); }

// Writes the file whole under a temporary name in its folder, then renames it into place.
bool WriteWhole(const std::string& Path, const std::string& Bytes, mode_t Mode,
                std::string& Error) {
  const std::string Folder = FolderOf(Path);
  if (!MakeFolders(Folder, Error)) return false;
  // The temporary file shares the target's folder because rename cannot cross file systems. Within
  // one it replaces the target in a single step, so a reader sees the old file or the new one, not
  // half of either. mkstemp writes the name it chose back into this string.
  std::string Temporary = Folder + "/.quorvane-XXXXXX";
  const int Fd = ::mkstemp(Temporary.data());
  if (Fd < 0) {
    Error = "cannot write into " + Folder + ": " + ErrorText(errno);
    return false;
  }
  std::size_t Done = 0;
  bool Ok = true;
  // write may take fewer bytes than asked, so Done advances by what was accepted. An interrupted
  // call is repeated; a count of zero ends the loop as a failure instead of spinning.
  while (Ok && Done < Bytes.size()) {
    const ssize_t N = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    Ok = N > 0;
    if (Ok) Done += static_cast<std::size_t>(N);
  }
  // errno is kept aside here because close and unlink below can overwrite it before the message is
  // built.
  int Saved = errno;
  // mkstemp creates the file with mode 0600. fchmod is not subject to the umask, so the file gets
  // exactly Mode, which is what Put compares with on the next run.
  Ok = Ok && ::fchmod(Fd, Mode) == 0;
  if (!Ok) Saved = errno;
  // A delayed write error can surface at close, so it prevents the rename too. An earlier error
  // keeps precedence in the message.
  if (::close(Fd) != 0 && Ok) {
    Ok = false;
    Saved = errno;
  }
  if (Ok && ::rename(Temporary.c_str(), Path.c_str()) != 0) {
    Ok = false;
    Saved = errno;
  }
  if (!Ok) {
    ::unlink(Temporary.c_str());
    Error = "cannot write " + Path + ": " + ErrorText(Saved);
  }
  return Ok;
}

// One file of the plan: written when it differs (or lacks its mode), else left alone.
struct TFileSync {
  // When set, differences are recorded in Result.Stale and nothing on disk is touched.
  bool Check;
  TDesktopWriteResult& Result;
  // Set in both modes as soon as a difference is found, even if the write or removal then fails.
  // SyncMime uses it to decide whether the MIME database must be rebuilt.
  bool Changed = false;

  void Put(const std::string& Path, const std::string& Bytes, mode_t Mode) {
    std::string Old;
    struct stat Info {};
    // A file that is missing or cannot be opened counts as different. The mask 07777 takes in the
    // set-id and sticky bits, so a stray one also causes a rewrite.
    const bool Same = ReadFile(Path, Old) && Old == Bytes && ::stat(Path.c_str(), &Info) == 0 &&
                      (Info.st_mode & 07777) == Mode;
    if (Same) return;
    Changed = true;
    if (Check) {
      Result.Stale = true;
      return;
    }
    std::string Error;
    if (!WriteWhole(Path, Bytes, Mode, Error)) Result.Failures.push_back(Error);
  }

  void Remove(const std::string& Path) {
    // A file already absent is no change, so asking to remove an empty group's file does not make
    // the result stale.
    if (!Exists(Path)) return;
    Changed = true;
    if (Check) {
      Result.Stale = true;
      return;
    }
    // ENOENT means the file vanished after the check above, which is the state wanted.
    if (::unlink(Path.c_str()) != 0 && errno != ENOENT) {
      Result.Failures.push_back("cannot remove " + Path + ": " + ErrorText(errno));
    }
  }

  // Removes the projection's files in Folder that end with Suffix and belong to one of Stems
  // (or, with AllOthers, to none of Keep), except those in Keep.
  void RemoveOthers(const std::string& Folder, const std::string& Suffix,
                    const std::set<std::string>& Stems, bool AllOthers,
                    const std::set<std::string>& Keep) {
    DIR* Dir = ::opendir(Folder.c_str());
    if (!Dir) return;
    // The names are gathered first and removed after the directory is closed, because it is
    // unspecified whether readdir still returns entries removed during a scan.
    std::vector<std::string> Names;
    while (const dirent* Entry = ::readdir(Dir)) {
      const std::string Name = Entry->d_name;
      if (Name.size() < Suffix.size() ||
          Name.compare(Name.size() - Suffix.size(), Suffix.size(), Suffix) != 0) {
        continue;
      }
      const std::string S = StemOf(Name);
      // An empty stem means that the name lacks the prefix: such a file belongs to someone else
      // and stays, even with AllOthers.
      if (S.empty() || Keep.count(Name) > 0) continue;
      if (Stems.count(S) > 0 || AllOthers) Names.push_back(Name);
    }
    ::closedir(Dir);
    for (const std::string& Name : Names) Remove(Folder + "/" + Name);
  }
};

// A key file's value: backslash, line breaks, tabs and a leading blank escaped.
std::string KeyValue(const std::string& Text) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    // Exec values arrive with their own quoting, and this adds the key file's layer on top: a
    // quoted \$ is stored as \\$ and the parser turns it back into \$.
    if (C == '\\') {
      Out += "\\\\";
    } else if (C == '\n') {
      Out += "\\n";
    } else if (C == '\r') {
      Out += "\\r";
    } else if (C == '\t') {
      // Key file parsers drop blanks after the "=", so a first blank has to be written as \s.
      // Later blanks stay as they are.
      Out += "\\t";
    } else if (C == ' ' && I == 0) {
      Out += "\\s";
    } else {
      Out += C;
    }
  }
  return Out;
}

// Windows' access keys: "&&" is one "&", a lone "&" marks the next character.
template <class TMark>
std::string MapAccessKeys(const std::string& Text, TMark Mark, const char* Ampersand) {
  // Mark is called with each ordinary character and with '\0' where an access key starts, so it
  // must handle both. "Save && &Run" becomes "Save & _Run" for Nemo and "Save & Run" for Thunar. A
  // lone "&" at the very end has nothing to mark and is dropped.
  std::string Out;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] != '&') {
      Out += Mark(Text[I]);
    } else if (I + 1 < Text.size() && Text[I + 1] == '&') {
      Out += Ampersand;
      ++I;
    } else if (I + 1 < Text.size()) {
      Out += Mark('\0');
    }
  }
  return Out;
}

std::string DolphinFile(const TDesktopPlan& Plan, const std::vector<const TDesktopAction*>& List,
                        const char* Extra) {
  std::string Out = "[Desktop Entry]\nType=Service\nMimeType=";
  // A folder's background menu is the folder's: Dolphin offers its actions there too.
  Out += Plan.Match != TDesktopMatch::Files ? std::string("inode/directory")
         : Plan.Ext == "*"                  ? std::string("all/allfiles")
                                            : Plan.MimeType;
  Out += ";\nActions=";
  // The ids listed here must match the "Desktop Action" group names below, which is how an entry's
  // actions are found.
  for (const TDesktopAction* A : List) Out += A->Id + ";";
  Out += "\n";
  // Extra holds whole lines ending in a line break. They belong to the main group, so they must
  // come before the first action group opens.
  Out += Extra;
  for (const TDesktopAction* A : List) {
    Out += "\n[Desktop Action " + A->Id + "]\nName=" + KeyValue(A->Caption) + "\n";
    if (!A->Icon.empty()) Out += "Icon=" + KeyValue(A->Icon) + "\n";
    Out += "Exec=" + KeyValue(A->Command.Dolphin) + "\n";
  }
  return Out;
}

void SyncDolphin(const TDesktopPlan& Plan, const std::string& Folder, TFileSync& Sync) {
  std::vector<const TDesktopAction*> Main, Top, More;
  // More wins over Top when an action has both set. The lists hold pointers into Plan.Actions, so
  // the plan must stay unchanged while they are used.
  for (const TDesktopAction& A : Plan.Actions) {
    (A.More ? More : A.Top ? Top : Main).push_back(&A);
  }
  const std::string Base = Folder + "/" + kPrefix + Stem(Plan);
  const auto One = [&](const std::string& Path, const std::vector<const TDesktopAction*>& List,
                       const char* Extra) {
    // A group that has lost its last action has its file removed, so a plan without actions clears
    // all three files.
    if (List.empty()) {
      Sync.Remove(Path);
    } else {
      // KDE lets a desktop file in a user's own folder run programs when it is executable, hence
      // 0755 instead of the 0644 used for the other formats.
      Sync.Put(Path, DolphinFile(Plan, List, Extra), 0755);
    }
  };
  One(Base + ".desktop", Main, "");
  One(Base + "-top.desktop", Top, "X-KDE-Priority=TopLevel\n");
  One(Base + "-more.desktop", More, "X-KDE-Submenu=More\n");
}

std::string NemoFile(const TDesktopPlan& Plan, const TDesktopAction& A) {
  std::string Name = NemoCaption(A.Caption);
  // The action stays in the flat menu with a prefix, "More ▸ Open" for instance. The prefix is
  // added after NemoCaption has escaped the caption, so kMoreMenu must hold no "_" or "%".
  if (A.More) Name = std::string(kMoreMenu) + " \xE2\x96\xB8 " + Name;
  std::string Out = "[Nemo Action]\nName=" + KeyValue(Name) + "\n";
  Out += "Exec=" + KeyValue(A.Command.Nemo) + "\n";
  if (!A.Icon.empty()) Out += "Icon-Name=" + KeyValue(A.Icon) + "\n";
  if (Plan.Match == TDesktopMatch::Background) {
    // No selection: the folder shown.
    Out += "Selection=none\n";
  } else {
    Out += A.Command.AllPaths ? "Selection=notnone\n" : "Selection=s\n";
  }
  // Nemo compares the end of the lower-case file name: the dot keeps "xpas" out.
  if (Plan.Match != TDesktopMatch::Files) {
    Out += "Extensions=dir;\n";
  } else {
    Out += Plan.Ext == "*" ? std::string("Extensions=any;\n") : "Extensions=." + Plan.Ext + ";\n";
  }
  // Render writes the path codes without quotes, so Nemo is asked to put double quotes around the
  // paths it fills in.
  Out += "Quote=double\n";
  return Out;
}

void SyncNemo(const TDesktopPlan& Plan, const std::string& Folder, TFileSync& Sync,
              std::set<std::string>& Keep) {
  // Nemo takes one file per action, named by its id, so an action dropped from the plan leaves its
  // file behind. Keep collects the names still wanted, and RemoveOthers later clears the rest.
  for (const TDesktopAction& A : Plan.Actions) {
    const std::string Name = kPrefix + Stem(Plan) + "-" + A.Id + ".nemo_action";
    Keep.insert(Name);
    Sync.Put(Folder + "/" + Name, NemoFile(Plan, A), 0644);
  }
}

void AddText(pugi::xml_node Parent, const char* Indent) {
  // The tree is printed raw, without indentation by the library, so line breaks and tabs have to
  // be added as text nodes.
  Parent.append_child(pugi::node_pcdata).set_value(Indent);
}

void AddElement(pugi::xml_node Action, const char* Name, const std::string& Text) {
  AddText(Action, "\n\t\t");
  pugi::xml_node Node = Action.append_child(Name);
  // Empty text leaves an empty element. Characters such as & and < are escaped by pugixml when the
  // tree is printed.
  if (!Text.empty()) Node.append_child(pugi::node_pcdata).set_value(Text.c_str());
}

bool IsBlank(pugi::xml_node Node) {
  // An element or a null node has an empty value and so counts as blank too; callers that need
  // white space text must check the node type as well.
  return std::string_view(Node.value()).find_first_not_of(" \t\r\n") == std::string::npos;
}

// A new action before Before, on a line of its own when ANewLine.
void AddThunarAction(pugi::xml_node Actions, pugi::xml_node Before, const TDesktopPlan& Plan,
                     const TDesktopAction& A, bool ANewLine) {
  // A replacement passes false, because the white space in front of the old action is still there
  // and serves the new one.
  if (ANewLine) Actions.insert_child_before(pugi::node_pcdata, Before).set_value("\n\t");
  pugi::xml_node Action = Actions.insert_child_before("action", Before);
  AddElement(Action, "icon", A.Icon);
  AddElement(Action, "name", ThunarCaption(A.Caption));
  AddElement(Action, "submenu", A.More ? kMoreMenu : "");
  // SyncThunar looks the action up by this id on the next run, so both places must build it the
  // same way.
  AddElement(Action, "unique-id", kPrefix + Stem(Plan) + "-" + A.Id);
  AddElement(Action, "command", A.Command.Thunar);
  AddElement(Action, "description", "");
  AddElement(Action, "range", "");
  std::string Patterns = "*";
  if (Plan.Match == TDesktopMatch::Files && Plan.Ext != "*") {
    std::string Upper = Plan.Ext;
    // Only ASCII letters are raised, which leaves the bytes of UTF-8 characters intact. "pas"
    // gives "*.pas;*.PAS", while an extension without lower-case letters, such as "7", gives the
    // single pattern "*.7".
    for (char& C : Upper) C = (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
    Patterns = "*." + Plan.Ext + (Upper != Plan.Ext ? ";*." + Upper : std::string());
  }
  AddElement(Action, "patterns", Patterns);
  // Thunar offers a folder's actions on its background too, the folder shown as %f.
  if (Plan.Match != TDesktopMatch::Files) {
    AddElement(Action, "directories", "");
  } else {
    // These empty elements are flags by their presence. All five file classes are set so that the
    // kind of content does not narrow the choice, leaving it to the patterns.
    for (const char* Class :
         {"audio-files", "image-files", "other-files", "text-files", "video-files"}) {
      AddElement(Action, Class, "");
    }
  }
  AddText(Action, "\n\t");
}

struct TStringWriter : pugi::xml_writer {
  // pugixml delivers its output in chunks, hence the appending. SyncThunar also relies on it when
  // it puts the file's leading bytes in here before printing.
  std::string Text;
  void write(const void* Data, size_t Size) override {
    Text.append(static_cast<const char*>(Data), Size);
  }
};

void SyncThunar(const std::vector<TDesktopPlan>& Plans, const TDesktopFolders& Folders,
                bool AllOthers, TFileSync& Sync) {
  const std::string Path = Folders.Config + "/Thunar/uca.xml";
  std::set<std::string> Stems;
  std::size_t Count = 0;
  for (const TDesktopPlan& Plan : Plans) {
    // A plan with no actions still adds its stem, which is how the actions of an emptied extension
    // are found and removed.
    Stems.insert(Stem(Plan));
    Count += Plan.Actions.size();
  }
  std::string Old;
  const bool Own = ReadFile(Path, Old);
  std::string Start = Old;
  if (!Own) {
    // Nothing of ours can be in a file that is not there.
    if (Count == 0) return;
    // Thunar reads the first uca.xml of the configuration folders: start from the system's.
    Start = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n</actions>\n";
    // The first readable file wins. Once the user has a uca.xml, Thunar no longer reads the
    // system's, so starting from a copy keeps the system's actions in the menu.
    for (const std::string& Dir : Folders.ConfigDirs) {
      std::string System;
      if (ReadFile(Dir + "/Thunar/uca.xml", System)) {
        Start = System;
        break;
      }
    }
  }
  pugi::xml_document Doc;
  // These flags keep comments, declarations and white space nodes in the tree; without them a raw
  // print would lose the user's comments and layout.
  const pugi::xml_parse_result Parsed = Doc.load_buffer(
      Start.data(), Start.size(), pugi::parse_full | pugi::parse_ws_pcdata, pugi::encoding_utf8);
  pugi::xml_node Actions = Doc.child("actions");
  // Stopping here matters because a failed parse can leave a partial tree, and writing that back
  // would lose the user's actions.
  if (!Parsed || !Actions) {
    Sync.Result.Failures.push_back(
        "Thunar's " + (Own ? Path : std::string("system uca.xml")) + " does not parse (" +
        (Parsed ? std::string("no <actions> element") : std::string(Parsed.description())) +
        " at byte " + std::to_string(Parsed.offset) + "): it is left as it is");
    return;
  }
  // The projection's actions of these extensions, by unique-id: a planned one takes the
  // place of its old self, so that the order stays; the rest go.
  std::map<std::string, pugi::xml_node> Ours;
  for (pugi::xml_node Action = Actions.child("action"); Action;
       Action = Action.next_sibling("action")) {
    const std::string Id = Action.child_value("unique-id");
    const std::string S = StemOf(Id);
    if (!S.empty() && (Stems.count(S) > 0 || AllOthers)) Ours.emplace(Id, Action);
  }
  // The white space before the closing tag is the anchor for new actions, so that the tag keeps
  // its own line. In "<actions>\n</actions>" a new action goes in front of that "\n". Where there
  // is no such text, one is appended.
  pugi::xml_node Before = Actions.last_child();
  if (!(IsBlank(Before) && Before.type() == pugi::node_pcdata)) {
    Before = Actions.append_child(pugi::node_pcdata);
    Before.set_value("\n");
  }
  for (const TDesktopPlan& Plan : Plans) {
    for (const TDesktopAction& A : Plan.Actions) {
      const auto Found = Ours.find(kPrefix + Stem(Plan) + "-" + A.Id);
      if (Found == Ours.end()) {
        AddThunarAction(Actions, Before, Plan, A, true);
        continue;
      }
      // The old action is the insertion point, so it can be removed only after the new one is in.
      // Erasing it from Ours leaves there just the actions that are no longer planned.
      AddThunarAction(Actions, Found->second, Plan, A, false);
      Actions.remove_child(Found->second);
      Ours.erase(Found);
    }
  }
  for (const auto& [Id, Action] : Ours) {
    // The white space in front goes with the action; otherwise each removal would leave a blank
    // line behind.
    const pugi::xml_node Space = Action.previous_sibling();
    if (Space.type() == pugi::node_pcdata && IsBlank(Space)) Actions.remove_child(Space);
    Actions.remove_child(Action);
  }
  // The root element printed, between the file's own bytes before and after it, which the
  // parser does not keep.
  TStringWriter Writer;
  // The offset points at the element's name, one past its "<". After a 38-character XML
  // declaration and a line break it is 40, so the first 39 bytes are copied unchanged. An unknown
  // offset is -1, which the cast turns into a huge value that fails the range test below.
  const std::size_t Open = static_cast<std::size_t>(Actions.offset_debug());
  // A self-closed <actions/> has no closing tag to find, and the whole document is then printed
  // instead.
  const std::size_t Close = Start.rfind("</actions>");
  if (Open > 0 && Open <= Start.size() && Close != std::string::npos && Close >= Open) {
    Writer.Text = Start.substr(0, Open - 1);
    Actions.print(Writer, "", pugi::format_raw, pugi::encoding_utf8);
    Writer.Text += Start.substr(Close + sizeof "</actions>" - 1);
  } else {
    Doc.save(Writer, "", pugi::format_raw, pugi::encoding_utf8);
  }
  if (Own && Writer.Text == Old) return;
  // The user's file keeps its permissions.
  struct stat Info {};
  // Passing the file's present mode on also makes Put's mode comparison succeed, leaving the
  // content to decide. A new file gets 0644.
  const bool Known = Own && ::stat(Path.c_str(), &Info) == 0;
  Sync.Put(Path, Writer.Text, Known ? static_cast<mode_t>(Info.st_mode & 07777) : 0644);
}

// Runs update-mime-database on the folder, with an argument vector and no shell.
bool UpdateMimeDatabase(const std::string& Folder, std::string& Error) {
  std::string Program;
  const char* Path = std::getenv("PATH");
  std::string_view Rest = Path ? Path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    const std::size_t Colon = Rest.find(':');
    const std::string Candidate = std::string(Rest.substr(0, Colon)) + "/update-mime-database";
    // A colon at position 0 is an empty PATH entry; it is skipped, as it would make the candidate
    // a file in the root folder.
    if (Colon != 0 && ::access(Candidate.c_str(), X_OK) == 0) {
      Program = Candidate;
      break;
    }
    if (Colon == std::string_view::npos) break;
    Rest.remove_prefix(Colon + 1);
  }
  if (Program.empty()) {
    Error = "update-mime-database is not installed (package shared-mime-info)";
    return false;
  }
  // execv takes pointers to writable characters, so the arguments are copied into strings. This
  // happens before the fork, leaving the child nothing to allocate.
  std::string Arg0 = "update-mime-database";
  std::string Arg1 = Folder;
  char* Argv[] = {Arg0.data(), Arg1.data(), nullptr};
  const pid_t Child = ::fork();
  if (Child < 0) {
    Error = "cannot start update-mime-database: " + ErrorText(errno);
    return false;
  }
  // The child discards standard output but keeps standard error. If execv returns, it has failed,
  // and _exit(127) ends the child without running the parent's exit handlers or flushing its
  // copied buffers; the parent then reports a failure.
  if (Child == 0) {
    const int Null = ::open("/dev/null", O_WRONLY);
    if (Null >= 0) ::dup2(Null, STDOUT_FILENO);
    ::execv(Program.c_str(), Argv);
    ::_exit(127);
  }
  int Status = 0;
  // A signal can interrupt the wait, which is then repeated so that the child is still collected.
  while (::waitpid(Child, &Status, 0) < 0) {
    if (errno != EINTR) {
      Error = "update-mime-database: " + ErrorText(errno);
      return false;
    }
  }
  // Death by a signal counts as a failure just like a non-zero exit code.
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    Error = "update-mime-database " + Folder + " failed";
    return false;
  }
  return true;
}

std::string MimePackage(const TDesktopPlan& Plan) {
  std::string Out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
      "  <mime-type type=\"" +
      Plan.MimeType + "\">\n    <comment>" + Plan.Ext + " file</comment>\n";
  // Shared MIME globs ignore case by default, so no upper-case pattern is needed here as it is for
  // Thunar.
  Out += "    <glob pattern=\"*." + Plan.Ext + "\"/>\n  </mime-type>\n</mime-info>\n";
  return Out;
}

void SyncMime(const std::vector<TDesktopPlan>& Plans, const TDesktopFolders& Folders,
              bool AllOthers, bool Check, TDesktopWriteResult& Result) {
  const std::string Mime = Folders.Data + "/mime";
  const std::string Folder = Mime + "/packages";
  // A separate TFileSync, so that Changed reflects the MIME packages alone and a changed menu file
  // does not trigger a database rebuild.
  TFileSync Sync{Check, Result};
  std::set<std::string> Stems;
  std::set<std::string> Keep;
  for (const TDesktopPlan& Plan : Plans) {
    if (Plan.Ext == "*" || Plan.Match != TDesktopMatch::Files) continue;
    const std::string Name = kPrefix + Plan.Ext + ".xml";
    if (Plan.OwnMimeType && !Plan.Actions.empty()) {
      Keep.insert(Name);
      Sync.Put(Folder + "/" + Name, MimePackage(Plan), 0644);
    } else {
      // The extension no longer needs a type of its own, or has no actions left: its stem is noted
      // so that an older package is removed below.
      Stems.insert(Plan.Ext);
    }
  }
  Sync.RemoveOthers(Folder, ".xml", Stems, AllOthers, Keep);
  // The rebuild comes after both the writes and the removals, and it takes the mime folder, not
  // the packages folder inside it.
  if (Sync.Changed && !Check) {
    std::string Error;
    if (!UpdateMimeDatabase(Mime, Error)) Result.Failures.push_back(Error);
  }
}

std::string HomeFolder() {
  // An empty HOME is treated like an unset one. The passwd record lives in storage that a later
  // call may overwrite, so the folder is copied into the returned string at once.
  if (const char* Home = std::getenv("HOME"); Home && *Home) return Home;
  const passwd* User = ::getpwuid(::getuid());
  return User && User->pw_dir ? User->pw_dir : "/";
}

// An XDG variable's folder when it is set to an absolute path, else the default.
std::string XdgFolder(const char* Name, const char* Default) {
  const char* Value = std::getenv(Name);
  if (Value && Value[0] == '/') return Value;
  // Default is appended directly, so it must begin with a "/".
  return HomeFolder() + Default;
}

}  // namespace

TDesktopFolders DesktopFolders() {
  TDesktopFolders Folders;
  Folders.Data = XdgFolder("XDG_DATA_HOME", "/.local/share");
  Folders.Config = XdgFolder("XDG_CONFIG_HOME", "/.config");
  const char* Dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string_view Rest = Dirs && *Dirs ? Dirs : "/etc/xdg";
  for (;;) {
    const std::size_t Colon = Rest.find(':');
    const std::string_view Dir = Rest.substr(0, Colon);
    // Relative and empty entries are left out. The order is kept, since SyncThunar takes the first
    // folder that has a readable file.
    if (!Dir.empty() && Dir.front() == '/') Folders.ConfigDirs.emplace_back(Dir);
    if (Colon == std::string_view::npos) break;
    Rest.remove_prefix(Colon + 1);
  }
  return Folders;
}

std::string OwnDesktopMimeType(const std::string& AExt) { return "application/x-quorvane-" + AExt; }

std::string ThunarCaption(const std::string& ACaption) {
  // The access key mark arrives as '\0' and yields nothing, so "Open &With" becomes "Open With".
  return MapAccessKeys(
      ACaption, [](char C) { return C ? std::string(1, C) : std::string(); }, "&");
}

std::string NemoCaption(const std::string& ACaption) {
  // GTK marks the access key with "_", and Nemo's labels expand % codes.
  return MapAccessKeys(
      ACaption,
      [](char C) {
        // "&Keep 50%_a" becomes "_Keep 50%%__a": the mark turns into one underscore, while a real
        // underscore or percent sign is doubled to be shown as itself.
        if (C == '\0') return std::string("_");
        if (C == '_') return std::string("__");
        if (C == '%') return std::string("%%");
        return std::string(1, C);
      },
      "&");
}

void WriteDesktopFiles(const std::vector<TDesktopPlan>& APlans, const TDesktopFolders& AFolders,
                       bool ACheck, bool AAllExtensions, TDesktopWriteResult& AResult) {
  TFileSync Sync{ACheck, AResult};
  const std::string Dolphin = AFolders.Data + "/kio/servicemenus";
  const std::string Nemo = AFolders.Data + "/nemo/actions";
  std::set<std::string> Stems;
  std::set<std::string> DolphinKeep;
  std::set<std::string> NemoKeep;
  for (const TDesktopPlan& Plan : APlans) {
    // Without AAllExtensions the cleanup is limited to the stems of these plans, so entries of
    // extensions not passed in stay untouched.
    Stems.insert(Stem(Plan));
    SyncDolphin(Plan, Dolphin, Sync);
    SyncNemo(Plan, Nemo, Sync, NemoKeep);
    const std::string Base = kPrefix + Stem(Plan);
    for (const char* Suffix : {".desktop", "-top.desktop", "-more.desktop"}) {
      DolphinKeep.insert(Base + Suffix);
    }
  }
  // SyncDolphin has already settled the three fixed names of each plan, so Dolphin needs a sweep
  // just for other stems. Nemo's names contain action ids, so its folder is swept on each run.
  if (AAllExtensions) Sync.RemoveOthers(Dolphin, ".desktop", {}, true, DolphinKeep);
  Sync.RemoveOthers(Nemo, ".nemo_action", Stems, AAllExtensions, NemoKeep);
  // Thunar's single file holds the actions of all plans, so it is handled once, after the loop,
  // with the whole list.
  SyncThunar(APlans, AFolders, AAllExtensions, Sync);
  SyncMime(APlans, AFolders, AAllExtensions, ACheck, AResult);
}
