// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// Stands for a library someone has planted where the client starts: once loaded, its
// constructor runs and leaves a file beside it.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

__attribute__((constructor)) void leaveMark()
{
    Dl_info self{};
    if (!::dladdr(reinterpret_cast<void *>(&leaveMark), &self) || !self.dli_fname)
        return;
    std::string mark = self.dli_fname;
    mark.erase(mark.rfind('/') + 1);
    mark += "planted-library-ran";
    if (std::FILE *file = std::fopen(mark.c_str(), "w"))
        std::fclose(file);
}

} // namespace
