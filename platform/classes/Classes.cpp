/*
 * Keeps each parent's list and its children's back pointers in step, for components and collection
 * items alike. A child's constructor enters it in the list and its destructor takes it out, so a
 * parent clears itself by deleting the last child until none is left. Children given a parent must
 * therefore come from new.
 */
#include "platform/classes/Classes.h"

#include <algorithm>
#include <iterator>

namespace {

[[noreturn]] void ListIndexError(int Index) {
  const std::string Number = std::to_string(Index);
  throw EListError(u"Listenindex \u00fcberschreitet das Maximum (" + WideString(Number.begin(), Number.end()) + u")");
}

}  // namespace

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  while (!FComponents.empty()) {
    // The child's destructor removes it from the list.
    delete FComponents.back();
  }
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount()) ListIndexError(Index);
  return FComponents[static_cast<std::size_t>(Index)];
}

void TComponent::InsertComponent(TComponent* AComponent) {
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* AComponent) noexcept {
  const auto It = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (It != FComponents.end()) FComponents.erase(It);
  AComponent->FOwner = nullptr;
}

TCollectionItem::TCollectionItem(TCollection* Collection) {
  if (Collection != nullptr) Collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem() {
  if (FCollection != nullptr) FCollection->RemoveItem(this);
}

// An item's index drops when an earlier one goes, unlike its ID: of IDs 0, 1 and 2, deleting the
// first leaves ID 2 at index 1.
int TCollectionItem::Index() const {
  if (FCollection == nullptr) return -1;
  const auto& Items = FCollection->FItems;
  return static_cast<int>(std::find(Items.begin(), Items.end(), this) - Items.begin());
}

TCollection::TCollection(TCollectionItemClass ItemClass) : FItemClass(ItemClass) {}

TCollection::~TCollection() { Clear(); }

// The item's constructor appends it through InsertItem; appending here too would list it twice.
TCollectionItem* TCollection::Add() { return FItemClass(this); }

void TCollection::Clear() {
  while (!FItems.empty()) delete FItems.back();
}

void TCollection::Delete(int Index) { delete Items(Index); }

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  return FItems[static_cast<std::size_t>(Index)];
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  Item->FID = FNextID++;
}

void TCollection::RemoveItem(TCollectionItem* Item) noexcept {
  // Searched from the back: Clear destroys the last item first, so it stays linear.
  const auto It = std::find(FItems.rbegin(), FItems.rend(), Item);
  // base() of a reverse iterator lies one past its element, so stepping on first yields the found
  // item itself.
  if (It != FItems.rend()) FItems.erase(std::next(It).base());
  Item->FCollection = nullptr;
}
