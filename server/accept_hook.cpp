// cpp-httplib accepts its connections with accept(2) and hands them straight to a worker. This
// definition, in the server executable only, takes the place of libc's for the library (the
// executable's symbols come first), so ConnectionGuard sees each connection first.

#include "protocol/connection_guard.h"

#include <sys/socket.h>

extern "C" int accept(int listener, sockaddr* address, socklen_t* size) {
    for (;;) {
        const int socket = ::accept4(listener, address, size, SOCK_CLOEXEC);
        zelvan::ConnectionGuard* guard = zelvan::ConnectionGuard::active();
        if (socket < 0 || !guard || guard->admit(socket))
            return socket;
    }
}
