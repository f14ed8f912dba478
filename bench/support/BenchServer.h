#pragma once
// Loopback httplib servers for the benchmarks: bound to 127.0.0.1 on a free port, listening with
// a long accept queue (the library's own backlog of 5 drops parallel connects, which then retry a
// second later on both sides of a comparison).
#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace BenchSupport {

inline int listenLong(httplib::Server& server) {
    auto listening = std::make_shared<int>(-1);
    server.set_socket_options([listening](int sock) {
        httplib::default_socket_options(sock);
        *listening = sock;
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (*listening >= 0) ::listen(*listening, SOMAXCONN);
    return port;
}

inline void waitUntilRunning(httplib::Server& server) {
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace BenchSupport
