/*
 * Holds the fixed list of colour themes, with lookup by id, the gradient made from a theme's
 * colours, and a hash that agrees with equality. The list is built on first use and shared from
 * then on; both the default and the lookup read from it.
 */
#include "AppTheme.h"

namespace {

// Turns an 8-bit channel into a fraction: 255 gives 1.0 and 189 about 0.741.
constexpr double c(int value)
{
    return value / 255.0;
}

// Each row gives id, name, accent, top and bottom colour, in the order of the struct's fields. The
// first row is the default theme, so reordering can change the default. Ids are kept in users'
// settings; renaming one sends its users back to the default.
QList<AppTheme> catalogue()
{
    using S = QString;
    return {
        {S("vellumo"), S("Vellumo (default)"), {0.47, 0.94, 0.80}, {0.12, 0.09, 0.25}, {0.08, 0.10, 0.21}},
        {S("ocean"), S("Ocean"), {0.35, 0.78, 1.0}, {0.05, 0.18, 0.30}, {0.03, 0.11, 0.20}},
        {S("forest"), S("Forest"), {0.55, 0.90, 0.45}, {0.08, 0.18, 0.12}, {0.05, 0.13, 0.09}},
        {S("sunset"), S("Sunset"), {1.0, 0.62, 0.38}, {0.27, 0.10, 0.18}, {0.20, 0.07, 0.12}},
        {S("rose"), S("Rose"), {1.0, 0.55, 0.70}, {0.22, 0.08, 0.18}, {0.17, 0.06, 0.13}},
        {S("graphite"), S("Graphite"), {0.86, 0.86, 0.89}, {0.14, 0.14, 0.15}, {0.09, 0.09, 0.10}},
        {S("dracula"), S("Dracula"), {c(189), c(147), c(249)}, {c(52), c(55), c(70)}, {c(40), c(42), c(54)}},
        {S("nord"), S("Nord"), {c(136), c(192), c(208)}, {c(59), c(66), c(82)}, {c(46), c(52), c(64)}},
        {S("tokyo-night"), S("Tokyo Night"), {c(122), c(162), c(247)}, {c(36), c(40), c(59)}, {c(26), c(27), c(38)}},
        {S("catppuccin"), S("Catppuccin Mocha"), {c(203), c(166), c(247)}, {c(49), c(50), c(68)}, {c(30), c(30), c(46)}},
        {S("one-dark"), S("One Dark"), {c(97), c(175), c(239)}, {c(44), c(49), c(60)}, {c(40), c(44), c(52)}},
        {S("github-dark"), S("GitHub Dark"), {c(88), c(166), 1.0}, {c(22), c(27), c(34)}, {c(13), c(17), c(23)}},
        {S("solarized"), S("Solarized Dark"), {c(42), c(161), c(152)}, {c(7), c(54), c(66)}, {0, c(43), c(54)}},
        {S("monokai"), S("Monokai"), {c(166), c(226), c(46)}, {c(62), c(61), c(50)}, {c(39), c(40), c(34)}},
        {S("gruvbox"), S("Gruvbox Dark"), {c(250), c(189), c(47)}, {c(60), c(56), c(54)}, {c(40), c(40), c(40)}},
    };
}

} // namespace

AppTheme::Gradient AppTheme::background() const
{
    return Gradient{bottomRGB, topRGB, QPointF(0, 1), QPointF(1, 0)};
}

const QList<AppTheme> &AppTheme::all()
{
    // Initialised once, even with several threads, and kept until exit, so references into the
    // list stay valid.
    static const QList<AppTheme> themes = catalogue();
    return themes;
}

const AppTheme &AppTheme::defaultTheme()
{
    return all().first();
}

AppTheme AppTheme::withID(const std::optional<QString> &id)
{
    if (id) {
        // The comparison is case-sensitive: "Nord" does not find "nord" and gives the default.
        for (const AppTheme &theme : all())
            if (theme.id == *id)
                return theme;
    }
    return defaultTheme();
}

// Equal themes must hash alike. A field left out here would merely cause more collisions, but
// hashing something that operator== ignores would break lookups.
size_t qHash(const AppTheme &theme, size_t seed)
{
    seed = qHashMulti(seed, theme.id, theme.name);
    for (const AppTheme::RGB *rgb : {&theme.accentRGB, &theme.topRGB, &theme.bottomRGB}) {
        seed = qHashMulti(seed, rgb->size());
        for (double v : *rgb)
            seed = qHashMulti(seed, v == 0 ? 0.0 : v); // -0 and 0 are equal, so they hash alike
    }
    return seed;
}
