#pragma once

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>

class QSocketNotifier;

namespace quillora {

// Turns termination signals into calls on the main thread: the handler only writes the signal's
// number into a pipe, whose read end the Qt event loop watches; each number read is handed to
// `onSignal` from there. The previous handlers come back when it goes. One at a time per process.
//
// Needs a QCoreApplication. Contract: main thread only.
class QtTerminationSignals final : public QObject {
public:
    explicit QtTerminationSignals(std::function<void(int signalNumber)> onSignal,
                                  std::vector<int> signalNumbers = {SIGTERM, SIGINT, SIGHUP});
    ~QtTerminationSignals() override;
    QtTerminationSignals(const QtTerminationSignals&) = delete;
    QtTerminationSignals& operator=(const QtTerminationSignals&) = delete;

private:
    void readPending();

    std::function<void(int)> onSignal_;
    std::vector<int> signalNumbers_;
    std::vector<struct sigaction> previousActions_;
    int readFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quillora
