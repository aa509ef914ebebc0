// SPDX-FileCopyrightText: 2026 Kelvo
// SPDX-License-Identifier: Apache-2.0
#include "SkinTheme.h"

#include <QHash>
#include <QMetaEnum>
#include <QRegularExpression>

namespace kelvo::skin {
namespace {

// Turns skin text into a palette and a style sheet in two stages. The first goes through the
// lines, storing adjusted colours by name, palette entries that still refer to those names, and
// the raw style text. The second resolves the names, so the sections may come in any order and a
// colour may be used before it is defined. A malformed line or an unknown name gives nullopt, and
// no partly built theme gets out.
enum class Section
{
    None,
    Colours,
    Palette,
    Style
};

// Names must match the enum's own keys, including case. NColorRoles is also a key but only counts
// the roles, so it is refused.
std::optional<QPalette::ColorRole> roleNamed(const QString &name)
{
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    bool ok = false;
    const int value = roles.keyToValue(name.toLatin1().constData(), &ok);
    if (!ok || value == QPalette::NColorRoles)
        return std::nullopt;
    return static_cast<QPalette::ColorRole>(value);
}

// The colour stays a name here, because its definition may follow later in the text.
struct PaletteEntry
{
    QPalette::ColorGroup group; // QPalette::All for every group
    QPalette::ColorRole role;
    QString colour;
};

// Splits at the first '=', so "a = b = c" gives "a" and "b = c". A missing '=' or an empty side
// fails.
bool splitPair(const QString &line, QString *key, QString *value)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    *key = line.left(eq).trimmed();
    *value = line.mid(eq + 1).trimmed();
    return !key->isEmpty() && !value->isEmpty();
}

} // namespace

std::optional<SkinTheme> ParseSkinTheme(const QString &text, const SkinAdjustment &adjustment)
{
    QHash<QString, QColor> colours;
    QList<PaletteEntry> entries;
    QString style;
    bool sawStyle = false;
    Section section = Section::None;

    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        // Inside the style section, blank lines and lines starting with '#' are kept, since '#'
        // begins an id selector in a style sheet. The section headers are still recognised there,
        // so such a line ends the style text.
        if (section != Section::Style && (line.isEmpty() || line.startsWith(QLatin1Char('#'))))
            continue;
        if (line == QLatin1String("[colours]")) {
            section = Section::Colours;
            continue;
        }
        if (line == QLatin1String("[palette]")) {
            section = Section::Palette;
            continue;
        }
        if (line == QLatin1String("[style]")) {
            section = Section::Style;
            sawStyle = true;
            continue;
        }
        QString key;
        QString value;
        switch (section) {
        case Section::None:
            // Anything but blanks and comments before the first header refuses the whole skin.
            return std::nullopt;
        case Section::Colours:
            if (!splitPair(line, &key, &value) || !value.startsWith(QLatin1Char('#')) ||
                !QColor::isValidColorName(value))
                return std::nullopt;
            // Adjusting here, once, gives the palette and the style sheet the same shifted colour.
            // A name defined twice keeps its last value.
            colours.insert(key, AdjustColour(QColor::fromString(value), adjustment));
            break;
        case Section::Palette: {
            if (!splitPair(line, &key, &value))
                return std::nullopt;
            QPalette::ColorGroup group = QPalette::All;
            // "Disabled.Text" sets Text for the disabled group only. No other prefix is split off,
            // so "Active.Text" fails as an unknown role.
            if (key.startsWith(QLatin1String("Disabled."))) {
                group = QPalette::Disabled;
                key = key.mid(9);
            }
            const std::optional<QPalette::ColorRole> role = roleNamed(key);
            if (!role)
                return std::nullopt;
            entries.append({group, *role, value});
            break;
        }
        case Section::Style:
            style += raw;
            style += QLatin1Char('\n');
            break;
        }
    }
    // The header is required, though the section under it may be empty.
    if (!sawStyle)
        return std::nullopt;

    auto colourOf = [&colours](const QString &name) -> std::optional<QColor> {
        const auto it = colours.constFind(name);
        if (it == colours.constEnd())
            return std::nullopt;
        return *it;
    };

    // Window and Button are needed first, as the base palette is derived from them. Only entries
    // for all groups count, and the last one for a role wins.
    std::optional<QColor> window;
    std::optional<QColor> button;
    for (const PaletteEntry &e : entries) {
        if (e.group != QPalette::All)
            continue;
        if (e.role == QPalette::Window)
            window = colourOf(e.colour);
        else if (e.role == QPalette::Button)
            button = colourOf(e.colour);
    }
    if (!window || !button)
        return std::nullopt;
    // Built from the skin alone, so attaching another skin never keeps roles of this one.
    SkinTheme theme;
    theme.palette = QPalette(*button, *window);
    // Applied in file order, so an entry for all groups overwrites a "Disabled." entry for the
    // same role that stands before it.
    for (const PaletteEntry &e : entries) {
        const std::optional<QColor> colour = colourOf(e.colour);
        if (!colour)
            return std::nullopt;
        theme.palette.setColor(e.group, e.role, *colour);
    }

    // Only letters and digits can stand between the signs, so a colour named "my-blue" can serve
    // the palette but not the sheet: "@my-blue@" would stay there as plain text.
    static const QRegularExpression token(QStringLiteral("@([A-Za-z][A-Za-z0-9]*)@"));
    QString sheet;
    qsizetype last = 0;
    for (const QRegularExpressionMatch &m : token.globalMatch(style)) {
        const std::optional<QColor> colour = colourOf(m.captured(1));
        if (!colour)
            return std::nullopt;
        sheet += style.mid(last, m.capturedStart() - last);
        // An opaque #336699 is written as it is; with alpha 128 it becomes "rgba(51, 102, 153,
        // 128)", because the HexRgb form would drop the alpha.
        sheet += colour->alpha() == 255 ? colour->name(QColor::HexRgb)
                                        : QStringLiteral("rgba(%1, %2, %3, %4)")
                                              .arg(colour->red())
                                              .arg(colour->green())
                                              .arg(colour->blue())
                                              .arg(colour->alpha());
        last = m.capturedEnd();
    }
    // Adds what follows the last token, or the whole style text if there was none.
    sheet += style.mid(last);
    theme.styleSheet = sheet;
    return theme;
}

} // namespace kelvo::skin
