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

#include "../../common/compiler.hpp"
#include "../../common/number.hpp"
#include "cents.hpp"

namespace quorvane::estimators {

class money {
public:
    static money from(py::handle value) {
        PyObject *const number = value.ptr();
        if (PyFloat_CheckExact(number)) {
            return money(PyFloat_AS_DOUBLE(number), real);
        }
        if (PyLong_CheckExact(number) || PyBool_Check(number)) {
            if (PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject *>(number))) {  // a single digit
                return money(
                    static_cast<double>(PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject *>(number))),
                    integer);
            }
            int overflow = 0;
            const long long whole = PyLong_AsLongLongAndOverflow(number, &overflow);
            // Compared on both sides rather than through its magnitude: -2**63 has none that fits.
            if (overflow == 0 && -exact_integer_limit < whole && whole < exact_integer_limit) {
                return money(static_cast<double>(whole), integer);
            }
        }
        return money(py::object::borrow(value));
    }

    // A small int constant of the algorithm (0, 2, 3).
    static money whole(int value) noexcept { return money(value, integer); }

    money(const money &other) noexcept
        : value_(other.value_), kind_(other.kind_), object_(py::object::borrow(other.object_)) {}
    money(money &&) noexcept = default;
    money &operator=(const money &other) noexcept { return *this = money(other); }
    money &operator=(money &&) noexcept = default;
    ~money() = default;

    bool native() const noexcept { return kind_ != python; }

    // round(self, 2)
    money round_to_cents() const {
        if (kind_ == integer || kind_ == cents) {
            return *this;
        }
        if (kind_ == real) {
            return money(estimators::round_to_cents(value_), cents);
        }
        return python_round_to_cents();
    }

    py::object to_python() const {
        switch (kind_) {
        case integer:
            return py::object::steal(PyLong_FromDouble(value_));
        case real:
        case cents:
            return py::object::steal(PyFloat_FromDouble(value_));
        case python:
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
    // Bits, so that one test answers for both operands. `cents` is a float that round(x, 2) gives
    // back unchanged, as it gives back each of its own results r. r is the double nearest to a
    // multiple m of 0.01, so |r - m| is at most half the spacing of doubles at r. Where that
    // spacing is below 0.01, m is also the multiple nearest to r and rounds to r again. Where it
    // is 0.01 or more (|r| >= 2**46), the multiple nearest to r lies within 0.005 of it, which is
    // less than half the spacing (a power of two there is a whole number, a multiple itself).
    enum kind : unsigned char { integer = 0, real = 1, cents = 2, python = 4 };

    static constexpr long long exact_integer_limit = 1LL << 53;

    money(double value, kind held) noexcept : value_(value), kind_(held) {}
    explicit money(py::object value) noexcept : kind_(python), object_(std::move(value)) {}

    static bool both_native(const money &a, const money &b) noexcept { return ((a.kind_ | b.kind_) & python) == 0; }

    template <typename Operation>
    static money combine(const money &a, const money &b, Operation operation,
                         PyObject *(*python_operation)(PyObject *, PyObject *)) {
        const unsigned kinds = a.kind_ | b.kind_;
        if ((kinds & python) == 0) {
            const double result = operation(a.value_, b.value_);
            if (kinds != integer) {
                return money(result, real);
            }
            if (std::fabs(result) < static_cast<double>(exact_integer_limit)) {
                return money(result + 0.0, integer);  // an int has no negative zero
            }
        }
        return python_combine(a, b, python_operation);
    }

    // The interpreter's own arithmetic, for the values a double cannot hold exactly.
    QUORVANE_NOINLINE static money python_combine(const money &a, const money &b,
                                                  PyObject *(*python_operation)(PyObject *, PyObject *)) {
        return from(py::object::steal(python_operation(a.to_python().ptr(), b.to_python().ptr())));
    }

    QUORVANE_NOINLINE money python_round_to_cents() const { return from(py::round(py::number::borrow(object_), 2)); }

    QUORVANE_NOINLINE static bool python_compare(const money &a, const money &b, int op) {
        return py::compare(a.to_python(), b.to_python(), op);
    }

    double value_ = 0.0;
    kind kind_;
    py::object object_;
};

}  // namespace quorvane::estimators
