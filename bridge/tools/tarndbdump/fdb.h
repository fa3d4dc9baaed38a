// The forwarding-entry part of tarndbdump: every VLAN's static and learned
// entries.
#pragma once

void dump_entries();
