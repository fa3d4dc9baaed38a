// The VLAN part of tarndbdump: every VLAN with its flags, limit, members and
// PVID ports, then the protocol groups.
#pragma once

void dump_vlans();
