/*
 * Relays TCP connections on the loopback through threads that hold data back for a set delay. The
 * constructor opens the listening socket and starts acceptLoop, which pairs each accepted client
 * with its own connection to the target port and gives the pair two forward threads, one per
 * direction. Each forward reads in its own thread and lets an inner writer thread send, with a
 * queue between them. The mutex guards the lists of sockets and threads, while the counters and
 * the stop flag are atomic.
 */
#include "DelayProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <string>

namespace vornex::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds each wait in poll, so a loop on an idle socket looks at the stop flag and the deadline
// again after about 50 ms.
constexpr int kPollMs = 50;

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// Without this, Nagle's algorithm could hold small pieces back and add waiting beyond the
// configured delay.
void noDelay(int fd) {
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// send may take only part of the data, so the rest is offered again until nothing is left.
// MSG_NOSIGNAL turns a closed peer into a false result instead of a SIGPIPE that would end the
// process.
bool writeAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

DelayProxy::DelayProxy(std::uint16_t targetPort, std::chrono::microseconds delay,
                       std::chrono::seconds lifetime)
    : targetPort_(targetPort), delay_(delay), deadline_(Clock::now() + lifetime) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0)
        throw std::runtime_error("the proxy has no socket");
    // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
    const sockaddr_in any = loopback(0);
    if (::bind(listener_, reinterpret_cast<const sockaddr *>(&any), sizeof any) != 0 ||
        ::listen(listener_, 16) != 0) {
        ::close(listener_);
        throw std::runtime_error("the proxy cannot listen on 127.0.0.1");
    }
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(listener_, reinterpret_cast<sockaddr *>(&bound), &length);
    port_ = ntohs(bound.sin_port);
    // Started last, because the thread uses the listener at once and a throw above must not leave
    // a joinable thread behind.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

// The acceptor is joined first, so no socket or thread is added afterwards. Shutting the sockets
// down then wakes forward threads blocked on them.
DelayProxy::~DelayProxy() {
    stop_ = true;
    acceptor_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        for (int fd : sockets_)
            ::shutdown(fd, SHUT_RDWR);
        threads.swap(threads_);
    }
    for (std::thread &t : threads)
        t.join();
    // Closed only after the joins: a descriptor number freed earlier could be reused while a
    // thread still read or wrote it.
    for (int fd : sockets_)
        ::close(fd);
    ::close(listener_);
}

bool DelayProxy::expired() const {
    return stop_ || Clock::now() >= deadline_;
}

void DelayProxy::acceptLoop() {
    while (!expired()) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in target = loopback(targetPort_);
        if (server < 0 ||
            ::connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            continue;
        }
        noDelay(client);
        noDelay(server);
        std::lock_guard lock(mutex_);
        sockets_.push_back(client);
        sockets_.push_back(server);
        // Starts as false, as if the server had spoken last, so the client's first piece counts as
        // a round trip.
        auto turn = std::make_shared<std::atomic<bool>>(false);
        threads_.emplace_back(
            [this, client, server, turn] { forward(client, server, true, turn); });
        threads_.emplace_back(
            [this, client, server, turn] { forward(server, client, false, turn); });
    }
    // Past its lifetime every connection ends.
    std::lock_guard lock(mutex_);
    // Only shut down here, since forward threads may still hold these descriptors; the destructor
    // closes them.
    for (int fd : sockets_)
        ::shutdown(fd, SHUT_RDWR);
}

// Reads what `from` sends and passes each piece to `to` once it has been held for the delay,
// in order. A piece read while an earlier one waits waits from its own arrival. Counts a round
// trip when the client speaks after the server.
void DelayProxy::forward(int from, int to, bool fromClient,
                         std::shared_ptr<std::atomic<bool>> turn) {
    struct Piece {
        Clock::time_point due;
        std::string bytes; // empty: the sender has closed
    };
    std::mutex m;
    std::condition_variable ready;
    std::deque<Piece> queue;
    bool writerDone = false;
    std::thread writer([&] {
        for (;;) {
            Piece piece;
            {
                std::unique_lock lock(m);
                ready.wait(lock, [&] { return !queue.empty(); });
                piece = std::move(queue.front());
                queue.pop_front();
            }
            // Sleeps without the lock, so the reader can keep queueing. With a delay of 5 ms,
            // pieces arriving at 0 and 2 ms leave at about 5 and 7 ms, not 5 and 10.
            std::this_thread::sleep_until(piece.due);
            if (piece.bytes.empty() || !writeAll(to, piece.bytes.data(), piece.bytes.size())) {
                ::shutdown(to, SHUT_WR);
                std::lock_guard lock(m);
                writerDone = true;
                return;
            }
            forwarded_ += piece.bytes.size();
        }
    });
    char buffer[65536];
    for (;;) {
        {
            std::lock_guard lock(m);
            if (writerDone)
                break;
        }
        bool end = expired();
        if (!end) {
            pollfd p{from, POLLIN, 0};
            if (::poll(&p, 1, kPollMs) == 0)
                continue;
            const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0) {
                // The client speaking after the server (or first) starts a round trip.
                if (turn->exchange(fromClient) != fromClient && fromClient)
                    ++roundTrips_;
                std::lock_guard lock(m);
                queue.push_back({Clock::now() + delay_, std::string(buffer, size_t(n))});
                ready.notify_one();
                continue;
            }
            end = true;
        }
        // The end mark is due at once but stands behind the pieces already queued, so these are
        // still sent before the writer closes its sending side.
        std::lock_guard lock(m);
        queue.push_back({Clock::now(), std::string()});
        ready.notify_one();
        break;
    }
    // The writer uses this function's locals by reference, so it must finish before they go.
    writer.join();
}

} // namespace vornex::bench
