// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "Gbk.h"

#include <cerrno>
#include <iconv.h>

namespace kelvo::demo {
namespace {

// One conversion descriptor per call: iconv state is not shared between request threads.
class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const
    {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value, as its manual says
        return m_cd != reinterpret_cast<iconv_t>(-1);
    }

    enum class Stop
    {
        Done,
        Invalid,
        Incomplete,
        Failed
    };

    // Converts as much of `in` as it can, appending to `out`; `in` is advanced past what was used.
    Stop convert(std::string_view &in, std::string &out)
    {
        char buffer[1024];
        while (!in.empty()) {
            char *src = const_cast<char *>(in.data());
            std::size_t srcLeft = in.size();
            char *dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            in.remove_prefix(in.size() - srcLeft);
            if (rc != static_cast<std::size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            if (errno == EILSEQ)
                return Stop::Invalid;
            if (errno == EINVAL)
                return Stop::Incomplete;
            return Stop::Failed;
        }
        return Stop::Done;
    }

private:
    iconv_t m_cd;
};

std::size_t utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

} // namespace

std::optional<std::string> gbkToUtf8(std::string_view bytes)
{
    Converter converter("UTF-8", "GBK");
    if (!converter.valid())
        return std::nullopt;
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    if (converter.convert(bytes, out) != Converter::Stop::Done)
        return std::nullopt;
    return out;
}

std::string utf8ToGbk(std::string_view text)
{
    Converter converter("GBK", "UTF-8");
    std::string out;
    if (!converter.valid())
        return out;
    out.reserve(text.size());
    while (converter.convert(text, out) != Converter::Stop::Done) {
        out += '?';
        if (text.empty())
            break;
        // Skip the one character that has no GBK form, or one stray byte.
        std::size_t skip = utf8SequenceLength(static_cast<unsigned char>(text.front()));
        if (skip == 0 || skip > text.size())
            skip = 1;
        text.remove_prefix(skip);
    }
    return out;
}

bool fitsGbk(std::string_view text)
{
    Converter converter("GBK", "UTF-8");
    std::string out;
    return converter.valid() && converter.convert(text, out) == Converter::Stop::Done;
}

std::optional<std::size_t> utf8Length(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const std::size_t length = utf8SequenceLength(static_cast<unsigned char>(text[i]));
        if (length == 0 || i + length > text.size())
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return std::nullopt;
        }
        i += length;
    }
    return count;
}

} // namespace kelvo::demo
