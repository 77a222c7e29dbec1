// The numbers of a simulated play (balances, stakes, multipliers) with the interpreter's meaning.
//
// A float, and an int below 2**53 in magnitude, is held as a double: there the machine's
// arithmetic is the interpreter's, since a float operation is the same IEEE operation and an
// int operation is exact while its result stays below 2**53 (an int mixed with a float is
// converted exactly, as the interpreter converts it). Any other value (a larger int, an int
// result that outgrows a double, a Decimal, a Fraction, ...) is held as the Python object and
// computed with the interpreter's own operators and round, so a play gives the interpreter's
// answer, or its error, for every kind of number.
#pragma once

#include <cmath>
#include <functional>
#include <utility>

#include "../../common/number.hpp"
#include "cents.hpp"

namespace quorvane::estimators {

class money {
public:
    static money from(py::handle value) {
        PyObject *const number = value.ptr();
        if (PyFloat_CheckExact(number)) {
            return money(PyFloat_AS_DOUBLE(number), kind::real);
        }
        if (PyLong_CheckExact(number) || PyBool_Check(number)) {
            int overflow = 0;
            const long long integer = PyLong_AsLongLongAndOverflow(number, &overflow);
            if (overflow == 0 && std::llabs(integer) < exact_integer_limit) {
                return money(static_cast<double>(integer), kind::integer);
            }
        }
        return money(py::object::borrow(value));
    }

    // A small int constant of the algorithm (0, 2, 3).
    static money integer(int value) noexcept { return money(value, kind::integer); }

    money(const money &other) noexcept
        : value_(other.value_), kind_(other.kind_), object_(py::object::borrow(other.object_)) {}
    money(money &&) noexcept = default;
    money &operator=(const money &other) noexcept { return *this = money(other); }
    money &operator=(money &&) noexcept = default;
    ~money() = default;

    // round(self, 2)
    money round_to_cents() const {
        if (kind_ == kind::integer) {
            return *this;
        }
        if (kind_ == kind::real) {
            return money(estimators::round_to_cents(value_), kind::real);
        }
        return python_round_to_cents();
    }

    py::object to_python() const {
        switch (kind_) {
        case kind::integer:
            return py::object::steal(PyLong_FromDouble(value_));
        case kind::real:
            return py::object::steal(PyFloat_FromDouble(value_));
        case kind::python:
            break;
        }
        return py::object::borrow(object_);
    }

    friend money operator+(const money &a, const money &b) { return combine(a, b, std::plus<>(), PyNumber_Add); }
    friend money operator-(const money &a, const money &b) { return combine(a, b, std::minus<>(), PyNumber_Subtract); }
    friend money operator*(const money &a, const money &b) {
        return combine(a, b, std::multiplies<>(), PyNumber_Multiply);
    }

    friend bool operator<(const money &a, const money &b) {
        return both_native(a, b) ? a.value_ < b.value_ : python_compare(a, b, Py_LT);
    }
    friend bool operator<=(const money &a, const money &b) {
        return both_native(a, b) ? a.value_ <= b.value_ : python_compare(a, b, Py_LE);
    }
    friend bool operator>=(const money &a, const money &b) {
        return both_native(a, b) ? a.value_ >= b.value_ : python_compare(a, b, Py_GE);
    }

private:
    enum class kind : unsigned char { integer, real, python };

    static constexpr long long exact_integer_limit = 1LL << 53;

    money(double value, kind held) noexcept : value_(value), kind_(held) {}
    explicit money(py::object value) noexcept : kind_(kind::python), object_(std::move(value)) {}

    static bool both_native(const money &a, const money &b) noexcept {
        return a.kind_ != kind::python && b.kind_ != kind::python;
    }

    template <typename Operation>
    static money combine(const money &a, const money &b, Operation operation,
                         PyObject *(*python_operation)(PyObject *, PyObject *)) {
        if (both_native(a, b)) {
            const double result = operation(a.value_, b.value_);
            if (a.kind_ == kind::real || b.kind_ == kind::real) {
                return money(result, kind::real);
            }
            if (std::fabs(result) < static_cast<double>(exact_integer_limit)) {
                return money(result + 0.0, kind::integer);  // an int has no negative zero
            }
        }
        return python_combine(a, b, python_operation);
    }

    // The interpreter's own arithmetic, for the values a double cannot hold exactly.
    [[gnu::noinline]] static money python_combine(const money &a, const money &b,
                                                  PyObject *(*python_operation)(PyObject *, PyObject *)) {
        return from(py::object::steal(python_operation(a.to_python().ptr(), b.to_python().ptr())));
    }

    [[gnu::noinline]] money python_round_to_cents() const { return from(py::round(py::number::borrow(object_), 2)); }

    [[gnu::noinline]] static bool python_compare(const money &a, const money &b, int op) {
        return py::compare(a.to_python(), b.to_python(), op);
    }

    double value_ = 0.0;
    kind kind_;
    py::object object_;
};

}  // namespace quorvane::estimators
