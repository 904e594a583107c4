// Deleting objects of a sheet drawing and changing their place in the drawing order: the anchor
// list and the patriarch's children keep the same order, object 0 drawn first.
#include "sarvex/core/XlsMessages.h"
#include "sarvex/drawing/Drawing.h"
#include "sarvex/drawing/EscherAnchor.h"
#include "sarvex/drawing/EscherNavigator.h"
#include "sarvex/drawing/EscherOPTRecord.h"
#include "sarvex/drawing/EscherShapes.h"

namespace sarvex {

// Removes objects from a sheet drawing and changes which lies over which. A deletion takes either
// a root directly under the patriarch or, given a path, one shape inside an object; the shape's
// notes go first, while its object id can still be read. Every reordering ends in SwapObjects,
// which changes both lists or neither, so that anchor indexes stay usable as drawing positions.
void TDrawing::RemoveTopLevel(TEscherRecord* root) {
  CheckPatriarch();
  if (!root || root->Get_Parent() != DwgCache->Patriarch) XlsMessages::ThrowException(XlsErr::ErrInternal);
  DwgCache->Patriarch->ContainedRecords->Remove(root);
}

void TDrawing::DeleteObject(int32_t objectIndex, std::u16string_view path, TNoteList* notes) {
  CheckPatriarch();
  if (path.empty()) {
    TEscherContainerRecord* root = ObjectContainer(objectIndex);
    if (!root || root->Get_Parent() != DwgCache->Patriarch) XlsMessages::ThrowException(XlsErr::ErrInternal);
    TakeNotesOf(root, notes);
    RemoveTopLevel(root);
    return;
  }
  TEscherContainerRecord* shape = TEscherNavigator::Navigate(*DwgCache, objectIndex, path);
  TEscherContainerRecord* parent = shape ? shape->Get_Parent() : nullptr;
  if (!parent) XlsMessages::ThrowException(XlsErr{56}, {std::u16string(path)});
  TakeNotesOf(shape, notes);
  parent->ContainedRecords->Remove(shape);
}

void TDrawing::DeleteImage(int32_t imageIndex) {
  if (!DwgCache->Blip) return;
  // The whole root goes, so an image inside a group takes its group with it.
  RemoveTopLevel(GetBlip(imageIndex)->FindRoot());
}

void TDrawing::SwapObjects(int32_t index1, int32_t index2) {
  const int32_t count = ObjectCount();
  // Callers rely on this silent return: SendBack on object 0 passes -1, and SendForward on the
  // last object passes the count.
  if (index1 < 0 || index2 < 0 || index1 >= count || index2 >= count || index1 == index2) return;
  TEscherRecord* root1 = DwgCache->Anchor->Item(index1)->FindRoot();
  TEscherRecord* root2 = DwgCache->Anchor->Item(index2)->FindRoot();
  if (!root1 || !root2 || !DwgCache->Patriarch) return;
  TEscherRecordList& children = *DwgCache->Patriarch->ContainedRecords;
  const int32_t pos1 = children.IndexOf(root1), pos2 = children.IndexOf(root2);
  if (pos1 < 0 || pos2 < 0) return;
  DwgCache->Anchor->Swap(index1, index2);
  children.Swap(pos1, pos2);
}

void TDrawing::SendToBack(int32_t objectIndex) {
  if (objectIndex < 0 || objectIndex >= ObjectCount()) return;
  // Neighbour swaps keep the other objects in their relative order. Sending object 2 of A B C D to
  // the back gives A C B D, then C A B D; one swap with object 0 would also displace A.
  for (int32_t i = objectIndex; i > 0; --i) SwapObjects(i, i - 1);
}

void TDrawing::BringToFront(int32_t objectIndex) {
  if (objectIndex < 0 || objectIndex >= ObjectCount()) return;
  for (int32_t i = objectIndex; i < ObjectCount() - 1; ++i) SwapObjects(i, i + 1);
}

void TDrawing::SendBack(int32_t objectIndex) { SwapObjects(objectIndex, objectIndex - 1); }

void TDrawing::SendForward(int32_t objectIndex) { SwapObjects(objectIndex, objectIndex + 1); }

} // namespace sarvex
