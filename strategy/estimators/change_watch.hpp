// The interpreter's own change notifications for what a play reads at every stake and spin.
//
// A play keeps what it looked up (`Spinwright.fibonacci`, `random.choice`, the generator behind
// it) for as long as nothing that lookup depended on has changed. One dict watcher and one type
// watcher per interpreter report every change to a watched namespace or class; their callbacks
// only advance `version()`, and whatever was looked up under an older version is looked up afresh
// before its next use. No function watcher is taken: one would be called for every function the
// host's code makes or frees, so what a play needs of a function (the code it runs) is checked
// where it is used. The watchers are taken when the first module instance of an interpreter is
// executed and given back when its last one is freed. Where the interpreter has no watcher left,
// or an object cannot be watched, `watch_*` answer false and the play looks its names up at every
// use.
#pragma once

#include <cstdint>

#include "../../common/reference.hpp"

namespace quorvane::estimators::change_watch {

// A version no lookup is ever current at: what a lookup that cannot be kept records.
constexpr std::uint64_t never_current = 0;

namespace detail {
// Every interpreter this module can be loaded into shares the main interpreter's GIL (the module
// does not declare support for a GIL of its own), so the GIL orders every access.
inline std::uint64_t version = never_current + 1;
}  // namespace detail

inline std::uint64_t version() noexcept { return detail::version; }

// Called by each module instance's execution step and, once that has returned, when the instance
// is freed. An interpreter without a watcher of some kind left gets none of that kind, and its
// module instances make full lookups wherever that kind would be needed.
void start_for_module();
void stop_for_module() noexcept;

// Whether changes to the entries of `namespace_dict` that a play looks up now advance the version.
bool watch_namespace(py::handle namespace_dict) noexcept;

// Whether every change to `type` or to a class in its MRO (through `type`) now advances the
// version. The notification is armed again at each call: the interpreter reports only the first
// of consecutive changes until the type has been looked at again.
bool watch_class(PyTypeObject *type) noexcept;

}  // namespace quorvane::estimators::change_watch
