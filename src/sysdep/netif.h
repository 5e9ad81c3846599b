// The network interfaces the hardware node of the UUID generator comes
// from: what the kernel reports for each interface, the choice among them,
// and the listing of the host's interfaces. Internal to the library.
//
// "eth0" comes first, as it always has. Current systems name their cards
// after where they sit (ens3, enp0s31f6, eno1), so without eth0 the first
// interface in index order that is up, is no loopback and has a usable
// address serves. Usable: an address of 6 bytes (Ethernet and the hardware
// types that share its address form) that is not all zero; tunnels,
// InfiniBand and the like have none of that form.
#pragma once

#include <net/if.h>

#include <cstddef>

namespace vx::sysdep {

struct NetInterface {
    unsigned index;            // the kernel's interface index
    char name[IF_NAMESIZE];    // NUL-terminated
    unsigned flags;            // IFF_UP, IFF_LOOPBACK, ...
    unsigned short hw_family;  // hardware type, ARPHRD_ETHER, ...
    unsigned char hw[6];       // first 6 bytes of the hardware address
};

// The interface whose address becomes the node, or null when none has a
// usable one.
const NetInterface* choose_node_interface(const NetInterface* list, std::size_t n) noexcept;

// The host's interfaces, as a malloc'ed array (the caller frees it) with
// their number in *n; null, with *n = 0, when none can be asked for.
NetInterface* host_interfaces(std::size_t* n) noexcept;

// What get_mac_address lists: host_interfaces. A test may put a list of its
// own here before the process's first hardware node.
extern NetInterface* (*list_interfaces)(std::size_t* n) noexcept;

}  // namespace vx::sysdep
