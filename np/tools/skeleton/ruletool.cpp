// The rule commands' common run: the arguments checked and placed at the
// rule text line's columns, then one translation through the database
// library.

#include "ruletool.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarn/numread.h"

namespace nptool {
namespace {

constexpr int kFailed = 255;

// The arguments, in the order the commands read them.
enum Arg { kAction = 1, kDstIp, kSrcIp, kProto, kDstPort, kSrcPort, kTos, kProfile, kLine, kArgs };

// proto: "-", or a number in decimal, octal (a leading 0) or hexadecimal (a
// leading 0x), written into `out` in decimal. False when it is neither.
bool proto_text(const char *word, char *out, size_t cap)
{
    if (strcmp(word, "-") == 0) {
        snprintf(out, cap, "-");
        return true;
    }
    const bool hex = word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const char *digits = hex ? word + 2 : word;
    if (*digits < '0' || *digits > '9') {
        if (!hex || !((*digits >= 'a' && *digits <= 'f') || (*digits >= 'A' && *digits <= 'F')))
            return false;
    }
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = strtoull(digits, &end, hex ? 16 : word[0] == '0' ? 8 : 10);
    if (errno || *end)
        return false;
    snprintf(out, cap, "%llu", v);
    return true;
}

int refuse(const char *text)
{
    fputs(text, stderr);
    return kFailed;
}

}  // namespace

int run_rule(const RuleTool &tool, int argc, char **argv)
{
    if (argc != kArgs)
        return refuse(tool.usage);
    int action;
    if (strcmp(argv[kAction], tool.action[0]) == 0)
        action = 1;
    else if (strcmp(argv[kAction], tool.action[1]) == 0)
        action = 0;
    else
        return refuse("Action parameter error.\n");
    char proto[TARNFDB_RULE_FIELD + 2];
    if (!proto_text(argv[kProto], proto, sizeof proto))
        return refuse("Illegal number string.\n");

    // Each field fills its column with its terminator, so a field of the
    // column's width or more would run into the next one.
    const struct {
        int column;
        const char *text;
    } fields[] = {
        {TARNFDB_RULE_DST_IP, argv[kDstIp]}, {TARNFDB_RULE_SRC_IP, argv[kSrcIp]},
        {TARNFDB_RULE_TOS, argv[kTos]},      {TARNFDB_RULE_PROTO, proto},
        {TARNFDB_RULE_DST_PORT, argv[kDstPort]}, {TARNFDB_RULE_SRC_PORT, argv[kSrcPort]},
    };
    char line[TARNFDB_RULE_LINE] = {};
    for (const auto &f : fields) {
        const size_t len = strlen(f.text);
        if (len >= TARNFDB_RULE_FIELD)
            return refuse(tool.usage);
        memcpy(line + f.column, f.text, len);
    }
    const auto profile = tarn::read_dec(argv[kProfile]);
    const auto number = tarn::read_dec(argv[kLine]);
    if (!profile || !number)
        return refuse("Illegal number string.\n");

    tarnfdb_desc_t *d = tarnfdb_open_descriptor();
    if (!d)
        return refuse("Can't open libtarnfdb descriptor.\n");
    const int r = tool.translate(d, *profile, *number, line, action);
    tarnfdb_close_descriptor(d);
    if (r == 0)
        return refuse(tool.error);
    printf("%d\n", r);
    return 0;
}

}  // namespace nptool
