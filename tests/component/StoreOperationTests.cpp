// What the component's save and load wrote is in the registry when they return, for every other
// user of it, whatever accessors the host keeps alive; an event handler's own accessor belongs to
// the save it runs in.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "component/uFileCtrls.h"
#include "platform/registry/Registry.h"
#include "tests/support/TestRegistry.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/OtherWriter.h"
#endif

namespace {

WideString Number(int I) { return Utf8ToWide(std::to_string(I)); }

class StoreOperation : public ::testing::Test {
 protected:
  void Fill(TContextMenu& Menu, int Entries, const WideString& Caption) const {
    Menu.SetExt(ShortString(Ext));
    for (int I = 0; I < Entries; ++I) {
      TContextMenuItem* Item = Menu.Items().Add();
      // Appended, not prepended: GCC 12 at -O3 warns falsely about a literal put before a string.
      WideString Name(u"e");
      Name += Number(I);
      Item->SetName(Name);
      Item->SetCaption(ShortString(Caption));
      Item->SetCommand(AnsiString(u"tool.exe \"%1\""));
    }
  }
  // The entries another thread finds, with a connection of its own: only what is committed.
  [[nodiscard]] std::vector<WideString> CaptionsElsewhere() const {
    std::vector<WideString> Captions;
    std::thread([&] {
      TContextMenu Other(nullptr);
      Other.SetExt(ShortString(Ext));
      Other.LoadFromRegistry();
      for (int I = 0; I < Other.Items().Count(); ++I) {
        Captions.push_back(Other.Items()[I]->Caption().ToWide());
      }
    }).join();
    return Captions;
  }
  [[nodiscard]] WideString ReadElsewhere(const WideString& Key) const {
    WideString Text = u"<missing>";
    std::thread([&] {
      TRegistry Reg(KEY_READ);
      Reg.SetRootKey(HKEY_CLASSES_ROOT);
      if (Reg.OpenKeyReadOnly(Key)) Text = Reg.ReadString(u"");
    }).join();
    return Text;
  }

  TestRegistry Store;
  WideString Ext = Store.UniqueName(u"op");
  WideString HostKey = Store.UniqueName(u"host");
};

// What a host did with the accessor it keeps alive across the save.
struct HostCase {
  const char* Label;
  std::function<void(TRegistry&, const WideString& HostKey)> Use;
};

void PrintTo(const HostCase& C, std::ostream* Os) { *Os << C.Label; }

class HostAccessor : public StoreOperation, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HostAccessor, NeitherHoldsBackTheSaveNorLosesItsOwnWrites) {
  auto Host = std::make_unique<TRegistry>();
  GetParam().Use(*Host, HostKey);
  {
    TContextMenu Menu(nullptr);
    Fill(Menu, 3, u"saved");
    Menu.SaveToRegistry();
  }
  EXPECT_EQ(CaptionsElsewhere(), (std::vector<WideString>{u"saved", u"saved", u"saved"}));
  // The host's accessor goes on working, and what it writes now is there once it is released.
  Host->SetRootKey(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(Host->OpenKey(HostKey + u"\\after", true));
  Host->WriteString(u"", u"after");
  Host.reset();
  EXPECT_EQ(ReadElsewhere(HostKey + u"\\after"), u"after");
}

const HostCase kHostCases[] = {
    {"OnlyRead",
     [](TRegistry& R, const WideString&) {
       R.SetRootKey(HKEY_CURRENT_USER);
       (void)R.KeyExists(u"Software");
     }},
    {"WroteBeforeTheSave",
     [](TRegistry& R, const WideString& HostKey) {
       R.SetRootKey(HKEY_CLASSES_ROOT);
       ASSERT_TRUE(R.OpenKey(HostKey, true));
       R.WriteString(u"", u"before");
     }},
};

INSTANTIATE_TEST_SUITE_P(StoreOperation, HostAccessor, ::testing::ValuesIn(kHostCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

#ifndef _WIN32
// A save whose OnCreateEntry handler records each entry through an accessor of its own, killed
// halfway: nothing of the save is committed, the handler's records included. Released whole, the
// save and the records are all there.
TEST_F(StoreOperation, AKilledSaveWithAWritingHandlerLeavesTheRegistryAsItWas) {
  constexpr int kEntries = 20;
  const WideString LogKey = HostKey + u"\\log";
  {
    TContextMenu Old(nullptr);
    Fill(Old, kEntries, u"old");
    Old.SaveToRegistry();
  }
  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  // Forked while this process has no connection to the store open.
  const auto SaveNew = [&](int KillAfter) {
    const pid_t Pid = ::fork();
    if (Pid != 0) return Pid;
    int Code = 1;
    try {
      TContextMenu New(nullptr);
      Fill(New, kEntries, u"new");
      int Saved = 0;
      New.SetOnCreateEntry([&](TObject*) {
        {
          TRegistry Log;
          Log.SetRootKey(HKEY_CLASSES_ROOT);
          if (!Log.OpenKey(LogKey, true)) ::_exit(2);
          Log.WriteString(Number(Saved), u"saved");
        }
        if (++Saved == KillAfter) {
          const char Byte = 1;
          if (::write(Pipe[1], &Byte, 1) != 1) ::_exit(3);
          ::pause();
        }
      });
      New.SaveToRegistry();
      Code = 0;
    } catch (...) {
    }
    ::_exit(Code);
  };
  const auto Wait = [](pid_t Pid) {
    int Status = 0;
    if (::waitpid(Pid, &Status, 0) != Pid) return -1;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
  };
  const auto LogEntries = [&] {
    int Count = -1;
    std::thread([&] {
      TRegistry Reg(KEY_READ);
      Reg.SetRootKey(HKEY_CLASSES_ROOT);
      TStringList Names;
      if (Reg.OpenKeyReadOnly(LogKey)) Reg.GetValueNames(Names);
      Count = static_cast<int>(Names.size());
    }).join();
    return Count;
  };

  const pid_t Killed = SaveNew(kEntries / 2);
  char Byte = 0;
  ASSERT_EQ(::read(Pipe[0], &Byte, 1), 1);
  ::kill(Killed, SIGKILL);
  EXPECT_EQ(Wait(Killed), 128 + SIGKILL);
  EXPECT_EQ(CaptionsElsewhere(), std::vector<WideString>(kEntries, u"old"));
  EXPECT_EQ(LogEntries(), 0);

  EXPECT_EQ(Wait(SaveNew(-1)), 0);
  EXPECT_EQ(CaptionsElsewhere(), std::vector<WideString>(kEntries, u"new"));
  EXPECT_EQ(LogEntries(), kEntries);
  for (const int Fd : Pipe) ::close(Fd);
}

// An event handler that keeps an accessor it made, as a handler's member object would: after the
// load or the save returns, another process writes at once, and what the save's handler wrote
// is committed with the save.
TEST_F(StoreOperation, AnAccessorKeptFromAHandlerHoldsNoLockAfterTheLoadOrTheSave) {
  TOtherWriter Other(Store.StorePath());
  std::unique_ptr<TRegistry> Kept;
  {
    TContextMenu Menu(nullptr);
    Fill(Menu, 2, u"saved");
    Menu.SetOnCreateEntry([&](TObject*) {
      if (Kept) return;
      Kept = std::make_unique<TRegistry>();
      Kept->SetRootKey(HKEY_CLASSES_ROOT);
      ASSERT_TRUE(Kept->OpenKey(HostKey, true));
      Kept->WriteString(u"", u"from the save");
    });
    Menu.SaveToRegistry();
  }
  EXPECT_TRUE(Other.Write(HostKey + u"\\other", u"after the save"));
  EXPECT_EQ(Other.Read(HostKey), u"from the save");
  Kept.reset();
  {
    TContextMenu Menu(nullptr);
    Menu.SetExt(ShortString(Ext));
    Menu.SetOnCreateItem([&](TObject*) {
      if (Kept) return;
      Kept = std::make_unique<TRegistry>(KEY_READ);
      Kept->SetRootKey(HKEY_CLASSES_ROOT);
      EXPECT_TRUE(Kept->KeyExists(HostKey));
    });
    Menu.LoadFromRegistry();
    EXPECT_EQ(Menu.Items().Count(), 2);
  }
  EXPECT_TRUE(Other.Write(HostKey + u"\\other", u"after the load"));
  EXPECT_TRUE(Kept->KeyExists(HostKey + u"\\other"));
  Kept.reset();
}

// While a load runs, another process writes at once (the load takes no write lock), and the load
// goes on reading the snapshot it began with.
TEST_F(StoreOperation, ALoadHoldsNoWriteLockAndReadsOneSnapshot) {
  TOtherWriter Other(Store.StorePath());
  {
    TContextMenu Old(nullptr);
    Fill(Old, 2, u"saved");
    Old.SaveToRegistry();
  }
  TContextMenu Menu(nullptr);
  Menu.SetExt(ShortString(Ext));
  ASSERT_EQ(Menu.Place().RootKey, HKEY_CLASSES_ROOT);
  const WideString Second = Menu.Place().VerbsKey + u"\\shell\\e1";
  bool Wrote = false;
  Menu.SetOnCreateItem([&](TObject*) {
    if (Menu.Items().Count() == 1) {
      Wrote = Other.Write(Second, u"changed meanwhile");
    }
  });
  Menu.LoadFromRegistry();
  EXPECT_TRUE(Wrote);
  ASSERT_EQ(Menu.Items().Count(), 2);
  EXPECT_EQ(Menu.Items()[1]->Caption().ToWide(), u"saved");
  EXPECT_EQ(CaptionsElsewhere(), (std::vector<WideString>{u"saved", u"changed meanwhile"}));
}
#endif

}  // namespace
