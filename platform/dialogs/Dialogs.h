#pragma once
// The platform's dialogs, behind a service that a host may install: the toolkit's dialogs in
// the Qt application, a recording fake in tests; otherwise the platform's own (the system's
// dialogs on Windows, plain text elsewhere).

#include <cstdint>
#include <vector>

#include "platform/classes/Classes.h"
#include "platform/text/Text.h"

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The platform's own captions and button labels.
inline constexpr char16_t SMsgDlgInformation[] = u"Informationen";
inline constexpr char16_t SCloseButton[] = u"S&chlie\u00dfen";  // '&' marks the access key
inline constexpr char16_t SOKButton[] = u"OK";
inline constexpr char16_t SCancelButton[] = u"Abbrechen";

// A task-style message dialog.
struct TTaskDialogRequest {
  WideString Caption;  // window caption
  WideString Title;    // heading above the text
  WideString Text;
  TMsgDlgType Icon = TMsgDlgType::mtInformation;
  std::vector<WideString> Buttons;  // labels, the first is the default
};

// A text-input dialog: modal, centred on the screen, the preset value selected.
struct TInputQueryRequest {
  WideString Caption;
  WideString Prompt;
  int MaxLength = 255;
  WideString OkButton = SOKButton;          // the default button
  WideString CancelButton = SCancelButton;
};

enum TOpenOption : std::uint32_t {
  ofReadOnly = 1u << 0,
  ofHideReadOnly = 1u << 1,
  ofPathMustExist = 1u << 2,
  ofFileMustExist = 1u << 3,
  ofNoTestFileCreate = 1u << 4,
  ofNoNetworkButton = 1u << 5,
  ofNoDereferenceLinks = 1u << 6,
  ofEnableSizing = 1u << 7,
  ofDontAddToRecent = 1u << 8,
};
using TOpenOptions = std::uint32_t;

struct TOpenDialogRequest {
  WideString Title;           // empty: the toolkit's own
  WideString Filter;          // "Name|pattern|Name|pattern"
  int FilterIndex = 1;        // 1-based, as the platform counts
  WideString FileName;        // preset
  TOpenOptions Options = 0;
};

class TDialogService {
 public:
  TDialogService() = default;
  TDialogService(const TDialogService&) = delete;
  TDialogService& operator=(const TDialogService&) = delete;
  virtual ~TDialogService() = default;

  // The application's error box: error icon, one OK button.
  virtual void ShowError(const WideString& Caption, const WideString& Text) = 0;
  // Returns the index of the pressed button in Request.Buttons, or -1 when closed otherwise.
  virtual int TaskDialog(const TTaskDialogRequest& Request) = 0;
  // True when the user confirmed; Value holds the preset on entry and the edited text after.
  virtual bool InputQuery(const TInputQueryRequest& Request, WideString& Value) = 0;
  // True when the user chose a file; FileName then holds it with its full path.
  virtual bool OpenFile(const TOpenDialogRequest& Request, WideString& FileName) = 0;
};

// The platform's own service: the system's dialogs on Windows; elsewhere plain text, with
// messages on standard error and every question cancelled.
[[nodiscard]] TDialogService& PlatformDialogService();
// The installed service; the platform's own until one is installed.
[[nodiscard]] TDialogService& DialogService();
// Installs a service the caller keeps alive; nullptr restores the platform's own. Returns the
// old one.
TDialogService* SetDialogService(TDialogService* Service);

// Shows a text-input dialog; true when the user confirmed, with the edited text in Value.
bool InputQuery(const WideString& ACaption, const WideString& APrompt, WideString& Value);

// The platform's open-file dialog as a component.
class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* AOwner) : TComponent(AOwner) {}

  [[nodiscard]] WideString ClassName() const override { return u"TOpenDialog"; }

  [[nodiscard]] const WideString& Filter() const noexcept { return FFilter; }
  void SetFilter(const WideString& Value) { FFilter = Value; }
  [[nodiscard]] int FilterIndex() const noexcept { return FFilterIndex; }
  void SetFilterIndex(int Value) { FFilterIndex = Value; }
  [[nodiscard]] TOpenOptions Options() const noexcept { return FOptions; }
  void SetOptions(TOpenOptions Value) { FOptions = Value; }
  [[nodiscard]] const WideString& FileName() const noexcept { return FFileName; }
  void SetFileName(const WideString& Value) { FFileName = Value; }
  [[nodiscard]] const WideString& Title() const noexcept { return FTitle; }
  void SetTitle(const WideString& Value) { FTitle = Value; }

  // Shows the dialog; on confirmation FileName holds the chosen file.
  bool Execute();

 private:
  WideString FFilter;
  int FFilterIndex = 1;
  TOpenOptions FOptions = ofHideReadOnly | ofEnableSizing;
  WideString FFileName;
  WideString FTitle;
};
