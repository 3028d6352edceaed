// The directory maps and the dispatcher belong to the UI thread: a worker that reaches them
// ends the process under the owner checks instead of racing the UI thread.

#include <gtest/gtest.h>

#include "cms/CmsTestSession.h"
#include "framework/runtime/UiThreadDeath.h"

namespace {

TEST(CmsThreadContractDeathTest, DirectoryAndDispatchCalledFromAWorkerAbort) {
#if !ZR_OWNER_CHECKS
    GTEST_SKIP() << "owner checks are built into debug and sanitizer builds only";
#else
    CmsTestSession session;
    tag_CMS_USER_INFO user{};
    user.dwTerminalID = 7;
    user.dwUserID = 70;
    ExpectWorkerCallsAbort({
        {"AddUser", [&] { session.AddUser(&user, 1); }},
        {"RemoveUser", [&] { session.RemoveUser(7); }},
        {"AddDepartment", [&] { session.AddDepartment(1, 0, "area", 0, 0); }},
        {"FindDevice", [&] { (void)session.FindDevice(3); }},
        {"GetUserName", [&] { (void)session.GetUserName(7); }},
        {"DispatchPacket", [&] { session.DispatchPacket(0, 0, nullptr, 0); }},
        {"DrainReceivedFrames", [&] { (void)session.DrainReceivedFrames(); }},
        {"StopSession", [&] { session.StopSession(); }},
    });
#endif
}

}  // namespace
