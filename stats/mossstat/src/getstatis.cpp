// The C-callable interface of tclmossstat: the same NP commands and
// maintenance queries as the printing paths, filling the caller's
// structure instead of the document.

#include "ms.h"
#include "tarn/export.h"

using namespace ms;

namespace {

// The printing paths are not taken: the document is never written.
struct NoDoc {
    char byte[1];
    Doc doc{byte, sizeof byte};
};

}  // namespace

TARN_EXPORT int libmossstat_getStatisEther(int ether, mossstat_ether_t *out)
{
    if (!out)
        return MOSSSTAT_E_PARAM;
    NoDoc n;
    return ms_ether_get_statis(ether, 1, n.doc, 0, out);
}

TARN_EXPORT int libmossstat_getStatisBPort(int port, mossstat_bport_t *out)
{
    if (!out)
        return MOSSSTAT_E_PARAM;
    NoDoc n;
    const Fill f{1, 0, 0, out};
    return ms_port_get_statis(port, n.doc, 0, &f);
}

TARN_EXPORT int libmossstat_getStatisClassify(int port, int cls, mossstat_classify_t *out)
{
    if (!out)
        return MOSSSTAT_E_PARAM;
    NoDoc n;
    const Fill f{2, cls, 0, out};
    return ms_port_get_statis(port, n.doc, 0, &f);
}

TARN_EXPORT int libmossstat_getStatisStream(int port, int stream, mossstat_stream_t *out)
{
    if (!out)
        return MOSSSTAT_E_PARAM;
    NoDoc n;
    const Fill f{1, 0, 0, out};
    return ms_stream_get_statis(port, stream, n.doc, 0, &f);
}

TARN_EXPORT int libmossstat_getStatisClassQueue(int port, int stream, int cls, mossstat_class_t *out)
{
    if (!out)
        return MOSSSTAT_E_PARAM;
    NoDoc n;
    const Fill f{2, cls, 0, out};
    return ms_stream_get_statis(port, stream, n.doc, 0, &f);
}

TARN_EXPORT int libmossstat_getStatisClassColor(int port, int stream, int cls, int color,
                                                mossstat_color_t *out)
{
    if (!out)
        return MOSSSTAT_E_PARAM;
    NoDoc n;
    const Fill f{3, cls, color, out};
    return ms_stream_get_statis(port, stream, n.doc, 0, &f);
}
