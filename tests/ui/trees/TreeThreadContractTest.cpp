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
        {"AddGroupItem", [&] { (void)users.AddGroupItem(1, 0, "G"); }},
        {"SetUserOnline", [&] { users.SetUserOnline(10, 100); }},
        {"FindOnlineUserItem", [&] { (void)users.FindOnlineUserItem(100); }},
        {"DeleteAllItems", [&] { (void)users.DeleteAllItems(); }},
        {"AddAreaItem", [&] { (void)nodes.AddAreaItem(1, 0, "A"); }},
        {"UpdateStatus", [&] { nodes.UpdateStatus(1); }},
        {"FindChannelItem", [&] { (void)nodes.FindChannelItem(5); }},
        {"DeleteAllItems", [&] { (void)nodes.DeleteAllItems(); }},
        {"ExpandAllItems", [&] { nodes.ExpandAllItems(nullptr, true); }},
    });
#endif
}

}  // namespace
