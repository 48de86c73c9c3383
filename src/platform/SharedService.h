#pragma once

#include <atomic>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillora::platform {

// A platform service used before any implementation was installed: a program that forgot to
// install it in its composition function, or a test that forgot its stand-in.
class ServiceNotInstalled : public std::logic_error {
public:
    explicit ServiceNotInstalled(std::string_view service)
        : std::logic_error(std::string(service) +
                           ": no implementation installed (a program installs one in its composition function, a "
                           "test installs a stand-in with " +
                           std::string(service) + "::Install)")
    {
    }
};

// The process-wide instance of a platform service, chosen by whoever runs the code: an
// interface never constructs an implementation by itself, since that would tie every program
// and test to the desktop's libraries and let a test read the host's dictionaries, fonts or
// power supply without noticing.
//
// - A program installs its implementations in its one composition function (apps/), which
//   keeps them installed until main returns.
// - A test installs its stand-in for a scope: `SpellChecker::Install install(checker);`.
// - Nobody installed one: the first use throws ServiceNotInstalled naming the service.
//
// An interface exposes it as
//
//     using Install = SharedService<SpellChecker>::Scope;
//     static SpellChecker& shared() { return SharedService<SpellChecker>::get("SpellChecker"); }
//
// get() may be called from any thread. Scopes nest and end in reverse order, restoring the
// instance installed before them; the installed instance must outlive every use through
// shared().
template <class Service>
class SharedService {
public:
    class Scope {
    public:
        explicit Scope(Service& service) : previous_(slot().exchange(&service, std::memory_order_acq_rel)) {}
        ~Scope() { slot().store(previous_, std::memory_order_release); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Service* previous_;
    };

    // The installed instance; throws ServiceNotInstalled(serviceName) when there is none.
    static Service& get(std::string_view serviceName)
    {
        if (Service* installed = slot().load(std::memory_order_acquire)) {
            return *installed;
        }
        throw ServiceNotInstalled(serviceName);
    }

private:
    static std::atomic<Service*>& slot()
    {
        static std::atomic<Service*> installed{nullptr};
        return installed;
    }
};

}  // namespace quillora::platform
