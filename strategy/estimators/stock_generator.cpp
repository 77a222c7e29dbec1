#include "stock_generator.hpp"

#include "../../common/identifier.hpp"
#include "looked_up_names.hpp"
#include "mersenne_twister.hpp"

namespace quorvane::estimators {

namespace {

namespace names {
const py::identifier Random{"Random"};
const py::identifier randbelow_with_getrandbits{"_randbelow_with_getrandbits"};
}  // namespace names

// What the interpreter's attribute lookup finds for `name` on the class `type`: the entry of the
// first class in its MRO whose dictionary holds the name; null when none does.
PyObject *class_attribute(PyTypeObject *type, const py::identifier &name) {
    PyObject *const mro = type->tp_mro;
    for (Py_ssize_t i = 0; mro != nullptr && i < PyTuple_GET_SIZE(mro); ++i) {
        const py::object namespace_dict =
            py::object::steal(PyType_GetDict(reinterpret_cast<PyTypeObject *>(PyTuple_GET_ITEM(mro, i))));
        if (PyObject *found = PyDict_GetItemWithError(namespace_dict.ptr(), name.get().ptr())) {
            return found;  // the class keeps its dictionary, and so the entry, alive
        }
        if (PyErr_Occurred()) {
            throw py::error_already_set();
        }
    }
    return nullptr;
}

// The function `name` defined by `cls` itself, or null when it defines no such function.
PyObject *own_function(py::handle cls, const py::identifier &name) {
    const py::object namespace_dict = py::object::steal(PyType_GetDict(reinterpret_cast<PyTypeObject *>(cls.ptr())));
    PyObject *const found = PyDict_GetItemWithError(namespace_dict.ptr(), name.get().ptr());
    if (found == nullptr && PyErr_Occurred()) {
        throw py::error_already_set();
    }
    return found != nullptr && PyFunction_Check(found) ? found : nullptr;
}

bool holds(py::handle namespace_dict, const py::identifier &name) {
    return py::check(PyDict_Contains(namespace_dict.ptr(), name.get().ptr())) != 0;
}

}  // namespace

PyObject **instance_dict_slot(py::handle instance) noexcept {
    // Declared with the interpreter's object API; it makes a dictionary of the attributes an
    // instance keeps without one, after which the instance keeps them in that dictionary.
    return _PyObject_GetDictPtr(instance.ptr());
}

void stock_generator::capture(py::handle random) noexcept {
    try {
        const py::object random_class = py::object::steal(PyObject_GetAttr(random.ptr(), names::Random.get().ptr()));
        if (!PyType_Check(random_class.ptr())) {
            return;
        }
        PyObject *const stock_choice = own_function(random_class, py::names::choice);
        PyObject *const stock_randbelow = own_function(random_class, names::randbelow_with_getrandbits);
        PyObject *const stock_getrandbits =
            class_attribute(reinterpret_cast<PyTypeObject *>(random_class.ptr()), looked_up::getrandbits);
        if (stock_choice == nullptr || stock_randbelow == nullptr || stock_getrandbits == nullptr ||
            !Py_IS_TYPE(stock_getrandbits, &PyMethodDescr_Type)) {
            return;
        }
        // The class the C method belongs to is the generator whose memory the draws work on.
        PyTypeObject *const generator_type = PyDescr_TYPE(stock_getrandbits);
        if (!mersenne_twister::layout_matches(generator_type)) {
            return;
        }
        choice = Py_NewRef(stock_choice);
        randbelow = Py_NewRef(stock_randbelow);
        getrandbits = Py_NewRef(stock_getrandbits);
        generator_class = Py_NewRef(reinterpret_cast<PyObject *>(generator_type));
    } catch (const py::error_already_set &) {
        PyErr_Clear();  // a random module not as expected: draws go through its `choice`
    }
}

py::handle stock_generator::generator_behind(py::handle choice_method) const {
    PyObject *const method = choice_method.ptr();
    if (generator_class == nullptr || !PyMethod_Check(method) || PyMethod_GET_FUNCTION(method) != choice) {
        return py::handle();
    }
    const py::handle generator(PyMethod_GET_SELF(method));
    PyTypeObject *const type = Py_TYPE(generator.ptr());
    // A class of its own metaclass could order its MRO as it likes, one with its own attribute
    // lookup could answer anything: both are left to the interpreter.
    if (!PyObject_TypeCheck(generator.ptr(), reinterpret_cast<PyTypeObject *>(generator_class)) ||
        !Py_IS_TYPE(type, &PyType_Type) || type->tp_getattro != PyObject_GenericGetAttr ||
        class_attribute(type, looked_up::randbelow) != randbelow ||
        class_attribute(type, looked_up::getrandbits) != getrandbits) {
        return py::handle();
    }
    // Neither method is a data descriptor, so an entry in the instance dictionary would win.
    PyObject **const slot = instance_dict_slot(generator);
    const py::object own = py::object::borrow(py::handle(slot != nullptr ? *slot : nullptr));
    if (own && (holds(own, looked_up::randbelow) || holds(own, looked_up::getrandbits))) {
        return py::handle();
    }
    return generator;
}

int stock_generator::traverse(visitproc visit, void *arg) const {
    Py_VISIT(choice);
    Py_VISIT(randbelow);
    Py_VISIT(getrandbits);
    Py_VISIT(generator_class);
    return 0;
}

void stock_generator::clear() noexcept {
    Py_CLEAR(choice);
    Py_CLEAR(randbelow);
    Py_CLEAR(getrandbits);
    Py_CLEAR(generator_class);
}

}  // namespace quorvane::estimators
