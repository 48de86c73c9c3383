#pragma once

#include <atomic>

namespace quillora::platform {

// The process-wide instance of a platform service: the one a test installed, else the
// default implementation that the service's shared() creates once on first use.
//
//     SpellChecker& SpellChecker::shared()
//     {
//         return SharedService<SpellChecker>::get([]() -> SpellChecker& { static HunspellSpellChecker checker; return
//         checker; });
//     }
//
// get() may be called from any thread. Installation is for tests: a Scope installs an
// instance for its lifetime and restores the previous one; scopes nest and end in reverse
// order, and the installed instance must outlive every use through shared().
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

    template <class MakeDefault>
    static Service& get(MakeDefault makeDefault)
    {
        if (Service* installed = slot().load(std::memory_order_acquire)) {
            return *installed;
        }
        return makeDefault();
    }

private:
    static std::atomic<Service*>& slot()
    {
        static std::atomic<Service*> installed{nullptr};
        return installed;
    }
};

}  // namespace quillora::platform
