/* The answers tarnconfig prints, and the capture of what a writer prints to
 * a FILE to compare them with. */
#pragma once

#include "support/capture.h"

#include <string>

using tarn::test::capture;

/* The NG answer as tarnconfig prints it. */
inline std::string ng(int code, const std::string &message)
{
    return "<response>\n  <result>NG</result>\n  <error>\n    <errcode>" + std::to_string(code) +
           "</errcode>\n    <errmsg>" + message + "</errmsg>\n  </error>\n</response>\n";
}

inline const std::string kOk = "<response>\n  <result>OK</result>\n</response>\n";
