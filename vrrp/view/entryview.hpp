// The XML answer of vrrpview: the section and entry blocks of each view.
#ifndef VRRP_VIEW_ENTRYVIEW_HPP
#define VRRP_VIEW_ENTRYVIEW_HPP

#include "vrrptab.h"

#include <cstdio>

namespace vrrpview {

enum class View { state, conf, stat, all };

// The OK answer with no data.
void print_plain(std::FILE *out);

// The OK answer with `count` entries under the show mode `mode` ("disp",
// "ifalldisp", "alldisp"), preceded by the table header when `head` is given.
void print(std::FILE *out, const char *mode, View view, const vrrp_shm_head_t *head,
           const vrrp_shm_entry_t *entries, int count);

// One entry block.
void print_entry(std::FILE *out, View view, const vrrp_shm_entry_t &e);

}  // namespace vrrpview

#endif
