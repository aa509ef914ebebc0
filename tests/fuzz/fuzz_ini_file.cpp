// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// libFuzzer target for the INI file reader and writer: any bytes as the file.
#include "store/IniFile.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kelvo::ini;
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray section = "UserInfo";

    for (const qsizetype maxBytes : {qsizetype(-1), qsizetype(0), qsizetype(6), qsizetype(259)}) {
        const QByteArray value = readValue(content, section, "Uname", "dflt", maxBytes);
        check(value.size() <= std::max(maxBytes, qsizetype(0)));
    }

    // Writing one key leaves every other key reading as before, and reads back itself.
    const QByteArray upass = readValue(content, section, "Upass", "<none>", 1023);
    const QByteArray other = readValue(content, "Other", "Uname", "<none>", 1023);
    QByteArray written = content;
    check(writeValue(written, section, "Uname", "\xa1\xcc name"));
    check(readValue(written, section, "Uname", "", 259) == "\xa1\xcc name");
    check(readValue(written, section, "Upass", "<none>", 1023) == upass);
    check(readValue(written, "Other", "Uname", "<none>", 1023) == other);

    // A second write of the same key changes nothing more.
    QByteArray again = written;
    check(writeValue(again, section, "Uname", "\xa1\xcc name"));
    check(again == written);
    return 0;
}
