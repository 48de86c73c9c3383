#include "app/views/QtTerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <QSocketNotifier>

namespace quillora {

namespace {

// The write end the handler uses; -1 while no instance exists.
std::atomic<int> signalPipeWriteFd{-1};

extern "C" void writeSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    const int fd = signalPipeWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a wake-up; the lost byte changes nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

QtTerminationSignals::QtTerminationSignals(std::function<void(int)> onSignal, std::vector<int> signalNumbers)
    : onSignal_(std::move(onSignal)), signalNumbers_(std::move(signalNumbers))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "termination signal pipe");
    }
    int expected = -1;
    if (!signalPipeWriteFd.compare_exchange_strong(expected, fds[1])) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::logic_error("QtTerminationSignals: only one may exist at a time");
    }
    readFd_ = fds[0];
    notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { readPending(); });

    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    previousActions_.resize(signalNumbers_.size());
    for (std::size_t index = 0; index < signalNumbers_.size(); ++index) {
        ::sigaction(signalNumbers_[index], &action, &previousActions_[index]);
    }
}

QtTerminationSignals::~QtTerminationSignals()
{
    for (std::size_t index = 0; index < signalNumbers_.size(); ++index) {
        ::sigaction(signalNumbers_[index], &previousActions_[index], nullptr);
    }
    const int writeFd = signalPipeWriteFd.exchange(-1);
    delete notifier_;
    ::close(writeFd);
    ::close(readFd_);
}

void QtTerminationSignals::readPending()
{
    unsigned char numbers[64];
    for (;;) {
        const ssize_t count = ::read(readFd_, numbers, sizeof numbers);
        if (count > 0) {
            for (ssize_t index = 0; index < count; ++index) {
                if (onSignal_) {
                    onSignal_(numbers[index]);
                }
            }
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        return;
    }
}

}  // namespace quillora
