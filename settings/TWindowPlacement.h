#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window goes when it is shown again: at its saved position, unless no screen would
// show enough of its top edge to grab it (a monitor has been removed or the resolution
// lowered since), in which case it goes to the default position.
class TWindowPlacement {
  public:
    static constexpr int cGripWidth = 50;   // visible part of the top edge needed, pixels
    static constexpr int cGripHeight = 30;  // roughly a title bar

    static QPoint Restore(const QPoint& saved, const QSize& windowSize, const QList<QRect>& screens,
                          const QPoint& fallback);
};
