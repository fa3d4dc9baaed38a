// How the keepalive daemon reaches its hosts: ICMP echo requests out of a
// host's interface and the replies that come back.
#pragma once

#include "echomonshm.h"

#include <cstdint>

namespace tarn::echomon {

// One echo reply: the host it answers (by its identifier), its sequence
// number, where it came from and the interface it arrived on.
struct Reply {
    int host;
    uint16_t seq;
    uint32_t from;  // network order
    int ifindex;
};

class Prober {
public:
    virtual ~Prober() = default;
    // Sends echo request `seq` to host `h`; false when it could not be sent.
    virtual bool send(const echomon_host_t &h, uint16_t seq) = 0;
    // Lets go of what was opened for host `no`.
    virtual void close(int no) = 0;
    // The descriptor that becomes readable when replies wait, or -1.
    virtual int reply_fd() const = 0;
    // Takes one waiting reply; false when none waits.
    virtual bool receive(Reply &r) = 0;
};

// The real prober: a raw ICMP socket per host bound to the host's interface
// (and to its source address when set) sends; one raw ICMP socket that lets
// only echo replies through receives, with the interface each came in on.
// Through a gateway, the request leaves the interface in an Ethernet frame
// addressed to the gateway.
class IcmpProber final : public Prober {
public:
    IcmpProber();
    ~IcmpProber() override;
    bool ok() const { return rx_ >= 0; }
    bool send(const echomon_host_t &h, uint16_t seq) override;
    void close(int no) override;
    int reply_fd() const override { return rx_; }
    bool receive(Reply &r) override;

private:
    bool open_direct(const echomon_host_t &h);
    bool send_via_gateway(const echomon_host_t &h, uint16_t seq);
    uint16_t ident(int no) const;

    int rx_ = -1;
    int tx_[ECHOMON_MAX_HOSTS + 1];
    int packet_ = -1;  // the packet socket for requests through a gateway
    uint16_t pid_bits_;
};

}  // namespace tarn::echomon
