// What the UUID generator needs from the operating system: the network
// card's hardware address (netif.h tells which card), the clock as a UUID
// timestamp, random bytes, and the node identifiers of the process.
//
// Random values come from the kernel's random source (getrandom), not from a
// generator seeded with the time: UUIDs made from a guessable seed could be
// predicted, and two hosts started at the same moment could draw the same
// node. The random node is drawn here directly; clock sequences and version
// 4 UUIDs come from the generator's stream (uuid/keystream.h), keyed from here.
#include "vexal/md5.h"
#include "vexal/uuid.h"

#include "netif.h"

#include <fcntl.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// 100-nanosecond intervals from 1582-10-15 to 1970-01-01.
constexpr uuid_time_t kGregorianToUnix = 0x01B21DD213814000ull;

bool read_urandom(unsigned char* p, std::size_t n) noexcept {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (n) {
        ssize_t r = read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    close(fd);
    return n == 0;
}

// The last resort when the kernel offers no random source at all: digests
// of the system values with a counter, so that successive draws differ.
void digest_fill(unsigned char* p, std::size_t n) noexcept {
    static std::atomic<std::uint32_t> counter{0};
    while (n) {
        unsigned char seed[16], block[20], d[16];
        get_random_info(seed);
        std::uint32_t c = counter.fetch_add(1, std::memory_order_relaxed);
        std::memcpy(block, seed, 16);
        std::memcpy(block + 16, &c, 4);
        md5(block, sizeof block, d);
        std::size_t k = n < 16 ? n : 16;
        std::memcpy(p, d, k);
        p += k;
        n -= k;
    }
}

std::uint64_t random_node() noexcept {
    unsigned char n[6];
    uuid_random_bytes(n, sizeof n);
    n[0] |= 0x80;
    std::uint64_t v = 0;
    for (unsigned char b : n) v = (v << 8) | b;
    return v;
}

void unpack(std::uint64_t v, unsigned char* node) noexcept {
    for (int i = 5; i >= 0; --i, v >>= 8) node[i] = static_cast<unsigned char>(v);
}

// The random node is kept packed in one atomic word: a forked child renews
// it (see uuid_renew_random_node) while its other threads may read it.
struct Nodes {
    std::once_flag real_once, rand_once;
    unsigned char real_node[6] = {};            // set once, under real_once
    std::atomic<std::uint64_t> rand_node{0};     // made under rand_once
    bool real_is_rand = false;                   // no hardware address: set once, under real_once
};

constinit Nodes g_nodes;

}  // namespace

void uuid_random_bytes(void* out, std::size_t n) noexcept {
    auto* p = static_cast<unsigned char*>(out);
    while (n) {
        // Through the system call: the library's own SQL function getrandom
        // shadows the C library's wrapper of that name inside this module.
        long r = syscall(SYS_getrandom, p, n, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            if (!read_urandom(p, n)) digest_fill(p, n);
            return;
        }
        p += r;
        n -= static_cast<std::size_t>(r);
    }
}

namespace vx::sysdep {

namespace {

// Hardware types whose addresses have the 6-byte form of Ethernet's.
bool six_byte_type(unsigned short family) noexcept {
    switch (family) {
        case ARPHRD_ETHER:
        case ARPHRD_EETHER:
        case ARPHRD_IEEE802:
        case ARPHRD_IEEE802_TR:
        case ARPHRD_FDDI:
        case ARPHRD_IEEE80211:
        case ARPHRD_IEEE80211_PRISM:
        case ARPHRD_IEEE80211_RADIOTAP:
            return true;
        default:
            return false;
    }
}

bool usable_address(const NetInterface& i) noexcept {
    static constexpr unsigned char zero[6] = {};
    return six_byte_type(i.hw_family) && std::memcmp(i.hw, zero, 6) != 0;
}

// What the kernel reports for one interface; false when it has no hardware
// address. The interface's flags, which "eth0" does not need, may be missing.
bool query_interface(int fd, const struct if_nameindex& name, NetInterface& out) noexcept {
    std::size_t len = strnlen(name.if_name, IF_NAMESIZE);
    if (len >= IF_NAMESIZE) return false;
    ifreq req;
    std::memset(&req, 0, sizeof req);
    std::memcpy(req.ifr_name, name.if_name, len);
    if (ioctl(fd, SIOCGIFHWADDR, &req) < 0) return false;
    std::memset(&out, 0, sizeof out);
    out.index = name.if_index;
    std::memcpy(out.name, name.if_name, len);
    out.hw_family = req.ifr_hwaddr.sa_family;
    std::memcpy(out.hw, req.ifr_hwaddr.sa_data, sizeof out.hw);
    std::memset(&req.ifr_ifru, 0, sizeof req.ifr_ifru);
    if (ioctl(fd, SIOCGIFFLAGS, &req) == 0) out.flags = static_cast<unsigned short>(req.ifr_flags);
    return true;
}

}  // namespace

NetInterface* (*list_interfaces)(std::size_t*) noexcept = host_interfaces;

const NetInterface* choose_node_interface(const NetInterface* list, std::size_t n) noexcept {
    const NetInterface* first = nullptr;
    for (std::size_t k = 0; k < n; ++k) {
        const NetInterface& i = list[k];
        if (!usable_address(i)) continue;
        if (std::strncmp(i.name, "eth0", sizeof i.name) == 0) return &i;
        if ((i.flags & IFF_UP) && !(i.flags & IFF_LOOPBACK) && (first == nullptr || i.index < first->index))
            first = &i;
    }
    return first;
}

NetInterface* host_interfaces(std::size_t* n) noexcept {
    *n = 0;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // Without the kernel's list (where no netlink socket may be opened, say)
    // eth0 is still asked for by its name.
    char eth0[] = "eth0";
    struct if_nameindex eth0_only[] = {{0, eth0}, {0, nullptr}};
    struct if_nameindex* names = if_nameindex();
    const struct if_nameindex* ifs = names != nullptr ? names : eth0_only;
    std::size_t count = 0;
    while (ifs[count].if_name != nullptr) ++count;
    auto* list = static_cast<NetInterface*>(std::calloc(count ? count : 1, sizeof(NetInterface)));
    std::size_t got = 0;
    for (std::size_t k = 0; list != nullptr && k < count; ++k) got += query_interface(fd, ifs[k], list[got]);
    if (names != nullptr) if_freenameindex(names);
    close(fd);
    if (got == 0) {
        std::free(list);
        return nullptr;
    }
    *n = got;
    return list;
}

}  // namespace vx::sysdep

// The node area receives exactly the 6 bytes of the chosen address.
VX_EXPORT int get_mac_address(unsigned char* node) {
    std::size_t n = 0;
    vx::sysdep::NetInterface* list = vx::sysdep::list_interfaces(&n);
    const vx::sysdep::NetInterface* chosen = list != nullptr ? vx::sysdep::choose_node_interface(list, n) : nullptr;
    if (chosen != nullptr) std::memcpy(node, chosen->hw, 6);
    std::free(list);
    return chosen != nullptr ? 0 : -1;
}

void uuid_renew_random_node() noexcept {
    // None drawn yet: the child draws its own anyway.
    if (g_nodes.rand_node.load(std::memory_order_relaxed) != 0)
        g_nodes.rand_node.store(random_node(), std::memory_order_relaxed);
}

bool uuid_node_is_card() noexcept {
    unsigned char node[6];
    get_ieee_node_identifier(node, 0);
    return !g_nodes.real_is_rand;
}

VX_EXPORT void get_ieee_node_identifier(unsigned char* node, int random) {
    std::call_once(g_nodes.rand_once, [] { g_nodes.rand_node.store(random_node(), std::memory_order_relaxed); });
    // Without a hardware address the random node stands in for the rest of
    // the process; the attempt is made once.
    if (!random)
        std::call_once(g_nodes.real_once, [] { g_nodes.real_is_rand = get_mac_address(g_nodes.real_node) != 0; });
    if (random || g_nodes.real_is_rand) {
        unpack(g_nodes.rand_node.load(std::memory_order_relaxed), node);
        return;
    }
    std::memcpy(node, g_nodes.real_node, 6);
}

VX_EXPORT void get_system_time(uuid_time_t* timestamp) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    *timestamp = static_cast<uuid_time_t>(tv.tv_sec) * 10000000u + static_cast<uuid_time_t>(tv.tv_usec) * 10u +
                 kGregorianToUnix;
}

// The bytes of the record that the calls leave undefined (behind the host
// name, alignment) are cleared, so that the digest depends on the values only.
VX_EXPORT void get_random_info(unsigned char* seed) {
    struct {
        struct sysinfo s;
        timeval t;
        char hostname[257];
    } r;
    std::memset(&r, 0, sizeof r);
    sysinfo(&r.s);
    gettimeofday(&r.t, nullptr);
    gethostname(r.hostname, 256);
    r.hostname[256] = '\0';
    md5(reinterpret_cast<const unsigned char*>(&r), sizeof r, seed);
}
