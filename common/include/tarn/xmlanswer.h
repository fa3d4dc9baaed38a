/*
 * The answer envelope that commands print on standard output:
 *
 *   <response>
 *   <1><result>OK</result>                  or   <1><result>NG</result>
 *   </response>                                   <1><error>
 *                                                 <2><errcode>CODE</errcode>
 *                                                 <2><errmsg>MESSAGE</errmsg>
 *                                                 <1></error>
 *                                                 </response>
 *
 * where <n> is n times the writer's indent unit (two blanks for the bridge
 * configuration command, one for the commands that report through an error
 * table). The message goes through the writer's escaping.
 */
#pragma once

#include "tarn/xmlwriter.h"

#include <initializer_list>
#include <string_view>

namespace tarn::xml {

void answer_ok(Writer &w);

/* The failure answer. The message is given in pieces that are written one
 * after the other, so a long word needs no buffer. */
void answer_ng(Writer &w, int code, std::initializer_list<std::string_view> message);

} // namespace tarn::xml
