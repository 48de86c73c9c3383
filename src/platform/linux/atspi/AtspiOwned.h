#pragma once

#include <glib-object.h>

#include <memory>

namespace quillora::platform {

// A GObject reference that libatspi handed over (an accessible, an interface, a state set),
// released when the holder goes.
template <class T>
struct AtspiUnref {
    void operator()(T* object) const
    {
        if (object != nullptr) {
            g_object_unref(object);
        }
    }
};
template <class T>
using AtspiOwned = std::unique_ptr<T, AtspiUnref<T>>;

}  // namespace quillora::platform
