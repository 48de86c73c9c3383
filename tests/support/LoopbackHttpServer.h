#pragma once

#include "platform/HTTPHeaderField.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora::testing {

// A real HTTP server on 127.0.0.1 for the tests of the HTTP client and of what uses it: it
// binds a free port, serves on threads of its own, records every request, and answers with
// scripted replies or served files. Nothing of it reaches beyond the loopback interface. Each
// recorded request, and each answer that reaches or leaves a hold, wakes the installed main
// executor (an empty job), so that a test waiting with runUntil() for it sees it; the executor
// must outlive the server.
//
// Served files carry an ETag (derived from their contents), a Last-Modified date and
// "Accept-Ranges: bytes", each of which can be switched off, and answer "Range: bytes=N-"
// requests themselves, honouring "If-Range". Every answer to a request that carries "Range"
// goes out through a chunked content provider, which the HTTP library leaves alone (it slices
// answers of known length by itself and writes its own Content-Range, even on a 200 or 416).
class LoopbackHttpServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string query;  // as sent, without the "?"
        platform::HTTPHeaderFields headerFields;
        std::string body;

        std::optional<std::string> value(std::string_view field) const
        {
            return platform::headerValue(headerFields, field);
        }
    };

    // How a body goes out.
    struct Delivery {
        bool chunked = false;  // without a Content-Length
        // Holds the body after this many bytes (of this answer's body) until release().
        std::optional<std::size_t> pauseAfter;
        // Closes the connection after this many bytes, whatever length was announced.
        std::optional<std::size_t> cutAfter;
        // Holds the answer before its status line until release().
        bool holdBeforeHeaders = false;
    };

    struct Reply {
        int status = 200;
        platform::HTTPHeaderFields headerFields;
        std::string body;
        // A body of this many bytes made on the fly (byte i is i modulo 251), for transfers too
        // large to hold; replaces `body`.
        std::optional<std::uint64_t> generatedBodyLength;
        Delivery delivery;
    };
    using Responder = std::function<Reply(const Request& request)>;

    struct ServedFile {
        std::string contents;
        bool sendsETag = true;
        bool sendsLastModified = true;
        bool acceptsRanges = true;
        Delivery delivery;
    };

    // The certificate and private key (PEM files) of the HTTPS mode.
    struct TlsIdentity {
        std::string certificatePath;
        std::string privateKeyPath;
    };

    // Plain HTTP, or HTTPS with the given identity (which a client must be told to trust).
    explicit LoopbackHttpServer(std::optional<TlsIdentity> tls = std::nullopt);
    // Releases every hold, then stops the server.
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>" ("https://" in the HTTPS mode) followed by `pathAndQuery`.
    std::string url(std::string_view pathAndQuery) const;
    // The same on 127.0.0.2, where nothing listens: the server binds 127.0.0.1 only.
    std::string unreachableURL(std::string_view pathAndQuery) const;

    // Answers requests of `method` to `path` (without the query); a later route replaces one,
    // and a route goes before a served file of the same path. Other requests get a 404.
    void route(std::string method, std::string path, Reply reply);
    void route(std::string method, std::string path, Responder responder);
    // Serves `file` to GET requests of `path`; serving again replaces it (a changed file).
    void serveFile(std::string path, ServedFile file);
    // The ETag under which the file at `path` is served now.
    std::string etag(std::string_view path) const;

    // Lets every answer held now go on (answers that reach a hold later wait again).
    void release();
    // How many answers wait at a hold now.
    std::size_t heldAnswers() const;

    std::vector<Request> requests() const;
    std::vector<Request> requests(std::string_view path) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillora::testing
