// The stand-in event daemon: started as a real daemon from the build tree,
// it receives what libeventpost posts and keeps it in its two files.

#include "eventpost.h"
#include "eventwire.h"
#include "record_bytes.h"
#include "support/daemons.h"
#include "support/golden.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>


namespace {

const std::string kDir = LIBEV_SOCK_DIR;
const std::string kSock = LIBEV_SOCK_PATH;
const std::string kPidFile = "/run/eventpostd-test.pid";

using tarn::test::exists;
using tarn::test::read_file;
using tarn::test::run_golden;

TEST(EventDaemon, RefusesToStartBesideALiveDaemon)
{
    EventReceiver live;
    ASSERT_TRUE(live.ok());
    const std::string usage =
        "usage: eventpostd [-f] [-p pidfile] [-l library] [-t flags] [-o tracefile]\n       eventpostd --dump\n";
    run_golden("eventpostd", {
        {{"-f", "-p", kPidFile}, 1, "", "eventpostd: another daemon listens on " + kSock + "\n"},
        {{"-x"}, 2, "", usage},
        {{"-f", "extra"}, 2, "", usage},
    });
    EXPECT_FALSE(exists(kPidFile));
    EXPECT_TRUE(exists(kSock));
}

TEST(EventDaemon, RecordsPostedEvents)
{
    const bool reaper = tarn::test::adopt_daemons();

    // A socket file left by a daemon that is gone is replaced.
    {
        sockaddr_un a = libev_daemon_address();
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        close(fd);
    }

    // The start returns once the socket is bound and the pid file written.
    run_golden("eventpostd", {{{"-p", kPidFile}, 0, "", ""}});
    const pid_t pid = std::atoi(read_file(kPidFile).c_str());
    ASSERT_GT(pid, 1);

    EXPECT_EQ(libev_PortVlan_Status(0, 5, "office", 1), 0);
    EXPECT_EQ(libev_Control(0, 7, 42), 0);
    // A name that would break the log's line is escaped there.
    EXPECT_EQ(libev_PortVlan_Status(0, 6, "a\"b\n", 2), 0);

    EXPECT_EQ(tarn::test::stop_daemon(pid, reaper), reaper ? 0 : -2);
    EXPECT_FALSE(exists(kSock));
    EXPECT_FALSE(exists(kPidFile));

    const RecordBytes want[] = {
        Expect(0x0401, 0, 0x0102, 52).u32(12, 5).str(20, "office"),
        Expect(0x8030, 0, 0x0001, 4).u32(12, 42),
        Expect(0x0402, 0, 0x0102, 52).u32(12, 6).str(20, "a\"b\n"),
    };
    std::string bin;
    for (const RecordBytes &r : want)
        bin.append(reinterpret_cast<const char *>(r.data()), r.size());
    EXPECT_EQ(read_file(kDir + "/events.bin"), bin);

    const std::string log =
        "evID=0x0401 flags=0x0000 dataID=0x0102 dataLen=52 bytes=" + hex(want[0]) +
        " | port-vlan added port=5 vlan=\"office\"\n"
        "evID=0x8030 flags=0x0000 dataID=0x0001 dataLen=4 bytes=" + hex(want[1]) +
        " | control event 0x30 arg=42\n"
        "evID=0x0402 flags=0x0000 dataID=0x0102 dataLen=52 bytes=" + hex(want[2]) +
        " | port-vlan removed port=6 vlan=\"a\\x22b\\x0a\"\n";
    EXPECT_EQ(read_file(kDir + "/events.log"), log);

    run_golden("eventpostd", {{{"--dump"}, 0, log, ""}});
}

// The daemon's folder and files where another user could have acted first:
// a folder made by that user, one open to others, a link in the folder's
// place, a link in the log's place, a socket that user planted. Each stops
// the start, and nothing is written through a link.
TEST(EventDaemon, RefusesFilesThatAreNotItsOwn)
{
    const std::string target = "/tmp/eventpostd-target";
    auto reset = [&] {
        ASSERT_EQ(std::system(("rm -rf " + kDir + " " + target + " && mkdir -m 0755 " + target).c_str()), 0);
    };
    const std::string not_owned = "eventpostd: " + kDir + " is not owned by uid 0\n";
    struct Case {
        const char *name;
        std::string plant; // shell words that plant it
        std::string err;
        bool socket = false; // then a socket of that user's at the socket path
    } cases[] = {
        {"folder of another user", "mkdir -m 0755 " + kDir + " && chown 65534 " + kDir, not_owned},
        {"folder open to others", "mkdir -m 0777 " + kDir, "eventpostd: " + kDir + " is writable by others\n"},
        {"link in the folder's place", "ln -s " + target + " " + kDir, "eventpostd: " + kDir + " is not a folder\n"},
        {"link in the log's place", "mkdir -m 0755 " + kDir + " && ln -s " + target + "/f " + kDir + "/events.log",
         "eventpostd: " + kDir + "/events.log: Too many levels of symbolic links\n"},
        {"socket of another user", "mkdir -m 0755 " + kDir, "eventpostd: " + kSock + " is not owned by uid 0\n",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        ASSERT_EQ(std::system(c.plant.c_str()), 0) << c.plant;
        if (c.socket) {
            sockaddr_un a = libev_daemon_address();
            int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
            close(fd);
            ASSERT_EQ(chown(kSock.c_str(), 65534, 65534), 0);
        }
        run_golden("eventpostd", {{{"-f", "-p", kPidFile}, 1, "", c.err}});
        EXPECT_FALSE(exists(kPidFile));
        EXPECT_FALSE(exists(target + "/f"));
    }

    // A folder that is missing is made, for the daemon alone to write.
    reset();
    const bool reaper = tarn::test::adopt_daemons();
    run_golden("eventpostd", {{{"-p", kPidFile}, 0, "", ""}});
    struct stat st;
    ASSERT_EQ(lstat(kDir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(tarn::test::stop_daemon(std::atoi(read_file(kPidFile).c_str()), reaper), reaper ? 0 : -2);
    reset();
}

}  // namespace
