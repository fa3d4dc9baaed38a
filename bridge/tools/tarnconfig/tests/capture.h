/* Captures what a writer prints to a FILE into a string. */
#ifndef TARNCONFIG_TESTS_CAPTURE_H
#define TARNCONFIG_TESTS_CAPTURE_H

#include <cstdio>
#include <cstdlib>
#include <string>

template <typename F> std::string capture(F write)
{
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    write(f);
    fclose(f);
    std::string s(buf, len);
    free(buf);
    return s;
}

/* The NG answer as tarnconfig prints it. */
inline std::string ng(int code, const std::string &message)
{
    return "<response>\n  <result>NG</result>\n  <error>\n    <errcode>" + std::to_string(code) +
           "</errcode>\n    <errmsg>" + message + "</errmsg>\n  </error>\n</response>\n";
}

inline const std::string kOk = "<response>\n  <result>OK</result>\n</response>\n";

#endif
