#include "overlay/views/QtScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace quillora {

namespace {

QRect primaryScreenGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry() : QRect();
}

}  // namespace

QRectF qtGeometryOfYUpFrame(const foundation::Rect& frame)
{
    const QRect screen = primaryScreenGeometry();
    return {screen.left() + frame.minX(), screen.top() + screen.height() - frame.maxY(), std::abs(frame.width),
            std::abs(frame.height)};
}

foundation::Rect yUpFrameOfQtGeometry(const QRectF& geometry)
{
    const QRect screen = primaryScreenGeometry();
    return {geometry.left() - screen.left(), screen.top() + screen.height() - geometry.bottom(), geometry.width(),
            geometry.height()};
}

}  // namespace quillora
