// cpp-httplib accepts its connections with accept(2) and hands them straight to a worker. This
// definition, in the server executable only, takes the place of libc's for the library (the
// executable's symbols come first), so ConnectionGuard sees each connection first.

#include "protocol/connection_guard.h"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

extern "C" int accept(int listener, sockaddr* address, socklen_t* size) {
    for (;;) {
        const int socket = ::accept4(listener, address, size, SOCK_CLOEXEC);
        zelvan::ConnectionGuard* guard = zelvan::ConnectionGuard::active();
        if (socket < 0 || !guard || guard->admit(socket))
            return socket;
    }
}

// Debian's cpp-httplib is compiled with a listen backlog of 5: a burst of connections (64
// salesmen, or a balancer opening its connections) overflowed it, and each connect dropped was
// resent by the client's kernel 1 s, then 3 s later. The system's own cap (net.core.somaxconn)
// applies instead.
extern "C" int listen(int socket, int backlog) {
    return static_cast<int>(::syscall(SYS_listen, socket, std::max(backlog, SOMAXCONN)));
}
