// A private /dev for the sandbox: tests and the main job that serve the
// appliance's devices (the device simulator's sockets in /dev/wren, /dev/ephy
// and /dev/mossenv) or the system log's socket (/dev/log) lay it first.
//
// It is a fresh file system over /dev in the sandbox's own mount namespace,
// with the usual nodes of the host's bound in (a bind keeps a node usable in
// a user namespace too), a fresh /dev/shm, the folders /dev/wren and
// /dev/ephy, and the links fd, stdin, stdout and stderr. The host's /dev is
// not touched. Every process of the sandbox sees it from then on.
#pragma once

#include <string>

namespace tarn::test {

// Lays the private /dev once per sandbox (later calls find it and answer
// true). False, with the reason in `error`, outside the sandbox or when a
// mount fails.
bool private_dev(std::string &error);

} // namespace tarn::test
