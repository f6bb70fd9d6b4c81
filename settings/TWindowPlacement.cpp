/*
 * Keeps the saved position only if some screen shows a strip of the window's top edge at least
 * min(50, width) wide and min(30, height) tall; an 800-wide window saved at x 1900 on a single
 * 1920-wide screen shows 20 pixels, so the fallback wins.
 */
#include "settings/TWindowPlacement.h"

#include <algorithm>

QPoint TWindowPlacement::Restore(const QPoint& saved, const QSize& windowSize,
                                 const QList<QRect>& screens, const QPoint& fallback) {
    const int stripHeight = std::max(1, std::min(cGripHeight, windowSize.height()));
    const int neededWidth = std::max(1, std::min(cGripWidth, windowSize.width()));
    const QRect topStrip(saved, QSize(std::max(1, windowSize.width()), stripHeight));
    for (const QRect& screen : screens) {
        const QRect visible = screen.intersected(topStrip);
        if (visible.width() >= neededWidth && visible.height() >= stripHeight) {
            return saved;
        }
    }
    return fallback;
}
