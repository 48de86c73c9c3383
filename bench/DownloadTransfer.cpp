// Throughput of a model-sized download through the HTTP client's download task, beside a plain
// libcurl transfer of the same body into a file in the same folder, in the same run. The body
// (1 GiB by default; the first argument sets the MiB) comes from the loopback test server,
// generated on the fly with a Content-Length. For each transfer the program prints MiB/s and
// the peak resident memory of the process while it ran (reset before each, from
// /proc/self/status), and for the download task the number of progress reports.
//
// The files go to a temporary folder beside the working directory (the second argument sets
// another): the system's temporary folder is often held in memory.
//
// Measured on this machine (ext4, 8 cores, load average about 17 from other builds), 1 GiB:
// plain libcurl 388-391 MiB/s, download task 322-352 MiB/s (0.82-0.91 of it), peak resident
// memory 24 MiB for both, about 66 000 progress reports (one per 16 KiB write).

#include "foundation/VirtualTimeExecutor.h"
#include "platform/linux/CurlURLSession.h"
#include "support/LoopbackHttpServer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace quillora;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Lets the peak resident size start again from the current one (Linux 4.0 and later).
void resetPeakResidentMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

double peakResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::stod(line.substr(6)) / 1024.0;  // in kB
        }
    }
    return 0;
}

class CountingDelegate final : public platform::URLSessionDownloadDelegate {
public:
    explicit CountingDelegate(foundation::MainExecutor& executor) : executor_(executor) {}

    void didWriteData(platform::URLSession&, platform::URLSessionDownloadTask&, std::int64_t, std::int64_t total,
                      std::int64_t) override
    {
        ++reports;
        written = total;
    }
    void didFinishDownloadingTo(platform::URLSession&, platform::URLSessionDownloadTask&,
                                const fs::path& location) override
    {
        fileSize = static_cast<std::int64_t>(fs::file_size(location));
    }
    void didCompleteWithError(platform::URLSession& session, platform::URLSessionTask&,
                              const std::optional<platform::URLError>& error) override
    {
        if (error) {
            failure = error->localizedDescription();
        }
        session.finishTasksAndInvalidate();
        completed = true;
        executor_.post([] {});
    }

    std::atomic<std::int64_t> reports = 0;
    std::atomic<std::int64_t> written = 0;
    std::atomic<std::int64_t> fileSize = -1;
    std::atomic<bool> completed = false;
    std::string failure;

private:
    foundation::MainExecutor& executor_;
};

struct Measured {
    double seconds = 0;
    double peakMiB = 0;
};

Measured downloadTask(foundation::VirtualTimeExecutor& executor, const std::string& url, const fs::path& folder,
                      std::int64_t length, std::int64_t& reports)
{
    resetPeakResidentMemory();
    const auto delegate = std::make_shared<CountingDelegate>(executor);
    platform::CurlURLSessionOptions options;
    options.transferDirectory = folder;
    platform::URLSessionConfiguration configuration = platform::URLSessionConfiguration::ephemeral();
    configuration.timeoutIntervalForRequest = 30;
    const Clock::time_point start = Clock::now();
    {
        const auto session = platform::CurlURLSession::make(options, configuration, delegate);
        session->downloadTask(url)->resume();
    }
    if (!executor.runUntil([&] { return delegate->completed.load(); }, 600.0) || !delegate->failure.empty() ||
        delegate->fileSize != length) {
        throw std::runtime_error("the download task failed: " + delegate->failure);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    reports = delegate->reports;
    return {seconds, peakResidentMiB()};
}

size_t writeToFile(char* data, size_t size, size_t count, void* fd)
{
    const size_t total = size * count;
    size_t done = 0;
    while (done < total) {
        const ssize_t written = ::write(*static_cast<int*>(fd), data + done, total - done);
        if (written <= 0) {
            return 0;
        }
        done += static_cast<size_t>(written);
    }
    return total;
}

Measured plainLibcurl(const std::string& url, const fs::path& folder, std::int64_t length)
{
    resetPeakResidentMemory();
    const fs::path file = folder / "plain";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + file.string());
    }
    const Clock::time_point start = Clock::now();
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fd);
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    ::close(fd);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto size = static_cast<std::int64_t>(fs::file_size(file));
    fs::remove(file);
    if (result != CURLE_OK || size != length) {
        throw std::runtime_error(std::string("the plain transfer failed: ") + curl_easy_strerror(result));
    }
    return {seconds, peakResidentMiB()};
}

}  // namespace

int main(int argc, char** argv)
{
    const std::int64_t mebibytes = argc > 1 ? std::atoll(argv[1]) : 1024;
    const std::int64_t length = mebibytes * 1024 * 1024;
    std::string pattern = (argc > 2 ? fs::path(argv[2]) : fs::current_path()) / "quillora-bench-transfers-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    int status = 0;
    try {
        foundation::VirtualTimeExecutor executor;
        quillora::testing::LoopbackHttpServer server;
        server.route(
            "GET", "/model.gguf",
            quillora::testing::LoopbackHttpServer::Reply{.generatedBodyLength = static_cast<std::uint64_t>(length)});
        const std::string url = server.url("/model.gguf");
        curl_global_init(CURL_GLOBAL_DEFAULT);

        const Measured plain = plainLibcurl(url, folder, length);
        std::int64_t reports = 0;
        const Measured task = downloadTask(executor, url, folder, length, reports);
        const auto mibPerSecond = [&](const Measured& measured) { return mebibytes / measured.seconds; };
        std::printf("body: %lld MiB from the loopback server\n", static_cast<long long>(mebibytes));
        std::printf("plain libcurl into a file: %8.1f MiB/s  peak resident %7.1f MiB\n", mibPerSecond(plain),
                    plain.peakMiB);
        std::printf("download task:             %8.1f MiB/s  peak resident %7.1f MiB  %lld progress reports\n",
                    mibPerSecond(task), task.peakMiB, static_cast<long long>(reports));
        std::printf("download task / plain: %.2f of the throughput\n", mibPerSecond(task) / mibPerSecond(plain));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    fs::remove_all(folder);
    return status;
}
