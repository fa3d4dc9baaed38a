// The system log as a test sees it: inside the sandbox, a datagram socket at
// /dev/log that receives what the process and its children log with
// syslog(3).
//
// The sandbox leaves /dev as the host's, so the sink first lays the
// sandbox's private /dev (support/private_dev.h), then binds the socket there.
#ifndef TARN_TESTS_SUPPORT_SYSLOG_SINK_H
#define TARN_TESTS_SUPPORT_SYSLOG_SINK_H

#include <string>
#include <vector>

namespace tarn::test {

class SyslogSink {
public:
    // Binds /dev/log; ok() tells whether it worked (why not in error()).
    SyslogSink();
    ~SyslogSink();
    SyslogSink(const SyslogSink &) = delete;
    SyslogSink &operator=(const SyslogSink &) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string &error() const { return error_; }

    // The messages received so far and not yet taken, each as sent: its
    // priority in angle brackets, a time stamp, the tag and the text.
    std::vector<std::string> take();
    // Only the text after the tag ("ident[pid]: " or "ident: "), priority
    // kept in front as "<pri>", of the messages received so far.
    std::vector<std::string> take_texts();

private:
    int fd_ = -1;
    std::string error_;
};

} // namespace tarn::test

#endif
