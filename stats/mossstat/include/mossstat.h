/*
 * tclmossstat's C-callable interface: the NP statistics of one Ethernet
 * port, bridge port, classify class, stream, stream class or colour, filled
 * into plain structures. The functions are exported from the extension's
 * library (libtclmossstat.so) beside its Tcl entry point.
 *
 * Every field is an unsigned 32-bit word. A high word is the high half of
 * the 64-bit value the statistics maintenance library keeps for the
 * counter; a rate is its throughput in kilobits per second, truncated, 0
 * below 0 and 4294967295 above that.
 *
 * Results: 0, or MOSSSTAT_E_IO (the NP command failed), MOSSSTAT_E_NORES (no
 * NP channel or command), MOSSSTAT_E_PARAM (a bad argument),
 * MOSSSTAT_E_NOTUSED (the stream class is not in use), MOSSSTAT_E_MAINTE (a
 * maintenance query failed, or the colour is not 0-2). A call that fails
 * leaves the structure as it was up to the failing step.
 */
#ifndef MOSSSTAT_H
#define MOSSSTAT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MOSSSTAT_E_IO 5
#define MOSSSTAT_E_NORES 12
#define MOSSSTAT_E_NOTUSED 19
#define MOSSSTAT_E_PARAM 22
#define MOSSSTAT_E_MAINTE 25

/* An Ethernet port (27 words, 108 bytes). */
typedef struct mossstat_ether {
    uint32_t outOctets;               /*   0: the NP's words, as npc_ph_statis_t */
    uint32_t outFrames;               /*   4 */
    uint32_t outMCastFrames;          /*   8 */
    uint32_t outBCastFrames;          /*  12 */
    uint32_t outDiscards;             /*  16 */
    uint32_t outErrors;               /*  20 */
    uint32_t outCollisionFrames;      /*  24 */
    uint32_t outExcessiveCollisions;  /*  28 */
    uint32_t outLateCollisions;       /*  32 */
    uint32_t inOctets;                /*  36 */
    uint32_t inFrames;                /*  40 */
    uint32_t inMCastFrames;           /*  44 */
    uint32_t inBCastFrames;           /*  48 */
    uint32_t inDiscards;              /*  52 */
    uint32_t inAlignment;             /*  56 */
    uint32_t inLengthErr;             /*  60 */
    uint32_t inFCSErr;                /*  64 */
    uint32_t inOversize;              /*  68 */
    uint32_t inUndersize;             /*  72 */
    uint32_t inFragment;              /*  76 */
    uint32_t inJabber;                /*  80 */
    uint32_t outOctetsHigh;           /*  84 */
    uint32_t inOctetsHigh;            /*  88 */
    uint32_t inRateS;                 /*  92: short-term, kb/s */
    uint32_t inRateL;                 /*  96: long-term, kb/s */
    uint32_t outRateS;                /* 100 */
    uint32_t outRateL;                /* 104 */
} mossstat_ether_t;

/* A bridge port's own counters (10 words, 40 bytes). */
typedef struct mossstat_bport {
    uint32_t inDisable;             /*  0 */
    uint32_t inNoforward;           /*  4 */
    uint32_t inAFType;              /*  8 */
    uint32_t inDiscards;            /* 12 */
    uint32_t otherVlanInOctets;     /* 16 */
    uint32_t otherVlanInFrames;     /* 20 */
    uint32_t otherVlanInDiscards;   /* 24 */
    uint32_t outDisable;            /* 28 */
    uint32_t outNoforward;          /* 32 */
    uint32_t otherVlanOutDiscards;  /* 36 */
} mossstat_bport_t;

/* One classify class of a bridge port (6 words, 24 bytes). */
typedef struct mossstat_classify {
    uint32_t inOctets;      /*  0: low word of the 64-bit value */
    uint32_t inFrames;      /*  4 */
    uint32_t inDiscards;    /*  8 */
    uint32_t inOctetsHigh;  /* 12 */
    uint32_t rateS;         /* 16 */
    uint32_t rateL;         /* 20 */
} mossstat_classify_t;

/* A stream, summed over its classes in use, or one stream class (6 words,
 * 24 bytes). Discards hold the class's own and its three colours'. */
typedef struct mossstat_stream {
    uint32_t outOctets;      /*  0: low word of the 64-bit value (sum) */
    uint32_t outFrames;      /*  4 */
    uint32_t outDiscards;    /*  8 */
    uint32_t outOctetsHigh;  /* 12 */
    uint32_t rateS;          /* 16 */
    uint32_t rateL;          /* 20 */
} mossstat_stream_t;
typedef mossstat_stream_t mossstat_class_t;

/* One colour of a stream class (2 words, 8 bytes). */
typedef struct mossstat_color {
    uint32_t outFrames;    /* 0 */
    uint32_t outDiscards;  /* 4 */
} mossstat_color_t;

#define MOSSSTAT_GREEN 0
#define MOSSSTAT_YELLOW 1
#define MOSSSTAT_RED 2

/* Ethernet port 1-4. */
int libmossstat_getStatisEther(int ether, mossstat_ether_t *out);
/* Bridge port 1-10 or 101-164. */
int libmossstat_getStatisBPort(int port, mossstat_bport_t *out);
/* Class 0-7 of a bridge port. */
int libmossstat_getStatisClassify(int port, int cls, mossstat_classify_t *out);
/* Stream 1-256 of stream port 1-4. */
int libmossstat_getStatisStream(int port, int stream, mossstat_stream_t *out);
int libmossstat_getStatisClassQueue(int port, int stream, int cls, mossstat_class_t *out);
int libmossstat_getStatisClassColor(int port, int stream, int cls, int color,
                                    mossstat_color_t *out);

/* The Tcl extension's entry point (`package require Tclmossstat`). */
struct Tcl_Interp;
int Tclmossstat_Init(struct Tcl_Interp *interp);

#ifdef __cplusplus
}
#endif

#endif
