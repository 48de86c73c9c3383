#include "support/LoopbackHttpServer.h"

#include "foundation/Crypto.h"
#include "foundation/MainExecutor.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quillora::testing {

namespace {

constexpr std::string_view kLastModified = "Tue, 01 Jul 2025 10:00:00 GMT";
constexpr std::size_t kPieceBytes = 64 * 1024;
// Header fields that the HTTP library adds to every request it receives.
constexpr std::string_view kLibraryFields[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};

std::string contentsTag(const std::string& contents)
{
    return "\"" + foundation::crypto::sha256Hex(contents).substr(0, 16) + "\"";
}

std::optional<std::size_t> rangeStart(std::string_view range)
{
    if (!range.starts_with("bytes=") || !range.ends_with("-")) {
        return std::nullopt;
    }
    range = range.substr(6, range.size() - 7);
    std::size_t start = 0;
    const auto [end, error] = std::from_chars(range.data(), range.data() + range.size(), start);
    if (error != std::errc() || end != range.data() + range.size()) {
        return std::nullopt;
    }
    return start;
}

}  // namespace

struct LoopbackHttpServer::Impl {
    std::unique_ptr<httplib::Server> serverObject;
    httplib::Server& server;
    std::string scheme = "http";

    explicit Impl(const std::optional<TlsIdentity>& tls)
        : serverObject(makeServer(tls)), server(*serverObject), scheme(tls ? "https" : "http")
    {
    }

    static std::unique_ptr<httplib::Server> makeServer(const std::optional<TlsIdentity>& tls)
    {
        if (!tls) {
            return std::make_unique<httplib::Server>();
        }
        auto server = std::make_unique<httplib::SSLServer>(tls->certificatePath.c_str(), tls->privateKeyPath.c_str());
        if (!server->is_valid()) {
            throw std::runtime_error("the loopback HTTPS server could not load its certificate");
        }
        return server;
    }
    int port = 0;
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable releasedSignal;
    std::uint64_t releases = 0;
    std::size_t held = 0;
    bool stopping = false;
    std::map<std::pair<std::string, std::string>, Responder> routes;
    std::map<std::string, ServedFile, std::less<>> files;
    std::vector<Request> recorded;

    // Waits until the test releases the holds that exist now, or the server stops. False when
    // it stops.
    bool hold()
    {
        std::unique_lock lock(mutex);
        const std::uint64_t seen = releases;
        ++held;
        wakeMainExecutor();
        releasedSignal.wait(lock, [&] { return stopping || releases != seen; });
        --held;
        wakeMainExecutor();
        return !stopping;
    }

    // A test that waits with runUntil() for what the server does looks again.
    static void wakeMainExecutor()
    {
        if (foundation::MainExecutor* executor = foundation::MainExecutor::installed()) {
            executor->post([] {});
        }
    }

    static Request record(const httplib::Request& request)
    {
        Request recorded{request.method, request.path, {}, {}, request.body};
        if (const std::size_t mark = request.target.find('?'); mark != std::string::npos) {
            recorded.query = request.target.substr(mark + 1);
        }
        for (const auto& [name, value] : request.headers) {
            if (std::ranges::find(kLibraryFields, name) == std::end(kLibraryFields)) {
                recorded.headerFields.push_back({name, value});
            }
        }
        return recorded;
    }

    static Reply fileReply(const ServedFile& file, const Request& request)
    {
        Reply reply;
        reply.delivery = file.delivery;
        const std::string tag = contentsTag(file.contents);
        if (file.sendsETag) {
            reply.headerFields.push_back({"ETag", tag});
        }
        if (file.sendsLastModified) {
            reply.headerFields.push_back({"Last-Modified", std::string(kLastModified)});
        }
        if (file.acceptsRanges) {
            reply.headerFields.push_back({"Accept-Ranges", "bytes"});
        }
        reply.headerFields.push_back({"Content-Type", "application/octet-stream"});
        const std::optional<std::string> range = request.value("Range");
        const std::optional<std::size_t> start = range && file.acceptsRanges ? rangeStart(*range) : std::nullopt;
        const std::optional<std::string> ifRange = request.value("If-Range");
        const bool unchanged = !ifRange || (file.sendsETag && *ifRange == tag) ||
                               (file.sendsLastModified && *ifRange == kLastModified);
        const std::string size = std::to_string(file.contents.size());
        if (!start || !unchanged) {
            reply.body = file.contents;
        } else if (*start < file.contents.size()) {
            reply.status = 206;
            reply.headerFields.push_back({"Content-Range", "bytes " + std::to_string(*start) + "-" +
                                                               std::to_string(file.contents.size() - 1) + "/" + size});
            reply.body = file.contents.substr(*start);
        } else {
            reply.status = 416;
            reply.headerFields.push_back({"Content-Range", "bytes */" + size});
        }
        return reply;
    }

    // Writes the next piece of a body from `offset`; false closes the connection.
    class BodyWriter {
    public:
        BodyWriter(Impl& server, Reply reply) : server_(server), reply_(std::move(reply)) {}

        std::size_t length() const
        {
            return reply_.generatedBodyLength ? static_cast<std::size_t>(*reply_.generatedBodyLength)
                                              : reply_.body.size();
        }

        bool writeFrom(std::size_t offset, httplib::DataSink& sink, bool endsChunked)
        {
            const Delivery& delivery = reply_.delivery;
            if (delivery.cutAfter && offset >= *delivery.cutAfter) {
                return false;
            }
            if (delivery.pauseAfter && offset >= *delivery.pauseAfter && !paused_) {
                paused_ = true;
                if (!server_.hold()) {
                    return false;
                }
            }
            std::size_t limit = std::min(length(), offset + kPieceBytes);
            for (const std::optional<std::size_t>& mark : {delivery.pauseAfter, delivery.cutAfter}) {
                if (mark && offset < *mark) {
                    limit = std::min(limit, *mark);
                }
            }
            if (limit > offset && !sink.write(piece(offset, limit - offset), limit - offset)) {
                return false;
            }
            if (endsChunked && limit == length()) {
                sink.done();
            }
            return true;
        }

    private:
        const char* piece(std::size_t offset, std::size_t count)
        {
            if (!reply_.generatedBodyLength) {
                return reply_.body.data() + offset;
            }
            buffer_.resize(count);
            for (std::size_t i = 0; i < count; ++i) {
                buffer_[i] = static_cast<char>((offset + i) % 251);
            }
            return buffer_.data();
        }

        Impl& server_;
        const Reply reply_;
        bool paused_ = false;
        std::string buffer_;
    };

    void handle(const httplib::Request& raw, httplib::Response& response)
    {
        const Request request = record(raw);
        Reply reply;
        {
            std::unique_lock lock(mutex);
            recorded.push_back(request);
            const auto file = files.find(request.path);
            const auto responder = routes.find({request.method, request.path});
            if (responder != routes.end()) {
                const Responder respond = responder->second;
                lock.unlock();
                reply = respond(request);
            } else if (file != files.end() && request.method == "GET") {
                reply = fileReply(file->second, request);
            } else {
                reply.status = 404;
                reply.body = "not found";
            }
        }
        wakeMainExecutor();
        if (reply.delivery.holdBeforeHeaders && !hold()) {
            response.status = 503;
            return;
        }
        response.status = reply.status;
        std::string contentType = "text/plain";
        for (const platform::HTTPHeaderField& field : reply.headerFields) {
            if (platform::isSameHeaderName(field.name, "Content-Type")) {
                contentType = field.value;
            } else {
                response.headers.emplace(field.name, field.value);
            }
        }
        const Delivery& delivery = reply.delivery;
        const bool ranged = raw.has_header("Range");
        if (!ranged && !delivery.chunked && !delivery.pauseAfter && !delivery.cutAfter && !reply.generatedBodyLength) {
            response.set_content(reply.body, contentType);
            return;
        }
        auto writer = std::make_shared<BodyWriter>(*this, std::move(reply));
        if (ranged || delivery.chunked) {
            response.set_chunked_content_provider(contentType, [writer](std::size_t offset, httplib::DataSink& sink) {
                return writer->writeFrom(offset, sink, true);
            });
        } else {
            response.set_content_provider(writer->length(), contentType,
                                          [writer](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              return writer->writeFrom(offset, sink, false);
                                          });
        }
    }
};

LoopbackHttpServer::LoopbackHttpServer(std::optional<TlsIdentity> tls) : impl_(std::make_unique<Impl>(tls))
{
    Impl& impl = *impl_;
    const auto handler = [&impl](const httplib::Request& request, httplib::Response& response) {
        impl.handle(request, response);
    };
    for (const auto route : {&httplib::Server::Get, &httplib::Server::Delete, &httplib::Server::Options}) {
        (impl.server.*route)(".*", handler);
    }
    impl.server.Post(".*", handler);
    impl.server.Put(".*", handler);
    impl.server.Patch(".*", handler);
    // One request per connection: no worker waits on an idle connection when the server stops.
    impl.server.set_keep_alive_max_count(1);
    impl.server.set_read_timeout(0, 200'000);
    if (tls) {
        // The handshake comes first and takes longer on a loaded machine.
        impl.server.set_read_timeout(2, 0);
    }
    impl.port = impl.server.bind_to_any_port("127.0.0.1");
    if (impl.port <= 0) {
        throw std::runtime_error("the loopback HTTP server could not bind 127.0.0.1");
    }
    impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
    // stop() does nothing to a server that has not started listening, which would then listen
    // for ever: the constructor returns only once it listens (a matter of microseconds).
    while (!impl.server.is_running()) {
        std::this_thread::yield();
    }
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->releasedSignal.notify_all();
    impl_->server.stop();
    impl_->thread.join();
}

int LoopbackHttpServer::port() const { return impl_->port; }

std::string LoopbackHttpServer::url(std::string_view pathAndQuery) const
{
    return impl_->scheme + "://127.0.0.1:" + std::to_string(impl_->port) + std::string(pathAndQuery);
}

std::string LoopbackHttpServer::unreachableURL(std::string_view pathAndQuery) const
{
    return impl_->scheme + "://127.0.0.2:" + std::to_string(impl_->port) + std::string(pathAndQuery);
}

void LoopbackHttpServer::route(std::string method, std::string path, Reply reply)
{
    route(std::move(method), std::move(path), [reply = std::move(reply)](const Request&) { return reply; });
}

void LoopbackHttpServer::route(std::string method, std::string path, Responder responder)
{
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{std::move(method), std::move(path)}] = std::move(responder);
}

void LoopbackHttpServer::serveFile(std::string path, ServedFile file)
{
    std::lock_guard lock(impl_->mutex);
    impl_->files[std::move(path)] = std::move(file);
}

std::string LoopbackHttpServer::etag(std::string_view path) const
{
    std::lock_guard lock(impl_->mutex);
    const auto file = impl_->files.find(path);
    return file == impl_->files.end() ? std::string() : contentsTag(file->second.contents);
}

void LoopbackHttpServer::release()
{
    {
        std::lock_guard lock(impl_->mutex);
        ++impl_->releases;
    }
    impl_->releasedSignal.notify_all();
}

std::size_t LoopbackHttpServer::heldAnswers() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->held;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->recorded;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests(std::string_view path) const
{
    std::vector<Request> matching;
    for (Request& request : requests()) {
        if (request.path == path) {
            matching.push_back(std::move(request));
        }
    }
    return matching;
}

}  // namespace quillora::testing
