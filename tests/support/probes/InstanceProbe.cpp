// A stand-in for a running copy of the application: registers in the instance registry like
// the application does, prints "ready", and then waits. On SIGTERM it prints "term" and, when
// polite, exits; a stubborn one goes on waiting.
//
// Usage: quillora-instance-probe <bundle identifier> polite|stubborn

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/linux/InstanceRegistry.h"

namespace {

volatile sig_atomic_t polite = 0;

void onTerminate(int)
{
    (void)!::write(STDOUT_FILENO, "term\n", 5);
    if (polite) {
        ::_exit(0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: quillora-instance-probe <bundle identifier> polite|stubborn\n", stderr);
        return 2;
    }
    polite = std::strcmp(argv[2], "polite") == 0 ? 1 : 0;
    struct sigaction action {};
    action.sa_handler = onTerminate;
    ::sigaction(SIGTERM, &action, nullptr);
    quillora::platform::InstanceRegistry registry;
    try {
        registry.registerRunningCopy(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    (void)!::write(STDOUT_FILENO, "ready\n", 6);
    for (;;) {
        ::pause();
    }
}
