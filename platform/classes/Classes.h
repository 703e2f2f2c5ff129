#pragma once
// The platform's object, component and collection classes.

#include <cstddef>
#include <vector>

#include "platform/classes/SysUtils.h"
#include "platform/text/Text.h"

// An index outside a list or collection.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  // The class's own name, as the platform's class names read ("TComponent").
  [[nodiscard]] virtual WideString ClassName() const { return u"TObject"; }
};

// An object with an owner. The owner deletes the components it owns in its destructor, the
// last inserted first; a component deleted before its owner leaves the owner's list.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  [[nodiscard]] WideString ClassName() const override { return u"TComponent"; }

  [[nodiscard]] TComponent* Owner() const noexcept { return FOwner; }
  [[nodiscard]] const WideString& Name() const noexcept { return FName; }
  void SetName(const WideString& Value) { FName = Value; }

  [[nodiscard]] int ComponentCount() const noexcept { return static_cast<int>(FComponents.size()); }
  [[nodiscard]] TComponent* Components(int Index) const;

 private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent) noexcept;

  TComponent* FOwner = nullptr;
  WideString FName;
  std::vector<TComponent*> FComponents;
};

class TCollection;

// An item of a collection. Constructing it appends it to its collection and gives it the next
// ID; destroying it removes it from the collection.
class TCollectionItem : public TObject {
 public:
  explicit TCollectionItem(TCollection* Collection);
  ~TCollectionItem() override;

  [[nodiscard]] WideString ClassName() const override { return u"TCollectionItem"; }

  [[nodiscard]] TCollection* Collection() const noexcept { return FCollection; }
  // Position in the collection.
  [[nodiscard]] int Index() const;
  // Unique within the collection: handed out from 0, never twice, not even after Clear.
  [[nodiscard]] int ID() const noexcept { return FID; }

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

// The class of a collection's items: constructs one item into the collection.
using TCollectionItemClass = TCollectionItem* (*)(TCollection* Collection);

template <class TItem>
TCollectionItem* CollectionItemClass(TCollection* Collection) {
  return new TItem(Collection);
}

// Owns its items and constructs them through its item class.
class TCollection : public TObject {
 public:
  explicit TCollection(TCollectionItemClass ItemClass);
  ~TCollection() override;

  [[nodiscard]] WideString ClassName() const override { return u"TCollection"; }

  // Constructs a new item of the item class at the end.
  TCollectionItem* Add();
  // Destroys every item.
  void Clear();
  void Delete(int Index);

  [[nodiscard]] int Count() const noexcept { return static_cast<int>(FItems.size()); }
  [[nodiscard]] TCollectionItem* Items(int Index) const;
  [[nodiscard]] TCollectionItem* operator[](int Index) const { return Items(Index); }

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item) noexcept;

  TCollectionItemClass FItemClass;
  std::vector<TCollectionItem*> FItems;  // owned
  int FNextID = 0;
};

// A collection whose items are all of class TItem, with typed access.
template <class TItem>
class TTypedCollection : public TCollection {
 public:
  TTypedCollection() : TCollection(&CollectionItemClass<TItem>) {}

  TItem* Add() { return static_cast<TItem*>(TCollection::Add()); }
  [[nodiscard]] TItem* Items(int Index) const {
    return static_cast<TItem*>(TCollection::Items(Index));
  }
  [[nodiscard]] TItem* operator[](int Index) const { return Items(Index); }
};
