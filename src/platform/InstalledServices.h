#pragma once

#include "platform/SharedService.h"

#include <memory>
#include <utility>
#include <vector>

namespace quillora::platform {

// The platform implementations a program chose, each installed as its service's shared
// instance for as long as this object lives. A program builds it in its one composition
// function (apps/) and keeps it until main returns:
//
//     InstalledServices composeProgram()
//     {
//         InstalledServices services;
//         services.install<SpellChecker, HunspellSpellChecker>();
//         return services;
//     }
//
// Implementations are constructed in the order installed and uninstalled and destroyed in
// reverse order, so a later one may use an earlier one while it is being built or destroyed.
class InstalledServices {
public:
    InstalledServices() = default;
    InstalledServices(InstalledServices&&) = default;
    InstalledServices& operator=(InstalledServices&&) = delete;
    ~InstalledServices()
    {
        while (!installed_.empty()) {
            installed_.pop_back();
        }
    }

    // Constructs the implementation from the arguments and installs it as Service.
    template <class Service, class Implementation, class... Arguments>
    Implementation& install(Arguments&&... arguments)
    {
        auto entry = std::make_unique<Entry<Service, Implementation>>(std::forward<Arguments>(arguments)...);
        Implementation& implementation = entry->implementation;
        installed_.push_back(std::move(entry));
        return implementation;
    }

private:
    struct Installed {
        virtual ~Installed() = default;
    };

    template <class Service, class Implementation>
    struct Entry final : Installed {
        template <class... Arguments>
        explicit Entry(Arguments&&... arguments)
            : implementation(std::forward<Arguments>(arguments)...), scope(implementation)
        {
        }

        Implementation implementation;
        typename SharedService<Service>::Scope scope;
    };

    std::vector<std::unique_ptr<Installed>> installed_;
};

}  // namespace quillora::platform
