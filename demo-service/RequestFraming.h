// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::demo {

// Whether the lines of the header block at the start of the bytes can be told apart only one way:
// no CR but the one before each LF, and no line after the request line that starts with a blank
// (a folded line, or a blank before the first field). Other readers may split such a block
// elsewhere than the HTTP library does, and so disagree on where the request ends.
bool headerLinesClear(std::string_view bytes);

// Whether every field line of the header block at the start of the bytes is a field: a name
// that is a token, the colon right after it, and a value (RFC 9112 §5.1, RFC 9110 §5.5). A
// blank before the colon would make the HTTP library read another name ("Content-Length "),
// so that a body counts as the next request; a NUL anywhere in the block is refused as well.
bool fieldLinesWellFormed(std::string_view bytes);

// What the Content-Length fields of a request say about its body.
struct DeclaredLength
{
    enum class Kind
    {
        None,    // no such field
        Length,  // one length, however often it is repeated
        Invalid, // lengths that differ, or a value that is no length
    };
    Kind kind = Kind::None;
    std::uint64_t length = 0;
};
// The values of every Content-Length field, each possibly a comma-separated list.
DeclaredLength declaredLength(const std::vector<std::string> &values);

} // namespace kelvo::demo
