// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "AccountRules.h"

#include "Gbk.h"

namespace kelvo::demo {
namespace {

constexpr std::size_t BoxLength = 12;
constexpr std::size_t MinimumLength = 6;

// C0 controls, DEL and C1 controls, read from UTF-8 (U+0080 to U+009F are C2 80 to C2 9F).
bool holdsControl(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::string> untypeable(AccountField field, std::string_view value)
{
    const std::optional<std::size_t> length = utf8Length(value);
    if (!length || !fitsGbk(value))
        return "不是 UTF-8 文本，或含有 GBK 无法表示的字符";
    if (value.empty())
        return "为空";
    if (holdsControl(value))
        return "含有控制字符（换行、制表符、NUL 等）";
    // The client trims blanks (U+0020) from both ends before it sends a value.
    if (value.front() == ' ' || value.back() == ' ')
        return "首尾有空格";
    if (*length > BoxLength)
        return "有 " + std::to_string(*length) + " 个字符，输入框最多容纳 12 个";
    if (field != AccountField::Contact && *length < MinimumLength)
        return "只有 " + std::to_string(*length) + " 个字符，注册至少需要 6 个";
    return std::nullopt;
}

} // namespace kelvo::demo
