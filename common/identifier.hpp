// An identifier (attribute name, global name, constant text) interned on first use.
// Interned strings are immortal, so the cached pointer stays valid for the whole process,
// across re-imports of the module; the GIL serialises the first use.
#pragma once

#include "reference.hpp"

namespace py {

class identifier {
public:
    explicit constexpr identifier(const char *text) noexcept : text_(text) {}

    identifier(const identifier &) = delete;
    identifier &operator=(const identifier &) = delete;

    handle get() const {
        if (interned_ == nullptr) {
            interned_ = PyUnicode_InternFromString(text_);
            if (interned_ == nullptr) {
                throw error_already_set();
            }
        }
        return handle(interned_);
    }

    const char *text() const noexcept { return text_; }

private:
    const char *text_;
    mutable PyObject *interned_ = nullptr;
};

}  // namespace py
