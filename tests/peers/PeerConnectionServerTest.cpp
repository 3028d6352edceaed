// The stop sequence the thread-per-connection fakes share: Stop returns while a serve
// function is blocked in a read, and a connection the fake hung up on is not touched again
// when its number has gone to another socket.

#include "peers/PeerConnectionServer.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// A client socket connected to 127.0.0.1:port, or -1.
int Connect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What a serve function saw, handed to the test thread.
struct Served {
    std::mutex mutex;
    std::condition_variable cond;
    int fd = -1;
    bool done = false;
    ssize_t lastRead = 1;

    void Set(int f, bool d, ssize_t r) {
        std::lock_guard<std::mutex> lock(mutex);
        fd = f;
        done = d;
        lastRead = r;
        cond.notify_all();
    }
    [[nodiscard]] bool WaitFor(bool wantDone) {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::seconds(10),
                             [&] { return fd >= 0 && done == wantDone; });
    }
};

TEST(PeerConnectionServer, StopWakesServeBlockedInRead) {
    Served served;
    PeerConnectionServer server;
    ASSERT_TRUE(server.Start("127.0.0.1", 0, 16, [&](int fd) {
        return [&served, fd] {
            served.Set(fd, false, 1);
            char c;
            const ssize_t n = recv(fd, &c, 1, 0);  // no timeout: only the shutdown ends it
            served.Set(fd, true, n);
        };
    }));
    const int client = Connect(server.GetPort());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(served.WaitFor(false));
    server.Stop();
    EXPECT_TRUE(served.done);
    EXPECT_EQ(served.lastRead, 0);  // the shutdown, not data
    EXPECT_TRUE(server.Stopping());
    // The client sees the server's side closed.
    char c;
    EXPECT_EQ(recv(client, &c, 1, 0), 0);
    close(client);
    server.Stop();  // a second Stop does nothing
}

TEST(PeerConnectionServer, StopLeavesAReusedNumberAlone) {
    Served served;
    PeerConnectionServer server;
    ASSERT_TRUE(server.Start("127.0.0.1", 0, 16, [&](int fd) {
        return [&served, &server, fd] {
            server.CloseConnection(fd);  // the fake hangs up
            served.Set(fd, true, 0);
        };
    }));
    const int client = Connect(server.GetPort());
    ASSERT_GE(client, 0);
    ASSERT_TRUE(served.WaitFor(true));
    // The lowest free number is the one just closed: the pair takes it.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const bool reused = pair[0] == served.fd || pair[1] == served.fd;
    server.Stop();
    // Stop neither shut down nor closed the pair's end.
    const char out = 'x';
    char in = 0;
    EXPECT_EQ(send(pair[0], &out, 1, MSG_NOSIGNAL), 1);
    EXPECT_EQ(recv(pair[1], &in, 1, 0), 1);
    EXPECT_EQ(in, 'x');
    EXPECT_EQ(send(pair[1], &out, 1, MSG_NOSIGNAL), 1);
    EXPECT_EQ(recv(pair[0], &in, 1, 0), 1);
    if (!reused) {
        GTEST_LOG_(INFO) << "the closed number was not reused; the check ran on other numbers";
    }
    close(pair[0]);
    close(pair[1]);
    close(client);
}

}  // namespace
