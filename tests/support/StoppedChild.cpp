#include "support/StoppedChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

namespace quillora::testing {

StoppedChild::StoppedChild(const Body& body)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(pipeEnds[0]);
        const int signalEnd = pipeEnds[1];
        try {
            body([signalEnd] {
                const char reached = 1;
                (void)!::write(signalEnd, &reached, 1);
                for (;;) {
                    ::pause();
                }
            });
        } catch (...) {
        }
        ::_exit(1);  // never back into the test program's own code
    }
    ::close(pipeEnds[1]);
    if (pid_ > 0) {
        char reached = 0;
        ssize_t count = 0;
        do {
            count = ::read(pipeEnds[0], &reached, 1);
        } while (count < 0 && errno == EINTR);
        reached_ = count == 1;
    }
    ::close(pipeEnds[0]);
}

StoppedChild::~StoppedChild() { kill(); }

void StoppedChild::kill()
{
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
}

}  // namespace quillora::testing
