// The user and device trees belong to the UI thread: a worker that fills or searches them
// ends the process under the owner checks instead of racing the UI thread.

#include "ui/trees/TreeFixture.h"

#include "framework/runtime/UiThreadDeath.h"

namespace {

using TreeThreadContractDeathTest = TreeFixture;

TEST_F(TreeThreadContractDeathTest, TreesCalledFromAWorkerAbort) {
#if !ZR_OWNER_CHECKS
    GTEST_SKIP() << "owner checks are built into debug and sanitizer builds only";
#else
    ExpectWorkerCallsAbort({
        {"user tree AddGroupItem", [&] { (void)users.AddGroupItem(1, 0, "G"); }},
        {"user tree SetUserOnline", [&] { users.SetUserOnline(10, 100); }},
        {"user tree FindOnlineUserItem", [&] { (void)users.FindOnlineUserItem(100); }},
        {"user tree DeleteAllItems", [&] { (void)users.DeleteAllItems(); }},
        {"device tree AddAreaItem", [&] { (void)nodes.AddAreaItem(1, 0, "A"); }},
        {"device tree UpdateStatus", [&] { nodes.UpdateStatus(1); }},
        {"device tree FindChannelItem", [&] { (void)nodes.FindChannelItem(5); }},
        {"device tree DeleteAllItems", [&] { (void)nodes.DeleteAllItems(); }},
        {"tree ExpandAllItems", [&] { nodes.ExpandAllItems(nullptr, true); }},
    });
#endif
}

}  // namespace
