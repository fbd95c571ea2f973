#pragma once

// A TCP proxy on 127.0.0.1 that stands for an office network between the program and its
// Firebird server: every connection made to it is forwarded to the server's port, and every
// piece of data is held for a set time in each direction before it is passed on, so that one
// request and its answer cost twice that time more than on the loopback.
//
// For benchmarks only. It ends by itself after its lifetime (every connection is then closed),
// and at the latest when the object is destroyed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vornex::bench {

class DelayProxy {
public:
    // Listens on a free port of 127.0.0.1 and forwards to `targetPort` on 127.0.0.1. Throws
    // std::runtime_error when it cannot listen.
    DelayProxy(std::uint16_t targetPort, std::chrono::microseconds delay,
               std::chrono::seconds lifetime);
    ~DelayProxy();
    DelayProxy(const DelayProxy &) = delete;
    DelayProxy &operator=(const DelayProxy &) = delete;

    std::uint16_t port() const { return port_; }
    // Bytes passed on, both directions, since the start.
    std::uint64_t bytesForwarded() const { return forwarded_; }
    // Round trips since the start or the last resetRoundTrips(): the times a client sent data
    // on a connection after the server had answered on it (or first). A request the client
    // sends in several pieces without waiting counts once; each wait for an answer counts.
    std::uint64_t roundTrips() const { return roundTrips_; }
    void resetRoundTrips() { roundTrips_ = 0; }

private:
    void acceptLoop();
    // `turn` (shared by the two directions of a connection): whether the client spoke last.
    void forward(int from, int to, bool fromClient, std::shared_ptr<std::atomic<bool>> turn);
    bool expired() const;

    std::uint16_t targetPort_;
    std::chrono::microseconds delay_;
    std::chrono::steady_clock::time_point deadline_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> forwarded_{0};
    std::atomic<std::uint64_t> roundTrips_{0};
    std::mutex mutex_;
    std::vector<int> sockets_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

} // namespace vornex::bench
