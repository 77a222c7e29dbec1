// Binds the arguments of a METH_FASTCALL | METH_KEYWORDS call to named parameters, as a
// Python `def` with positional-or-keyword parameters would, with the interpreter's messages.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "reference.hpp"

namespace py {

template <std::size_t N>
class signature {
public:
    // The first `required` parameters must be given; the others bind to a null handle when absent.
    constexpr signature(const char *function, std::array<const char *, N> parameters, std::size_t required = N) noexcept
        : function_(function), parameters_(parameters), required_(required) {}

    // `nargs` is the plain count of positional arguments (never negative): the interpreter takes
    // the vectorcall offset flag off before it calls a METH_FASTCALL function.
    std::array<handle, N> bind(PyObject *const *args, Py_ssize_t nargs, PyObject *kwnames) const {
        const auto positional = static_cast<std::size_t>(nargs);
        if (positional > N) {
            reject_positional_count(positional);
        }
        std::array<handle, N> bound{};
        for (std::size_t i = 0; i < positional; ++i) {
            bound[i] = handle(args[i]);
        }
        const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < keywords; ++k) {
            PyObject *keyword = PyTuple_GET_ITEM(kwnames, k);
            const std::size_t index = parameter_index(keyword);
            if (bound[index]) {
                raise_format(PyExc_TypeError, "%s() got multiple values for argument '%s'", function_,
                             parameters_[index]);
            }
            bound[index] = handle(args[positional + static_cast<std::size_t>(k)]);
        }
        reject_missing(bound);
        return bound;
    }

private:
    std::size_t parameter_index(PyObject *keyword) const {
        for (std::size_t i = 0; i < N; ++i) {
            if (PyUnicode_CompareWithASCIIString(keyword, parameters_[i]) == 0) {
                return i;
            }
        }
        raise_format(PyExc_TypeError, "%s() got an unexpected keyword argument '%U'", function_, keyword);
    }

    [[noreturn]] void reject_positional_count(std::size_t given) const {
        if (required_ == N) {
            raise_format(PyExc_TypeError, "%s() takes %zu positional arguments but %zu were given", function_, N,
                         given);
        }
        raise_format(PyExc_TypeError, "%s() takes from %zu to %zu positional arguments but %zu were given", function_,
                     required_, N, given);
    }

    // "f() missing 3 required positional arguments: 'a', 'b', and 'c'"
    void reject_missing(const std::array<handle, N> &bound) const {
        std::vector<std::string> missing;
        for (std::size_t i = 0; i < required_; ++i) {
            if (!bound[i]) {
                missing.push_back(std::string("'") + parameters_[i] + "'");
            }
        }
        if (missing.empty()) {
            return;
        }
        std::string names = missing.front();
        for (std::size_t i = 1; i < missing.size(); ++i) {
            const bool last = i + 1 == missing.size();
            names += missing.size() == 2 ? " and " : last ? ", and " : ", ";
            names += missing[i];
        }
        raise_format(PyExc_TypeError, "%s() missing %zu required positional argument%s: %s", function_, missing.size(),
                     missing.size() == 1 ? "" : "s", names.c_str());
    }

    const char *function_;
    std::array<const char *, N> parameters_;
    std::size_t required_;
};

}  // namespace py
