// Helper program for the tools tests.
//   lock flock|fcntl FILE MS READY   hold a lock on FILE for MS milliseconds; create READY once held.
//                                    MS "probed": until another process has opened and closed
//                                    FILE (found it locked), or a minute has passed
//   print WORDS...                   each word on its own line on standard output; a word
//                                    starting "err:" goes to standard error instead
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc >= 6 && std::strcmp(argv[1], "lock") == 0) {
        const int fd = ::open(argv[3], O_RDWR);
        if (fd < 0) return 2;
        if (std::strcmp(argv[2], "flock") == 0) {
            if (::flock(fd, LOCK_EX) != 0) return 3;
        } else {
            struct flock l {};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            if (::fcntl(fd, F_SETLKW, &l) != 0) return 3;
        }
        const bool until_probed = std::strcmp(argv[4], "probed") == 0;
        const int watch = until_probed ? ::inotify_init1(IN_CLOEXEC) : -1;
        if (until_probed && (watch < 0 || ::inotify_add_watch(watch, argv[3], IN_CLOSE) < 0)) return 4;
        const int ready = ::open(argv[5], O_WRONLY | O_CREAT, 0644);
        if (ready >= 0) ::close(ready);
        if (!until_probed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[4])));
            return 0;
        }
        pollfd p{watch, POLLIN, 0};
        return ::poll(&p, 1, 60000) == 1 ? 0 : 5;
    }
    if (argc >= 2 && std::strcmp(argv[1], "print") == 0) {
        for (int i = 2; i < argc; ++i) {
            if (std::strncmp(argv[i], "err:", 4) == 0) std::cerr << (argv[i] + 4) << std::endl;
            else std::cout << argv[i] << std::endl;
        }
        return 0;
    }
    return 1;
}
