/*
 * Checks who frees whom among components, and how a collection numbers its items. A probe adds its
 * tag to a shared log when destroyed, so comparing one vector shows the whole order of
 * destruction. The collection tests set positions, which shift as items go, against ids, which
 * stay with their item.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/classes/Classes.h"

namespace {

// Records its destruction, so that tests see who was freed and in which order.
class Probe : public TComponent {
 public:
  Probe(TComponent* AOwner, std::string ATag, std::vector<std::string>& ALog)
      : TComponent(AOwner), FTag(std::move(ATag)), FLog(ALog) {}
  ~Probe() override { FLog.push_back(FTag); }

 private:
  std::string FTag;
  // A reference, so the log must be declared before the probes and outlive them.
  std::vector<std::string>& FLog;
};

TEST(Component, OwnerFreesWhatItOwnsLastInsertedFirst) {
  std::vector<std::string> Log;
  auto* Owner = new Probe(nullptr, "owner", Log);
  new Probe(Owner, "a", Log);
  auto* B = new Probe(Owner, "b", Log);
  new Probe(B, "b.child", Log);
  new Probe(Owner, "c", Log);
  EXPECT_EQ(Owner->ComponentCount(), 3);
  // "b" is freed after "c" and takes its own child along before "a" has its turn.
  delete Owner;
  // Each destructor's own body runs before the owned components go.
  EXPECT_EQ(Log, (std::vector<std::string>{"owner", "c", "b", "b.child", "a"}));
}

TEST(Component, DeletedFirstLeavesItsOwnersList) {
  std::vector<std::string> Log;
  // On the stack and declared after Log, so it is destroyed first and can still write there; it
  // also frees B.
  Probe Owner(nullptr, "owner", Log);
  auto* A = new Probe(&Owner, "a", Log);
  auto* B = new Probe(&Owner, "b", Log);
  delete A;
  ASSERT_EQ(Owner.ComponentCount(), 1);
  EXPECT_EQ(Owner.Components(0), B);
  EXPECT_EQ(B->Owner(), &Owner);
  EXPECT_THROW((void)Owner.Components(1), EListError);
}

class Item : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  WideString Tag;
};

TEST(Collection, AddConstructsTheItemClassWithRisingIds) {
  TTypedCollection<Item> C;
  Item* First = C.Add();
  Item* Second = C.Add();
  First->Tag = u"first";
  EXPECT_EQ(C.Count(), 2);
  EXPECT_EQ(C[0], First);
  EXPECT_EQ(C[0]->Tag, u"first");
  EXPECT_EQ(First->ID(), 0);
  EXPECT_EQ(Second->ID(), 1);
  EXPECT_EQ(Second->Index(), 1);
  EXPECT_EQ(Second->Collection(), &C);
}

TEST(Collection, IdsAreNeverHandedOutTwiceNotEvenAfterClear) {
  TTypedCollection<Item> C;
  C.Add();
  C.Add();
  C.Clear();
  EXPECT_EQ(C.Count(), 0);
  // Ids 0 and 1 went to the cleared items, so the count goes on at 2.
  EXPECT_EQ(C.Add()->ID(), 2);
  C.Delete(0);
  EXPECT_EQ(C.Add()->ID(), 3);
}

TEST(Collection, DestroyingAnItemRemovesItAndShiftsTheRest) {
  TTypedCollection<Item> C;
  Item* A = C.Add();
  Item* B = C.Add();
  Item* D = C.Add();
  delete B;
  ASSERT_EQ(C.Count(), 2);
  EXPECT_EQ(C[0], A);
  EXPECT_EQ(C[1], D);
  // The position moves from 2 to 1, while the id stays 2.
  EXPECT_EQ(D->Index(), 1);
  EXPECT_EQ(D->ID(), 2);
}

TEST(Collection, PositionOutsideRaisesListError) {
  TTypedCollection<Item> C;
  C.Add();
  EXPECT_THROW((void)C[1], EListError);
  EXPECT_THROW((void)C[-1], EListError);
  EXPECT_THROW(C.Delete(5), EListError);
  EXPECT_EQ(C.Count(), 1);
}

}  // namespace
