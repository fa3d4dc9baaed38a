// The statistics pack: many octet counters with one NP command.

#include <cstdio>
#include <cstring>

#include "mossstatgsp.h"
#include "tarn/export.h"

// Reads many octet counters with one command to the NP. The request becomes a command that is sent
// on a channel opened for that call alone, and the answer is copied into the caller's arrays
// before command and channel are released. Apart from this, three small functions open, query and
// close a bridge database descriptor, with LIBMOSSSTAT_NO_DESC standing for a failed open.
TARN_EXPORT npc_handle_t *ms_cfg_init(void)
{
    npc_handle_t *h = npc_init();
    if (h) {
        h->channel = 1;
        h->seq = 0;
    }
    return h;
}

TARN_EXPORT int ms_cfg_send(npc_handle_t *h, npc_cmd_t *cmd)
{
    // A non-zero result of the call itself is passed on unchanged; the status inside the command
    // is looked at only after a call that returned 0.
    int r = npc_call(h, 0, cmd, nullptr, 0);
    if (r == 0 && npc_status(cmd) != 0)
        return npc_rd_err(cmd);
    return r;
}

TARN_EXPORT int ms_gsp_get_octet_only(int kind, int type, int count, const ms_gsp_item_t *items,
                                      ms_gsp_reply_t *reply, int print)
{
    npc_handle_t *h = ms_cfg_init();
    if (!h) {
        puts("ms_test:npc_cfg_init error");
        return 12;
    }
    npc_cmd_t *cmd = npc_mk_get_statis_pack(kind, type, items, count);
    if (!cmd) {
        puts("ms_test:npc_mk_statis_pack error");
        npc_release(h);
        return 12;
    }
    int r = ms_cfg_send(h, cmd);
    if (r != 0) {
        printf("ms_test:ms_cfg_send error = %d\n", r);
        npc_cmdNFreeB(cmd);
        npc_release(h);
        return r;
    }
    int n = 0;
    const uint32_t *values = nullptr;
    const uint8_t *failures = nullptr;
    int status = npc_rd_get_statis_pack(cmd, type, &n, &values, &failures);
    // A non-zero print skips the reply altogether, so the pointer is not dereferenced then.
    if (!print) {
        // Never more than asked for, whatever the reply says.
        if (n < 0 || !values || !failures)
            n = 0;
        if (n > count)
            n = count;
        // If either array was missing, n is 0 by now: the caller's arrays stay untouched and the
        // call still returns 0.
        reply->count = static_cast<uint16_t>(n);
        reply->status = static_cast<uint16_t>(status);
        // Two MS_GSP_INOUT items copy four values (16 bytes) but only two failure bytes.
        const int per_item = type == MS_GSP_INOUT ? 2 : 1;
        if (n > 0) {
            memcpy(reply->values, values, sizeof(uint32_t) * per_item * n);
            memcpy(reply->failures, failures, n);
        }
    }
    npc_cmdNFreeB(cmd);
    npc_release(h);
    return 0;
}

TARN_EXPORT int libmossstat_gsp_octets_multi(uint16_t kind, const ms_gsp_request_t *req,
                                             ms_gsp_reply_t *reply)
{
    return ms_gsp_get_octet_only(kind, req->type, req->count, req->items, reply, 0);
}

TARN_EXPORT tarnfdb_desc_t *libmossstat_vlan_open_desc(void)
{
    tarnfdb_desc_t *d = tarnfdb_open_descriptor2();
    return d ? d : LIBMOSSSTAT_NO_DESC;
}

TARN_EXPORT void libmossstat_vlan_close_desc(tarnfdb_desc_t *d)
{
    if (d && d != LIBMOSSSTAT_NO_DESC)
        tarnfdb_close_descriptor(d);
}

TARN_EXPORT int libmossstat_vlan_get_vid(tarnfdb_desc_t *d, const char *name)
{
    // Null and the failure marker both give -1, so the result of a failed open can be passed
    // straight in.
    if (!d || d == LIBMOSSSTAT_NO_DESC)
        return -1;
    int vid = -1;
    uint32_t err = 0;
    if (tarnfdb_get_vid2(d, name, &vid, &err) != 0)
        return -1;
    return vid;
}
