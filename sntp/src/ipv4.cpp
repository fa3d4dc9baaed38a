/*
 * Turns dotted text or a host name into a host-order IPv4 word through the system's own calls.
 */
#include "ipv4.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace sntp {

bool parse_ipv4(const char *text, uint32_t *addr)
{
    struct in_addr a;
    // On failure *addr keeps its old value, so a caller can preset it.
    if (inet_pton(AF_INET, text, &a) != 1)
        return false;
    *addr = ntohl(a.s_addr);
    return true;
}

uint32_t lookup_ipv4(const char *name)
{
    struct addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || res == nullptr)
        return 0;
    uint32_t addr = ntohl(reinterpret_cast<struct sockaddr_in *>(res->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(res);
    return addr;
}

}  // namespace sntp
