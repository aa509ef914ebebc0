// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
// libFuzzer target for the private-profile reader and writer: any bytes as the file.
#include "store/PrivateProfile.h"

#include <QByteArray>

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
    using namespace kelvo::profile;
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray section = "UserInfo";

    for (const qsizetype room : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(260)}) {
        const QByteArray value = readValue(content, section, "Uname", "dflt", room);
        check(value.size() <= (room > 0 ? room - 1 : 0));
    }

    // Writing one key leaves every other key reading as before, and reads back itself.
    const QByteArray upass = readValue(content, section, "Upass", "<none>", 1024);
    const QByteArray other = readValue(content, "Other", "Uname", "<none>", 1024);
    QByteArray written = content;
    check(writeValue(written, section, "Uname", "\xa1\xcc name"));
    check(readValue(written, section, "Uname", "", 260) == "\xa1\xcc name");
    check(readValue(written, section, "Upass", "<none>", 1024) == upass);
    check(readValue(written, "Other", "Uname", "<none>", 1024) == other);

    // A second write of the same key changes nothing more.
    QByteArray again = written;
    check(writeValue(again, section, "Uname", "\xa1\xcc name"));
    check(again == written);
    return 0;
}
