// What the stand-in python312.dll offers in place of the interpreter's functions and data.
#pragma once

namespace quorvane::stand_in {

// Reports that a module called `function` while it loaded, where only PyModuleDef_Init may be
// called, and ends the process.
[[noreturn]] void unexpected_call(const char *function);

// In place of any object the interpreter exports as data (a type, an exception, None): zero-filled
// room for the largest of them, a type object. Nothing reads it while a module loads.
struct alignas(16) data_block {
    unsigned char bytes[512];
};

}  // namespace quorvane::stand_in
