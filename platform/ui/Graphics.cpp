/*
 * Converts between TColor values and Qt colours. A value with the high bit set names a system
 * colour: its low byte picks a palette role, read from the application palette's active group. Any
 * other value is read as red, green and blue bytes, from lowest to highest. ColorFromQColor uses
 * both conversions so that picking the colour the current value already shows keeps that value.
 */
#include <Quadrix/ui/Graphics.h>

#include <QGuiApplication>
#include <QPalette>

namespace {

// Which palette entry stands in for each system colour index.
bool SystemRole(int index, QPalette::ColorRole& role) {
    switch (index) {
    case 5: role = QPalette::Base; return true;              // clWindow
    case 8: role = QPalette::Text; return true;              // clWindowText
    case 13: role = QPalette::Highlight; return true;        // clHighlight
    case 14: role = QPalette::HighlightedText; return true;  // clHighlightText
    case 15: role = QPalette::Button; return true;           // clBtnFace
    case 16: role = QPalette::Dark; return true;             // clBtnShadow
    case 20: role = QPalette::Light; return true;            // clBtnHighlight
    case 21: role = QPalette::Shadow; return true;           // cl3DDkShadow
    case 22: role = QPalette::Midlight; return true;         // cl3DLight
    default: return false;
    }
}

}  // namespace

QColor ColorToQColor(TColor color) {
    // Only the low byte of a system colour selects its palette role.
    if ((static_cast<std::uint32_t>(color) & 0x80000000u) != 0) {
        QPalette::ColorRole role;
        // An index with no role here, such as 7, yields black.
        if (!SystemRole(color & 0xFF, role)) return QColor(Qt::black);
        // Active group: an unfocused window must not paint its cells differently.
        return QGuiApplication::palette().color(QPalette::Active, role);
    }
    // Red sits in the low byte: 0x0000FF gives QColor(255, 0, 0).
    const auto v = static_cast<std::uint32_t>(color);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& color) {
    // toRgb converts other colour specs first; alpha is not kept.
    const QColor rgb = color.toRgb();
    return static_cast<TColor>(static_cast<std::uint32_t>(rgb.red()) | (static_cast<std::uint32_t>(rgb.green()) << 8) |
                               (static_cast<std::uint32_t>(rgb.blue()) << 16));
}

TColor ColorFromQColor(const QColor& color, TColor current) {
    // An invalid colour, or one equal to what current resolves to, keeps current, so clWindow
    // stays a system colour instead of becoming fixed RGB.
    if (!color.isValid() || ColorToQColor(current).rgb() == color.rgb()) return current;
    return QColorToColor(color);
}
