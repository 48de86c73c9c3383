#pragma once

namespace quillora::foundation {

// The base of a class that is used through references to it and replaced or watched by a class
// derived from it (a desktop facility, a factory, a presenter): destroyed through a pointer to
// it, and never copied or moved, since a copy would slice it and its implementations own
// connections, windows or threads.
class Polymorphic {
public:
    Polymorphic() = default;
    virtual ~Polymorphic() = default;
    Polymorphic(const Polymorphic&) = delete;
    Polymorphic& operator=(const Polymorphic&) = delete;
};

}  // namespace quillora::foundation
