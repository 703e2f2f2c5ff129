#pragma once
// The information record a component carries about itself, and its about box.

#include "platform/classes/Classes.h"
#include "platform/text/Text.h"

class TComponentAbout : public TObject {
 public:
  // Note the order: name, version, copyright, author, home page.
  TComponentAbout(const ShortString& Comp, float Ver, const ShortString& Copy,
                  const ShortString& Auth, const ShortString& Home);

  [[nodiscard]] WideString ClassName() const override { return u"TComponentAbout"; }

  [[nodiscard]] const ShortString& Component() const noexcept { return FComponent; }
  [[nodiscard]] float Version() const noexcept { return FVersion; }
  [[nodiscard]] const ShortString& Copyright() const noexcept { return FCopyright; }
  [[nodiscard]] const ShortString& Author() const noexcept { return FAuthor; }
  [[nodiscard]] const ShortString& Homepage() const noexcept { return FHomepage; }

  // The about box's text: name " v" version, LF CR, copyright " " author, LF CR, home page.
  [[nodiscard]] WideString AboutText() const;
  // Shows the about box; returns when the user has closed it.
  void AboutDlg() const;

 private:
  ShortString FComponent;
  float FVersion;
  ShortString FAuthor;
  ShortString FCopyright;
  ShortString FHomepage;
};
