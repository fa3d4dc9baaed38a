// histlogplot: draws a CSV export of the statistics log (libhistlog's
// Libslog_Get_Status_Make_Csv) with gnuplot.
//
//   histlogplot [-s SEP] [-i SECONDS] [-t TITLE] CSV OUT
//
// OUT ending in ".svg" gives SVG, ".png" PNG. Each counter column is a line
// on a panel and scale of its own; x is the sampling schedule, rows equally
// spaced, the oldest on the left (the export lists the newest first),
// labelled with their wall times; "E" and "U" are gaps. Where two
// neighbouring rows' times differ from the interval (-i, or the median
// difference of neighbouring rows) by more than half the interval and by
// at least 2 s, the clock was stepped: a vertical line between them is
// labelled "clock step +N s" or "clock step -N s". A file that is not an
// export draws nothing and ends with status 1.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Row {
    time_t t;
    std::string label;           // the wall time as exported
    std::vector<double> values;  // NAN for "E" and "U"
};

int fail(const char *fmt, const char *a = "", long n = 0)
{
    fprintf(stderr, "histlogplot: ");
    fprintf(stderr, fmt, a, n);
    fputc('\n', stderr);
    return 1;
}

std::vector<std::string> split(const std::string &line, const std::string &sep)
{
    std::vector<std::string> out;
    size_t p = 0;
    for (;;) {
        const size_t q = line.find(sep, p);
        out.push_back(line.substr(p, q == std::string::npos ? std::string::npos : q - p));
        if (q == std::string::npos)
            return out;
        p = q + sep.size();
    }
}

bool whole_number(const std::string &w)
{
    if (w.empty() || w.size() > 20)
        return false;
    for (char c : w)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// One line of an export: "N SEP YYYY/MM/DD HH:MM:SS (SEP value)+".
bool parse_row(const std::string &line, const std::string &sep, long expect, Row &row)
{
    const std::vector<std::string> f = split(line, sep);
    if (f.size() < 3 || !whole_number(f[0]) || std::stol(f[0]) != expect)
        return false;
    struct tm tm = {};
    char rest;
    if (sscanf(f[1].c_str(), "%4d/%2d/%2d %2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
               &tm.tm_min, &tm.tm_sec, &rest) != 6 || f[1].size() != 19)
        return false;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    row.t = mktime(&tm);
    row.label = f[1];
    for (size_t i = 2; i < f.size(); ++i) {
        if (f[i] == "E" || f[i] == "U")
            row.values.push_back(NAN);
        else if (whole_number(f[i]))
            row.values.push_back(strtod(f[i].c_str(), nullptr));
        else
            return false;
    }
    return true;
}

std::string quoted(const std::string &s)
{
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            q += '\\';
        if (c == '\n' || c == '\r')
            c = ' ';
        q += c;
    }
    return q + "\"";
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs gnuplot with the script on its standard input: its exit status.
int run_gnuplot(const std::string &script)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    char prog[] = "gnuplot";
    char *argv[] = {prog, nullptr};
    pid_t pid;
    const int r = posix_spawnp(&pid, "gnuplot", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[0]);
    if (r != 0) {
        close(fds[1]);
        errno = r;
        return -1;
    }
    size_t off = 0;
    while (off < script.size()) {
        const ssize_t n = write(fds[1], script.data() + off, script.size() - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        off += static_cast<size_t>(n);
    }
    close(fds[1]);
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string sep = ",", title = "statistics log";
    double interval = 0;
    int opt;
    while ((opt = getopt(argc, argv, "s:i:t:")) != -1) {
        switch (opt) {
        case 's': sep = optarg; break;
        case 'i': interval = atof(optarg); break;
        case 't': title = optarg; break;
        default:
            return fail("usage: histlogplot [-s SEP] [-i SECONDS] [-t TITLE] CSV OUT");
        }
    }
    if (argc - optind != 2 || sep.empty())
        return fail("usage: histlogplot [-s SEP] [-i SECONDS] [-t TITLE] CSV OUT");
    const std::string csv = argv[optind], out = argv[optind + 1];
    std::string terminal;
    if (out.size() > 4 && out.compare(out.size() - 4, 4, ".svg") == 0)
        terminal = "svg size 1000,%d dynamic background rgb 'white'";
    else if (out.size() > 4 && out.compare(out.size() - 4, 4, ".png") == 0)
        terminal = "png size 1000,%d";
    else
        return fail("%s: the picture's name must end in .svg or .png", out.c_str());

    FILE *f = fopen(csv.c_str(), "r");
    if (!f)
        return fail("%s: cannot read it", csv.c_str());
    std::vector<Row> rows;
    char buf[8192];
    long n = 0;
    bool ok = true;
    while (fgets(buf, sizeof buf, f)) {
        std::string line(buf);
        if (line.empty() || line.back() != '\n') {
            ok = false;
            break;
        }
        line.pop_back();
        Row r;
        if (!parse_row(line, sep, ++n, r) || (!rows.empty() && r.values.size() != rows[0].values.size())) {
            ok = false;
            break;
        }
        rows.push_back(r);
    }
    fclose(f);
    if (!ok || rows.empty())
        return fail("%s: line %ld is not a line of a statistics log export", csv.c_str(), n ? n : 1);

    // Oldest first.
    std::vector<Row> r(rows.rbegin(), rows.rend());
    const size_t cols = r[0].values.size();
    if (interval <= 0 && r.size() > 1) {
        std::vector<double> d;
        for (size_t i = 1; i < r.size(); ++i)
            d.push_back(difftime(r[i].t, r[i - 1].t));
        interval = median(d);
    }

    std::string s;
    char line[512];
    snprintf(line, sizeof line, ("set terminal " + terminal + "\n").c_str(), static_cast<int>(60 + 220 * cols));
    s += line;
    s += "set output " + quoted(out) + "\n";
    for (size_t c = 0; c < cols; ++c) {
        snprintf(line, sizeof line, "$c%zu << EOD\n", c);
        s += line;
        for (size_t i = 0; i < r.size(); ++i) {
            if (std::isnan(r[i].values[c])) {
                s += "\n";  // a gap breaks the line
                continue;
            }
            snprintf(line, sizeof line, "%zu %.0f\n", i, r[i].values[c]);
            s += line;
        }
        s += "EOD\n";
    }
    s += "set multiplot layout " + std::to_string(cols) + ",1 title " + quoted(title) + "\n";
    s += "set xrange [-0.5:" + std::to_string(r.size()) + "-0.5]\n";
    s += "set grid\nunset key\nset format y '%.0f'\nset lmargin 14\n";
    // Tick labels: the wall times of at most eight rows.
    const size_t step = r.size() > 8 ? (r.size() + 7) / 8 : 1;
    s += "set xtics (";
    for (size_t i = 0; i < r.size(); i += step) {
        snprintf(line, sizeof line, "%s%s %zu", i ? ", " : "", quoted(r[i].label.substr(11)).c_str(), i);
        s += line;
    }
    s += ") rotate by -30\n";
    // Clock steps between neighbouring rows.
    int arrows = 0;
    for (size_t i = 1; i < r.size() && interval > 0; ++i) {
        const double diff = difftime(r[i].t, r[i - 1].t) - interval;
        if (std::fabs(diff) > interval / 2 && std::fabs(diff) >= 2) {
            ++arrows;
            snprintf(line, sizeof line,
                     "set arrow %d from %.1f, graph 0 to %.1f, graph 1 nohead lc rgb 'red' lw 2\n"
                     "set label %d \"clock step %+.0f s\" at %.1f, graph 0.9 offset 0.5,0 tc rgb 'red'\n",
                     arrows, i - 0.5, i - 0.5, arrows, diff, i - 0.5);
            s += line;
        }
    }
    for (size_t c = 0; c < cols; ++c) {
        snprintf(line, sizeof line, "set ylabel 'counter %zu'\nplot $c%zu using 1:2 with linespoints pt 7 ps 0.5\n",
                 c + 1, c);
        s += line;
    }
    s += "unset multiplot\n";
    unlink(out.c_str());
    const int st = run_gnuplot(s);
    if (st != 0) {
        unlink(out.c_str());
        return fail(st < 0 ? "cannot run gnuplot%s (%ld)" : "gnuplot failed%s (%ld)", "", st);
    }
    printf("%s\n", out.c_str());
    return 0;
}
