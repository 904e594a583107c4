/*
 * Checks how a workspace ties workbooks together under names and recalculates them as one group.
 * It holds plain pointers to workbooks owned elsewhere, and each workbook points back to it, so
 * both sides must be kept in step when one is added, refused or freed. Callbacks on the fake
 * workbooks record the order of a run and the state seen during it.
 */
#include "sarvex/core/Workspace.h"

#include <gtest/gtest.h>

#include "FakeWorkbook.h"

namespace sarvex {
namespace {

using test::TFakeWorkbook;

TEST(WorkspaceTest, AddRejectsRepeatedNamesAndWorkbooks) {
  TFakeWorkbook a, b;
  TWorkspace ws;
  ws.Add(u"a.xlsx", &a);
  EXPECT_EQ(a.Workspace(), &ws);
  EXPECT_EQ(ws.Get_Item(u"a.xlsx"), &a);
  EXPECT_EQ(ws.Get_Item(u"b.xlsx"), nullptr);
  const std::u16string message =
      u"Cannot add ExcelFile \"a.xlsx\" to the Workspace, because the workspace already contains a reference to it. "
      u"ExcelFile references in a workspace must be unique.";
  try {
    ws.Add(u"a.xlsx", &b);
    FAIL();
  } catch (const ESarvexCoreException& e) {
    EXPECT_EQ(e.Message(), message);
  }
  // The workbook itself must be unique as well, so a fresh name does not help.
  EXPECT_THROW(ws.Add(u"other.xlsx", &a), ESarvexCoreException);
  EXPECT_EQ(ws.Count(), 1);
  // A refused workbook must not be left pointing at the workspace.
  EXPECT_EQ(b.Workspace(), nullptr);
}

TEST(WorkspaceTest, RecalcPreparesRunsInOrderAndAlwaysResets) {
  TFakeWorkbook a, b, linked;
  TWorkspace ws;
  ws.Add(u"a", &a);
  ws.Add(u"b", &b);
  std::vector<std::string> order;
  a.OnInternalRecalc = [&](TFakeWorkbook& self, bool forced, TUnsupportedFormulaList* list) {
    EXPECT_TRUE(forced);
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(self.Recalculating);
    order.push_back("a");
  };
  // b's formulas ask for a linked file, which the handler supplies: it joins the same run.
  b.OnInternalRecalc = [&](TFakeWorkbook&, bool, TUnsupportedFormulaList*) {
    order.push_back("b");
    // This adds a workbook while the run is under way, so the run has to cope with its list
    // growing and still reach the newcomer.
    EXPECT_EQ(ws.GetLinkedFile(u"linked.xls"), &linked);
  };
  linked.OnInternalRecalc = [&](TFakeWorkbook& self, bool, TUnsupportedFormulaList*) {
    EXPECT_TRUE(self.Recalculating);
    order.push_back("linked");
  };
  ws.OnLoadLinkedFile = [&](TSarvexObject*, TLoadLinkedFileEventArgs& e) {
    if (e.FileName == u"linked.xls") e.Xls = &linked;
  };
  ws.Recalc(true);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "linked"}));
  EXPECT_EQ(a.CleanFlagsCalls, 1);
  // The late arrival gets the same single preparation as those present from the start.
  EXPECT_EQ(linked.CleanFlagsCalls, 1);
  EXPECT_FALSE(a.Recalculating);
  EXPECT_FALSE(linked.Recalculating);
  // The linked workbook stays in the workspace after the run, under the name it was asked for.
  EXPECT_EQ(ws.Get_Item(u"linked.xls"), &linked);

  // A failing step still sets every workbook back.
  b.OnInternalRecalc = [](TFakeWorkbook&, bool, TUnsupportedFormulaList*) { throw std::runtime_error("boom"); };
  EXPECT_THROW(ws.Recalc(true), std::runtime_error);
  EXPECT_FALSE(a.Recalculating);
  EXPECT_FALSE(b.Recalculating);
  EXPECT_FALSE(linked.Recalculating);
}

TEST(WorkspaceTest, LinkedFilesComeOnlyFromTheHandler) {
  TFakeWorkbook a;
  TWorkspace ws;
  ws.Add(u"a", &a);
  // With no handler set, the name is not opened as a path: the result is null and nothing is
  // added.
  EXPECT_EQ(ws.GetLinkedFile(u"/etc/passwd"), nullptr);
  EXPECT_EQ(ws.Count(), 1);

  TUnsupportedFormulaList* seen = nullptr;
  a.OnInternalRecalc = [&](TFakeWorkbook&, bool forced, TUnsupportedFormulaList* list) {
    EXPECT_TRUE(forced);
    seen = list;
    list->Add(std::make_unique<TUnsupportedFormula>(1, TCellAddress(1, 1), u"F", u"a"));
  };
  const auto list = ws.RecalcAndVerify();
  // The list the workbook filled during the run is the very object the caller receives.
  EXPECT_EQ(seen, list.get());
  EXPECT_EQ(list->Count(), 1);
}

TEST(WorkspaceTest, WorkbooksAndWorkspaceMayBeFreedInEitherOrder) {
  auto ws = std::make_unique<TWorkspace>();
  auto a = std::make_unique<TFakeWorkbook>();
  auto b = std::make_unique<TFakeWorkbook>();
  ws->Add(u"a", a.get());
  ws->Add(u"b", b.get());
  a.reset();
  EXPECT_EQ(ws->Count(), 1);
  EXPECT_EQ(ws->Get_Item(u"a"), nullptr);
  // Would reach a freed workbook if the destroyed one were still listed.
  ws->Recalc(true);
  ws.reset();
  // The surviving workbook must drop its back pointer, which would otherwise dangle.
  EXPECT_EQ(b->Workspace(), nullptr);
}

} // namespace
} // namespace sarvex
